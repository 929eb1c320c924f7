// MathHelpers.cpp -- scalar mappings.
#include "model/MathHelpers.h"

// Stateless float formulas that extrapolate outside their usual ranges instead of clamping.
float mapRange(float x, float a, float b, float c, float d)
{
    return c + (x - a) * (d - c) / (b - a);
}

float lerp(float t, float a, float b)
{
    return (1 - t) * a + t * b;
}

float bernstein3(int i, float t)
{
    // The four weights sum to 1: t = 0.5 gives 0.125, 0.375, 0.375, 0.125.
    float u = 1 - t;
    switch (i) {
    case 0:
        return u * u * u;
    case 1:
        return 3 * t * u * u;
    case 2:
        return 3 * t * t * u;
    case 3:
        return t * t * t;
    default:
        return 0;
    }
}
