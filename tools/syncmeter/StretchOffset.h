// StretchOffset.h -- one offset of picture against sound for a whole stretch
// of a run, for scenes whose pictures cannot be dated one by one.
//
// Some scenes draw part of every frame at random (flashes, lines whose
// choice depends on the frame count), so no single grabbed picture matches
// the frame tool's picture of its moment clearly. What is the same in both
// (the shapes that move with show time) still makes each picture a little
// more like the reference at its true moment than at any other. Summed over
// the hundreds of new pictures of a stretch, at one common offset from the
// music heard with each, that small likeness stands out of the random part:
// the offset where the sum is least is the stretch's picture minus sound.
#pragma once

#include "PictureDating.h"

#include <vector>

struct StretchOffset {
    bool found = false;   // a clear least sum, away from the searched range's ends
    double ms = 0.0;      // picture minus sound, before calibration
    double depth = 0.0;   // how far the least sum lies below the sums 25 ms or more from it (share, 0..1)
    int pictures = 0;     // new pictures summed
};

// The common offset of the new pictures whose music lies in [begin, end)
// show seconds, searched within 150 ms either side of the music.
StretchOffset stretchOffset(const MediaContent& recording, const std::vector<GrabbedPicture>& grabs,
                            const Reference& reference, double begin, double end);
