// Vertex programs in the NV language as GLSL ES 3.00 shaders on a real ES
// context: the show's programs compile and link, every instruction gives
// what the desktop's ARB translation gives (read back as floats on both
// sides), tracked matrices and the show's programs agree, and bad texts are
// refused with one line.
#include "platform/gles/VertexProgramGlsl.h"
#include "platform/glext/ArbPrograms.h"
#include "platform/glext/NvidiaGl.h"
#include "platform/sdl/Display.h"
#include "support/EsContext.h"
#include "support/GlContext.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using gles::TrackTransform;

// An aggregate, so the tables can write {{1, 2, 3, 4}}, and empty braces or a short list leave the
// remaining components at 0.
struct Vec4 {
    float v[4];
};

std::string readFile(const std::filesystem::path& path)
{
    // Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string,
    // which the translator refuses as not starting with !!VP1.0, so the tests report it.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The show's vertex programs: every .vpc of the content sources.
std::vector<std::filesystem::path> showPrograms()
{
    // The iterator promises no order, and it throws if the folder is missing. The extension is
    // compared with its case.
    std::vector<std::filesystem::path> found;
    for (const auto& e : std::filesystem::recursive_directory_iterator(QX_SOURCE_DIR "/content"))
        if (e.path().extension() == ".vpc")
            found.push_back(e.path());
    return found;
}

// A fragment shader that reads every output of the translated programs.
const char* const kReadEveryOutput =
    "#version 300 es\n"
    "precision highp float;\n"
    "in vec4 qx_col0; in vec4 qx_col1; in vec4 qx_tex0; in vec4 qx_tex1;\n"
    "in vec4 qx_tex2; in vec4 qx_tex3; in float qx_fog; in float qx_psiz;\n"
    "out vec4 qx_fragment;\n"
    "void main() {\n"
    "    qx_fragment = qx_col0 + qx_col1 + qx_tex0 + qx_tex1 + qx_tex2 + qx_tex3 +\n"
    "                  vec4(qx_fog + qx_psiz);\n"
    "}\n";

// An ES program needs a fragment shader to link, even though runEs discards rasterization and
// reads the vertex outputs alone.
const char* const kNoFragment =
    "#version 300 es\nprecision mediump float;\nout vec4 qx_fragment;\n"
    "void main() { qx_fragment = vec4(0.0); }\n";

// What a program reads and which of its outputs are read back.
struct ProgramRun {
    // One description feeds both runDesktop and runEs, so the two sides cannot be given different
    // inputs by mistake. Both return one vector per entry of outputs, in that order.
    std::string text;
    // Keyed by the index in c[]. runEs starts from zeros and fills these in, while runDesktop
    // sends just the ones listed, so a run should list what its text reads.
    std::map<int, Vec4> constants;
    std::map<int, Vec4> attributes; // v[0] also places the point: keep it (0,0,0,1)
    struct Track {
        // The first of four registers, one for each row of the matrix. The NV interface takes
        // multiples of four.
        int address;
        bool withProjection; // the model-view-projection, else the model-view
        TrackTransform transform;
    };
    std::vector<Track> tracks;
    // Column by column, as glLoadMatrixf takes it: elements 12 to 14 are the translation.
    float projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float modelview[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // A name other than COL0, COL1 and FOGC is taken for a texture coordinate, with its number
    // read from the fourth character on.
    std::vector<std::string> outputs; // "TEX0".."TEX3", "COL0", "COL1", "FOGC"
};

// Computes a × b with column-major matrices, where [4 * c + r] is column c, row r. With 1.2 at
// a[0], zeros at a[4], a[8] and a[12], and 3 at b[12], out[12] is 3.6. out must not be a or b,
// since their elements are still read after the first results are written.
void multiply(const float a[16], const float b[16], float out[16])
{
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            float s = 0;
            for (int k = 0; k < 4; ++k)
                s += a[4 * k + r] * b[4 * c + k];
            out[4 * c + r] = s;
        }
}

// Identity takes the default branch.
GLenum nvTransform(TrackTransform t)
{
    switch (t) {
    case TrackTransform::Inverse: return GL_INVERSE_NV;
    case TrackTransform::Transpose: return GL_TRANSPOSE_NV;
    case TrackTransform::InverseTranspose: return GL_INVERSE_TRANSPOSE_NV;
    default: return GL_IDENTITY_NV;
    }
}

// The program through the desktop's NV layer (ARB programs): one point into
// a 1x1 float target per output, an ARB fragment program copying it there.
std::vector<Vec4> runDesktop(const ProgramRun& run)
{
    testsupport::makeDesktopCurrent();
    // Created on the first call and kept for the later ones; a framebuffer of 0 marks that nothing
    // exists yet. The context has to be current by then, as it is after the line above.
    static GLuint framebuffer = 0, target = 0, vertexProgram = 0, fragmentProgram = 0;
    if (!framebuffer) {
        glGenTextures(1, &target);
        glBindTexture(GL_TEXTURE_2D, target);
        // A float target holds values outside 0..1 at full precision, which an eight-bit one would
        // clamp and round.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, 1, 1, 0, GL_RGBA, GL_FLOAT, nullptr);
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
        EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
        glGenProgramsNV(1, &vertexProgram);
        platform::arb().genPrograms(1, &fragmentProgram);
    }
    // nvparse loads its text into the vertex program bound at that moment, so the bind comes
    // first.
    glBindProgramNV(GL_VERTEX_PROGRAM_NV, vertexProgram);
    nvparse(run.text.c_str());
    const char* const* errors = nvparse_get_errors();
    EXPECT_EQ(errors[0], nullptr) << run.text << "\n-> " << (errors[0] ? errors[0] : "");
    for (const auto& c : run.constants)
        glProgramParameter4fvNV(GL_VERTEX_PROGRAM_NV, c.first, c.second.v);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(run.projection);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(run.modelview);
    for (const ProgramRun::Track& t : run.tracks)
        glTrackMatrixNV(GL_VERTEX_PROGRAM_NV, t.address,
                        t.withProjection ? GL_MODELVIEW_PROJECTION_NV : GL_MODELVIEW,
                        nvTransform(t.transform));

    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, 1, 1);
    // Without this the fragment colour could be clamped to 0..1 before it reaches the float
    // target, and results such as -6 or 32 would be lost.
    glClampColor(GL_CLAMP_FRAGMENT_COLOR, GL_FALSE);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    std::vector<Vec4> got;
    // The target holds four floats, so each output takes a draw of its own with a fragment program
    // that copies just that one.
    for (const std::string& o : run.outputs) {
        // For example, "TEX3" gives fragment.texcoord[3].
        std::string read = o == "COL0"   ? "fragment.color"
                           : o == "COL1" ? "fragment.color.secondary"
                           : o == "FOGC" ? "fragment.fogcoord"
                                         : "fragment.texcoord[" + o.substr(3) + "]";
        const std::string fp = "!!ARBfp1.0\nMOV result.color, " + read + ";\nEND\n";
        platform::arb().bindProgram(GL_FRAGMENT_PROGRAM_ARB, fragmentProgram);
        platform::arb().programString(GL_FRAGMENT_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB,
                           static_cast<GLsizei>(fp.size()), fp.c_str());
        glEnable(GL_FRAGMENT_PROGRAM_ARB);
        glEnable(GL_VERTEX_PROGRAM_NV);
        // A value that marks a point that was not drawn: it would read back as -7 in every
        // component, where a clear to 0 could pass for a result.
        const float clear[4] = {-7, -7, -7, -7};
        glClearBufferfv(GL_COLOR, 0, clear);
        glBegin(GL_POINTS);
        // Setting attribute 0 emits the vertex, as glVertex does, so the others are set before it
        // and it comes last, even when the run gives none.
        for (const auto& a : run.attributes)
            if (a.first != 0)
                glVertexAttrib4fvNV(a.first, a.second.v);
        auto position = run.attributes.find(0);
        // The default position. A program that copies v[OPOS] to o[HPOS] then puts its point in
        // the middle of the 1 × 1 viewport.
        const Vec4 centre = {{0, 0, 0, 1}};
        glVertexAttrib4fvNV(0, position != run.attributes.end() ? position->second.v : centre.v);
        glEnd();
        glDisable(GL_VERTEX_PROGRAM_NV);
        glDisable(GL_FRAGMENT_PROGRAM_ARB);
        Vec4 value;
        glReadPixels(0, 0, 1, 1, GL_RGBA, GL_FLOAT, value.v);
        got.push_back(value);
    }
    // Tracking would otherwise go on in this context and overwrite the constants that a later run
    // loads at the same addresses.
    for (const ProgramRun::Track& t : run.tracks)
        glTrackMatrixNV(GL_VERTEX_PROGRAM_NV, t.address, GL_NONE, GL_IDENTITY_NV);
    // Back to the GL default, like the target, viewport and matrices below, because the context is
    // shared with the tests that follow.
    glClampColor(GL_CLAMP_FRAGMENT_COLOR, GL_FIXED_ONLY);
    platform::bindPictureTarget();
    glViewport(0, 0, 640, 480);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    return got;
}

