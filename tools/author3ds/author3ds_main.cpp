// author3ds_main.cpp -- turns a scene description into a .3ds file:
//   author3ds <description.txt> <output.3ds>
#include "SceneText.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: author3ds <description.txt> <output.3ds>\n");
        return 2;
    }
    author3ds::Scene scene;
    std::string error;
    if (!author3ds::readSceneFile(argv[1], scene, error) ||
        !author3ds::writeFile(scene, argv[2], error)) {
        std::fprintf(stderr, "author3ds: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
