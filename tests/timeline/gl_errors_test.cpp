// A scene's own GL-error printer: it prints each pending error and counts
// it, so the frame tool still learns of errors the printer took.
#include "support/GlContext.h"
#include "scenes/GlErrors.h"

#include <GL/gl.h>

#include <gtest/gtest.h>

using testsupport::GlTest;

TEST_F(GlTest, PrintedGlErrorsAreCounted)
{
    const long before = printedGlErrors();
    testing::internal::CaptureStdout();
    printGlErrors(); // nothing pending
    glEnable(0x7FFF); // invalid enum
    printGlErrors();
    glLineWidth(-1.0f); // invalid value
    printGlErrors();
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printedGlErrors(), before + 2);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_NE(printed.find("invalid enumerant\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("invalid value\n"), std::string::npos) << printed;
}