// The program as GLSL on the ES context: one point, its outputs captured by
// transform feedback.
std::vector<Vec4> runEs(const ProgramRun& run)
{
    testsupport::makeEsCurrent();
    const gles::GlslVertexProgram glsl = gles::translateVertexProgram(run.text);
    EXPECT_TRUE(glsl.ok) << glsl.error;
    // All names are collected before their pointers are taken in a second loop. A growing vector
    // moves its strings, and c_str() pointers taken along the way could dangle.
    std::vector<std::string> names;
    for (const std::string& o : run.outputs)
        names.push_back(o == "COL0"   ? "qx_col0"
                        : o == "COL1" ? "qx_col1"
                        : o == "FOGC" ? "qx_fog"
                                      : "qx_tex" + o.substr(3));
    std::vector<const char*> varyings;
    for (const std::string& n : names)
        varyings.push_back(n.c_str());
    std::string log;
    // The captured outputs are named here because transform feedback varyings take effect when the
    // program is linked.
    const GLuint program = testsupport::buildEsProgram(glsl.source, kNoFragment, log, varyings.data(),
                                                       static_cast<int>(varyings.size()));
    EXPECT_NE(program, 0u) << log << "\n" << glsl.source;
    // The failure is already recorded. Zero vectors, one per output, let the caller index the
    // result without going out of bounds.
    if (!program)
        return std::vector<Vec4>(run.outputs.size(), Vec4{{0, 0, 0, 0}});
    glUseProgram(program);

    // Room for c[0] to c[95], four floats each, with register k at index 4 * k.
    std::vector<float> c(4 * 96, 0.0f);
    for (const auto& k : run.constants)
        std::copy_n(k.second.v, 4, &c[4 * k.first]);
    // Tracked rows are written after the constants and so win at a shared address, filling 16
    // floats from 4 * address on. The combined matrix is projection × model-view, which applies
    // the model-view first.
    for (const ProgramRun::Track& t : run.tracks) {
        float m[16];
        if (t.withProjection)
            multiply(run.projection, run.modelview, m);
        else
            std::copy_n(run.modelview, 16, m);
        gles::trackedMatrixRows(t.transform, m, &c[4 * t.address]);
    }
    glUniform4fv(glGetUniformLocation(program, "qx_c"), 96, c.data());
    // Current attribute values are context state and stay from one run to the next, so all sixteen
    // are reset before this run's own are set.
    for (int i = 0; i < 16; ++i)
        glVertexAttrib4f(i, 0, 0, 0, 1);
    for (const auto& a : run.attributes)
        glVertexAttrib4fv(a.first, a.second.v);

    // The fog output is a single float and the others are vec4. Five vectors and the fog make 21
    // floats, 84 bytes.
    size_t floats = 0;
    for (const std::string& o : run.outputs)
        floats += o == "FOGC" ? 1 : 4;
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, buffer);
    glBufferData(GL_TRANSFORM_FEEDBACK_BUFFER, static_cast<GLsizeiptr>(floats * 4), nullptr, GL_STATIC_READ);
    // Feedback writes to the indexed binding point; binding the buffer to the target alone, as
    // above, serves the allocation.
    glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, buffer);
    // Only the captured vertex outputs matter, so nothing is rasterized. The feedback mode has to
    // match the draw mode, and the program must stay the same until feedback ends.
    glEnable(GL_RASTERIZER_DISCARD);
    glBeginTransformFeedback(GL_POINTS);
    // No vertex array is enabled here, so the one point takes its inputs from the attribute values
    // set above.
    glDrawArrays(GL_POINTS, 0, 1);
    glEndTransformFeedback();
    glDisable(GL_RASTERIZER_DISCARD);
    std::vector<Vec4> got;
    const float* p = static_cast<const float*>(
        glMapBufferRange(GL_TRANSFORM_FEEDBACK_BUFFER, 0, static_cast<GLsizeiptr>(floats * 4), GL_MAP_READ_BIT));
    EXPECT_NE(p, nullptr);
    // The captured values lie one after another in the order the varyings were named, so the
    // pointer walks them in the order of outputs.
    for (const std::string& o : run.outputs) {
        // The fog fills only x, which leaves (f, 0, 0, 1), the form the desktop side reads. If the
        // mapping failed, p is null and the vectors keep these defaults.
        Vec4 v = {{0, 0, 0, 1}};
        const int n = o == "FOGC" ? 1 : 4;
        for (int i = 0; p && i < n; ++i)
            v.v[i] = *p++;
        got.push_back(v);
    }
    glUnmapBuffer(GL_TRANSFORM_FEEDBACK_BUFFER);
    glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, 0);
    glDeleteBuffers(1, &buffer);
    glUseProgram(0);
    glDeleteProgram(program);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    return got;
}

