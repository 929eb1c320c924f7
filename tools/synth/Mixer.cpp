// Mixer.cpp -- block-wise rendering of all voices, the effect sends, and the
// master stage.
#include "Mixer.h"
#include "Dsp.h"
#include "Effects.h"
#include "Loudness.h"
#include "Voices.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <thread>

namespace synth {

namespace {

// Longest a voice rings after its gate closes (the crash: 4 x 1.3 s decay), s.
constexpr double kMaxRing = 8.0;

// The voices' output before the shared effects. Everything up to here is a
// sum of independent voices, so any stretch of notes can be rendered on its
// own and added in.
struct Buses {
    int64_t origin = 0;                  // sample of index 0
    StereoBuffer dry, delaySend, reverbSend;
    void resize(size_t n)
    {
        for (StereoBuffer* b : {&dry, &delaySend, &reverbSend}) {
            b->left.assign(n, 0.0f);
            b->right.assign(n, 0.0f);
        }
    }
};

// Renders notes [first, last) into buses starting at the first note's start.
void renderNotes(const Score& score, const Arrangement& arr, const std::vector<float>& duck, size_t first,
                 size_t last, Buses& out)
{
    if (first >= last) return;
    const int64_t total = arr.totalSamples;
    out.origin = arr.notes[first].start;
    int64_t end = out.origin;
    for (size_t i = first; i < last; ++i)
        end = std::max(end, arr.notes[i].start + arr.notes[i].gate + static_cast<int64_t>(kMaxRing * kSampleRate));
    end = std::min(end, total);
    out.resize(static_cast<size_t>(end - out.origin));

    constexpr int kBlock = 256;
    float bl[kBlock], br[kBlock];
    for (size_t i = first; i < last; ++i) {
        const NoteEvent& note = arr.notes[i];
        const Instrument& ins = score.instruments[note.instrument];
        const float duckAmt = ins.param("duck", 0.0f);
        const float dSend = ins.param("delay", 0.0f), rSend = ins.param("reverb", 0.0f);
        std::unique_ptr<Voice> voice = makeVoice(ins, note, static_cast<uint32_t>(i + 1));
        bool alive = true;
        for (int64_t pos = note.start; alive && pos < end; pos += kBlock) {
            const int n = static_cast<int>(std::min<int64_t>(kBlock, end - pos));
            std::fill(bl, bl + n, 0.0f);
            std::fill(br, br + n, 0.0f);
            alive = voice->render(bl, br, n);
            const size_t at = static_cast<size_t>(pos - out.origin);
            for (int k = 0; k < n; ++k) {
                float g = 1.0f - duckAmt * duck[static_cast<size_t>(pos + k)];
                float l = bl[k] * g, r = br[k] * g;
                out.dry.left[at + k] += l;
                out.dry.right[at + k] += r;
                out.delaySend.left[at + k] += l * dSend;
                out.delaySend.right[at + k] += r * dSend;
                out.reverbSend.left[at + k] += l * rSend;
                out.reverbSend.right[at + k] += r * rSend;
            }
        }
    }
}

void addInto(StereoBuffer& to, const StereoBuffer& from, int64_t origin)
{
    for (size_t i = 0; i < from.frames(); ++i) {
        to.left[static_cast<size_t>(origin) + i] += from.left[i];
        to.right[static_cast<size_t>(origin) + i] += from.right[i];
    }
}

} // namespace

bool mixArrangement(const Score& score, const Arrangement& arr, StereoBuffer& out, std::string& error)
{
    for (const Instrument& ins : score.instruments)
        if (!knownVoiceKind(ins.kind)) {
            error = "instrument '" + ins.name + "' has unknown kind '" + ins.kind + "'";
            return false;
        }

    std::vector<int64_t> kicks;
    for (const NoteEvent& n : arr.notes) {
        const Instrument& ins = score.instruments[n.instrument];
        if (ins.kind == "kick" && ins.param("trigger", 1.0f) != 0.0f) kicks.push_back(n.start);
    }
    const int64_t total = arr.totalSamples;
    const size_t frames = static_cast<size_t>(total);
    const std::vector<float> duck = duckCurve(kicks, total, 0.085);

    // The notes are cut into a fixed number of stretches, rendered on worker
    // threads and added up in stretch order, so the sum, and with it every
    // sample, does not depend on how many processors there are.
    constexpr size_t kStretches = 32;
    std::vector<size_t> bounds;
    for (size_t c = 0; c <= kStretches; ++c) {
        int64_t t = total * static_cast<int64_t>(c) / static_cast<int64_t>(kStretches);
        size_t i = static_cast<size_t>(std::lower_bound(arr.notes.begin(), arr.notes.end(), t,
                                                        [](const NoteEvent& n, int64_t v) { return n.start < v; })
                                       - arr.notes.begin());
        bounds.push_back(c == kStretches ? arr.notes.size() : i);
    }
    Buses sum;
    sum.resize(frames);
    const size_t workers = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8);
    for (size_t wave = 0; wave < kStretches; wave += workers) {
        const size_t count = std::min(workers, kStretches - wave);
        std::vector<Buses> parts(count);
        std::vector<std::thread> threads;
        for (size_t k = 0; k < count; ++k)
            threads.emplace_back(renderNotes, std::cref(score), std::cref(arr), std::cref(duck),
                                 bounds[wave + k], bounds[wave + k + 1], std::ref(parts[k]));
        for (std::thread& t : threads) t.join();
        for (const Buses& p : parts) {
            addInto(sum.dry, p.dry, p.origin);
            addInto(sum.delaySend, p.delaySend, p.origin);
            addInto(sum.reverbSend, p.reverbSend, p.origin);
        }
    }

