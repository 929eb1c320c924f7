// PictureDating.h -- the show time of each grabbed picture, found among the
// frame tool's pictures of the same show on a fine time step.
//
// A grabbed picture is compared with every reference picture within a
// window around the music heard when it was grabbed; it is dated only when
// the best of them is clearly better than any picture a few steps away (a
// sharp minimum), and then to a fraction of a step by fitting a V through
// the best and its two neighbours. Still or repeating stretches (black, a
// held frame) are left undated rather than guessed.
#pragma once

#include "MediaReader.h"
#include "SoundDating.h"

#include <vector>

struct Reference {
    const MediaContent* video = nullptr; // the frame tool's export: frame n shows start + n / fps
    double start = 0.0;                  // show seconds of frame 0
    double fps = 120.0;                  // frames per second of the export
};

struct GrabbedPicture {
    double wall = 0.0;        // seconds, the recording's stamp
    bool heard = false;       // the music was dated at that instant
    double music = 0.0;       // show seconds of the music heard then
    bool dated = false;       // a confident match was found
    double show = 0.0;        // show seconds of the picture
    bool changed = false;     // differs from the picture grabbed before (a new frame of the show)
    double candidate = -1.0;  // show seconds of the best reference picture, dated or not
    double sharpness = -1.0;  // its distance over the best rival's (dated below kSharpness)
};

// One entry per picture of the recording.
std::vector<GrabbedPicture> datePictures(const MediaContent& recording, const SoundDating& sound,
                                         const Reference& reference);