// Equal within `tolerance` relative to the larger magnitude (at least 1);
// beyond 1e38 both are the same infinity (ES gives the largest float).
bool agree(float a, float b, float tolerance)
{
    // Past 1e38 only the sign counts, so a desktop infinity agrees with the largest float from ES.
    if (std::fabs(a) >= 1e38f && std::fabs(b) >= 1e38f)
        return (a > 0) == (b > 0);
    // The floor of 1 makes the tolerance absolute for small values. At 1e-5, values near 1000 may
    // differ by 0.01 and values near 0 by 0.00001. A NaN on either side makes the comparison
    // false.
    return std::fabs(a - b) <= tolerance * std::max(1.0f, std::max(std::fabs(a), std::fabs(b)));
}

std::string show(const Vec4& v)
{
    // Default stream precision is six significant digits, so two values that fail a tight
    // tolerance can print alike.
    std::ostringstream s;
    s << "(" << v.v[0] << ", " << v.v[1] << ", " << v.v[2] << ", " << v.v[3] << ")";
    return s.str();
}

// The four components are folded into one check, so a mismatch is reported once with both whole
// vectors.
void expectAgree(const Vec4& got, const Vec4& want, float tolerance, const std::string& what)
{
    bool same = true;
    for (int i = 0; i < 4; ++i)
        same = same && agree(got.v[i], want.v[i], tolerance);
    EXPECT_TRUE(same) << what << ": " << show(got) << " against " << show(want);
}

class EsVertexProgramTest : public testsupport::EsTest {};

// Both contexts in one process: the desktop one first (the show's own
// window), then the ES one beside it.
class VertexProgramAgreementTest : public ::testing::Test {
protected:
    // No context is made current for the tests themselves: runDesktop and runEs each switch to
    // their own on entry.
    static void SetUpTestSuite()
    {
        testsupport::openGlContext();
        testsupport::openEsContext();
    }
};

TEST_F(EsVertexProgramTest, ShowProgramsCompileAndLink)
{
    const auto programs = showPrograms();
    // Without this a missing or moved program would shrink the loop below and the test would still
    // pass.
    ASSERT_GE(programs.size(), 2u); // bug.vpc, tentacle.vpc
    for (const auto& path : programs) {
        SCOPED_TRACE(path.filename().string());
        const gles::GlslVertexProgram glsl = gles::translateVertexProgram(readFile(path));
        ASSERT_TRUE(glsl.ok) << glsl.error;
        // rfind from position 0 tests for a prefix. GLSL wants the version line before anything
        // else.
        EXPECT_EQ(glsl.source.rfind("#version 300 es\n", 0), 0u);
        std::string log;
        // Linking fails if the fragment shader reads an input that the vertex shader does not
        // declare, so this also checks that each translated program declares all of its outputs.
        const GLuint program = testsupport::buildEsProgram(glsl.source, kReadEveryOutput, log);
        EXPECT_NE(program, 0u) << log << "\n" << glsl.source;
        glDeleteProgram(program);
    }
}

