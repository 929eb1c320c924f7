// Texture-shader programs in the NV language as GLSL ES fragment code on a
// real ES context: on a small fixture (an offset map, a picture, a primary
// colour) each program draws the pixels the desktop's ARB fragment programs
// draw, within one level; bad texts are refused with one line.
#include "platform/gles/TextureShaderGlsl.h"
#include "platform/glext/NvidiaGl.h"
#include "platform/sdl/Display.h"
#include "support/EsContext.h"
#include "support/GlContext.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Both contexts draw at this size, so each read-back holds 64 × 64 × 4 = 16384 bytes and the two
// can be compared index by index.
constexpr int kSize = 64; // the drawn picture, kSize × kSize

// The input both contexts share. The constructor fills only the offset map; image stays empty
// until makeImage is called, and bindTextures uploads from it, so makeImage has to run before a
// draw.
struct Fixture {
    int mapWidth = 16, mapHeight = 16;
    std::vector<float> offsets; // (ds, dt) pairs, map units
    int imageWidth = 32, imageHeight = 32;
    std::vector<unsigned char> image; // RGB
    Fixture()
    {
        for (int y = 0; y < mapHeight; ++y)
            for (int x = 0; x < mapWidth; ++x) {
                // Pairs go in row by row with x fastest, 16 × 16 × 2 = 512 floats. ds stays within
                // -3..3 and dt within -2..2, so both signs occur; under a matrix of 0.015 the
                // largest shift in s is 0.045 of the picture, about 1.4 texels of 32.
                offsets.push_back(3.0f * std::sin(x * 0.7f + y * 0.3f));
                offsets.push_back(2.0f * std::cos(x * 0.2f - y * 0.9f));
            }
    }
    // Ramps up and down again, and a checker: the picture repeats without
    // a seam (at a seam of 255 beside 0 the filter's 8-bit weights turn the
    // last bits of a coordinate into whole levels).
    void makeImage(int w, int h)
    {
        // The sizes are kept because corner scales rectangle coordinates by them and bindTextures
        // uploads with them, so they have to match the bytes written below. The clear makes a
        // second call replace the picture instead of adding to it.
        imageWidth = w;
        imageHeight = h;
        image.clear();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // An integer triangle wave: for w = 32, x = 0 gives 255 - 255 = 0, x = 8 gives 255
                // - 127 = 128, x = 16 gives 255 and x = 31 is down again at 16. The result stays
                // in 0..255, so the cast loses nothing.
                image.push_back(static_cast<unsigned char>(255 - std::abs(2 * x - w) * 255 / w));
                image.push_back(static_cast<unsigned char>(255 - std::abs(2 * y - h) * 255 / h));
                image.push_back(((x / 4 + y / 4) % 2) ? 230 : 20);
            }
    }
};

struct Case {
    const char* name;
    const char* program;
    bool rectangle;         // units 1.. hold a rectangle picture (texel coordinates)
    bool setMatrix;         // the offset matrix of unit 1 set after the program, as the show does
    // Read only when setMatrix is true. Otherwise the matrix comes from the program text, and the
    // empty braces in the table leave zeros here that nothing uses.
    float matrix[4];
    float q;                // the q of every texture coordinate
};

// Texture coordinates of unit `unit` at the quad's corner (cx, cy) in 0..1.
void corner(const Case& c, const Fixture& f, int unit, float cx, float cy, float out[4])
{
    // Unit 0 holds the offset map, a 2D texture even in the rectangle cases, so its coordinates
    // stay in 0..1. s and t are multiplied by q so that a division by q gives them back. With a 48
    // × 40 rectangle and q = 2, corner (1, 1) becomes (96, 80, 0, 2) on unit 1 and (2, 2, 0, 2) on
    // unit 0.
    float s = cx, t = cy;
    if (unit > 0 && c.rectangle) {
        s *= f.imageWidth;
        t *= f.imageHeight;
    }
    out[0] = s * c.q;
    out[1] = t * c.q;
    out[2] = 0;
    out[3] = c.q;
}

