// SceneText.h -- the readable scene description the content build turns
// into .3ds members. The format is described in README.md next to this file.
#pragma once

#include "Scene3ds.h"

#include <string>

namespace author3ds {

// Parses a description; on failure false with "<source>:<line>: <what>".
bool readSceneText(const std::string& text, const std::string& source, Scene& scene,
                   std::string& error);
// The same from a file.
bool readSceneFile(const std::string& path, Scene& scene, std::string& error);

} // namespace author3ds
