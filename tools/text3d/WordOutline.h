// WordOutline.h -- the outlines of a word's glyphs as closed polygons.
//
// Relies on FreeType for the glyph outlines of a TrueType font. The conic and
// cubic pieces are flattened into as few straight segments as the tolerance
// allows, then points that add nothing (repeats, points on a straight line)
// are dropped. Contours come out counter-clockwise for outer boundaries and
// clockwise for holes, in a y-up plane.
#pragma once

#include <string>
#include <vector>

namespace text3d {

struct Vec2 {
    double x, y;
};

// A closed polygon; the last point connects back to the first.
using Contour = std::vector<Vec2>;

struct OutlineOptions {
    std::string fontPath;
    double flatness = 0.004;     // largest curve-to-chord distance, in ems
    double letterSpacing = 0.06; // extra room between glyphs, in ems
};

struct WordOutline {
    std::vector<Contour> contours; // in ems, baseline at y = 0
};

// The word's outlines, glyph after glyph. Returns false with a message in
// `error` when the font cannot be read or a character has no glyph.
bool outlineWord(const std::string& word, const OutlineOptions& options,
                 WordOutline& out, std::string& error);

// Twice the signed area (positive for counter-clockwise).
double signedArea2(const Contour& contour);

// Drops repeated points and points within `tolerance` of the line through
// their neighbours, until none is left; returns the number of points removed.
int simplifyContour(Contour& contour, double tolerance);

} // namespace text3d