const float kColour[4] = {0.9f, 0.7f, 0.5f, 1.0f};
const float kCorners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};

// Reads the framebuffer bound in the current context, so a caller has to call it before it binds
// another target.
std::vector<unsigned char> readBack()
{
    std::vector<unsigned char> p(kSize * kSize * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
    return p;
}

// Makes the target in the current context and leaves it bound. Framebuffer objects are not shared
// between contexts, so each draw function keeps one of its own.
GLuint makeTarget()
{
    GLuint texture = 0, framebuffer = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSize, kSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    // An EXPECT, since the ASSERT macros return without a value and do not compile in a function
    // that returns one.
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    return framebuffer;
}

// The picture texture on units 1..3 (2D or rectangle), the offset map on unit 0.
void bindTextures(const Fixture& f, bool rectangleTarget, std::vector<GLuint>& made)
{
    // The map goes into made first, and both draw functions rely on finding it at index 0. Its
    // texels are left to them, because the desktop and ES take the offsets in different formats.
    GLuint map = 0, image = 0;
    glGenTextures(1, &map);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, map);
    // Only level 0 is ever uploaded. The default minification filter wants mipmaps and would leave
    // the texture incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    made.push_back(map);
    glGenTextures(1, &image);
    made.push_back(image);
    const GLenum target = rectangleTarget ? GL_TEXTURE_RECTANGLE : GL_TEXTURE_2D;
    // The picture's rows are packed without padding. Alignment 1 reads them right at any width; at
    // 4, a row of five RGB texels would be taken as 16 bytes instead of 15.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (int unit = 1; unit < 4; ++unit) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(target, image);
    }
    // One texture object is bound to three units, so setting parameters and texels once, through
    // the last active unit, serves them all. Rectangle textures do not allow a repeating wrap mode
    // or mipmaps, which the clamp and the linear filter respect.
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(target, 0, GL_RGB8, f.imageWidth, f.imageHeight, 0, GL_RGB, GL_UNSIGNED_BYTE,
                 f.image.data());
    glActiveTexture(GL_TEXTURE0);
}

std::vector<unsigned char> drawDesktop(const Case& c, const Fixture& f)
{
    // The context has to be current before the static below is initialised, since makeTarget
    // creates GL objects. That happens on the first call alone, and later cases reuse the target.
    testsupport::makeDesktopCurrent();
    static GLuint framebuffer = makeTarget();
    std::vector<GLuint> textures;
    bindTextures(f, c.rectangle, textures);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, textures[0]);
    // The desktop layer keeps DSDT maps as two-channel float textures.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DSDT_NV, f.mapWidth, f.mapHeight, 0, GL_DSDT_NV, GL_FLOAT,
                 f.offsets.data());

    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, kSize, kSize);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 1, 0, 1, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Loads the program text into the GL state of the current context. The error list ends with a
    // null pointer, so a null first entry means the text was accepted.
    nvparse(c.program);
    const char* const* errors = nvparse_get_errors();
    EXPECT_EQ(errors[0], nullptr) << c.name << ": " << (errors[0] ? errors[0] : "");
    glEnable(GL_TEXTURE_SHADER_NV);
    // This has to follow nvparse: the text carries an offset matrix too, (1, 0, 0, 1) in these
    // cases, which would overwrite one set earlier. The call acts on the active unit, hence the
    // switch to unit 1 and back.
    if (c.setMatrix) {
        glActiveTexture(GL_TEXTURE1);
        glTexEnvfv(GL_TEXTURE_SHADER_NV, GL_OFFSET_TEXTURE_MATRIX_NV, c.matrix);
        glActiveTexture(GL_TEXTURE0);
    }
    glColor4fv(kColour);
    glBegin(GL_QUADS);
    for (const auto& k : kCorners) {
        // glVertex emits the vertex with the coordinates current at that moment, so all four units
        // are set first.
        for (int unit = 0; unit < 4; ++unit) {
            float tc[4];
            corner(c, f, unit, k[0], k[1], tc);
            glMultiTexCoord4fv(GL_TEXTURE0 + unit, tc);
        }
        glVertex2f(k[0], k[1]);
    }
    glEnd();
    glDisable(GL_TEXTURE_SHADER_NV);
    std::vector<unsigned char> picture = readBack();

    glDeleteTextures(static_cast<GLsizei>(textures.size()), textures.data());
    // The context outlives this test, so the picture target, viewport and projection are put back.
    // The error check after them covers the whole draw, because GL keeps an error flag until it is
    // read.
    platform::bindPictureTarget();
    glViewport(0, 0, 640, 480);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    return picture;
}

