// text3d_main.cpp -- command-line front end of the 3D text generator.
//
//   text3d --word TAMO [--font F] [--width W] [--depth D] [--flatness E]
//          [--spacing S] [--preview out.png]
// prints the mesh's size and quality; --preview draws its wireframe.
#include "CapTriangulation.h"
#include "PreviewImage.h"
#include "TextMesh.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    text3d::TextOptions options;
    options.outline.fontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
    std::string word, preview;
    for (int i = 1; i < argc; ++i) {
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
    if (!preview.empty() && !text3d::writePreview(mesh, preview, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return 0;
}
