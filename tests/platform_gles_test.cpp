// The OpenGL ES 3.0 path on a real ES context (Mesa through EGL): the show's
// GL 1.x calls draw what they draw on the desktop, the context is ES 3.0 and
// refuses desktop GL, and the emulation asks the driver for nothing but
// ES 3.0 functions.
#include "support/GlContext.h"

#include "platform/gles/EsCalls.h"
#include "platform/gles/GlesPath.h"

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

using testsupport::pixelAt;
using testsupport::readPicture;

namespace {

class EsPath : public testsupport::GlTest {
protected:
    static void SetUpTestSuite()
    {
        setenv("QUORVEX_GL", "es3", 1);
        testsupport::openGlContext();
    }
    void SetUp() override
    {
        ASSERT_TRUE(gles::esActive());
        GlTest::SetUp();
    }
};

// The names <GLES3/gl3.h> declares: OpenGL ES 3.0 and nothing else.
std::set<std::string> es30Names()
{
    std::ifstream in("/usr/include/GLES3/gl3.h");
    std::stringstream text;
    text << in.rdbuf();
    std::set<std::string> names;
    const std::string all = text.str();
    std::regex declaration(R"(GL_APICALL[^;]*?GL_APIENTRY\s+(gl\w+)\s*\()");
    for (auto it = std::sregex_iterator(all.begin(), all.end(), declaration); it != std::sregex_iterator(); ++it)
        names.insert((*it)[1]);
    return names;
}

// What `nm` prints for a file of the build; fails the test when nm fails.
std::string symbolsOf(const std::string& nmArguments)
{
    const std::string command = "nm " + nmArguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr) << command;
    std::string output;
    if (!pipe)
        return output;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    EXPECT_EQ(pclose(pipe), 0) << command << ": " << output;
    return output;
}

// The first gl* function a symbol listing shows as undefined, or "".
std::string firstUndefinedGl(const std::string& symbols)
{
    std::regex glSymbol(R"(\bU (gl[A-Z]\w*)\b)");
    std::smatch m;
    return std::regex_search(symbols, m, glSymbol) ? m[1].str() : "";
}

TEST_F(EsPath, TheContextIsOpenGlEs3AndRefusesDesktopGl)
{
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(std::strncmp(version, "OpenGL ES 3", 11), 0) << version;

    // The GL library's own glBegin, called on this context, is refused by
    // the driver: desktop GL is simply not there.
    void* library = dlopen("libGL.so.1", RTLD_LAZY);
    ASSERT_NE(library, nullptr);
    auto driverBegin = reinterpret_cast<void (*)(GLenum)>(dlsym(library, "glBegin"));
    auto driverEnd = reinterpret_cast<void (*)()>(dlsym(library, "glEnd"));
    ASSERT_NE(driverBegin, nullptr);
    driverBegin(GL_TRIANGLES);
    driverEnd();
    EXPECT_NE(gles::es.GetError(), static_cast<GLenum>(GL_NO_ERROR));
    while (gles::es.GetError() != GL_NO_ERROR) {
    }
}

// Every driver function the emulation is given is an ES 3.0 one; and the
// emulation's objects call no gl* symbol at all (the program's gl* symbols
// are the table, whose desktop slots would reach desktop GL): whatever they
// ask of the driver goes through those ES 3.0 functions.
TEST(EsPathCalls, OnlyOpenGlEs3FunctionsReachTheDriver)
{
    const std::set<std::string> es30 = es30Names();
    ASSERT_GT(es30.size(), 200u);
    int count = 0;
    for (const char* const* name = gles::kEsFunctionNames; *name; ++name, ++count)
        EXPECT_TRUE(es30.count(*name)) << *name << " is not OpenGL ES 3.0";
    EXPECT_GT(count, 50);

    const std::string output = symbolsOf("-u '" QX_BUILD_DIR "/src/libqx_gles.a'");
    for (const char* object : {"EsContexts.cpp.o", "EsDrawing.cpp.o", "EsEmulatedFunctions.cpp.o",
                               "EsProgramSelection.cpp.o", "EsStateMirror.cpp.o", "EsTextures.cpp.o"})
        ASSERT_NE(output.find(object), std::string::npos) << object << " missing: " << output;
    EXPECT_EQ(firstUndefinedGl(output), "") << "the emulation calls a gl* symbol";
}

// The programs take every gl* function from the table, none from the GL
// library: a GL call the show starts making without adding its name to the
// table's list would reach desktop GL directly and miss the ES path.
TEST(EsPathCalls, TheProgramsCallGlOnlyThroughTheTable)
{
    for (const char* program : {"quorvex", "quorvex-frames", "musicclock"}) {
        const std::string output = symbolsOf(std::string("-D --undefined-only '" QX_BUILD_DIR "/") + program + "'");
        ASSERT_NE(output.find("SDL_"), std::string::npos) << program << ": " << output;
        EXPECT_EQ(firstUndefinedGl(output), "") << program << " calls it past the table (add it to show-functions.txt)";
    }
}

