// SwfTestFiles.h -- small SWF files for the player's tests, written with the
// authoring library, and the timelines read from them.
#pragma once

#include "SwfWriter.h"
#include "swf/swfReader.h"
#include "swf/swfTimeline.h"

#include <memory>

namespace swftest {

using swfauthor::Bytes;
using swfauthor::TagStream;

// The tags, after a 640x480 header with the given frame count.
inline Bytes fileOf(const TagStream& tags, int frameCount = 1)
{
    swfauthor::Header header;
    header.frameCount = frameCount;
    return swfauthor::makeSwf(header, tags);
}

inline std::unique_ptr<swfTimeline> read(const Bytes& file)
{
    return std::unique_ptr<swfTimeline>(new swfTimeline(file.data(), file.size()));
}

// A white box from (0, 0) to (x1, y1) twips as character `id`.
inline swfauthor::Shape whiteBox(int id, int x1 = 400, int y1 = 200)
{
    return swfauthor::Shape::box(id, 0, 0, x1, y1, swfauthor::Rgba{255, 255, 255, 255});
}

// A colour transform that multiplies by r, g, b, a (1.0 = 256).
inline swfauthor::ColorTransform tint(double r, double g, double b, double a)
{
    const double multiply[4] = {r, g, b, a}, add[4] = {0, 0, 0, 0};
    return swfauthor::ColorTransform::make(multiply, add);
}

inline swfauthor::Matrix translation(int x, int y)
{
    swfauthor::Matrix m;
    m.translateX = x;
    m.translateY = y;
    return m;
}

} // namespace swftest
