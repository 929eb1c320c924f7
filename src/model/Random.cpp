// Random.cpp -- the program's pseudo-random sequence.
#include "model/Random.h"

#include "model/MathHelpers.h"

// Each value produced here costs exactly one step of a 32-bit state, so an added or reordered draw
// shifts all later results.
int RandomSequence::next()
{
    state = state * 214013u + 2531011u; // wraps modulo 2^32
    // The low 16 bits are dropped: from state 1 the first draw is 2745024 >> 16 = 41.
    return int((state >> 16) & 0x7FFF);
}

float RandomSequence::inRange(float lo, float hi)
{
    return mapRange(float(next() % 1000), 0, 1000, lo, hi);
}

int RandomSequence::sign()
{
    return (next() % 2) * 2 - 1;
}

RandomSequence& programRandom()
{
    static RandomSequence sequence;
    return sequence;
}

int nextRandom()
{
    return programRandom().next();
}

float randomInRange(float lo, float hi)
{
    return programRandom().inRange(lo, hi);
}

int randomSign()
{
    return programRandom().sign();
}
