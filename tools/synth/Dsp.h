// Dsp.h -- the synthesizer's building blocks: noise, band-limited oscillators,
// filters and envelopes. Everything is plain single-channel arithmetic on
// floats at a fixed rate; no state is shared, so the same calls give the same
// samples on every run.
#pragma once

#include <cmath>
#include <cstdint>

namespace synth {

constexpr double kSampleRate = 44100.0; // Hz
constexpr double kPi = 3.14159265358979323846;

inline double midiToHz(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }
inline float dbToGain(float db) { return std::pow(10.0f, db / 20.0f); }

// xorshift32: white noise in [-1, 1), seeded per voice so voices differ but
// every run repeats them.
struct Noise {
    uint32_t state = 0x9E3779B9u;
    explicit Noise(uint32_t seed = 1) : state(seed * 2654435761u + 0x6D2B79F5u) { if (!state) state = 1; }
    float next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<float>(static_cast<int32_t>(state)) * (1.0f / 2147483648.0f);
    }
};

// Correction that removes the aliasing step of a naive saw or square at the
// wrap point (t = phase in [0, 1), dt = phase increment per sample).
inline double polyBlep(double t, double dt)
{
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

// Band-limited saw wave, output in [-1, 1].
struct Saw {
    double phase = 0.0; // [0, 1)
    double inc = 0.0;   // cycles per sample
    void setHz(double hz) { inc = hz / kSampleRate; }
    float next()
    {
        double v = 2.0 * phase - 1.0 - polyBlep(phase, inc);
        phase += inc;
        if (phase >= 1.0) phase -= 1.0;
        return static_cast<float>(v);
    }
};

// Band-limited square wave (50 % duty), output in [-1, 1].
struct Square {
    double phase = 0.0;
    double inc = 0.0;
    void setHz(double hz) { inc = hz / kSampleRate; }
    float next()
    {
        double v = phase < 0.5 ? 1.0 : -1.0;
        v += polyBlep(phase, inc);
        double t2 = phase + 0.5;
        if (t2 >= 1.0) t2 -= 1.0;
        v -= polyBlep(t2, inc);
        phase += inc;
        if (phase >= 1.0) phase -= 1.0;
        return static_cast<float>(v);
    }
};

struct Sine {
    double phase = 0.0; // [0, 1)
    float next(double hz)
    {
        float v = static_cast<float>(std::sin(2.0 * kPi * phase));
        phase += hz / kSampleRate;
        if (phase >= 1.0) phase -= 1.0;
        return v;
    }
};

// State-variable filter in trapezoidal form: stays stable while its cutoff
// moves every sample, which the filter envelopes rely on.
struct Svf {
    float g = 0.0f, k = 2.0f, a1 = 0.0f, a2 = 0.0f, a3 = 0.0f;
    float ic1 = 0.0f, ic2 = 0.0f;
    float low = 0.0f, band = 0.0f, high = 0.0f;

    // cutoff in Hz (clamped below Nyquist), resonance 0 (none) .. 1 (self-oscillating edge)
    void set(double cutoffHz, double resonance)
    {
        if (cutoffHz < 10.0) cutoffHz = 10.0;
        if (cutoffHz > 18000.0) cutoffHz = 18000.0;
        g = static_cast<float>(std::tan(kPi * cutoffHz / kSampleRate));
        k = static_cast<float>(2.0 - 1.96 * resonance);
        a1 = 1.0f / (1.0f + g * (g + k));
        a2 = g * a1;
        a3 = g * a2;
    }
    void process(float x)
    {
        float v3 = x - ic2;
        float v1 = a1 * ic1 + a2 * v3;
        float v2 = ic2 + a2 * ic1 + a3 * v3;
        ic1 = 2.0f * v1 - ic1;
        ic2 = 2.0f * v2 - ic2;
        low = v2;
        band = v1;
        high = x - k * v1 - v2;
    }
};

// One-pole low-pass (and high-pass as its complement).
struct OnePole {
    float a = 0.0f, z = 0.0f;
    void set(double cutoffHz) { a = static_cast<float>(1.0 - std::exp(-2.0 * kPi * cutoffHz / kSampleRate)); }
    float low(float x) { z += a * (x - z); return z; }
    float high(float x) { return x - low(x); }
};

// Linear attack, exponential decay towards a sustain level, exponential
// release after the gate closes; the voice ends when the release is quiet.
// Times in seconds; the attack is never shorter than 1 ms and the release
// never shorter than 5 ms, so no note starts or stops with a step. The
// exponentials run as per-sample multipliers.
struct Envelope {
    float attack = 0.005f, sustain = 1.0f, release = 0.05f;
    double t = 0.0;          // seconds since note start
    double gate = 0.0;       // seconds the gate stays open
    float level = 0.0f;      // current output
    float releaseFrom = 0.0f;
    float d = 1.0f, kd = 1.0f; // decay factor and its per-sample multiplier
    float r = 1.0f, kr = 1.0f; // release factor and its per-sample multiplier

    void start(float a, float decay, float s, float rel, double gateSeconds)
    {
        attack = a < 0.001f ? 0.001f : a;
        decay = decay < 0.001f ? 0.001f : decay;
        sustain = s;
        release = rel < 0.005f ? 0.005f : rel;
        gate = gateSeconds;
        t = 0.0;
        level = 0.0f;
        d = r = 1.0f;
        kd = decayFactor(decay);
        // Falls to about -35 dB over the release time, then a 5 ms linear
        // fade reaches true zero.
        kr = decayFactor(release * 0.25);
    }
    float next()
    {
        if (t < gate) {
            if (t < attack) {
                level = static_cast<float>(t / attack);
            } else {
                level = sustain + (1.0f - sustain) * d;
                d *= kd;
            }
            releaseFrom = level;
        } else {
            level = releaseFrom * r;
            r *= kr;
            double tr = t - gate;
            if (tr > release) level *= static_cast<float>(std::fmax(0.0, 1.0 - (tr - release) / 0.005));
        }
        t += 1.0 / kSampleRate;
        return level;
    }
    bool finished() const { return t > gate + release + 0.005; }

    // Per-sample multiplier of an exponential fall with time constant tau (s).
    static float decayFactor(double tau) { return static_cast<float>(std::exp(-1.0 / (tau * kSampleRate))); }
};

// exp(-t / tau) advanced one sample per call.
struct Decay {
    float value = 1.0f, k = 1.0f;
    explicit Decay(double tau = 1.0) : k(Envelope::decayFactor(tau)) {}
    float next()
    {
        float v = value;
        value *= k;
        return v;
    }
};

} // namespace synth