    // Shared effects. The echoes are reverberated too, so they sit in the
    // same space.
    PingPongDelay delay(arr.samplesPerBeat * 0.75 / kSampleRate, 0.42f, 3800.0); // dotted eighths
    delay.process(sum.delaySend.left.data(), sum.delaySend.right.data(), static_cast<int>(frames));
    for (size_t i = 0; i < frames; ++i) {
        sum.reverbSend.left[i] += 0.3f * sum.delaySend.left[i];
        sum.reverbSend.right[i] += 0.3f * sum.delaySend.right[i];
    }
    Reverb reverb(0.82f, 0.45f);
    std::vector<float> wetL(frames), wetR(frames);
    std::thread right([&] {
        reverb.processChannel(1, sum.reverbSend.left.data(), sum.reverbSend.right.data(), wetR.data(), frames);
    });
    reverb.processChannel(0, sum.reverbSend.left.data(), sum.reverbSend.right.data(), wetL.data(), frames);
    right.join();

    // Master high-pass at 20 Hz (two one-pole stages) removes DC and rumble.
    OnePole hp[2][2];
    for (auto& ch : hp)
        for (OnePole& p : ch) p.set(20.0);
    out.left.resize(frames);
    out.right.resize(frames);
    for (size_t i = 0; i < frames; ++i) {
        float l = sum.dry.left[i] + sum.delaySend.left[i] + wetL[i];
        float r = sum.dry.right[i] + sum.delaySend.right[i] + wetR[i];
        out.left[i] = hp[0][1].high(hp[0][0].high(l));
        out.right[i] = hp[1][1].high(hp[1][0].high(r));
    }

    // The tail ends in silence whatever still rings.
    const int64_t fade = std::min<int64_t>(total, static_cast<int64_t>(0.5 * kSampleRate));
    for (int64_t k = 0; k < fade; ++k) {
        float g = static_cast<float>(k) / fade;
        size_t i = static_cast<size_t>(total - 1 - k);
        out.left[i] *= g;
        out.right[i] *= g;
    }
    return true;
}

MasterReport master(StereoBuffer& mix, float targetLufs, float ceilingDb)
{
    MasterReport rep;
    const float ceiling = dbToGain(ceilingDb);
    const size_t n = mix.frames();
    double measured = integratedLoudness(mix.left.data(), mix.right.data(), n, kSampleRate);
    double gainDb = std::isfinite(measured) ? targetLufs - measured : 0.0;

    // The limiter takes some loudness away; correct the gain and try again.
    StereoBuffer work;
    for (int pass = 0; pass < 5; ++pass) {
        work = mix;
        float g = dbToGain(static_cast<float>(gainDb));
        for (size_t i = 0; i < n; ++i) {
            work.left[i] *= g;
            work.right[i] *= g;
        }
        limit(work.left, work.right, ceiling, 0.12);
        rep.loudness = integratedLoudness(work.left.data(), work.right.data(), n, kSampleRate);
        if (!std::isfinite(rep.loudness) || std::fabs(rep.loudness - targetLufs) < 0.05) break;
        gainDb += targetLufs - rep.loudness;
    }
    rep.gainDb = gainDb;
    rep.peakDb = measureLevels(work.left.data(), work.right.data(), n).peakDb;
    mix = std::move(work);
    return rep;
}

} // namespace synth
