// PreviewImage.h -- a quick PNG picture of a text mesh's wireframe, for
// checking a triangulation by eye without running the show.
#pragma once

#include "TextMesh.h"

#include <string>

namespace text3d {

// Front view above, a view from up left below; white edges on black.
bool writePreview(const TextMesh& mesh, const std::string& path, std::string& error);

} // namespace text3d
