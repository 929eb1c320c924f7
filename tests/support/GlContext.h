// GlContext.h -- a real OpenGL context for tests: the show's own 640x480
// picture target on SDL's offscreen driver (Mesa llvmpipe). Tests that draw
// derive their fixture from GlTest.
#pragma once

#include <gtest/gtest.h>

#include <vector>

namespace testsupport {

// Opens the headless window and context once per test process.
void openGlContext();

// Reads the 640x480 picture back; row 0 is the top row of the picture.
std::vector<unsigned char> readPicture();

// RGBA of one pixel, (x, y) with y counted from the top of the picture.
struct Rgba {
    unsigned char r, g, b, a;
};
Rgba pixelAt(const std::vector<unsigned char>& picture, int x, int y);

class GlTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { openGlContext(); }
    void SetUp() override;   // resets the GL state a test may rely on
    void TearDown() override; // fails the test on a pending GL error
};

} // namespace testsupport
