// GlExtensions.h -- the start-up extension test: which of a list of
// extension names this driver, with the NVIDIA layer of platform/, provides.
//
// A name counts as present when the driver lists it and its entry points
// resolve, or when it is one the layer provides (NVIDIA vertex programs and
// texture shaders, register combiners as far as the test goes, SGIX shadow,
// WGL pbuffers and pixel formats) and what the layer needs underneath is
// there. Needs a current GL context.
#pragma once

#include <string>

namespace platform {

// Tests every blank-separated name of `list`; true when all are present.
bool initExtensions(const char* list);
// The blank-separated names the last initExtensions() found missing.
const char* missingExtensions();

// One name alone (no list).
bool extensionAvailable(const std::string& name);

} // namespace platform