// Random texts of the grammar, every opcode and operand form: whatever the
// parser accepts must compile, so no accepted program fails on a device.
TEST_F(EsVertexProgramTest, EveryAcceptedProgramCompiles)
{
    // The fixed seed makes a build draw the same programs on every run, so a failure can be
    // repeated.
    std::mt19937 random(32);
    struct Op {
        const char* name;
        int sources;
        bool scalar;
    };
    // scalar marks the instructions whose source needs exactly one component selector; the others
    // take an optional swizzle. The % 17 below is this table's length, and the other remainders
    // match their tables too, so a new entry needs its number changed.
    const Op ops[] = {{"MOV", 1, false}, {"LIT", 1, false}, {"RCP", 1, true}, {"RSQ", 1, true},
                      {"EXP", 1, true},  {"LOG", 1, true},  {"MUL", 2, false}, {"ADD", 2, false},
                      {"DP3", 2, false}, {"DP4", 2, false}, {"DST", 2, false}, {"MIN", 2, false},
                      {"MAX", 2, false}, {"SLT", 2, false}, {"SGE", 2, false}, {"MAD", 3, false},
                      {"ARL", 1, true}};
    const char* const destinations[] = {"R0", "R5", "R11", "o[HPOS]", "o[COL0]", "o[COL1]",
                                        "o[FOGC]", "o[PSIZ]", "o[TEX0]", "o[TEX3]"};
    // Write masks keep the order x, y, z, w; a mask such as .yx is refused, as the table of bad
    // programs shows.
    const char* const masks[] = {"", ".x", ".xy", ".yw", ".xzw", ".w"};
    // The list includes the ends of the ranges: R11, v[15], c[95] and the relative offsets -64 and
    // +63. An offset of +64 is refused.
    const char* const sources[] = {"R0", "R11", "v[OPOS]", "v[3]", "v[15]", "c[0]", "c[95]",
                                   "c[A0.x]", "c[A0.x + 5]", "c[A0.x - 64]", "c[A0.x+63]",
                                   "-R3", "-c[4]", "v[TEX2]", "-v[WGHT]"};
    const char* const selectors[] = {".x", ".y", ".z", ".w"};
    const char* const swizzles[] = {"", ".xyzw", ".wzyx", ".xxyy", ".zwxy", ".y"};
    int accepted = 0;
    for (int k = 0; k < 150; ++k) {
        std::string text = "!!VP1.0\n";
        const int count = 1 + static_cast<int>(random() % 8);
        for (int i = 0; i < count; ++i) {
            const Op& op = ops[random() % 17];
            text += std::string(op.name) + " ";
            // ARL writes the address register and takes neither a mask nor another destination. A
            // line built here can read: MAD R5.xy, -R3.wzyx, c[A0.x + 5], v[3].y;
            if (std::string(op.name) == "ARL")
                text += "A0.x";
            else
                text += std::string(destinations[random() % 10]) + masks[random() % 6];
            for (int j = 0; j < op.sources; ++j)
                text += std::string(", ") + sources[random() % 15] +
                        (op.scalar ? selectors[random() % 4] : swizzles[random() % 6]);
            text += ";\n";
        }
        text += "END\n";
        const gles::GlslVertexProgram glsl = gles::translateVertexProgram(text);
        // The texts stay inside the grammar, so a refusal is a failure too; the loop then moves
        // on, as there is no source to build.
        EXPECT_TRUE(glsl.ok) << text << glsl.error;
        if (!glsl.ok)
            continue;
        ++accepted;
        std::string log;
        const GLuint program = testsupport::buildEsProgram(glsl.source, kReadEveryOutput, log);
        EXPECT_NE(program, 0u) << text << log;
        glDeleteProgram(program);
    }
    EXPECT_EQ(accepted, 150);
}

TEST(GlesVertexProgramText, BadProgramsAreRefusedWithOneLine)
{
    struct Case {
        const char* text;
        const char* says;
    };
    // The says text is searched for inside the message, so most entries skip the line prefix. The
    // index 4294967296 is 2^32, which would wrap to 0 in 32 bits and pass as c[0] if it were not
    // caught.
    const Case cases[] = {
        {"!!VP1.0\nFOO R0, c[0];\nEND", "vp1.0: line 2: unknown instruction 'FOO'"},
        {"!!VP1.0\nMOV o[HPOS], v[OPOS];\n", "END is missing"},
        {"!!VP1.0\nMOV R0, c[96];\nEND", "c[96] is beyond c[95]"},
        {"!!VP1.0\nMOV R12, c[0];\nEND", "unknown temporary R12"},
        {"!!VP1.0\nMOV R0, v[16];\nEND", "out of range"},
        {"!!VP1.0\nRCP R0, c[0];\nEND", "one component selector"},
        {"!!VP1.0\nMOV R0.yx, c[0];\nEND", "bad write mask"},
        {"!!VP1.0\nMOV R0, c[A0.x + 64];\nEND", "relative offset out of range"},
        {"!!VP1.0\nMOV R0, c[4294967296];\nEND", "out of range"},
        {"!!VP1.0\nMOV R0, c[", "a constant index or A0.x is expected"},
        {"!!VP2.0\nEND", "does not start with !!VP1.0"},
        {"", "does not start with !!VP1.0"},
        // Valid VP1.0 with no place in an ES shader.
        {"!!VP1.0\nMOV o[HPOS], v[OPOS];\nMOV o[BFC0], v[COL0];\nEND", "vp1.0: line 3: o[BFC0] has no counterpart on OpenGL ES"},
        {"!!VP1.0\nMOV o[TEX5], v[0];\nEND", "o[TEX5] has no counterpart"},
    };
    for (const Case& c : cases) {
        const gles::GlslVertexProgram glsl = gles::translateVertexProgram(c.text);
        EXPECT_FALSE(glsl.ok) << c.text;
        // A refused program must leave no partial source that a caller could compile.
        EXPECT_TRUE(glsl.source.empty());
        EXPECT_NE(glsl.error.find(c.says), std::string::npos) << glsl.error;
        EXPECT_EQ(glsl.error.find('\n'), std::string::npos) << glsl.error;
    }
    // A NUL ends the text, as it ends the strings the show passes.
    const std::string cut("!!VP1.0\nMOV o[HPOS], v[OPOS];\n\0END\n", 36);
    const gles::GlslVertexProgram glsl = gles::translateVertexProgram(cut);
    EXPECT_FALSE(glsl.ok);
    EXPECT_EQ(glsl.error, "vp1.0: line 3: an instruction is expected");
}

struct InstructionCase {
    // The code may use other registers on the way, but only R0 is copied to the output and
    // compared.
    const char* code; // writes R0 from c[10], c[11], c[12] (c[95] = c[12])
    Vec4 a, b, c;
    Vec4 want;              // what the NV rules give
    // When false, the desktop's result is printed and not compared; want still binds the ES side.
    bool desktopAgrees = true;
    // 0 asks for exact equality, used where RCP and RSQ of 1 must give 1.
    float tolerance = 1e-5f;
};

