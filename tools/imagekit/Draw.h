// Draw.h -- lines, glows and filled shapes on a Canvas.
//
// Strokes are rasterised by distance: each pixel near a path takes the
// distance to the nearest segment, so joints and crossings of one path are
// drawn once (no bright dots at the vertices). A Pen's solid core has an
// anti-aliased edge one pixel wide; its optional glow is a Gaussian halo
// around the core. Glowing lines in the show's look are several such strokes
// added together: glowPen() gives the usual recipe.
#pragma once

#include "Canvas.h"

#include <vector>

namespace imagekit {

struct Point {
    float x = 0, y = 0;
};

struct Pen {
    Color color{1, 1, 1, 1};
    float width = 1.5f;        // solid core, in pixels (0: halo only)
    float glowRadius = 0;      // halo σ in pixels (0: no halo)
    float glowStrength = 0.5f; // halo brightness at the centre line, 0..1+
    Mode mode = Mode::Add;
};

// The show's glowing line: a bright core of `width` with a wide soft halo.
Pen glowPen(Color color, float width = 2, float glowRadius = 6, float glowStrength = 0.45f);

// Strokes the polyline through `points` (closed joins the last to the first).
void stroke(Canvas& canvas, const std::vector<Point>& points, bool closed, const Pen& pen);
void line(Canvas& canvas, Point from, Point to, const Pen& pen);
// Strokes a set of separate segments as one shape (a wireframe: shared
// corners are not brightened twice).
struct Segment {
    Point from, to;
};
void strokeSegments(Canvas& canvas, const std::vector<Segment>& segments, const Pen& pen);

// Filled shapes, anti-aliased (4 sub-rows per pixel, exact horizontal coverage).
// Polygons use the even-odd rule, so a ring is an outline plus its hole.
void fillPolygon(Canvas& canvas, const std::vector<Point>& points, Color color, Mode mode = Mode::Over);
void fillRect(Canvas& canvas, float x, float y, float width, float height, Color color, Mode mode = Mode::Over);
void fillCircle(Canvas& canvas, Point centre, float radius, Color color, Mode mode = Mode::Over);

// Point lists for stroke() and fillPolygon().
std::vector<Point> circlePoints(Point centre, float radius, int segments = 0); // 0: by size
std::vector<Point> regularPolygon(Point centre, float radius, int sides, float rotation = 0);
std::vector<Point> rectPoints(float x, float y, float width, float height);
// A closed cubic B-spline through the control points, `steps` points per span.
std::vector<Point> smoothClosed(const std::vector<Point>& controls, int steps = 12);

} // namespace imagekit
