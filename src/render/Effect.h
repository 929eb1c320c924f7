// Effect.h -- the interface of everything the show draws.
//
// The shell calls the current effect every frame (prepareFrame, then render)
// and forwards typed characters to it. Effects are created once during
// loading and never destroyed while the show runs.
#pragma once

class Effect {
public:
    virtual ~Effect() = default;

    // Per-frame hook called before render; every effect returns 0.
    virtual int prepareFrame() { return 0; }
    // Draws one frame at `seconds`; non-zero means the effect has finished.
    virtual int render(float seconds) = 0;
    // A typed character; the two further arguments are always 0.
    virtual int onChar(int character, int, int) { (void)character; return 0; }
};
