// rhythmplot_main.cpp -- plays rhythm animations the way the scenes do and
// plots rhythmLevel over their 8 beats.
//
//   rhythmplot OUTPUT-PREFIX rhythm0.swf [rhythm1.swf ...]
//
// Writes PREFIX.csv (frame position, one level column per file, 4 samples a
// frame) and PREFIX.png (one lane per file, beat lines every 16 frames), and
// prints per file: the level range and the frames where it peaks.
#include "Canvas.h"
#include "Draw.h"
#include "ImageFile.h"
#include "swf/swfScript.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// Samples each animation's level over a 128-frame loop, then writes all the curves to a CSV table
// and a PNG plot. Each file gets its own player, which updates the watched position and corner
// values as it is stepped; the level is computed from them after each step. The levels vector
// keeps the curves in argument order, which ties CSV columns and picture lanes to the files. The
// CSV is finished before the picture is begun, so it remains if the PNG fails.
int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: rhythmplot OUTPUT-PREFIX FILE.swf...\n");
        return 2;
    }
    const int samplesPerFrame = 4, frames = 128, samples = frames * samplesPerFrame;
    std::vector<std::vector<float>> levels;
    for (int f = 2; f < argc; ++f) {
        // The player is handed pointers to these arrays, so they are declared before it and
        // outlive it.
        float interp[2] = {0, 0}, verts[8] = {};
        swfScript script(argv[f]);
        script.watchPosition(1, interp);
        script.watchCorners(1, verts);
        // The references to argv and f hold because the script is destroyed at the end of this
        // iteration. Missing words print as empty text.
        script.addCommand("white", [&](swfTimeline*, swfWords words) {
            std::printf("%s: %s,%s\n", argv[f], words.empty() ? "" : words[0].c_str(),
                        words.size() > 1 ? words[1].c_str() : "");
            return 0;
        });
        std::vector<float> level(samples);
        // Two passes: the first settles the looping player, the second is kept.
        for (int pass = 0; pass < 2; ++pass)
            for (int i = 0; i < samples; ++i) {
                // The second pass steps from 127.75 back to 0, so its opening samples follow a
                // full loop and not a fresh start.
                script.update(double(i) / samplesPerFrame);
                // Same formula as the scenes' rhythmLevel. A position x of 609.05 with its corner
                // at a twentieth of that, 30.45, adds up to 639.5, and the half pixel makes it
                // 640, level 1.
                level[i] = (verts[0] + interp[0] + 0.5f) / 640.0f;
            }
        levels.push_back(level);
        float lo = 1e9f, hi = -1e9f;
        std::string peaks;
        for (int i = 0; i < samples; ++i) {
            lo = std::min(lo, level[i]);
            hi = std::max(hi, level[i]);
            // Neighbours wrap around the loop, so a hit on frame 0 is compared with sample 511.
            // Adding samples first keeps the index from going negative.
            float before = level[(i + samples - 1) % samples], after = level[(i + 1) % samples];
            // A peak must rise by more than 0.05 in one sample, not be exceeded by the next, and
            // lie on a whole frame.
            if (level[i] > before + 0.05f && level[i] >= after && i % samplesPerFrame == 0)
                peaks += " " + std::to_string(i / samplesPerFrame) + "=" +
                         std::to_string(level[i]).substr(0, 4);
        }
        std::printf("%s: level %.3f .. %.3f; peaks at frames%s\n", argv[f], lo, hi, peaks.c_str());
    }

    std::string prefix = argv[1];
    FILE* csv = std::fopen((prefix + ".csv").c_str(), "wb");
    if (!csv) {
        std::fprintf(stderr, "rhythmplot: cannot write %s.csv\n", prefix.c_str());
        return 1;
    }
    std::fprintf(csv, "frame,beat");
    for (int f = 2; f < argc; ++f)
        std::fprintf(csv, ",%s", argv[f]);
    std::fprintf(csv, "\n");
    for (int i = 0; i < samples; ++i) {
        // Sample 8 is frame 2.00 and beat 0.1250.
        std::fprintf(csv, "%.2f,%.4f", double(i) / samplesPerFrame, double(i) / samplesPerFrame / 16);
        for (const auto& level : levels)
            std::fprintf(csv, ",%.4f", level[i]);
        std::fprintf(csv, "\n");
    }
    std::fclose(csv);

    const int lane = 120, width = samples * 2;
    imagekit::Canvas canvas(width, lane * int(levels.size()), imagekit::rgb8(10, 12, 16));
    imagekit::Pen grid{imagekit::rgb8(60, 60, 70), 1};
    imagekit::Pen curve = imagekit::glowPen(imagekit::rgb8(80, 255, 120), 1.5f, 3, 0.3f);
    for (size_t l = 0; l < levels.size(); ++l) {
        float top = float(l * lane) + 10, bottom = float((l + 1) * lane) - 10;
        for (int beat = 0; beat <= 8; ++beat)
            imagekit::line(canvas, {beat * 16.0f * samplesPerFrame * 2, top},
                           {beat * 16.0f * samplesPerFrame * 2, bottom}, grid);
        std::vector<imagekit::Point> points;
        // The y axis points down, so the level is subtracted from the bottom: in the first lane
        // level 0 lies at y 110 and level 1 at y 10.
        for (int i = 0; i < samples; ++i)
            points.push_back({i * 2.0f, bottom - levels[l][i] * (bottom - top)});
        imagekit::stroke(canvas, points, false, curve);
    }
    if (!imagekit::writePng(prefix + ".png", canvas, imagekit::PngFormat::Rgb)) {
        std::fprintf(stderr, "rhythmplot: cannot write %s.png\n", prefix.c_str());
        return 1;
    }
    return 0;
}
