// Voices.h -- one sounding note of an instrument. The instrument's kind picks
// the voice: kick, snare, clap, hat, crash, boom (drums); bass, acid, pad,
// pluck, lead, blip (pitched); riser (noise sweep). Every voice starts from
// silence and ends in silence, so notes never click at their edges.
//
// Instrument settings every voice reads: gain (dB, 0), pan (-1 left .. 1 right,
// 0), jitter (0..1, random softening per note, 0). The kind-specific ones are
// listed in Voices.cpp with their defaults.
#pragma once

#include "Arrangement.h"
#include "Dsp.h"
#include "Score.h"

#include <cstdint>
#include <memory>

namespace synth {

class Voice {
public:
    Voice(const Instrument& instrument, const NoteEvent& note);
    virtual ~Voice() = default;

    // Adds n samples into left/right; returns false once the voice is over.
    bool render(float* left, float* right, int n);

protected:
    // One output sample; mono voices leave right untouched and get panned.
    virtual void tick(float& left, float& right) = 0;
    virtual bool stereo() const { return false; }

    const Instrument& ins;
    const NoteEvent& note;
    double t = 0.0;          // seconds since the note started
    float cutoff = 1000.0f;  // Hz, the play's cutoff ramp or the instrument's setting
    Envelope env;            // the voice's amplitude envelope

private:
    int64_t position = 0;    // samples since start
    float amp = 0.0f;        // velocity x gain x ramp, refreshed every block
    float panL = 0.707f, panR = 0.707f;
    float gainDb = 0.0f, baseCutoff = 1000.0f; // the instrument's settings
};

// The voice for the note's instrument kind, or null for an unknown kind.
std::unique_ptr<Voice> makeVoice(const Instrument& instrument, const NoteEvent& note, uint32_t seed);

bool knownVoiceKind(const std::string& kind);

} // namespace synth