// Immediate mode, the matrix stacks, blending and a wide line, as the show
// draws its glowing lines: the pixels land where GL 1.x puts them.
TEST_F(EsPath, ImmediateModeMatricesBlendingAndWideLines)
{
    glMatrixMode(GL_PROJECTION);
    glOrtho(0, 640, 0, 480, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glPushMatrix();
    glTranslatef(100, 100, 0);
    glColor4f(1, 0, 0, 0.5f);
    glBegin(GL_QUADS); // (100,100)-(200,150), red at half strength
    glVertex2f(0, 0);
    glVertex2f(100, 0);
    glVertex2f(100, 50);
    glVertex2f(0, 50);
    glEnd();
    glPopMatrix();
    glBegin(GL_QUADS); // the same quad again, untranslated, does not move it
    glVertex2f(300, 100);
    glVertex2f(400, 100);
    glVertex2f(400, 150);
    glVertex2f(300, 150);
    glEnd();
    glColor4f(0, 1, 0, 1);
    glLineWidth(5);
    glBegin(GL_LINES); // horizontal at y = 300.5, five pixels thick: rows 298..302
    glVertex2f(50, 300.5f);
    glVertex2f(500, 300.5f);
    glEnd();
    glLineWidth(1);
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    auto picture = readPicture();
    auto at = [&](int x, int y) { return pixelAt(picture, x, 479 - y); }; // y from the bottom
    EXPECT_NEAR(at(150, 125).r, 128, 2);
    EXPECT_EQ(at(150, 125).g, 0);
    EXPECT_NEAR(at(350, 125).r, 128, 2);
    EXPECT_EQ(at(250, 125).r, 0);
    for (int y = 298; y <= 302; ++y)
        EXPECT_EQ(at(200, y).g, 255) << "row " << y;
    EXPECT_EQ(at(200, 297).g, 0);
    EXPECT_EQ(at(200, 303).g, 0);
}

// A rectangle texture (texel coordinates) modulated by the colour, linear
// fog on the eye depth, and glPushAttrib/glPopAttrib bringing the state back.
TEST_F(EsPath, RectangleTexturesFogAndAttributeStacks)
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_RECTANGLE_NV, texture);
    const unsigned char texels[2 * 1 * 3] = {255, 255, 255, 0, 0, 255}; // white | blue
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_RECTANGLE_NV, 0, GL_RGB, 2, 1, 0, GL_RGB, GL_UNSIGNED_BYTE, texels);
    glTexParameteri(GL_TEXTURE_RECTANGLE_NV, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_RECTANGLE_NV, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);

    glMatrixMode(GL_PROJECTION);
    glOrtho(0, 640, 0, 480, 0, 100);
    glMatrixMode(GL_MODELVIEW);
    glColor4f(1, 1, 1, 1);
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glEnable(GL_TEXTURE_RECTANGLE_NV);
    glColor4f(1, 0.5f, 1, 1);
    glBegin(GL_QUADS); // left half samples texel 0, right half texel 1
    glTexCoord2f(0, 0), glVertex3f(0, 0, -10);
    glTexCoord2f(2, 0), glVertex3f(200, 0, -10);
    glTexCoord2f(2, 1), glVertex3f(200, 100, -10);
    glTexCoord2f(0, 1), glVertex3f(0, 100, -10);
    glEnd();
    glDisable(GL_TEXTURE_RECTANGLE_NV);
    glEnable(GL_FOG);
    glFogi(GL_FOG_MODE, GL_LINEAR);
    glFogf(GL_FOG_START, 0);
    glFogf(GL_FOG_END, 40);
    const GLfloat fogColour[4] = {0, 0, 1, 1};
    glFogfv(GL_FOG_COLOR, fogColour);
    glColor4f(1, 0, 0, 1);
    glBegin(GL_QUADS); // eye depth 10 of 0..40: three quarters red, a quarter fog blue
    glVertex3f(300, 0, -10);
    glVertex3f(400, 0, -10);
    glVertex3f(400, 100, -10);
    glVertex3f(300, 100, -10);
    glEnd();
    glPopAttrib();
    EXPECT_FALSE(glIsEnabled(GL_FOG));
    glBegin(GL_QUADS); // after the pop: no fog, no texture, white again
    glVertex3f(500, 0, -10);
    glVertex3f(600, 0, -10);
    glVertex3f(600, 100, -10);
    glVertex3f(500, 100, -10);
    glEnd();
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    auto picture = readPicture();
    auto at = [&](int x, int y) { return pixelAt(picture, x, 479 - y); };
    EXPECT_EQ(at(50, 50).r, 255);
    EXPECT_NEAR(at(50, 50).g, 128, 1);
    EXPECT_EQ(at(150, 50).r, 0);
    EXPECT_EQ(at(150, 50).b, 255);
    EXPECT_NEAR(at(350, 50).r, 191, 2);
    EXPECT_NEAR(at(350, 50).b, 64, 2);
    EXPECT_EQ(at(550, 50).r, 255);
    EXPECT_EQ(at(550, 50).g, 255);
    EXPECT_EQ(at(550, 50).b, 255);
    glDeleteTextures(1, &texture);
}

// A display list keeps what it was given (arrays are read when compiled)
// and draws it again with the state of the moment it is called.
TEST_F(EsPath, DisplayListsReplayTheirCalls)
{
    glMatrixMode(GL_PROJECTION);
    glOrtho(0, 640, 0, 480, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    GLfloat corners[8] = {0, 0, 50, 0, 50, 50, 0, 50};
    GLuint list = glGenLists(1);
    glNewList(list, GL_COMPILE);
    glEnableClientState(GL_VERTEX_ARRAY); // not compiled: done at once
    glVertexPointer(2, GL_FLOAT, 0, corners);
    glDrawArrays(GL_QUADS, 0, 4);
    glDisableClientState(GL_VERTEX_ARRAY);
    glEndList();
    for (GLfloat& c : corners)
        c = 0; // what the list drew stays as it was when compiled
    glColor4f(0, 1, 0, 1);
    glTranslatef(100, 100, 0);
    glCallList(list);
    glTranslatef(200, 0, 0);
    glCallList(list);
    glDeleteLists(list, 1);
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    auto picture = readPicture();
    auto at = [&](int x, int y) { return pixelAt(picture, x, 479 - y); };
    EXPECT_EQ(at(125, 125).g, 255);
    EXPECT_EQ(at(325, 125).g, 255);
    EXPECT_EQ(at(225, 125).g, 0);
}

} // namespace