// The largest float, standing for infinity in the table. agree treats everything from 1e38 up with
// the same sign as equal to it.
constexpr float kInf = 3.40282347e38f;

TEST_F(VertexProgramAgreementTest, EveryInstructionAsOnTheDesktop)
{
    // Some entries traced. EXP of -0.75: the floor is -1, so 2^-1 = 0.5, the fraction is 0.25 and
    // 2^-0.75 is 0.5946. LOG of 0.3: 0.3 = 1.2 × 2^-2. DST: 1, then 2 × 5 = 10, then z of the
    // first and w of the second. ARL of -0.5 gives -1, and -1 + 13 reads c[12]; ARL of 85 with +
    // 10 reads c[95], while 86 reaches 96 and gives 0.
    const InstructionCase cases[] = {
        {"MOV R0, c[10];", {{0.1f, -0.2f, 3e5f, -4e-3f}}, {}, {}, {{0.1f, -0.2f, 3e5f, -4e-3f}}},
        {"MUL R0, c[10], c[11];", {{1.5f, -2, 1e10f, 0.25f}}, {{2, 3, 1e-10f, -4}}, {}, {{3, -6, 1, -1}}},
        {"ADD R0, c[10], c[11];", {{0.5f, 0.25f, -0.75f, 100}}, {{1, 2, 3, -100}}, {}, {{1.5f, 2.25f, 2.25f, 0}}},
        {"MAD R0, c[10], c[11], c[12];", {{2, 3, -1, 0.5f}}, {{4, -1, 2, 8}}, {{1, 1, 1, -4}}, {{9, -2, -1, 0}}},
        {"DP3 R0, c[10], c[11];", {{1, 2, 3, 100}}, {{4, 5, 6, 100}}, {}, {{32, 32, 32, 32}}},
        {"DP4 R0, c[10], c[11];", {{1, 2, 3, 4}}, {{4, 5, 6, -7}}, {}, {{4, 4, 4, 4}}},
        {"DST R0, c[10], c[11];", {{9, 2, 3, 9}}, {{9, 5, 9, 7}}, {}, {{1, 10, 3, 7}}},
        {"MIN R0, c[10], c[11];", {{-1, 2, 5, -0.5f}}, {{0, 1, 5, -2}}, {}, {{-1, 1, 5, -2}}},
        {"MAX R0, c[10], c[11];", {{-1, 2, 5, -0.5f}}, {{0, 1, 5, -2}}, {}, {{0, 2, 5, -0.5f}}},
        {"SLT R0, c[10], c[11];", {{-1, 2, 5, -0.5f}}, {{0, 1, 5, -2}}, {}, {{1, 0, 0, 0}}},
        {"SGE R0, c[10], c[11];", {{-1, 2, 5, -0.5f}}, {{0, 1, 5, -2}}, {}, {{0, 1, 1, 1}}},
        // RCP keeps the sign, is exact at 1, and a zero gives infinity.
        {"RCP R0, c[10].y;", {{9, -4, 9, 9}}, {}, {}, {{-0.25f, -0.25f, -0.25f, -0.25f}}},
        {"RCP R0, c[10].x;", {{1, 0, 0, 0}}, {}, {}, {{1, 1, 1, 1}}, true, 0},
        {"RCP R0, c[10].x;", {{0, 0, 0, 0}}, {}, {}, {{kInf, kInf, kInf, kInf}}},
        // RSQ takes |x|.
        {"RSQ R0, -c[10].x;", {{-16, 0, 0, 0}}, {}, {}, {{0.25f, 0.25f, 0.25f, 0.25f}}},
        {"RSQ R0, c[10].z;", {{0, 0, -4, 0}}, {}, {}, {{0.5f, 0.5f, 0.5f, 0.5f}}},
        {"RSQ R0, c[10].x;", {{1, 0, 0, 0}}, {}, {}, {{1, 1, 1, 1}}, true, 0},
        {"RSQ R0, c[10].x;", {{0, 0, 0, 0}}, {}, {}, {{kInf, kInf, kInf, kInf}}},
        // 2^floor(x), x - floor(x), 2^x, 1
        {"EXP R0, c[10].x;", {{2.5f, 0, 0, 0}}, {}, {}, {{4, 0.5f, 5.656854f, 1}}},
        {"EXP R0, c[10].x;", {{-0.75f, 0, 0, 0}}, {}, {}, {{0.5f, 0.25f, 0.5946036f, 1}}},
        // exponent, mantissa, log2 |x|, 1
        {"LOG R0, c[10].x;", {{3, 0, 0, 0}}, {}, {}, {{1, 1.5f, 1.5849625f, 1}}},
        {"LOG R0, c[10].y;", {{0, -8, 0, 0}}, {}, {}, {{3, 1, 3, 1}}},
        {"LOG R0, c[10].x;", {{0.3f, 0, 0, 0}}, {}, {}, {{-2, 1.2f, -1.7369656f, 1}}},
        // A zero has no exponent: NV gives (-inf, 1, -inf, 1); the desktop
        // driver's mantissa is 0 times infinity.
        {"LOG R0, c[10].x;", {{0, 0, 0, 0}}, {}, {}, {{-kInf, 1, -kInf, 1}}, false},
        // 1, max(x, 0), x > 0 ? max(y, 0)^w : 0, 1
        {"LIT R0, c[10];", {{0.5f, 0.5f, 0, 2}}, {}, {}, {{1, 0.5f, 0.25f, 1}}},
        {"LIT R0, c[10];", {{-1, 0.5f, 0, 2}}, {}, {}, {{1, 0, 0, 1}}},
        {"LIT R0, c[10];", {{0.5f, -0.5f, 0, 2}}, {}, {}, {{1, 0.5f, 0, 1}}},
        // NV takes 0^0 as 1; the desktop driver gives 0.
        {"LIT R0, c[10];", {{0.5f, 0, 0, 0}}, {}, {}, {{1, 0.5f, 1, 1}}, false},
        // The exponent stops at 128 - 1/256 (the desktop's at 128).
        {"LIT R0, c[10];", {{0.5f, 0.9f, 0, 200}}, {}, {}, {{1, 0.5f, 1.3906568e-6f, 1}}, true, 1e-3f},
        {"MOV R0, -c[10].wzyx;", {{1, 2, 3, 4}}, {}, {}, {{-4, -3, -2, -1}}},
        {"MOV R0, c[11]; MOV R0.xz, c[10].y;", {{0, 6, 0, 0}}, {{1, 2, 3, 4}}, {}, {{6, 2, 6, 4}}},
        {"MOV R0, c[11]; RCP R0.w, -c[10].x;", {{8, 0, 0, 0}}, {{1, 2, 3, 4}}, {}, {{1, 2, 3, -0.125f}}},
        {"MUL R0.yw, c[10].zwxy, -c[11].y;", {{1, 2, 3, 4}}, {{0, 2, 0, 0}}, {}, {{0, -8, 0, -4}}},
        // ARL floors; relative reads inside c[0..95] see the constant ...
        {"ARL A0.x, c[10].x; MOV R0, c[A0.x + 11];", {{1.7f, 0, 0, 0}}, {}, {{3, 6, 9, 1}}, {{3, 6, 9, 1}}},
        {"ARL A0.x, c[10].x; MOV R0, c[A0.x + 13];", {{-0.5f, 0, 0, 0}}, {}, {{3, 6, 9, 1}}, {{3, 6, 9, 1}}},
        {"ARL A0.x, c[10].x; MOV R0, c[A0.x - 1];", {{13.5f, 0, 0, 0}}, {}, {{3, 6, 9, 1}}, {{3, 6, 9, 1}}},
        {"ARL A0.x, c[10].x; MOV R0, c[A0.x + 10];", {{85, 0, 0, 0}}, {}, {{3, 6, 9, 1}}, {{3, 6, 9, 1}}},
        {"ARL A0.x, c[10].x; ADD R0, c[A0.x + 11], c[11];", {{1, 0, 0, 0}}, {{1, 1, 1, 1}},
         {{3, 6, 9, 1}}, {{4, 7, 10, 2}}},
        // ... and outside it give 0, below c[0] and beyond c[95].
        {"MOV R0, c[11]; ARL A0.x, c[10].x; MOV R0, c[A0.x + 10];", {{86, 0, 0, 0}}, {{1, 1, 1, 1}}, {}, {{0, 0, 0, 0}}},
        {"MOV R0, c[11]; ARL A0.x, c[10].x; MOV R0, c[A0.x];", {{-1, 0, 0, 0}}, {{1, 1, 1, 1}}, {}, {{0, 0, 0, 0}}},
        {"MOV R0, c[11]; ARL A0.x, c[10].x; MOV R0, -c[A0.x - 64];", {{63, 0, 0, 0}}, {{1, 1, 1, 1}}, {}, {{0, 0, 0, 0}}},
        // Temporaries start at 0.
        {"ADD R0, R7, c[10];", {{0.1f, 0.2f, 0.3f, 0.4f}}, {}, {}, {{0.1f, 0.2f, 0.3f, 0.4f}}},
    };
    for (const InstructionCase& t : cases) {
        ProgramRun run;
        // The fragment is wrapped so that the point stays in view and R0 leaves through TEX0.
        run.text = std::string("!!VP1.0\nMOV o[HPOS], v[OPOS];\n") + t.code + "\nMOV o[TEX0], R0;\nEND\n";
        // c[95] gets the same value as c[12], so a relative read at the last register has a known
        // answer.
        run.constants = {{10, t.a}, {11, t.b}, {12, t.c}, {95, t.c}};
        run.outputs = {"TEX0"};
        const Vec4 es = runEs(run)[0];
        // The ES result is held against the written rule first and then against the desktop, so a
        // failure tells whether the translation breaks the rule or the two sides just differ.
        expectAgree(es, t.want, t.tolerance, std::string("ES, NV rule: ") + t.code);
        const Vec4 desktop = runDesktop(run)[0];
        if (t.desktopAgrees)
            expectAgree(es, desktop, t.tolerance, std::string("ES against the desktop: ") + t.code);
        else
            std::printf("%s: ES %s, desktop %s\n", t.code, show(es).c_str(), show(desktop).c_str());
    }
}

