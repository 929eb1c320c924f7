// WordOutline.cpp -- glyph outlines from FreeType, flattened and cleaned.
#include "WordOutline.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>

namespace text3d {

namespace {

// Collects one glyph's contours while FreeType walks its outline.
struct Flattener {
    double tolerance;    // font units
    double scale;        // font units -> ems
    Vec2 origin;         // pen position, ems
    std::vector<Contour> contours;
    // Curve callbacks receive no start point, so they take it from here; add keeps it current.
    Vec2 last{0, 0};     // current point, font units

    // Needs an open contour, which moveTo provides. The stored point is in ems with the pen
    // offset, while last stays in font units to match the next callback.
    void add(Vec2 p)
    {
        contours.back().push_back({origin.x + p.x * scale, origin.y + p.y * scale});
        last = p;
    }
};

Vec2 toVec(const FT_Vector* v)
{
    return {double(v->x), double(v->y)};
}

int moveTo(const FT_Vector* to, void* user)
{
    auto* f = static_cast<Flattener*>(user);
    f->contours.emplace_back();
    f->add(toVec(to));
    return 0;
}

int lineTo(const FT_Vector* to, void* user)
{
    static_cast<Flattener*>(user)->add(toVec(to));
    return 0;
}

// A curve needs n segments when its control polygon bends by d: the chord
// error of n equal steps falls with n squared.
int segmentsFor(double bend, double tolerance)
{
    // Steps of 1/n cut the error to bend / n². A bend of 100 units with tolerance 16.384 gives
    // sqrt(6.1) = 2.47, so 3 segments; a straight curve still gets 1.
    return std::max(1, int(std::ceil(std::sqrt(bend / tolerance))));
}

int conicTo(const FT_Vector* control, const FT_Vector* to, void* user)
{
    auto* f = static_cast<Flattener*>(user);
    const Vec2 p0 = f->last, c = toVec(control), p2 = toVec(to);
    // Distance between the curve's midpoint and the chord's midpoint, which is the largest
    // deviation a quadratic has from its chord.
    const double bend = std::hypot(p0.x - 2 * c.x + p2.x, p0.y - 2 * c.y + p2.y) / 4;
    const int n = segmentsFor(bend, f->tolerance);
    // Starts at 1 because the start point is already stored; at i = n the weights are 0, 0 and 1,
    // so the curve ends exactly on its end point.
    for (int i = 1; i <= n; ++i) {
        const double t = double(i) / n, s = 1 - t;
        f->add({s * s * p0.x + 2 * s * t * c.x + t * t * p2.x,
                s * s * p0.y + 2 * s * t * c.y + t * t * p2.y});
    }
    return 0;
}

int cubicTo(const FT_Vector* c1v, const FT_Vector* c2v, const FT_Vector* to, void* user)
{
    auto* f = static_cast<Flattener*>(user);
    const Vec2 p0 = f->last, c1 = toVec(c1v), c2 = toVec(c2v), p3 = toVec(to);
    // An upper bound, not the exact deviation: a cubic's second derivative is at most 6 times the
    // larger of these two differences, and the chord error at most an eighth of that, hence 0.75.
    const double bend =
        0.75 * std::max(std::hypot(p0.x - 2 * c1.x + c2.x, p0.y - 2 * c1.y + c2.y),
                        std::hypot(c1.x - 2 * c2.x + p3.x, c1.y - 2 * c2.y + p3.y));
    const int n = segmentsFor(bend, f->tolerance);
    for (int i = 1; i <= n; ++i) {
        const double t = double(i) / n, s = 1 - t;
        const double a = s * s * s, b = 3 * s * s * t, cc = 3 * s * t * t, d = t * t * t;
        f->add({a * p0.x + b * c1.x + cc * c2.x + d * p3.x,
                a * p0.y + b * c1.y + cc * c2.y + d * p3.y});
    }
    return 0;
}

// Distance of p from the line through a and b (from a when they coincide).
double distanceFromLine(Vec2 p, Vec2 a, Vec2 b)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double length = std::hypot(dx, dy);
    if (length == 0)
        return std::hypot(p.x - a.x, p.y - a.y);
    // The cross product is the area of the parallelogram over a-b; divided by the base it leaves
    // the height. For p = (1,2), a = (0,0), b = (4,0) that is 8 / 4 = 2.
    return std::fabs((p.x - a.x) * dy - (p.y - a.y) * dx) / length;
}

} // namespace

