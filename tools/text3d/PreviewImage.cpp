// PreviewImage.cpp -- line rasteriser and PNG writer (libpng) for previews.
#include "PreviewImage.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace text3d {

namespace {

// Draws a mesh's triangle edges in two views onto one fixed-size grey canvas in memory, then
// writes that canvas as an 8-bit PNG. writePreview takes its scale from meshBounds, projects the
// corners of each face to pixels and hands the edges to Canvas::line. Drawing is finished before
// the output file is opened, so the libpng part only copies rows.
constexpr int kWidth = 800, kHeight = 600;

struct Canvas {
    std::vector<unsigned char> grey = std::vector<unsigned char>(kWidth * kHeight, 0);

    void line(double x0, double y0, double x1, double y1)
    {
        // The + 1 keeps steps at 1 or more, so a zero-length edge does not divide by zero, and
        // keeps samples less than a pixel apart. From (0,0) to (3,1) there are 4 steps, which
        // light (0,0), (1,0), (2,1) and (3,1).
        const int steps = int(std::max(std::fabs(x1 - x0), std::fabs(y1 - y0))) + 1;
        for (int i = 0; i <= steps; ++i) {
            const double t = double(i) / steps;
            const int x = int(std::lround(x0 + t * (x1 - x0)));
            const int y = int(std::lround(y0 + t * (y1 - y0)));
            if (x >= 0 && x < kWidth && y >= 0 && y < kHeight)
                grey[y * kWidth + x] = 255;
        }
    }
};

} // namespace

bool writePreview(const TextMesh& mesh, const std::string& path, std::string& error)
{
    Vec3f lo, hi;
    meshBounds(mesh, lo, hi);
    // The 1e-6 floor keeps scale finite for a mesh without points, where meshBounds leaves lo
    // above hi.
    const double size = std::max({hi.x - lo.x, hi.y - lo.y, 1e-6f});
    const double scale = (kWidth - 40) / size;
    Canvas canvas;
    // Two views: straight on (top half), and turned 35 degrees about y and
    // tilted 20 degrees about x (bottom half).
    const double ya = 0.61, xa = 0.35;
    for (int view = 0; view < 2; ++view) {
        const double cy = view == 0 ? kHeight * 0.25 : kHeight * 0.72;
        auto project = [&](const Vec3f& p, double& sx, double& sy) {
            double x = p.x, y = p.y - (lo.y + hi.y) / 2, z = p.z;
            if (view == 1) {
                const double x1 = x * std::cos(ya) + z * std::sin(ya);
                const double z1 = -x * std::sin(ya) + z * std::cos(ya);
                y = y * std::cos(xa) - z1 * std::sin(xa);
                x = x1;
            }
            // A word 160 units wide has scale 760 / 160 = 4.75; 0.9 of that spreads the front view
            // over 684 of the 800 pixels.
            sx = kWidth / 2 + x * scale * 0.9;
            sy = cy - y * scale * 0.9;
        };
        for (const auto& f : mesh.faces)
            for (int k = 0; k < 3; ++k) {
                double ax, ay, bx, by;
                project(mesh.points[f[k]], ax, ay);
                project(mesh.points[f[(k + 1) % 3]], bx, by);
                canvas.line(ax, ay, bx, by);
            }
    }

    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        error = "text3d: cannot write " + path;
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here, so this must come before the calls that write.
    // png and info are set earlier and not reassigned in between, so the cleanup can still use
    // them.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        error = "text3d: cannot encode " + path;
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < kHeight; ++y)
        png_write_row(png, &canvas.grey[y * kWidth]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return true;
}

} // namespace text3d