// The outputs besides TEX0: colours clamped as the desktop clamps them, the
// fog coordinate as written, unwritten ones (0,0,0,1); attributes by number.
TEST_F(VertexProgramAgreementTest, OutputsAndAttributesAsOnTheDesktop)
{
    ProgramRun run;
    // COL0 is v[1] + c[10] = (1.5, 0.75, -0.25, 3.25), clamped to (1, 0.75, 0, 1). COL1 has only x
    // and y written, so z and w keep 0 and 1. TEX1 is v[15] × 2, the fog is -3, and TEX3 is never
    // written.
    run.text = "!!VP1.0\nMOV o[HPOS], v[OPOS];\n"
               "ADD o[COL0], v[1], c[10];\nMOV o[COL1].xy, v[6];\n"
               "MUL o[TEX1], v[15], c[10].x;\nMOV o[TEX2], v[7];\nMOV o[FOGC].x, -v[1].w;\nEND\n";
    run.constants = {{10, {{2, 0.5f, -1, 0.25f}}}};
    run.attributes = {{1, {{-0.5f, 0.25f, 0.75f, 3}}}, {6, {{0.125f, 0.375f, 9, 9}}},
                      {7, {{-5, 6, 7, 8}}}, {15, {{1, 2, 3, 4}}}};
    run.outputs = {"COL0", "COL1", "TEX1", "TEX2", "TEX3", "FOGC"};
    const std::vector<Vec4> es = runEs(run);
    const std::vector<Vec4> desktop = runDesktop(run);
    const Vec4 want[] = {{{1, 0.75f, 0, 1}}, {{0.125f, 0.375f, 0, 1}}, {{2, 4, 6, 8}},
                         {{-5, 6, 7, 8}},    {{0, 0, 0, 1}},           {{-3, 0, 0, 1}}};
    for (size_t i = 0; i < run.outputs.size(); ++i) {
        Vec4 e = es[i], d = desktop[i];
        if (run.outputs[i] == "FOGC") // one float on ES; the desktop reads (f, 0, 0, 1)
            e = {{e.v[0], 0, 0, 1}};
        expectAgree(e, want[i], 1e-6f, "ES " + run.outputs[i]);
        expectAgree(e, d, 1e-6f, "ES against the desktop " + run.outputs[i]);
    }
}