// The attribute locations match the pointers set in drawEs and the outputs match the inputs
// declared there. The position maps 0..1 to -1..1, as glOrtho does on the desktop side.
const char* const kVertexShader =
    "#version 300 es\n"
    "layout(location = 0) in vec2 position;\n"
    "layout(location = 1) in vec4 tex0;\n"
    "layout(location = 2) in vec4 tex1;\n"
    "layout(location = 3) in vec4 tex2;\n"
    "layout(location = 4) in vec4 tex3;\n"
    "uniform vec4 colour;\n"
    "out vec4 qx_col0; out vec4 qx_tex0; out vec4 qx_tex1; out vec4 qx_tex2; out vec4 qx_tex3;\n"
    "void main() {\n"
    "    gl_Position = vec4(position * 2.0 - 1.0, 0.0, 1.0);\n"
    "    qx_col0 = colour;\n"
    "    qx_tex0 = tex0; qx_tex1 = tex1; qx_tex2 = tex2; qx_tex3 = tex3;\n"
    "}\n";

// Compares whole names, since one extension name may begin another: GL_OES_texture_float is the
// start of GL_OES_texture_float_linear. It asks the context that is current.
bool hasExtension(const char* name)
{
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i)
        if (std::strcmp(reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, i)), name) == 0)
            return true;
    return false;
}

