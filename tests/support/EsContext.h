// EsContext.h -- a real OpenGL ES 3.0 context for tests: a hidden window of
// its own on SDL's offscreen driver with an ES 3.0 context (EGL on Mesa
// llvmpipe). It can live beside the desktop context of GlContext.h in one
// test process; each call below makes its context current. Tests that draw
// on ES derive their fixture from EsTest and draw into framebuffers of their
// own (the window's surface is 64x64).
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace testsupport {

// Opens the ES window and context once per test process and makes it current.
void openEsContext();
// Makes the ES context (or the desktop one of GlContext.h) current again.
void makeEsCurrent();
void makeDesktopCurrent();

// Compiles and links a GLSL ES program on the current context; 0 with the
// compiler's or linker's log in `log` when either fails. `varyings` (may be
// null) are captured by transform feedback, interleaved.
unsigned buildEsProgram(const std::string& vertexSource, const std::string& fragmentSource,
                        std::string& log, const char* const* varyings = nullptr,
                        int varyingCount = 0);

class EsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { openEsContext(); }
    void SetUp() override;    // makes the ES context current, clears errors
    void TearDown() override; // fails the test on a pending GL error
};

} // namespace testsupport
