// TextMesh.cpp -- glyph caps and side walls of an extruded word.
#include "TextMesh.h"

#include "CapTriangulation.h"

#include <algorithm>
#include <limits>

namespace text3d {

// Turns a word into a closed-up solid: outlineWord supplies the contours, triangulateContours
// fills them, and the result is scaled, copied to a front and a back layer, and joined by walls.
// The walls rely on cap.points starting with the contour points in their original order, so one
// running index serves both. The output is emptied first, and a failure in either helper returns
// before anything is added to it.
bool buildTextMesh(const std::string& word, const TextOptions& options, TextMesh& out,
                   std::string& error)
{
    out.points.clear();
    out.faces.clear();
    WordOutline outline;
    if (!outlineWord(word, options.outline, outline, error))
        return false;
    if (outline.contours.empty()) {
        error = "text3d: \"" + word + "\" has no visible glyphs";
        return false;
    }

    CapTriangulation cap;
    if (!triangulateContours(outline.contours, cap, error))
        return false;

    double minX = std::numeric_limits<double>::max(), maxX = -minX, minY = minX;
    for (const Contour& contour : outline.contours)
        for (const Vec2& p : contour) {
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y);
        }
    // Both axes share this scale, so letters keep their proportions; depth is not scaled. Ink from
    // x = 0.1 to 3.3 with width 160 gives scale 50 and centre 1.7, so the ends land on -80 and 80.
    const double scale = options.width / (maxX - minX);
    const double centre = (minX + maxX) / 2;

    // Only points that a cap triangle uses become mesh points.
    const int n = int(cap.points.size());
    // Maps a cap point to its mesh index, or -1 if no triangle uses it. Indices follow first use:
    // triangles (5,2,0) and (2,5,7) number 5, 2, 0, 7 as 0, 1, 2, 3.
    std::vector<int> used(n, -1);
    int count = 0;
    for (const auto& t : cap.triangles)
        for (int v : t)
            if (used[v] < 0)
                used[v] = count++;
    std::vector<Vec2> kept(count);
    for (int i = 0; i < n; ++i)
        if (used[i] >= 0)
            kept[used[i]] = {(cap.points[i].x - centre) * scale, (cap.points[i].y - minY) * scale};

    const float depth = float(options.depth);
    for (const Vec2& p : kept)
        out.points.push_back({float(p.x), float(p.y), depth}); // front, 0..count-1
    for (const Vec2& p : kept)
        out.points.push_back({float(p.x), float(p.y), 0.0f}); // back, count..2count-1

    const uint32_t back = uint32_t(count);
    for (const auto& t : cap.triangles) {
        const uint32_t a = used[t[0]], b = used[t[1]], c = used[t[2]];
        out.faces.push_back({a, b, c});
        // Swapping b and c reverses the winding, so the back cap faces away from the front one.
        out.faces.push_back({back + a, back + c, back + b});
    }

    // Side walls: one quad per contour edge, outward for outer boundaries and
    // holes alike (both run with the material on their left).
    int first = 0;
    for (const Contour& contour : outline.contours) {
        const int size = int(contour.size());
        for (int i = 0; i < size; ++i) {
            const int from = used[first + i], to = used[first + (i + 1) % size];
            // The -1 test has to precede the conversion to unsigned below, which would turn -1
            // into a huge index.
            if (from < 0 || to < 0 || from == to)
                continue;
            const uint32_t a0 = back + from, b0 = back + to, a1 = from, b1 = to;
            out.faces.push_back({a0, b0, b1});
            out.faces.push_back({a0, b1, a1});
        }
        // Advances by the full contour size, even when edges were skipped, to stay in step with
        // cap.points.
        first += size;
    }
    return true;
}

void meshBounds(const TextMesh& mesh, Vec3f& min, Vec3f& max)
{
    // Starting from reversed extremes lets the first point set both bounds; without points, min
    // stays above max.
    const float big = std::numeric_limits<float>::max();
    min = {big, big, big};
    max = {-big, -big, -big};
    for (const Vec3f& p : mesh.points) {
        min = {std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z)};
        max = {std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z)};
    }
}

} // namespace text3d
