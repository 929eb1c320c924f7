// Draw.cpp -- distance-based strokes and scanline polygon fills.
#include "Draw.h"

#include <algorithm>
#include <cmath>

namespace imagekit {

namespace {

constexpr float kPi = 3.14159265f;

// Projects p onto the line through a and b, limits the foot point to the segment and measures to
// it. For a = (0, 0), b = (10, 0), p = (13, 4), t is 1.3, limited to 1, and the distance is 5.
float segmentDistance(Point p, Point a, Point b)
{
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float len2 = dx * dx + dy * dy;
    // A segment of zero length has no direction; t = 0 makes this the distance to the point a,
    // which stroke() relies on to draw dots.
    float t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0;
    t = std::clamp(t, 0.0f, 1.0f);
    const float ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
    return std::sqrt(ex * ex + ey * ey);
}

// Coverage of one pixel at distance d from the centre line.
float penCoverage(const Pen& pen, float d)
{
    // The edge ramps down over one pixel centred on half the width. For width 2, coverage is 1 up
    // to d = 0.5, one half at d = 1 and 0 from d = 1.5 on.
    float core = pen.width > 0 ? std::clamp(pen.width / 2 + 0.5f - d, 0.0f, 1.0f) : 0;
    float halo = 0;
    if (pen.glowRadius > 0)
        halo = pen.glowStrength * std::exp(-(d * d) / (2 * pen.glowRadius * pen.glowRadius));
    return pen.mode == Mode::Add ? core + halo : std::min(1.0f, core + halo);
}

} // namespace

Pen glowPen(Color color, float width, float glowRadius, float glowStrength)
{
    Pen pen;
    pen.color = color;
    pen.width = width;
    pen.glowRadius = glowRadius;
    pen.glowStrength = glowStrength;
    pen.mode = Mode::Add;
    return pen;
}

void stroke(Canvas& canvas, const std::vector<Point>& points, bool closed, const Pen& pen)
{
    if (points.empty())
        return;
    std::vector<Segment> segments;
    for (size_t i = 0; i + 1 < points.size(); ++i)
        segments.push_back({points[i], points[i + 1]});
    // With two points the closing segment would only retrace the first one.
    if (closed && points.size() > 2)
        segments.push_back({points.back(), points.front()});
    // A single point becomes a zero-length segment and so is drawn as a round dot.
    if (segments.empty())
        segments.push_back({points[0], points[0]});
    strokeSegments(canvas, segments, pen);
}

void strokeSegments(Canvas& canvas, const std::vector<Segment>& segments, const Pen& pen)
{
    if (segments.empty())
        return;
    // Beyond this distance the pen adds less than 1/1000.
    const float reach = std::max(pen.width / 2 + 1, pen.glowRadius * 3.8f);
    // The bounds start inside out so that the first point replaces them all.
    float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
    for (const Segment& s : segments)
        for (const Point& p : {s.from, s.to}) {
            minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
        }
    // The box around the path is widened by reach and cut to the canvas. glowPen()'s default sizes
    // give a reach of max(2, 22.8) = 22.8 pixels. For a path far outside, the start ends up past
    // the end and the loops do nothing. Each pixel in the box is tested against every segment, so
    // the cost grows with box area times segment count.
    const int x0 = std::max(0, int(std::floor(minX - reach)));
    const int x1 = std::min(canvas.width() - 1, int(std::ceil(maxX + reach)));
    const int y0 = std::max(0, int(std::floor(minY - reach)));
    const int y1 = std::min(canvas.height() - 1, int(std::ceil(maxY + reach)));

    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const Point p{x + 0.5f, y + 0.5f};
            // Only the nearest segment counts, and the pixel is plotted at most once per call;
            // plotting segment by segment would brighten shared corners.
            float d = 1e30f;
            for (const Segment& s : segments)
                d = std::min(d, segmentDistance(p, s.from, s.to));
            if (d <= reach)
                canvas.plot(x, y, pen.color, penCoverage(pen, d), pen.mode);
        }
}

void line(Canvas& canvas, Point from, Point to, const Pen& pen)
{
    stroke(canvas, {from, to}, false, pen);
}

