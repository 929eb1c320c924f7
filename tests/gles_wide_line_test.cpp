// Wide lines as the ES path draws them: two triangles whose ends are placed
// by WideLineEnds.h cover the pixels the desktop driver's own wide lines
// cover. Both are drawn here on the desktop context, the triangles exactly
// where the ES path puts them (in window coordinates), over a table of line
// kinds: random ends, ends on pixel corners, axis-aligned, widths 2..8.
#include "support/GlContext.h"

#include "platform/gles/WideLineEnds.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace {

using WideLines = testsupport::GlTest;

struct Segment {
    float x0, y0, x1, y1, width;
};

std::vector<unsigned char> coverage()
{
    std::vector<unsigned char> rgba(640 * 480 * 4), lit(640 * 480);
    glReadPixels(0, 0, 640, 480, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    for (size_t p = 0; p < lit.size(); ++p)
        lit[p] = rgba[p * 4] != 0;
    return lit;
}

// Pixels where the driver's line and the parallelogram differ.
long differingPixels(const Segment& l, bool placeEnds)
{
    glClear(GL_COLOR_BUFFER_BIT);
    glLineWidth(l.width);
    glBegin(GL_LINES);
    glVertex2f(l.x0, l.y0);
    glVertex2f(l.x1, l.y1);
    glEnd();
    const std::vector<unsigned char> line = coverage();

    gles::LineEndShift shift;
    if (placeEnds)
        shift = gles::wideLineEnds(l.x0, l.y0, l.x1, l.y1);
    const float half = l.width / 2;
    const bool xMajor = std::fabs(l.x1 - l.x0) >= std::fabs(l.y1 - l.y0);
    const float ox = xMajor ? 0 : half, oy = xMajor ? half : 0;
    const float ax = l.x0 + shift.startX, ay = l.y0 + shift.startY;
    const float bx = l.x1 + shift.endX, by = l.y1 + shift.endY;
    glClear(GL_COLOR_BUFFER_BIT);
    glBegin(GL_TRIANGLES);
    glVertex2f(ax - ox, ay - oy);
    glVertex2f(bx - ox, by - oy);
    glVertex2f(bx + ox, by + oy);
    glVertex2f(ax + ox, ay + oy);
    glVertex2f(ax - ox, ay - oy);
    glVertex2f(bx + ox, by + oy);
    glEnd();
    const std::vector<unsigned char> quad = coverage();
    long differ = 0;
    for (size_t p = 0; p < line.size(); ++p)
        differ += line[p] != quad[p];
    return differ;
}

TEST_F(WideLines, PlacedEndsCoverTheDriversPixels)
{
    glViewport(0, 0, 640, 480);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 640, 0, 480, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glColor4f(1, 1, 1, 1);
    glClearColor(0, 0, 0, 0);

    std::mt19937 random(7);
    std::uniform_real_distribution<float> across(20, 620), down(20, 460), unit(0, 1);
    long drawn = 0, placed = 0, plain = 0;
    for (int i = 0; i < 400; ++i) {
        Segment l;
        l.x0 = across(random), l.y0 = down(random);
        const float length = 3 + 60 * unit(random), angle = 6.2832f * unit(random);
        l.x1 = l.x0 + length * std::cos(angle), l.y1 = l.y0 + length * std::sin(angle);
        l.width = float(2 + i % 7);
        if (i % 4 == 0) // ends on pixel corners
            l.x0 = std::floor(l.x0), l.y0 = std::floor(l.y0), l.x1 = std::floor(l.x1), l.y1 = std::floor(l.y1);
        if (i % 8 == 2)
            l.y1 = l.y0; // horizontal
        if (i % 8 == 6)
            l.x1 = l.x0; // vertical
        placed += differingPixels(l, true);
        plain += differingPixels(l, false);
        drawn += long(std::lround(l.width * length));
    }
    // Parallelograms with their plain ends miss or add about a pixel row at
    // an end of most lines; placed, they agree but for a handful of pixels.
    EXPECT_GT(plain, drawn / 200) << "the table no longer exercises the ends";
    std::printf("wide lines: %ld pixels drawn, %ld differ with placed ends, %ld with plain ends\n", drawn, placed, plain);
    EXPECT_LE(placed, drawn / 5000) << "placed ends differ on " << placed << " pixels of about " << drawn;
}

} // namespace