// Shoelace sum, twice the enclosed area: positive for counter-clockwise contours, negative for
// clockwise. The unit square taken counter-clockwise gives 2.
double signedArea2(const Contour& contour)
{
    double sum = 0;
    for (size_t i = 0, n = contour.size(); i < n; ++i) {
        const Vec2& a = contour[i];
        const Vec2& b = contour[(i + 1) % n];
        sum += a.x * b.y - b.x * a.y;
    }
    return sum;
}

// Drops points that repeat their predecessor or lie close to the line between their neighbours,
// and returns how many went. A contour that is flat altogether ends with two points, which the
// caller has to discard.
int simplifyContour(Contour& contour, double tolerance)
{
    int removed = 0;
    bool changed = true;
    while (changed && contour.size() >= 3) {
        changed = false;
        for (size_t i = 0; i < contour.size() && contour.size() >= 3;) {
            const size_t n = contour.size();
            const Vec2& prev = contour[(i + n - 1) % n];
            const Vec2& next = contour[(i + 1) % n];
            const Vec2& p = contour[i];
            const bool repeat = std::hypot(p.x - prev.x, p.y - prev.y) <= tolerance;
            if (repeat || distanceFromLine(p, prev, next) <= tolerance) {
                // i stays put because the next point slides into this slot. The neighbours now
                // differ, so another pass follows until one removes nothing. The references above
                // are invalid after the erase.
                contour.erase(contour.begin() + long(i));
                ++removed;
                changed = true;
            } else {
                ++i;
            }
        }
    }
    return removed;
}

bool outlineWord(const std::string& word, const OutlineOptions& options, WordOutline& out,
                 std::string& error)
{
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library)) {
        error = "text3d: cannot start FreeType";
        return false;
    }
    FT_Face face = nullptr;
    if (FT_New_Face(library, options.fontPath.c_str(), 0, &face)) {
        error = "text3d: cannot open font " + options.fontPath;
        FT_Done_FreeType(library);
        return false;
    }

    // Glyphs are loaded unscaled, so coordinates are in font units. At 2048 units per em a
    // flatness of 0.008 becomes a tolerance of 16.384 units.
    const double unitsPerEm = face->units_per_EM ? face->units_per_EM : 2048;
    Flattener flattener{options.flatness * unitsPerEm, 1.0 / unitsPerEm, {0, 0}, {}, {0, 0}};
    FT_Outline_Funcs funcs{};
    funcs.move_to = moveTo;
    funcs.line_to = lineTo;
    funcs.conic_to = conicTo;
    funcs.cubic_to = cubicTo;

    bool ok = true;
    FT_UInt previous = 0;
    out.contours.clear();
    // Each byte is looked up as one character code; unsigned keeps codes from 128 up from turning
    // negative.
    for (unsigned char ch : word) {
        const FT_UInt glyph = FT_Get_Char_Index(face, ch);
        // Index 0 is the font's missing glyph. The break, rather than a return, leads to the
        // shared release of face and library.
        if (glyph == 0 || FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP)) {
            error = std::string("text3d: font has no glyph for '") + char(ch) + "'";
            ok = false;
            break;
        }
        // Kerning shifts the pen before the glyph is flattened, and only from the second glyph on.
        if (previous && FT_HAS_KERNING(face)) {
            FT_Vector kern;
            if (FT_Get_Kerning(face, previous, glyph, FT_KERNING_UNSCALED, &kern) == 0)
                flattener.origin.x += kern.x / unitsPerEm;
        }
        previous = glyph;

        FT_Outline& outline = face->glyph->outline;
        // TrueType draws outer boundaries clockwise; we want them counter-clockwise.
        const bool reverse = FT_Outline_Get_Orientation(&outline) == FT_ORIENTATION_TRUETYPE;
        // Orientation is decided per glyph, so only this glyph's contours may be here when they
        // are reversed.
        flattener.contours.clear();
        FT_Outline_Decompose(&outline, &funcs, &flattener);
        for (Contour& contour : flattener.contours) {
            // The decomposition repeats the start point at the end of a closed
            // contour, and straight stems may carry extra on-line points.
            simplifyContour(contour, 0.25 * options.flatness);
            if (contour.size() < 3)
                continue;
            // Reversing all contours of the glyph together keeps holes opposite to outer
            // boundaries, so material stays on the left of both.
            if (reverse)
                std::reverse(contour.begin(), contour.end());
            out.contours.push_back(std::move(contour));
        }
        // A space has no contours but still moves the pen here.
        flattener.origin.x += face->glyph->advance.x / unitsPerEm + options.letterSpacing;
    }

    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return ok;
}

} // namespace text3d
