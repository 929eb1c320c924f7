// TvMask.h -- the TV mask multiplied over every frame of the show.
//
// Near white, with soft dark scanlines, a gentle vignette and rounded dark
// corners; light enough that the picture keeps its brightness.
#pragma once

#include "Canvas.h"

namespace tvmask {

constexpr int kWidth = 640, kHeight = 480;

// The mask's brightness (0..1) at pixel (x, y), y from the top.
float maskAt(int x, int y);
imagekit::Canvas drawMask();

} // namespace tvmask