std::vector<unsigned char> drawEs(const Case& c, const Fixture& f)
{
    testsupport::makeEsCurrent();
    static GLuint framebuffer = makeTarget();
    const gles::GlslTextureShader ts = gles::translateTextureShader(c.program);
    EXPECT_TRUE(ts.ok) << c.name << ": " << ts.error;
    // The version line has to come first. The translated body leaves its result in
    // qx_textureShaderColour, which the added last statement copies to the output.
    const std::string fragment = "#version 300 es\nprecision highp float;\n"
                                 "in vec4 qx_col0; in vec4 qx_tex0; in vec4 qx_tex1;\n"
                                 "in vec4 qx_tex2; in vec4 qx_tex3;\n" +
                                 ts.declarations + "out vec4 qx_fragment;\nvoid main() {\n" +
                                 ts.fragmentBody + "    qx_fragment = qx_textureShaderColour;\n}\n";
    std::string log;
    const GLuint program = testsupport::buildEsProgram(kVertexShader, fragment, log);
    EXPECT_NE(program, 0u) << c.name << ": " << log << "\n" << fragment;
    std::vector<GLuint> textures;
    // Rectangle pictures are 2D textures of their own size on ES.
    bindTextures(f, false, textures);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, textures[0]);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RG32F, f.mapWidth, f.mapHeight, 0, GL_RG, GL_FLOAT,
                 f.offsets.data());

    glUseProgram(program);
    // A program that lacks one of these samplers gives location -1, which glUniform1i ignores
    // without an error, so cases with fewer stages pass through the same loop.
    for (int i = 0; i < 4; ++i) {
        const std::string sampler = "qx_sampler" + std::to_string(i);
        glUniform1i(glGetUniformLocation(program, sampler.c_str()), i);
    }
    // One vec4 per stage, stage i at index 4 * i. A matrix set by the case replaces stage 1's at
    // index 4, just as the desktop side sets it on unit 1.
    float matrices[16];
    for (int i = 0; i < 4; ++i)
        std::memcpy(&matrices[4 * i], ts.stages[i].matrix, sizeof ts.stages[i].matrix);
    if (c.setMatrix)
        std::memcpy(&matrices[4], c.matrix, sizeof c.matrix);
    glUniform4fv(glGetUniformLocation(program, "qx_offsetMatrix"), 4, matrices);
    glUniform4fv(glGetUniformLocation(program, "colour"), 1, kColour);

    std::vector<float> vertices;
    // The strip makes the triangles 1-2-0 and 2-0-3, which share the diagonal from (0, 0) to (1,
    // 1) and together cover the quad.
    for (int k : {1, 2, 0, 3}) { // a strip
        vertices.push_back(kCorners[k][0]);
        vertices.push_back(kCorners[k][1]);
        for (int unit = 0; unit < 4; ++unit) {
            float tc[4];
            corner(c, f, unit, kCorners[k][0], kCorners[k][1], tc);
            vertices.insert(vertices.end(), tc, tc + 4);
        }
    }
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * 4), vertices.data(), GL_STATIC_DRAW);
    // A vertex is 2 position floats and 4 × 4 coordinate floats, 72 bytes. Unit 0 starts at byte 8
    // and unit 3 at byte 56, ending exactly at the stride.
    const GLsizei stride = 18 * 4;
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, nullptr);
    glEnableVertexAttribArray(0);
    for (int unit = 0; unit < 4; ++unit) {
        glVertexAttribPointer(1 + unit, 4, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<const void*>(static_cast<size_t>((2 + 4 * unit) * 4)));
        glEnableVertexAttribArray(1 + unit);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, kSize, kSize);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    std::vector<unsigned char> picture = readBack();

    // Enabled arrays are context state and would override the constant attributes of a later draw,
    // so they are switched off before the buffer goes.
    for (int i = 0; i < 5; ++i)
        glDisableVertexAttribArray(i);
    glDeleteBuffers(1, &buffer);
    glDeleteTextures(static_cast<GLsizei>(textures.size()), textures.data());
    glUseProgram(0);
    glDeleteProgram(program);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    return picture;
}

class TextureShaderAgreementTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        testsupport::openGlContext();
        testsupport::openEsContext();
    }
};

