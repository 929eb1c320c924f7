// Texture-shader programs through the layer: what they draw matches the
// fixed-function pipeline (colour and fog), they work from a display list,
// and malformed texts give errors.
#include "platform/glext/NvidiaGl.h"
#include "support/GlContext.h"

#include <string>
#include <vector>

namespace {

using testsupport::GlTest;

struct Pixel {
    int r, g, b;
};
Pixel pixel(int x, int y)
{
    unsigned char p[4];
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2]};
}

class TextureShaderTest : public GlTest {
protected:
    GLuint texture = 0;
    void SetUp() override
    {
        GlTest::SetUp();
        // A 2 × 2 texture: grey 0.5 left column, white right column.
        const unsigned char texels[] = {128, 128, 128, 255, 255, 255, 255, 255,
                                        128, 128, 128, 255, 255, 255, 255, 255};
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, 640, 0, 480, 0, 300);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }
    void TearDown() override
    {
        glDeleteTextures(1, &texture);
        glDisable(GL_FOG);
        GlTest::TearDown();
    }
    // A textured quad over [x, x + 200] × [100, 300] at eye depth z.
    void quad(float x, float z)
    {
        glBegin(GL_QUADS);
        glTexCoord2f(0, 0);
        glVertex3f(x, 100, z);
        glTexCoord2f(1, 0);
        glVertex3f(x + 200, 100, z);
        glTexCoord2f(1, 1);
        glVertex3f(x + 200, 300, z);
        glTexCoord2f(0, 1);
        glVertex3f(x, 300, z);
        glEnd();
    }
};

TEST_F(TextureShaderTest, DrawsLikeFixedFunctionTexturingWithFog)
{
    GLuint list = glGenLists(1);
    glNewList(list, GL_COMPILE);
    nvparse("!!TS1.0\n# one plain stage\ntexture_2d();\nnop();\nnop();\nnop();\n");
    glEndList();
    EXPECT_EQ(nvparse_get_errors()[0], nullptr);

    glEnable(GL_FOG);
    glFogi(GL_FOG_MODE, GL_LINEAR);
    glFogf(GL_FOG_START, 100);
    glFogf(GL_FOG_END, 200);
    const GLfloat fogColour[4] = {1, 0, 0, 1};
    glFogfv(GL_FOG_COLOR, fogColour);
    glColor4f(0.2f, 0.6f, 1, 1);

    // Fixed function on the left, the texture shader on the right, both
    // 150 units away: half fog.
    glActiveTexture(GL_TEXTURE0);
    glEnable(GL_TEXTURE_2D);
    quad(20, -150);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_TEXTURE_SHADER_NV);
    glCallList(list);
    quad(320, -150);
    glDisable(GL_TEXTURE_SHADER_NV);
    glDisable(GL_FOG);
    glDeleteLists(list, 1);

    for (int dx : {50, 150}) { // grey and white columns
        Pixel fixed = pixel(20 + dx, 200), shader = pixel(320 + dx, 200);
        EXPECT_NEAR(shader.r, fixed.r, 2) << dx;
        EXPECT_NEAR(shader.g, fixed.g, 2) << dx;
        EXPECT_NEAR(shader.b, fixed.b, 2) << dx;
    }
    // Half of the white column's blue (1 × 1) is fog-red: (0.6, 0.3, 0.5).
    Pixel white = pixel(470, 200);
    EXPECT_NEAR(white.r, 153, 2);
    EXPECT_NEAR(white.g, 77, 2);
    EXPECT_NEAR(white.b, 128, 2);
}

// Whether the program is bound before the texture shaders are enabled (the
// layer then binds its form made for the current fog) or after (the general
// form, which reads the fog mode at run time), every fog mode draws as
// fixed-function fog does.
TEST_F(TextureShaderTest, EveryFogModeDrawsLikeFixedFunctionInEitherOrder)
{
    GLuint list = glGenLists(1);
    glNewList(list, GL_COMPILE);
    nvparse("!!TS1.0\ntexture_2d();\nnop();\nnop();\nnop();\n");
    glEndList();
    const GLfloat fogColour[4] = {1, 0, 0, 1};
    glFogfv(GL_FOG_COLOR, fogColour);
    glFogf(GL_FOG_START, 100);
    glFogf(GL_FOG_END, 200);
    glFogf(GL_FOG_DENSITY, 0.008f);
    const GLenum modes[] = {0, GL_LINEAR, GL_EXP, GL_EXP2}; // 0: fog off
    for (GLenum mode : modes)
        for (bool programFirst : {true, false}) {
            glClear(GL_COLOR_BUFFER_BIT);
            if (mode) {
                glEnable(GL_FOG);
                glFogi(GL_FOG_MODE, static_cast<GLint>(mode));
            }
            glColor4f(0.2f, 0.6f, 1, 1);
            glEnable(GL_TEXTURE_2D);
            quad(20, -150);
            glDisable(GL_TEXTURE_2D);
            if (programFirst) {
                glCallList(list);
                glEnable(GL_TEXTURE_SHADER_NV);
            } else {
                glEnable(GL_TEXTURE_SHADER_NV);
                glCallList(list);
            }
            quad(320, -150);
            glDisable(GL_TEXTURE_SHADER_NV);
            glDisable(GL_FOG);
            for (int dx : {50, 150}) {
                Pixel fixed = pixel(20 + dx, 200), shader = pixel(320 + dx, 200);
                EXPECT_NEAR(shader.r, fixed.r, 2) << mode << " " << programFirst << " " << dx;
                EXPECT_NEAR(shader.g, fixed.g, 2) << mode << " " << programFirst << " " << dx;
                EXPECT_NEAR(shader.b, fixed.b, 2) << mode << " " << programFirst << " " << dx;
            }
        }
    // Fog turned on while the shaders are enabled reaches the program too.
    glClear(GL_COLOR_BUFFER_BIT);
    glCallList(list);
    glEnable(GL_TEXTURE_SHADER_NV);
    glFogi(GL_FOG_MODE, GL_LINEAR);
    glEnable(GL_FOG);
    quad(320, -150);
    glDisable(GL_TEXTURE_SHADER_NV);
    glDisable(GL_FOG);
    Pixel white = pixel(470, 200);
    EXPECT_NEAR(white.r, 153, 2);
    EXPECT_NEAR(white.b, 128, 2);
    glDeleteLists(list, 1);
}