// c[4..7] tracking the model-view under each transform: the rows the ES
// path computes are the ones the desktop driver tracks.
TEST_F(VertexProgramAgreementTest, TrackedRowsAsOnTheDesktop)
{
    // The last four numbers are the translation (3, -2, 5). The matrix is not symmetric, so a
    // transpose that was mixed up would show, and it has an inverse, which two of the transforms
    // need.
    const float modelview[16] = {0.8f, 0.3f, -0.2f, 0, -0.4f, 1.1f, 0.5f, 0,
                                 0.25f, -0.6f, 0.9f, 0, 3, -2, 5, 1};
    const float projection[16] = {1.2f, 0, 0, 0, 0, 1.6f, 0, 0, 0, 0, -1.02f, -1, 0, 0, -2.02f, 0};
    // All four transforms are run with both matrices, eight runs. There is no table of expected
    // rows: the desktop is the reference.
    for (TrackTransform transform : {TrackTransform::Identity, TrackTransform::Inverse,
                                     TrackTransform::Transpose, TrackTransform::InverseTranspose}) {
        for (bool withProjection : {false, true}) {
            ProgramRun run;
            // The four registers go straight to the outputs, one row each. For the plain
            // model-view, row 0 is (0.8, -0.4, 0.25, 3), elements 0, 4, 8 and 12 of the array.
            run.text = "!!VP1.0\nMOV o[HPOS], v[OPOS];\nMOV o[TEX0], c[4];\nMOV o[TEX1], c[5];\n"
                       "MOV o[TEX2], c[6];\nMOV o[TEX3], c[7];\nEND\n";
            std::copy_n(modelview, 16, run.modelview);
            std::copy_n(projection, 16, run.projection);
            run.tracks = {{4, withProjection, transform}};
            run.outputs = {"TEX0", "TEX1", "TEX2", "TEX3"};
            const std::vector<Vec4> es = runEs(run), desktop = runDesktop(run);
            for (int row = 0; row < 4; ++row)
                expectAgree(es[row], desktop[row], 1e-5f,
                            "row " + std::to_string(row) + " of transform " +
                                std::to_string(static_cast<int>(transform)) +
                                (withProjection ? " of the MVP" : " of the model-view"));
        }
    }
}

// The show's programs on the inputs they get: the clip position (read
// through o[TEX3] here; the point itself is placed by v[7]), the colour and
// the fog coordinate agree with the desktop's.
TEST_F(VertexProgramAgreementTest, ShowProgramsAsOnTheDesktop)
{
    const float modelview[16] = {0.9f, 0.1f, 0, 0, -0.1f, 0.9f, 0.2f, 0, 0, -0.2f, 0.9f, 0,
                                 1, -2, -30, 1};
    const float projection[16] = {1.8f, 0, 0, 0, 0, 2.4f, 0, 0, 0, 0, -1.002f, -1, 0, 0, -0.2002f, 0};
    std::mt19937 random(7);
    std::uniform_real_distribution<float> spread(-10, 10), unit(0, 1);
    for (const auto& path : showPrograms()) {
        std::string text = readFile(path);
        // The position has to move to a texture coordinate because neither side reads o[HPOS]
        // back. The loop ends because the replacement does not contain the searched text; both are
        // 7 characters long. A program that wrote o[TEX3] itself would collide with this.
        for (size_t at; (at = text.find("o[HPOS]")) != std::string::npos;)
            text.replace(at, 7, "o[TEX3]");
        // The last END is the one that closes the program; the added instruction has to stand
        // before it.
        const size_t end = text.rfind("END");
        ASSERT_NE(end, std::string::npos);
        text.insert(end, "MOV o[HPOS], v[7];\n");
        for (int sample = 0; sample < 6; ++sample) {
            ProgramRun run;
            run.text = text;
            std::copy_n(modelview, 16, run.modelview);
            std::copy_n(projection, 16, run.projection);
            // Registers c[0] to c[3] follow the combined matrix, so they are not listed among the
            // constants.
            run.tracks = {{0, true, TrackTransform::Identity}};
            run.constants = {{8, {{0, 1, 3, 5}}}};
            // Here v[0] can be any point, since v[7] places the drawn one. With a random position
            // the desktop's point could fall outside the view and leave nothing to read.
            run.attributes[0] = {{unit(random), spread(random), spread(random), 1}};
            // The random values for 3 and 4 are replaced just below, but they still advance the
            // generator, so dropping them would change the later inputs.
            for (int i : {3, 4, 8, 9, 10, 11})
                run.attributes[i] = {{spread(random), spread(random), spread(random), 1}};
            run.attributes[3] = {{0.2f, unit(random), 0.1f, unit(random)}};
            run.attributes[4] = {{unit(random) * 0.8f - 0.4f, 0, 0, 1}};
            run.attributes[7] = {{0, 0, 0, 1}};
            run.outputs = {"TEX3", "COL0", "FOGC"};
            const std::vector<Vec4> es = runEs(run), desktop = runDesktop(run);
            const std::string what = path.filename().string() + " sample " + std::to_string(sample);
            // The indices follow the order of run.outputs: position, colour, fog.
            expectAgree(es[0], desktop[0], 1e-5f, what + " position");
            expectAgree(es[1], desktop[1], 1e-6f, what + " colour");
            // Only x is compared, as the fog is one number; the remaining components are filler.
            EXPECT_TRUE(agree(es[2].v[0], desktop[2].v[0], 1e-5f)) << what << " fog " << es[2].v[0]
                                                                   << " against " << desktop[2].v[0];
        }
    }
}

} // namespace

