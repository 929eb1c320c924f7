// Effects.h -- the shared effects of the mix: a tempo-synced ping-pong delay,
// a plate-like reverb (parallel damped combs into series all-passes, the
// classic Schroeder/Moorer structure), and a look-ahead peak limiter for the
// master. All work on whole blocks of stereo samples in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace synth {

class PingPongDelay {
public:
    // delaySeconds: echo spacing; feedback 0..0.95; damping: low-pass in the loop, Hz
    PingPongDelay(double delaySeconds, float feedback, double dampingHz);
    // Replaces the send signal in left/right by the echoes.
    void process(float* left, float* right, int n);

private:
    std::vector<float> bufL, bufR;
    size_t pos = 0;
    float feedback;
    float dampA, zl = 0.0f, zr = 0.0f, hpl = 0.0f, hpA;
};

class Reverb {
public:
    // size 0..1 (decay), damping 0..1 (high-frequency loss per pass)
    Reverb(float size, float damping);
    // Reverberates the mono sum of the send into one output channel
    // (0 left, 1 right); the two channels are independent, so they may run
    // on two threads.
    void processChannel(int channel, const float* left, const float* right, float* out, size_t n);

private:
    struct Comb {
        std::vector<float> buf;
        size_t pos = 0;
        float store = 0.0f;
    };
    struct AllPass {
        std::vector<float> buf;
        size_t pos = 0;
    };
    Comb combs[2][8];
    AllPass passes[2][4];
    float feedback, damp;
    float hpState[2] = {0.0f, 0.0f}, hpA;
};

// Limits the stereo signal so no sample exceeds 'ceiling' (linear), with
// 2 ms look-ahead (gain falls before a peak arrives, so nothing is clipped)
// and a smooth release. Works on the whole signal at once.
void limit(std::vector<float>& left, std::vector<float>& right, float ceiling, double releaseSeconds);

// The sidechain curve: for each sample, how far a kick that just started
// pushes the ducked instruments down (0 = not at all, 1 = fully).
std::vector<float> duckCurve(const std::vector<int64_t>& kickStarts, int64_t totalSamples, double releaseSeconds);

} // namespace synth
