// text3d_main.cpp -- command-line front end of the 3D text generator.
//
//   text3d --scene DESCRIPTION --out FILE.3ds
// writes the 3DS scene of a description with "text" lines (TextScene.h);
//   text3d --word TAMO [--font F] [--width W] [--depth D] [--flatness E]
//          [--spacing S] [--preview out.png]
// prints one word's mesh size; --preview draws its wireframe.
#include "PreviewImage.h"
#include "Scene3ds.h"
#include "TextMesh.h"
#include "TextScene.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// The return value is the process exit status, which main passes straight on: 0 once the scene is
// written, 1 when reading, parsing or writing fails.
int writeScene(const std::string& description, const std::string& out)
{
    // Binary mode hands the bytes to readTextScene as stored, with no line-ending translation on
    // any platform.
    std::ifstream in(description, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "text3d: cannot read %s\n", description.c_str());
        return 1;
    }
    std::ostringstream text;
    // An empty description sets failbit on `text`, but str() still yields an empty string, so
    // readTextScene decides what that means.
    text << in.rdbuf();
    author3ds::Scene scene;
    std::string error;
    // The short circuit keeps writeFile from running on a scene that failed to read; whichever
    // call fails, its message is in `error`.
    if (!text3d::readTextScene(text.str(), description, scene, error) ||
        !author3ds::writeFile(scene, out, error)) {
        std::fprintf(stderr, "text3d: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Only this exact order selects scene mode; `--out F --scene D` drops into the loop below and
    // ends as an unknown argument with status 2.
    if (argc == 5 && !std::strcmp(argv[1], "--scene") && !std::strcmp(argv[3], "--out"))
        return writeScene(argv[2], argv[4]);

    text3d::TextOptions options;
    options.outline.fontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
    std::string word, preview;
    for (int i = 1; i < argc; ++i) {
        // Guards each argv[++i]. In `--word TAMO --width`, i is 3 and argc 4, so `more` is false
        // and --width falls through to the unknown-argument branch.
        const bool more = i + 1 < argc;
        if (!std::strcmp(argv[i], "--word") && more)
            word = argv[++i];
        else if (!std::strcmp(argv[i], "--font") && more)
            options.outline.fontPath = argv[++i];
        else if (!std::strcmp(argv[i], "--width") && more)
            options.width = std::atof(argv[++i]);
        else if (!std::strcmp(argv[i], "--depth") && more)
            options.depth = std::atof(argv[++i]);
        else if (!std::strcmp(argv[i], "--flatness") && more)
            options.outline.flatness = std::atof(argv[++i]);
        else if (!std::strcmp(argv[i], "--spacing") && more)
            options.outline.letterSpacing = std::atof(argv[++i]);
        else if (!std::strcmp(argv[i], "--preview") && more)
            preview = argv[++i];
        else {
            std::fprintf(stderr, "text3d: unknown argument %s\n", argv[i]);
            return 2;
        }
    }
    // Also reached with no arguments at all, or with `--word ""`.
    if (word.empty()) {
        std::fprintf(stderr, "text3d: no --word given\n");
        return 2;
    }
    text3d::TextMesh mesh;
    std::string error;
    if (!text3d::buildTextMesh(word, options, mesh, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::printf("text3d: %s: %zu points, %zu triangles\n", word.c_str(), mesh.points.size(),
                mesh.faces.size());
    // The size is already printed by now, so a failed preview changes only the exit status and
    // adds a message on stderr.
    if (!preview.empty() && !text3d::writePreview(mesh, preview, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return 0;
}