namespace {

// Random programs of every opcode and operand form on random inputs, run
// on both paths: the translations agree wherever the values are finite.
// One relative read per instruction (VP1.0 allows one c[] register per
// instruction; the ARB translation relies on it), always inside c[0..95].
// LOG and LIT read constants only, ARL plain ones: a zero reaching them
// meets the two rules where the desktop driver departs from NV (LOG 0,
// 0^0), which the instruction table covers.
TEST_F(VertexProgramAgreementTest, RandomProgramsAsOnTheDesktop)
{
    std::mt19937 random(2027);
    std::uniform_real_distribution<float> value(-2, 2);
    struct Op {
        const char* name;
        int sources;
        bool scalar;
    };
    const Op ops[] = {{"MOV", 1, false}, {"LIT", 1, false}, {"RCP", 1, true}, {"RSQ", 1, true},
                      {"EXP", 1, true},  {"LOG", 1, true},  {"MUL", 2, false}, {"ADD", 2, false},
                      {"DP3", 2, false}, {"DP4", 2, false}, {"DST", 2, false}, {"MIN", 2, false},
                      {"MAX", 2, false}, {"SLT", 2, false}, {"SGE", 2, false}, {"MAD", 3, false},
                      {"ARL", 1, true}};
    const char* const masks[] = {"", ".x", ".xy", ".yw", ".xzw", ".w", ".z"};
    const char* const sources[] = {"R0", "R1", "R2", "R3", "v[1]", "v[6]", "v[15]", "c[4]",
                                   "c[5]", "c[95]", "-R1", "-v[6]", "-c[5]"};
    // Constants only, with no temporaries or attributes. Temporaries start at 0 and instructions
    // such as SLT produce zeros, which these instructions must not meet here.
    const char* const constants[] = {"c[4]", "c[5]", "c[95]", "-c[5]"};
    // ARL reads constants from -2 to 2, possibly negated, so A0.x lies between -2 and 2. The
    // lowest register reached is 3 - 2 = 1 and the highest 60 + 2 = 62, both inside the array.
    const char* const relative[] = {"c[A0.x + 3]", "c[A0.x + 5]", "c[A0.x + 60]", "-c[A0.x + 8]"};
    const char* const selectors[] = {".x", ".y", ".z", ".w"};
    const char* const swizzles[] = {"", ".xyzw", ".wzyx", ".xxyy", ".zwxy", ".y"};
    int compared = 0;
    for (int k = 0; k < 60; ++k) {
        std::string text = "!!VP1.0\nMOV o[HPOS], v[OPOS];\n";
        const int count = 2 + static_cast<int>(random() % 8);
        for (int i = 0; i < count; ++i) {
            const Op& op = ops[random() % 17];
            text += std::string(op.name) + " ";
            // Results go to R0 to R3 alone, because the four texture outputs at the end can show
            // just these.
            text += std::string(op.name) == "ARL"
                        ? std::string("A0.x")
                        : "R" + std::to_string(random() % 4) + masks[random() % 7];
            const std::string name = op.name;
            const bool constantsOnly = name == "LOG" || name == "LIT" || name == "ARL";
            // About one instruction in three gets a relative read, at a random source position.
            // For the others rel is -1, which no j equals. LOG and LIT may take one too, since it
            // still reads a constant.
            const int rel = random() % 3 == 0 && name != "ARL" ? static_cast<int>(random() % op.sources) : -1;
            for (int j = 0; j < op.sources; ++j)
                text += std::string(", ") +
                        (j == rel         ? relative[random() % 4]
                         : constantsOnly ? constants[random() % 4]
                                         : sources[random() % 13]) +
                        (op.scalar ? selectors[random() % 4] : swizzles[random() % 6]);
            text += ";\n";
        }
        // All four registers are shown, written or not; an untouched one has to come out as 0 on
        // both sides.
        text += "MOV o[TEX0], R0;\nMOV o[TEX1], R1;\nMOV o[TEX2], R2;\nMOV o[TEX3], R3;\nEND\n";
        ProgramRun run;
        run.text = text;
        // All 96 registers are set, so a relative read finds a value from this run wherever it
        // lands.
        for (int c = 0; c < 96; ++c)
            run.constants[c] = {{value(random), value(random), value(random), value(random)}};
        // Position 0 is left out on purpose: both sides then use (0, 0, 0, 1), and the point stays
        // in view. x and y span -8 to 8 and the other two -2 to 2.
        for (int a : {1, 6, 15})
            run.attributes[a] = {{value(random) * 4, value(random) * 4, value(random), value(random)}};
        run.outputs = {"TEX0", "TEX1", "TEX2", "TEX3"};
        const std::vector<Vec4> es = runEs(run), desktop = runDesktop(run);
        for (int o = 0; o < 4; ++o)
            for (int i = 0; i < 4; ++i) {
                const float e = es[o].v[i], d = desktop[o].v[i];
                // Infinities, NaNs and very large values are left out on either side, since the
                // sides may overflow differently.
                if (!std::isfinite(e) || !std::isfinite(d) || std::fabs(e) > 1e30f || std::fabs(d) > 1e30f)
                    continue;
                ++compared;
                // The tolerance is ten times that of the single instructions, as rounding
                // differences add up over as many as nine of them.
                EXPECT_TRUE(agree(e, d, 1e-4f)) << text << "R" << o << "." << "xyzw"[i] << ": ES " << e
                                                << ", desktop " << d;
            }
    }
    std::printf("%d values of 60 programs compared\n", compared);
    // 60 programs with 16 values each give at most 960, so no more than 159 may be skipped.
    // Without this bound, a translation that produced mostly infinities would pass.
    EXPECT_GT(compared, 800);
}

} // namespace
