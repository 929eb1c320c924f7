// swfRecords.h -- the plain records the SWF reader hands out: rectangles,
// matrices and colour transforms, in the units the file stores them.
#pragma once

#include <cstdint>

// A rectangle in twips (1/20 pixel), fields in file order.
struct swfRect {
    int xMin = 0, xMax = 0, yMin = 0, yMax = 0;
};

// A 2x3 transform. Scale and rotate/skew terms are 16.16 fixed point
// (65536 = 1.0); the translation is in twips.
struct swfMatrix {
    int scaleX = 65536;
    int rotateSkew0 = 0;
    int rotateSkew1 = 0;
    int scaleY = 65536;
    int translateX = 0;
    int translateY = 0;
};

// A colour transform. Multiply terms are 8.8 fixed point (256 = 1.0); add
// terms are in units of 1/256. Terms in file order of the alpha form.
struct swfColorTransform {
    int16_t alphaMultiply = 256, alphaAdd = 0;
    int16_t redMultiply = 256, redAdd = 0;
    int16_t greenMultiply = 256, greenAdd = 0;
    int16_t blueMultiply = 256, blueAdd = 0;
};
