// MathHelpers.h -- scalar mappings shared by every scene.
#pragma once

// c + (x - a)·(d - c) / (b - a); no clamping, x outside [a, b] extrapolates.
// Callers never pass a == b.
float mapRange(float x, float a, float b, float c, float d);
// (1 - t)·a + t·b.
float lerp(float t, float a, float b);
// Cubic Bernstein basis i = 0..3 at t; 0 for any other i.
float bernstein3(int i, float t);