void fillPolygon(Canvas& canvas, const std::vector<Point>& points, Color color, Mode mode)
{
    if (points.size() < 3)
        return;
    constexpr int kSubRows = 4;
    float minY = 1e30f, maxY = -1e30f;
    for (const Point& p : points)
        minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    const int y0 = std::max(0, int(std::floor(minY))), y1 = std::min(canvas.height() - 1, int(std::ceil(maxY)));
    const int w = canvas.width();
    std::vector<float> coverage(w + 1);
    std::vector<float> crossings;

    for (int y = y0; y <= y1; ++y) {
        // The row's coverage is gathered over all sub-rows before anything is plotted, so it has
        // to start from zero.
        std::fill(coverage.begin(), coverage.end(), 0.0f);
        for (int s = 0; s < kSubRows; ++s) {
            // Sub-rows are sampled at their middles: 0.125, 0.375, 0.625 and 0.875 below the top
            // of the pixel row.
            const float sy = y + (s + 0.5f) / kSubRows;
            crossings.clear();
            for (size_t i = 0; i < points.size(); ++i) {
                const Point a = points[i], b = points[(i + 1) % points.size()];
                // An edge counts when exactly one end is at or above the sample line. A vertex
                // lying on the line is therefore not counted twice where the outline passes
                // through it, and a horizontal edge never qualifies, which keeps b.y - a.y from
                // being zero in the division.
                if ((a.y <= sy) != (b.y <= sy))
                    crossings.push_back(a.x + (sy - a.y) / (b.y - a.y) * (b.x - a.x));
            }
            // Once sorted, crossings 0 and 1, 2 and 3 and so on bound the inside spans, which is
            // what yields the even-odd rule.
            std::sort(crossings.begin(), crossings.end());
            for (size_t i = 0; i + 1 < crossings.size(); i += 2) {
                // Clamping keeps the pixel index within the row. A span from 2.25 to 4.5 covers
                // pixel 2 by 0.75, pixel 3 fully and pixel 4 by 0.5, each divided by the four
                // sub-rows.
                const float left = std::clamp(crossings[i], 0.0f, float(w));
                const float right = std::clamp(crossings[i + 1], 0.0f, float(w));
                // Exact horizontal coverage of [left, right) on each pixel.
                for (int x = int(left); x < w && x < right; ++x)
                    coverage[x] += (std::min(right, x + 1.0f) - std::max(left, float(x))) / kSubRows;
            }
        }
        // One plot per pixel with the summed coverage; in Over mode, blending each sub-row
        // separately would give a different, weaker result.
        for (int x = 0; x < w; ++x)
            if (coverage[x] > 0)
                canvas.plot(x, y, color, coverage[x], mode);
    }
}

void fillRect(Canvas& canvas, float x, float y, float width, float height, Color color, Mode mode)
{
    fillPolygon(canvas, rectPoints(x, y, width, height), color, mode);
}

void fillCircle(Canvas& canvas, Point centre, float radius, Color color, Mode mode)
{
    fillPolygon(canvas, circlePoints(centre, radius), color, mode);
}

std::vector<Point> circlePoints(Point centre, float radius, int segments)
{
    // Larger circles get more sides: radius 10 gives 15, raised to 24; radius 100 gives 150; from
    // radius 480 on it stays at 720.
    if (segments <= 0)
        segments = std::clamp(int(radius * 1.5f), 24, 720);
    return regularPolygon(centre, radius, segments);
}

std::vector<Point> regularPolygon(Point centre, float radius, int sides, float rotation)
{
    std::vector<Point> points;
    for (int i = 0; i < sides; ++i) {
        // With no rotation the first corner lies to the right of the centre. As y grows downwards,
        // the corners then run clockwise on screen.
        const float angle = rotation + 2 * kPi * i / sides;
        points.push_back({centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle)});
    }
    return points;
}

std::vector<Point> rectPoints(float x, float y, float width, float height)
{
    return {{x, y}, {x + width, y}, {x + width, y + height}, {x, y + height}};
}

// Evaluates one cubic span per control point and returns n × steps points. The curve is drawn
// towards the control points but generally does not pass through them: at t = 0 the weights are
// 1/6, 4/6, 1/6 and 0.
std::vector<Point> smoothClosed(const std::vector<Point>& c, int steps)
{
    std::vector<Point> out;
    const size_t n = c.size();
    if (n < 3 || steps < 1)
        return c;
    for (size_t i = 0; i < n; ++i) {
        // The indices wrap round, which closes the curve; with three controls p3 is p0 again.
        const Point p0 = c[i], p1 = c[(i + 1) % n], p2 = c[(i + 2) % n], p3 = c[(i + 3) % n];
        // t stops short of 1 because that point is the next span's t = 0 and would appear twice.
        // The last span ends at the first point, so the outline has to be stroked as closed.
        for (int s = 0; s < steps; ++s) {
            const float t = float(s) / steps, t2 = t * t, t3 = t2 * t;
            const float b0 = (1 - 3 * t + 3 * t2 - t3) / 6, b1 = (4 - 6 * t2 + 3 * t3) / 6;
            const float b2 = (1 + 3 * t + 3 * t2 - 3 * t3) / 6, b3 = t3 / 6;
            out.push_back({b0 * p0.x + b1 * p1.x + b2 * p2.x + b3 * p3.x,
                           b0 * p0.y + b1 * p1.y + b2 * p2.y + b3 * p3.y});
        }
    }
    return out;
}

} // namespace imagekit