TEST_F(TextureShaderAgreementTest, ProgramsDrawTheDesktopsPixels)
{
    testsupport::makeEsCurrent();
    // Float offset maps are filtered on ES through this extension (WebGL 2
    // has it too); without it they would be sampled at the nearest texel.
    ASSERT_TRUE(hasExtension("GL_OES_texture_float_linear"));
    const Case cases[] = {
        {"the show's 2D distortion, the matrix set after the program",
         "!!TS1.0\t\t\t\t\t\t\t\t\ntexture_2d();\t\t\t\t\t\t\t\noffset_2d(tex0,1,0,0,1);\t\t\t\t\n"
         "nop();\t\t\t\t\t\t\t\t\t\nnop();\t\t\t\t\t\t\t\t\t\n",
         false, true, {0.015f, 0, 0, 0.015f}, 1},
        {"the show's rectangle distortion, in texels",
         "!!TS1.0\t\t\t\t\t\t\t\t\ntexture_2d();\t\t\t\t\t\t\t\noffset_rectangle(tex0,1,0,0,1);\t\t\n"
         "nop();                                 \nnop();                                 \n",
         true, true, {1.5f, 0, 0, 1.5f}, 1},
        {"an offset matrix of the text's own, sheared", "!!TS1.0\ntexture_2d();\noffset_2d(tex0, 0.02, 0.005, -0.004, 0.03);\nnop();\nnop();\n",
         false, false, {}, 1},
        {"an offset stage reading a stage two back, projective coordinates",
         "!!TS1.0\ntexture_2d(); nop(); offset_2d(tex0, 0.01, 0, 0, -0.01); texture_2d();\n", false,
         false, {}, 2},
        {"two plain stages modulated", "!!TS1.0\nnop(); texture_2d(); nop(); texture_2d();\n", false,
         false, {}, 2},
        {"a rectangle stage with q", "!!TS1.0\nnop(); texture_rectangle();\n", true, false, {}, 2},
    };
    for (const Case& c : cases) {
        Fixture f;
        // The rectangle picture is not square, so swapped width and height would show in the
        // comparison.
        f.makeImage(c.rectangle ? 48 : 32, c.rectangle ? 40 : 32);
        const std::vector<unsigned char> desktop = drawDesktop(c, f), es = drawEs(c, f);
        int worst = 0, off = 0;
        double sum = 0;
        for (size_t i = 0; i < desktop.size(); ++i) {
            // The bytes are promoted to int before the subtraction, so a negative difference does
            // not wrap.
            const int d = std::abs(desktop[i] - es[i]);
            worst = std::max(worst, d);
            off += d > 1;
            sum += d;
        }
        std::printf("%s: largest difference %d, mean %.4f levels\n", c.name, worst, sum / desktop.size());
        EXPECT_LE(worst, 1) << c.name << ": " << off << " values off by more than 1";
        // The picture is not empty (a failed draw on both sides would agree).
        int lit = 0;
        // Counts pixels whose red, green and blue add up to more than 30; the clear colour adds up
        // to 0. More than 2048 of the 4096 pixels must pass. Not all can be asked for, since the
        // picture itself has texels as dark as (0, 0, 20).
        for (size_t i = 0; i < es.size(); i += 4)
            lit += es[i] + es[i + 1] + es[i + 2] > 30;
        EXPECT_GT(lit, kSize * kSize / 2) << c.name;
    }
}

TEST(GlesTextureShaderText, BadProgramsAreRefusedWithOneLine)
{
    struct Bad {
        const char* text;
        const char* says;
    };
    // The expected words are searched for inside the message. In the third text the offset stage
    // is the second one, tex1, so it names itself; 1e39 lies beyond the largest float, about
    // 3.4e38.
    const Bad cases[] = {
        {"!!TS1.0\ndependent_ar(tex0);\n", "ts1.0: line 2: stage operation 'dependent_ar' is not supported"},
        {"!!TS1.0\ncull_fragment(NEVER, NEVER, NEVER, NEVER);\n", "'cull_fragment' is not supported"},
        {"!!TS1.0\ntexture_2d(); offset_2d(tex1, 1, 0, 0, 1);\n", "an offset stage reads an earlier stage"},
        {"!!TS1.0\nnop(); offset_2d(tex0, 1, 0, 0, 1);\n", "stage tex0 gives no offsets"},
        {"!!TS1.0\ntexture_2d(); offset_2d(tex0, 1, 0, 0);\n", "',' is expected"},
        {"!!TS1.0\ntexture_2d(); offset_2d(tex0, 1e39, 0, 0, 1);\n", "a finite number is expected"},
        {"!!TS1.0\nnop(); nop(); nop(); nop(); nop();\n", "more than four stages"},
        {"!!TS1.0\ntexture_2d() nop();\n", "';' is expected"},
        {"!!TS1.0\n/* open", "a /* comment is not closed"},
        {"!!VP1.0\nEND\n", "does not start with !!TS1.0"},
        {"", "does not start with !!TS1.0"},
    };
    // Translation works on text alone, so this test needs no GL context. A refusal must leave no
    // partial shader body behind.
    for (const Bad& c : cases) {
        const gles::GlslTextureShader ts = gles::translateTextureShader(c.text);
        EXPECT_FALSE(ts.ok) << c.text;
        EXPECT_TRUE(ts.fragmentBody.empty());
        EXPECT_NE(ts.error.find(c.says), std::string::npos) << ts.error;
        EXPECT_EQ(ts.error.find('\n'), std::string::npos) << ts.error;
    }
}

} // namespace