TEST_F(TextureShaderTest, MalformedProgramsGiveErrors)
{
    const char* broken[] = {
        "!!TS1.0\noffset_2d(tex1,1,0,0,1);\n",              // reads a later stage
        "!!TS1.0\nnop();\noffset_2d(tex0,1,0,0,1);\n",      // stage 0 gives no offsets
        "!!TS1.0\ntexture_2d();\noffset_2d(tex0,1,0,0);\n", // three matrix entries
        "!!TS1.0\ndependent_ar(tex0);\n",
        "!!TS1.0\ntexture_2d()\n",
        "!!TS1.0\nnop();nop();nop();nop();nop();\n",
        "!!TS1.0\ntexture_2d(); /* unterminated",
        "!!TS2.0\nnop();\n",
        "!!TS1.0\ntexture_2d();\noffset_2d(tex0,1e999,0,0,1);\n", // not a finite matrix
    };
    for (const char* text : broken) {
        nvparse(text);
        EXPECT_NE(nvparse_get_errors()[0], nullptr) << "accepted: " << text;
    }
    nvparse("!!TS1.0\n// two stages\ntexture_2d(); /* dsdt */ offset_2d(tex0, -0.5, 1e-1, 0, +1);");
    EXPECT_EQ(nvparse_get_errors()[0], nullptr) << nvparse_get_errors()[0];
}

} // namespace

namespace {

// Fog toggles, redundant ones included, and fog enables recorded in a list
// while fog was off: the shader always fogs as fixed-function fog would now.
// (The layer skips rewriting an unchanged fog selector; a list replaying an
// old value must not fool it.)
TEST_F(TextureShaderTest, FogFollowsEveryToggleAndListReplay)
{
    GLuint shader = glGenLists(1);
    glNewList(shader, GL_COMPILE);
    nvparse("!!TS1.0\ntexture_2d();\nnop();\nnop();\nnop();\n");
    glEndList();
    glFogi(GL_FOG_MODE, GL_LINEAR);
    glFogf(GL_FOG_START, 100);
    glFogf(GL_FOG_END, 200);
    const GLfloat fogColour[4] = {1, 0, 0, 1};
    glFogfv(GL_FOG_COLOR, fogColour);
    glColor4f(0.2f, 0.6f, 1, 1);

    // Recorded while fog is off: the list enables fog and writes the
    // selector as it was then.
    GLuint fogOn = glGenLists(1);
    glDisable(GL_FOG);
    glNewList(fogOn, GL_COMPILE);
    glEnable(GL_FOG);
    glEndList();

    enum Step { FogOn, FogOff, ShaderOn, ShaderOff, FogList };
    const struct {
        const char* name;
        std::vector<Step> steps; // then the shader is enabled and a quad drawn
        bool fogged;
    } cases[] = {
        {"fog on, shader toggled twice", {FogOn, ShaderOn, ShaderOff, ShaderOn, ShaderOff}, true},
        {"fog toggled off again", {FogOn, FogOff, FogOn, FogOn, FogOff, FogOff}, false},
        {"fog on, then a list that enables it", {FogOn, FogList}, true},
        {"a list that enables fog, then fog off", {FogOff, FogList, FogOff}, false},
        {"a list that enables fog, then fog on", {FogList, FogOff, FogOn, FogList}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_FOG);
        for (Step s : c.steps) {
            switch (s) {
            case FogOn: glEnable(GL_FOG); break;
            case FogOff: glDisable(GL_FOG); break;
            case ShaderOn: glEnable(GL_TEXTURE_SHADER_NV); break;
            case ShaderOff: glDisable(GL_TEXTURE_SHADER_NV); break;
            case FogList: glCallList(fogOn); break;
            }
        }
        glEnable(GL_TEXTURE_SHADER_NV);
        glCallList(shader);
        quad(320, -150);
        glDisable(GL_TEXTURE_SHADER_NV);
        // The white column: half fog-red when fogged, the colour itself when not.
        Pixel white = pixel(470, 200);
        EXPECT_NEAR(white.r, c.fogged ? 153 : 51, 2);
        EXPECT_NEAR(white.g, c.fogged ? 77 : 153, 2);
        EXPECT_NEAR(white.b, c.fogged ? 128 : 255, 2);
    }
    glDisable(GL_FOG);
    glDeleteLists(fogOn, 1);
    glDeleteLists(shader, 1);
}

} // namespace
