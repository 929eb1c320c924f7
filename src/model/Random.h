// Random.h -- the program's one pseudo-random sequence.
//
// All procedural geometry draws from a single linear congruential sequence
// that starts at state 1 and is never reseeded, so the shapes depend only on
// the order in which scenes and effects draw. It is our own generator (the
// classic 214013 / 2531011 one), not the C library's rand, so every platform
// gets the same numbers.
#pragma once

#include <cstdint>

// One sequence of draws 0..32767. The program uses exactly one, through the
// free functions below; tests make fresh ones to look at the sequence itself.
class RandomSequence {
public:
    // The next draw, 0..32767.
    int next();
    // mapRange(next() mod 1000, 0, 1000, lo, hi): 1000 evenly spaced values
    // from lo up to, never reaching, hi.
    float inRange(float lo, float hi);
    // -1 or +1.
    int sign();

private:
    std::uint32_t state = 1;
};

// The program's sequence (state 1 at start, never reseeded).
RandomSequence& programRandom();

int nextRandom();
float randomInRange(float lo, float hi);
int randomSign();
