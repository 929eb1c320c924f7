// Voices.cpp -- the instrument voices. Each reads its settings from the
// instrument with a default, shapes oscillators or noise with filters, and
// multiplies by its amplitude envelope. Drums hold their gate for a fixed
// multiple of their decay, whatever the score's note length.
#include "Voices.h"

#include <algorithm>
#include <cmath>

namespace synth {

// Plays one note: makeVoice picks a subclass by the instrument's kind, and render calls that
// subclass's tick for each sample, scales the result and adds it to the caller's buffers. The two
// sides share t, cutoff and env: render refreshes cutoff before tick reads it and moves t on
// afterwards. Each subclass constructor must start env and each tick must advance it, because
// render ends the note only when env reports that it has finished. The instrument and the note are
// held by reference and read again during rendering, so both must outlive the voice.
Voice::Voice(const Instrument& instrument, const NoteEvent& n) : ins(instrument), note(n)
{
    gainDb = ins.param("gain", 0.0f);
    // jitter (0..1): each note a little softer by a repeatable random amount,
    // so repeated hits do not sound machine-identical.
    const float jitter = std::clamp(ins.param("jitter", 0.0f), 0.0f, 1.0f);
    // The generator is seeded from the start position alone, so a note gets the same softening in
    // each run, and notes of one instrument that start together get the same amount. With jitter
    // 0.5 a draw of 0 gives a factor of 0.75, about -2.5 dB. With jitter 1 a draw of 1 would give
    // log10(0); the 1e-6 turns that into -120 dB.
    if (jitter > 0.0f) {
        Noise rnd(static_cast<uint32_t>(note.start) * 7919u + 13u);
        gainDb += 20.0f * std::log10(1.0f - 0.5f * jitter * (rnd.next() + 1.0f) + 1e-6f);
    }
    baseCutoff = ins.param("cutoff", 1000.0f);
    float pan = std::clamp(ins.param("pan", 0.0f), -1.0f, 1.0f);
    // Maps pan -1..1 to an angle of 0..pi/2. The squares of the two gains then add up to 1 at each
    // position, and the centre gives 0.707 on both sides.
    double angle = (pan + 1.0) * kPi / 4.0; // constant-power pan
    panL = static_cast<float>(std::cos(angle));
    panR = static_cast<float>(std::sin(angle));
}

// Position and filter state carry over between calls, so a note can be rendered in consecutive
// blocks. When the voice ends inside a block, its last sample has already been added and the rest
// of the block is left as it was.
bool Voice::render(float* left, float* right, int n)
{
    for (int i = 0; i < n; ++i) {
        // Gain and cutoff ramps are sampled once per 32 samples, counted from the note's start and
        // not from the buffer's, so the block size does not change the sound. Position 0 passes
        // the test, which sets amp before the first sample is scaled.
        if ((position & 31) == 0) {
            int64_t now = note.start + position;
            amp = note.velocity * dbToGain(gainDb + note.gainDbAt(now));
            cutoff = note.cutoffAt(now, baseCutoff);
        }
        float l = 0.0f, r = 0.0f;
        tick(l, r);
        if (stereo()) {
            left[i] += l * amp;
            right[i] += r * amp;
        } else {
            left[i] += l * amp * panL;
            right[i] += l * amp * panR;
        }
        ++position;
        // Derived from the sample count instead of being summed up, so rounding errors do not
        // build up over long notes.
        t = position / kSampleRate;
        if (env.finished()) return false;
    }
    return true;
}

namespace {

// Voices that use this sound only the first pitch of a chord. The fallback serves events that
// carry no pitch.
double hzOf(const NoteEvent& n, double fallback) { return n.hz.empty() ? fallback : n.hz[0]; }

// Soft saturation that keeps small signals linear.
inline float soft(float x) { return std::tanh(x); }

// kick: decay 0.3 s, low 48 Hz, high 160 Hz, click 0.3
class Kick : public Voice {
public:
    Kick(const Instrument& i, const NoteEvent& n, uint32_t seed) : Voice(i, n), noise(seed)
    {
        decay = i.param("decay", 0.3f);
        low = i.param("low", 48.0f);
        high = i.param("high", 160.0f);
        click = i.param("click", 0.3f);
        // The gate depends on decay alone: the default 0.3 s holds it for 1.2 s.
        env.start(0.0006f, decay, 0.0f, 0.01f, decay * 4.0);
        clickHp.set(2500.0);
    }
    void tick(float& out, float&) override
    {
        // With the defaults, a sweep value of 1 gives 160 Hz, 0.5 gives 104 Hz and 0 settles at 48
        // Hz.
        double hz = low + (high - low) * sweep.next();
        float body = osc.next(hz);
        float c = clickHp.high(noise.next()) * clickEnv.next() * click;
        // Saturating before the envelope keeps the amount of distortion independent of the fade
        // and bounds the level to -1..1.
        out = soft(1.5f * (body + c)) * env.next();
    }

private:
    Sine osc;
    Noise noise;
    OnePole clickHp;
    Decay sweep{0.032}, clickEnv{0.0025};
    float decay, low, high, click;
};

// snare: decay 0.15 s, tone 185 Hz, snap 0.8
class Snare : public Voice {
public:
    Snare(const Instrument& i, const NoteEvent& n, uint32_t seed) : Voice(i, n), noise(seed)
    {
        float decay = i.param("decay", 0.15f);
        tone = i.param("tone", 185.0f);
        snap = i.param("snap", 0.8f);
        env.start(0.0008f, decay, 0.0f, 0.01f, decay * 4.0);
        hp.set(1800.0, 0.1);
        lp.set(9000.0);
    }
    void tick(float& out, float&) override
    {
        float e = env.next();
        // The drum body starts up to 15 % sharp, 185 Hz becoming about 213 Hz, and drops to its
        // tone as sweep decays.
        float body = osc.next(tone * (1.0 + 0.15 * sweep.next())) * bodyEnv.next();
        // Must run before the next line, which reads the filter's high output for this sample.
        hp.process(noise.next());
        out = (0.5f * body + snap * lp.low(hp.high)) * e;
    }

private:
    Sine osc;
    Noise noise;
    Svf hp;
    OnePole lp;
    Decay sweep{0.01}, bodyEnv{0.05};
    float tone, snap;
};

// clap: decay 0.14 s, tone 1300 Hz (band centre)
class Clap : public Voice {
public:
    Clap(const Instrument& i, const NoteEvent& n, uint32_t seed) : Voice(i, n), noise(seed)
    {
        decay = i.param("decay", 0.14f);
        tail = Decay(decay);
        bp.set(i.param("tone", 1300.0f), 0.35);
        // Decay 10 s with sustain 1 keeps this envelope practically flat, because the clap's
        // contour is built in tick. It mainly sets the length: 0.03 + 4 x 0.14 = 0.59 s by
        // default.
        env.start(0.0005f, 10.0f, 1.0f, 0.01f, 0.03 + decay * 4.0);
    }
    void tick(float& out, float&) override
    {
        // Three quick bursts, then the body of the clap.
        float shape = 0.0f;
        // Each burst rises in 0.5 ms and falls with a 4.5 ms time constant. At t = 12 ms the first
        // contributes about 0.07, the second about 0.72 and the third has not begun. By 50 ms even
        // the last is below 0.002, so the loop is skipped.
        if (t < 0.05) {
            for (double b : {0.0, 0.0105, 0.0215}) {
                double d = t - b;
                if (d >= 0.0) shape += static_cast<float>(std::min(1.0, d / 0.0005) * std::exp(-d / 0.0045));
            }
        }
        // The tail generator is first advanced here, so its decay counts from 30 ms and not from
        // the start of the note. The 1 ms ramp avoids a step where it enters.
        if (t > 0.03) shape += 0.8f * static_cast<float>(std::min(1.0, (t - 0.03) / 0.001)) * tail.next();
        bp.process(noise.next());
        out = bp.band * 2.5f * shape * env.next();
    }

private:
    Noise noise;
    Svf bp;
    float decay;
    Decay tail;
};

// Six detuned square waves, the metallic part of hats and cymbals.
// Plain (not band-limited) squares: their aliases are as inharmonic as the
// partials themselves.
struct Metal {
    // Staggered starting phases keep the six squares from switching in step at the onset.
    float phase[6] = {0.0f, 0.13f, 0.29f, 0.41f, 0.57f, 0.73f};
    float inc[6];
    explicit Metal(double scale)
    {
        static const double ratios[6] = {205.3, 304.4, 369.6, 522.7, 540.0, 800.0};
        // Increments are in cycles per sample. A scale of 1.6 puts the lowest partial at about 328
        // Hz and the highest at 1280 Hz.
        for (int k = 0; k < 6; ++k) inc[k] = static_cast<float>(ratios[k] * scale / kSampleRate);
    }
    float next()
    {
        float s = 0.0f;
        for (int k = 0; k < 6; ++k) {
            phase[k] += inc[k];
            // One subtraction is enough only while an increment stays below 1, that is while 800 x
            // scale is below the sample rate.
            if (phase[k] >= 1.0f) phase[k] -= 1.0f;
            s += phase[k] < 0.5f ? 1.0f : -1.0f;
        }
        return s * (1.0f / 6.0f);
    }
};

// hat: decay 0.04 s, tone 7000 Hz (high-pass), metal 0.5
class Hat : public Voice {
public:
    Hat(const Instrument& i, const NoteEvent& n, uint32_t seed) : Voice(i, n), noise(seed), metal(i.param("scale", 1.6f))
    {
        float decay = i.param("decay", 0.04f);
        metalMix = i.param("metal", 0.5f);
        env.start(0.0005f, decay, 0.0f, 0.008f, decay * 5.0);
        hp.set(i.param("tone", 7000.0f), 0.2);
    }
    void tick(float& out, float&) override
    {
        // A crossfade: metal 0 is pure noise, 1 is squares only.
        hp.process(noise.next() * (1.0f - metalMix) + metal.next() * metalMix);
        out = hp.high * env.next();
    }

private:
    Noise noise;
    Metal metal;
    Svf hp;
    float metalMix;
};

// crash (stereo): decay 1.4 s, tone 4500 Hz
class Crash : public Voice {
public:
    Crash(const Instrument& i, const NoteEvent& n, uint32_t seed)
        : Voice(i, n), nl(seed), nr(seed + 77), metal(1.9)
    {
        float decay = i.param("decay", 1.4f);
        env.start(0.001f, decay, 0.0f, 0.05f, decay * 4.0);
        hpl.set(i.param("tone", 4500.0f), 0.1);
        hpr.set(i.param("tone", 4500.0f), 0.1);
    }
    // Without this override render would drop the right output and pan the left one as mono.
    bool stereo() const override { return true; }
    void tick(float& l, float& r) override
    {
        float e = env.next();
        // One metal signal feeds both sides and stays in the centre, while the separately seeded
        // noises give the width.
        float m = metal.next() * 0.35f;
        hpl.process(nl.next() + m);
        hpr.process(nr.next() + m);
        l = hpl.high * e;
        r = hpr.high * e;
    }

private:
    Noise nl, nr;
    Metal metal;
    Svf hpl, hpr;
};

// boom: a deep sine hit for downbeats without a kick; decay 0.8 s
class Boom : public Voice {
public:
    Boom(const Instrument& i, const NoteEvent& n, uint32_t seed) : Voice(i, n), noise(seed)
    {
        hz = hzOf(n, 45.0);
        float decay = i.param("decay", 0.8f);
        env.start(0.001f, decay, 0.0f, 0.02f, decay * 4.0);
        lp.set(300.0);
    }
    void tick(float& out, float&) override
    {
        // The pitch falls from up to 2.5 times the note's frequency, 112.5 Hz for the default 45
        // Hz, down to that frequency.
        float body = osc.next(hz * (1.0 + 1.5 * sweep.next()));
        float thump = lp.low(noise.next()) * thumpEnv.next() * 2.0f;
        out = soft(1.3f * (body + thump)) * env.next();
    }

private:
    Sine osc;
    Noise noise;
    OnePole lp;
    Decay sweep{0.04}, thumpEnv{0.03};
    double hz;
};

// bass: cutoff 300 Hz, env 4 (filter envelope, multiples of cutoff), fdecay 0.12 s,
// reso 0.2, decay 0.2 s, sustain 0.7, release 0.03 s, sub 0.6
class Bass : public Voice {
public:
    Bass(const Instrument& i, const NoteEvent& n, uint32_t) : Voice(i, n)
    {
        hz = hzOf(n, 55.0);
        a.setHz(hz);
        // The second saw is 0.6 % sharp, so the pair beats slowly: at 55 Hz about once in three
        // seconds.
        b.setHz(hz * 1.006);
        envAmt = i.param("env", 4.0f);
        fdecay = i.param("fdecay", 0.12f);
        reso = i.param("reso", 0.2f);
        sub = i.param("sub", 0.6f);
        drive = i.param("drive", 1.3f);
        env.start(0.002f, i.param("decay", 0.2f), i.param("sustain", 0.7f), i.param("release", 0.03f),
                  n.gate / kSampleRate);
    }
    void tick(float& out, float&) override
    {
        // The filter is retuned every 16 samples to save work. Count is raised before the test, so
        // the first tick already sets it. With cutoff 300, env 4 and fdecay 0.12 it opens at 1500
        // Hz and is down to about 741 Hz after 0.12 s.
        if (((++count) & 15) == 1) f.set(cutoff * (1.0 + envAmt * std::exp(-t / fdecay)), reso);
        f.process(0.6f * a.next() + 0.4f * b.next());
        // The sub sine joins after the filter, so a low cutoff does not thin it out, but it shares
        // the saturation with the saws.
        out = soft(drive * (f.low + sub * s.next(hz))) * env.next();
    }

private:
    Saw a, b;
    Sine s;
    Svf f;
    double hz;
    float envAmt, fdecay, reso, sub, drive;
    unsigned count = 0;
};

// acid: cutoff 250 Hz, env 10, fdecay 0.16 s, reso 0.85, drive 2.2
class Acid : public Voice {
public:
    Acid(const Instrument& i, const NoteEvent& n, uint32_t) : Voice(i, n)
    {
        hz = hzOf(n, 110.0);
        osc.setHz(hz);
        // Velocity also scales the filter sweep, so a soft note is duller as well as quieter:
        // velocity 0.5 halves env from 10 to 5.
        envAmt = i.param("env", 10.0f) * n.velocity;
        fdecay = i.param("fdecay", 0.16f);
        reso = i.param("reso", 0.85f);
        drive = i.param("drive", 2.2f);
        env.start(0.002f, 0.3f, 0.85f, i.param("release", 0.02f), n.gate / kSampleRate);
    }
    void tick(float& out, float&) override
    {
        if (((++count) & 7) == 1) f.set(cutoff * (1.0 + envAmt * std::exp(-t / fdecay)), reso);
        f.process(osc.next());
        out = soft(drive * f.low) * 0.7f * env.next();
    }

private:
    Saw osc;
    Svf f;
    double hz;
    float envAmt, fdecay, reso, drive;
    unsigned count = 0;
};

// pad (stereo supersaw, also used for stabs): cutoff 1200 Hz, reso 0.15,
// detune 0.12 semitones, attack 0.3 s, decay 1 s, sustain 0.85, release 0.8 s,
// env 0 (filter envelope), fdecay 0.3 s
class Pad : public Voice {
public:
    Pad(const Instrument& i, const NoteEvent& n, uint32_t seed) : Voice(i, n)
    {
        Noise rnd(seed);
        float detune = i.param("detune", 0.12f);
        static const float spread[kSaws] = {-1.0f, -0.5f, 0.0f, 0.5f, 1.0f};
        // The inner pair is panned against its detuning and the outer pair along with it, so each
        // side gets both flat and sharp saws.
        static const float pans[kSaws] = {-0.9f, 0.5f, 0.0f, -0.5f, 0.9f};
        for (double hz : n.hz) {
            for (int k = 0; k < kSaws; ++k) {
                Saw s;
                // Detune is in semitones at the outermost saws: 0.12 moves 440 Hz to about 443.1
                // Hz at the top.
                s.setHz(hz * std::pow(2.0, spread[k] * detune / 12.0));
                // Maps a draw of -1..1 to a phase of 0..1. Scattered phases keep the saws from
                // adding up to one peak at the onset, and the same seed repeats them.
                s.phase = 0.5 + 0.5 * rnd.next();
                saws.push_back(s);
                panOf.push_back(pans[k]);
            }
        }
        // Scales by the square root of the saw count, so chords of different sizes come out about
        // equally loud: three notes make 15 saws and a factor of 0.258. The minimum of 1 avoids
        // dividing by zero for an event without pitches, which stays silent.
        norm = 1.0f / std::sqrt(static_cast<float>(std::max<size_t>(1, saws.size())));
        reso = i.param("reso", 0.15f);
        envAmt = i.param("env", 0.0f);
        fdecay = i.param("fdecay", 0.3f);
        env.start(i.param("attack", 0.3f), i.param("decay", 1.0f), i.param("sustain", 0.85f),
                  i.param("release", 0.8f), n.gate / kSampleRate);
    }
    bool stereo() const override { return true; }
    void tick(float& l, float& r) override
    {
        if (((++count) & 15) == 1) {
            double c = cutoff * (1.0 + envAmt * std::exp(-t / fdecay));
            fl.set(c, reso);
            fr.set(c, reso);
        }
        float sl = 0.0f, sr = 0.0f;
        for (size_t k = 0; k < saws.size(); ++k) {
            float v = saws[k].next();
            // Linear panning: the two weights of a saw add up to 2, which the factor 0.5 at the
            // filter inputs makes up for.
            sl += v * (1.0f - panOf[k]);
            sr += v * (1.0f + panOf[k]);
        }
        fl.process(sl * norm * 0.5f);
        fr.process(sr * norm * 0.5f);
        float e = env.next();
        l = fl.low * e;
        r = fr.low * e;
    }

private:
    static constexpr int kSaws = 5;
    std::vector<Saw> saws;
    std::vector<float> panOf;
    Svf fl, fr;
    float norm, reso, envAmt, fdecay;
    unsigned count = 0;
};

// pluck: cutoff 1500 Hz, env 5, fdecay 0.12 s, reso 0.3, decay 0.25 s, release 0.06 s
class Pluck : public Voice {
public:
    Pluck(const Instrument& i, const NoteEvent& n, uint32_t) : Voice(i, n)
    {
        double hz = hzOf(n, 440.0);
        a.setHz(hz);
        // The square sits an octave above the saw and 0.3 % sharp, 882.6 Hz for a 440 Hz note.
        b.setHz(hz * 2.0 * 1.003);
        envAmt = i.param("env", 5.0f);
        fdecay = i.param("fdecay", 0.12f);
        reso = i.param("reso", 0.3f);
        env.start(0.001f, i.param("decay", 0.25f), i.param("sustain", 0.0f), i.param("release", 0.06f),
                  n.gate / kSampleRate);
    }
    void tick(float& out, float&) override
    {
        if (((++count) & 15) == 1) f.set(cutoff * (1.0 + envAmt * std::exp(-t / fdecay)), reso);
        f.process(0.7f * a.next() + 0.3f * b.next());
        out = f.low * env.next();
    }

private:
    Saw a;
    Square b;
    Svf f;
    float envAmt, fdecay, reso;
    unsigned count = 0;
};

// lead: cutoff 2500 Hz, env 1.5, fdecay 0.25 s, reso 0.25, vibrato 0.12
// semitones, attack 0.01 s, decay 0.4 s, sustain 0.75, release 0.15 s
class Lead : public Voice {
public:
    Lead(const Instrument& i, const NoteEvent& n, uint32_t) : Voice(i, n)
    {
        hz = hzOf(n, 440.0);
        envAmt = i.param("env", 1.5f);
        fdecay = i.param("fdecay", 0.25f);
        reso = i.param("reso", 0.25f);
        vibrato = i.param("vibrato", 0.12f);
        env.start(i.param("attack", 0.01f), i.param("decay", 0.4f), i.param("sustain", 0.75f),
                  i.param("release", 0.15f), n.gate / kSampleRate);
    }
    void tick(float& out, float&) override
    {
        // The oscillators get their pitch only here, so this block has to run on the first tick.
        if (((++count) & 15) == 1) {
            // Vibrato is absent for the first 0.25 s and reaches full depth at 0.55 s, so short
            // notes stay straight.
            double depth = vibrato * std::clamp((t - 0.25) / 0.3, 0.0, 1.0);
            double bend = std::pow(2.0, depth * std::sin(2.0 * kPi * 5.5 * t) / 12.0);
            a.setHz(hz * bend * 1.004);
            b.setHz(hz * bend / 1.004);
            c.setHz(hz * bend * 0.5);
            f.set(cutoff * (1.0 + envAmt * std::exp(-t / fdecay)), reso);
        }
        f.process(0.4f * a.next() + 0.4f * b.next() + 0.3f * c.next());
        out = f.low * env.next();
    }

private:
    Saw a, b;
    Square c;
    Svf f;
    double hz;
    float envAmt, fdecay, reso, vibrato;
    unsigned count = 0;
};

// blip: short rising sine chirp; decay 0.05 s, rise 1 octave
class Blip : public Voice {
public:
    Blip(const Instrument& i, const NoteEvent& n, uint32_t) : Voice(i, n)
    {
        hz = hzOf(n, 1760.0);
        rise = i.param("rise", 1.0f);
        float decay = i.param("decay", 0.05f);
        env.start(0.001f, decay, 0.0f, 0.01f, decay * 4.0);
    }
    void tick(float& out, float&) override
    {
        // The exponent approaches rise with a 20 ms time constant. With rise 1, a 1760 Hz note
        // passes about 2728 Hz after 20 ms and heads for 3520 Hz. The first tick must enter here,
        // since bent starts at 0.
        if (((++count) & 7) == 1) bent = hz * std::pow(2.0, rise * (1.0 - std::exp(-t / 0.02)));
        out = osc.next(bent) * env.next();
    }

private:
    Sine osc;
    double hz, bent = 0.0;
    unsigned count = 0;
    float rise;
};

// riser (stereo): noise through a band-pass sweeping from 'from' to 'to' Hz
// over the note, getting louder; from 300, to 9000
class Riser : public Voice {
public:
    Riser(const Instrument& i, const NoteEvent& n, uint32_t seed) : Voice(i, n), nl(seed), nr(seed + 9)
    {
        from = i.param("from", 300.0f);
        to = i.param("to", 9000.0f);
        // The 10 ms minimum keeps the division by gateSeconds in tick valid for notes of no
        // length.
        gateSeconds = std::max(0.01, n.gate / kSampleRate);
        env.start(0.01f, 10.0f, 1.0f, 0.02f, gateSeconds);
    }
    bool stereo() const override { return true; }
    void tick(float& l, float& r) override
    {
        // Capped at 1 because the release still sounds after the gate; the sweep then rests at its
        // end frequency.
        double f = std::min(1.0, t / gateSeconds);
        if (((++count) & 15) == 1) {
            // Moves in equal ratios, so halfway from 300 to 9000 Hz is about 1643 Hz. Both ends
            // must be above zero for this to work.
            double hz = from * std::pow(double(to) / from, f);
            bl.set(hz, 0.6);
            br.set(hz * 1.05, 0.6);
        }
        // The squared progress holds the level back: halfway through it is only a quarter of the
        // final one.
        float e = env.next() * static_cast<float>(f * f);
        bl.process(nl.next());
        br.process(nr.next());
        l = bl.band * e;
        r = br.band * e;
    }

private:
    Noise nl, nr;
    Svf bl, br;
    float from, to;
    double gateSeconds;
    unsigned count = 0;
};

} // namespace

bool knownVoiceKind(const std::string& k)
{
    // Keep this list in step with makeVoice: a name found only here would pass the check and still
    // yield a null voice. The comparison is case-sensitive.
    for (const char* name : {"kick", "snare", "clap", "hat", "crash", "boom", "bass", "acid", "pad", "pluck",
                             "lead", "blip", "riser"})
        if (k == name) return true;
    return false;
}

// The caller owns the voice. The seed fixes the noise and the pad's phases, so equal arguments
// give equal sound; bass, acid, pluck, lead and blip ignore it.
std::unique_ptr<Voice> makeVoice(const Instrument& i, const NoteEvent& n, uint32_t seed)
{
    const std::string& k = i.kind;
    if (k == "kick") return std::make_unique<Kick>(i, n, seed);
    if (k == "snare") return std::make_unique<Snare>(i, n, seed);
    if (k == "clap") return std::make_unique<Clap>(i, n, seed);
    if (k == "hat") return std::make_unique<Hat>(i, n, seed);
    if (k == "crash") return std::make_unique<Crash>(i, n, seed);
    if (k == "boom") return std::make_unique<Boom>(i, n, seed);
    if (k == "bass") return std::make_unique<Bass>(i, n, seed);
    if (k == "acid") return std::make_unique<Acid>(i, n, seed);
    if (k == "pad") return std::make_unique<Pad>(i, n, seed);
    if (k == "pluck") return std::make_unique<Pluck>(i, n, seed);
    if (k == "lead") return std::make_unique<Lead>(i, n, seed);
    if (k == "blip") return std::make_unique<Blip>(i, n, seed);
    if (k == "riser") return std::make_unique<Riser>(i, n, seed);
    return nullptr;
}

} // namespace synth
