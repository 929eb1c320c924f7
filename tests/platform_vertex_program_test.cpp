// Vertex programs in the NV language, run on the driver through the layer:
// every instruction on known inputs, the NV register rules, attribute
// aliasing, tracked matrices, and malformed texts.
#include "platform/glext/NvidiaGl.h"
#include "support/GlContext.h"
#include "support/TestArchive.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using testsupport::GlTest;

// Channels run from 0 to 1, the scale of the program constants, so a wanted colour can be written
// with the same numbers that are fed to a program.
struct Colour {
    float r, g, b, a;
};

// Colour of the picture pixel (x, y), counted from the lower-left corner.
Colour pixel(int x, int y)
{
    unsigned char p[4];
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

// Compares channel by channel, so a failure shows which channel is off. The text in what tells
// apart the many calls that share these four lines.
void expectColour(const Colour& got, const Colour& want, const std::string& what)
{
    // One and a half steps of an 8-bit channel. A value of 0.1 is 25.5 steps, so the framebuffer
    // may hold 25 or 26; both are half a step away and pass, while an error of two steps fails.
    const float tolerance = 1.5f / 255.0f;
    EXPECT_NEAR(got.r, want.r, tolerance) << what;
    EXPECT_NEAR(got.g, want.g, tolerance) << what;
    EXPECT_NEAR(got.b, want.b, tolerance) << what;
    EXPECT_NEAR(got.a, want.a, tolerance) << what;
}

// Gives each test a new program object, bound but empty. compile() loads text into whichever
// program is bound, and drawCentre() switches program mode on just around its own draw, so state
// set between the two calls is what the draw sees.
class VertexProgramTest : public GlTest {
protected:
    GLuint program = 0;

    void SetUp() override
    {
        GlTest::SetUp();
        glGenProgramsNV(1, &program);
        // Must come before any compile(), since nvparse takes no program name and loads into the
        // bound one.
        glBindProgramNV(GL_VERTEX_PROGRAM_NV, program);
        // With blending on, a wanted alpha such as 0.4 could alter the colour read back. With
        // depth testing on, a second point at the same depth could be dropped, because the draws
        // here clear the colour buffer and not the depth buffer.
        glDisable(GL_BLEND);
        glDisable(GL_DEPTH_TEST);
    }
    void TearDown() override
    {
        glDisable(GL_VERTEX_PROGRAM_NV);
        // Deleted before the base class tears down, while the GL calls can still reach the
        // context.
        glDeleteProgramsNV(1, &program);
        GlTest::TearDown();
    }

    // Compiles text and expects no errors.
    void compile(const std::string& text)
    {
        // The error list ends with a null pointer, so a null first entry means the text compiled.
        // The ASSERT below leaves just this helper when it fails; the calling test goes on.
        nvparse(text.c_str());
        const char* const* errors = nvparse_get_errors();
        ASSERT_NE(errors, nullptr);
        EXPECT_EQ(errors[0], nullptr) << text << "\n-> " << (errors[0] ? errors[0] : "");
    }

    // Draws one point through the program at the centre pixel (320, 240).
    Colour drawCentre()
    {
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_VERTEX_PROGRAM_NV);
        glBegin(GL_POINTS);
        // Clip coordinates for a 640 × 480 viewport: (1/640 + 1) · 320 = 320.5 and (1/480 + 1) ·
        // 240 = 240.5, the middle of the pixel. At 0, 0 the point would sit on the corner shared
        // by four pixels. The program must copy v[OPOS] to o[HPOS] for this to hold.
        glVertex4f(1.0f / 640, 1.0f / 480, 0, 1);
        glEnd();
        glDisable(GL_VERTEX_PROGRAM_NV);
        return pixel(320, 240);
    }
};

// One table row: a snippet, the values for its three constants and the colour R0 should end up as.
// An input given as {} is all zeros. Wanted values stay within 0 to 1, since the framebuffer
// clamps anything outside.
struct InstructionCase {
    const char* code; // writes R0 from c[10], c[11], c[12]
    float a[4], b[4], c[4];
    Colour want;
};

TEST_F(VertexProgramTest, EveryInstructionOnKnownInputs)
{
    // A 9 marks a component the instruction must ignore: if DP3 read w, its 0.6 would become a
    // clamped 1. Rows that expect 0 from a relative read first fill R0 with ones, so a skipped
    // write cannot pass for a zero. In the ARL rows 1.7 floors to 1 and reads c[12], 13.5 floors
    // to 13 and also reads c[12], and 90 reaches for c[100].
    const InstructionCase cases[] = {
        {"MOV R0, c[10];", {0.1f, 0.2f, 0.3f, 0.4f}, {}, {}, {0.1f, 0.2f, 0.3f, 0.4f}},
        {"MUL R0, c[10], c[11];", {0.5f, 0.5f, 1, 1}, {0.2f, 0.4f, 0.6f, 0.8f}, {}, {0.1f, 0.2f, 0.6f, 0.8f}},
        {"ADD R0, c[10], c[11];", {0.1f, 0.2f, 0.3f, 0.4f}, {0.1f, 0.1f, 0.1f, 0.5f}, {}, {0.2f, 0.3f, 0.4f, 0.9f}},
        {"MAD R0, c[10], c[11], c[12];", {0.5f, 0.5f, 0.5f, 0.5f}, {0.2f, 0.4f, 0.6f, 0.8f},
         {0.1f, 0.1f, 0.1f, 0.1f}, {0.2f, 0.3f, 0.4f, 0.5f}},
        {"DP3 R0, c[10], c[11];", {0.1f, 0.2f, 0.3f, 9}, {1, 1, 1, 9}, {}, {0.6f, 0.6f, 0.6f, 0.6f}},
        {"DP4 R0, c[10], c[11];", {0.1f, 0.2f, 0.3f, 0.1f}, {1, 1, 1, 2}, {}, {0.8f, 0.8f, 0.8f, 0.8f}},
        {"MIN R0, c[10], c[11];", {0.1f, 0.9f, 0.3f, 0.7f}, {0.5f, 0.5f, 0.5f, 0.5f}, {}, {0.1f, 0.5f, 0.3f, 0.5f}},
        {"MAX R0, c[10], c[11];", {0.1f, 0.9f, 0.3f, 0.7f}, {0.5f, 0.5f, 0.5f, 0.5f}, {}, {0.5f, 0.9f, 0.5f, 0.7f}},
        {"SLT R0, c[10], c[11];", {0.1f, 0.9f, 0.5f, 0.7f}, {0.5f, 0.5f, 0.5f, 0.5f}, {}, {1, 0, 0, 0}},
        {"SGE R0, c[10], c[11];", {0.1f, 0.9f, 0.5f, 0.7f}, {0.5f, 0.5f, 0.5f, 0.5f}, {}, {0, 1, 1, 1}},
        {"RCP R0, c[10].y;", {9, 4, 9, 9}, {}, {}, {0.25f, 0.25f, 0.25f, 0.25f}},
        {"RSQ R0, -c[10].x;", {-16, 0, 0, 0}, {}, {}, {0.25f, 0.25f, 0.25f, 0.25f}},
        // 2^floor(x), x - floor(x), 2^x, 1
        {"EXP R0, c[10].x;", {-0.75f, 0, 0, 0}, {}, {}, {0.5f, 0.25f, 0.594604f, 1}},
        // floor(log2 x), x / 2^floor, log2 x, 1 -- scaled by a quarter
        {"LOG R1, c[10].x; MUL R0, R1, c[11];", {3, 0, 0, 0}, {0.25f, 0.25f, 0.25f, 0.25f}, {},
         {0.25f, 0.375f, 0.396241f, 0.25f}},
        {"LIT R0, c[10];", {0.5f, 0.5f, 0, 2}, {}, {}, {1, 0.5f, 0.25f, 1}},
        {"DST R0, c[10], c[11];", {9, 0.5f, 0.25f, 9}, {9, 0.8f, 9, 0.75f}, {}, {1, 0.4f, 0.25f, 0.75f}},
        {"MOV R0, -c[10].wzyx;", {-0.1f, -0.2f, -0.3f, -0.4f}, {}, {}, {0.4f, 0.3f, 0.2f, 0.1f}},
        {"MOV R0, c[11]; MOV R0.xz, c[10].y;", {0, 0.6f, 0, 0}, {0.1f, 0.2f, 0.3f, 0.4f}, {},
         {0.6f, 0.2f, 0.6f, 0.4f}},
        // ARL floors; relative reads inside c[0..95] see the constant...
        {"ARL A0.x, c[10].x; MOV R0, c[A0.x + 11];", {1.7f, 0, 0, 0}, {}, {0.3f, 0.6f, 0.9f, 1},
         {0.3f, 0.6f, 0.9f, 1}},
        {"ARL A0.x, c[10].x; MOV R0, c[A0.x - 1];", {13.5f, 0, 0, 0}, {}, {0.3f, 0.6f, 0.9f, 1},
         {0.3f, 0.6f, 0.9f, 1}},
        // ...and outside it give 0, below c[0] and beyond c[95].
        {"MOV R0, c[11]; ARL A0.x, c[10].x; MOV R0, c[A0.x + 10];", {90, 0, 0, 0}, {1, 1, 1, 1}, {},
         {0, 0, 0, 0}},
        {"MOV R0, c[11]; ARL A0.x, c[10].x; MOV R0, c[A0.x];", {-1, 0, 0, 0}, {1, 1, 1, 1}, {},
         {0, 0, 0, 0}},
        // Temporaries start at 0.
        {"ADD R0, R7, c[10];", {0.1f, 0.2f, 0.3f, 0.4f}, {}, {}, {0.1f, 0.2f, 0.3f, 0.4f}},
    };
    for (const InstructionCase& t : cases) {
        // Each snippet is wrapped so that the position passes straight through, as drawCentre()
        // needs, and R0 becomes the colour. Every round reloads the same program object.
        compile(std::string("!!VP1.0\nMOV o[HPOS], v[OPOS];\n") + t.code +
                "\nMOV o[COL0], R0;\nEND\n");
        // Constants belong to the target, not to the program, so they outlast a reload. Writing
        // all three each round keeps one row's values out of the next.
        glProgramParameter4fvNV(GL_VERTEX_PROGRAM_NV, 10, t.a);
        glProgramParameter4fvNV(GL_VERTEX_PROGRAM_NV, 11, t.b);
        glProgramParameter4fvNV(GL_VERTEX_PROGRAM_NV, 12, t.c);
        expectColour(drawCentre(), t.want, t.code);
    }
}

TEST_F(VertexProgramTest, UnwrittenOutputsAreZeroWithWOne)
{
    compile("!!VP1.0\nMOV o[HPOS], v[OPOS];\nMOV o[TEX0], c[10];\nEND");
    // White as the current colour makes a mistake visible: if the vertex colour leaked through to
    // the unwritten output, the point would be white instead of black.
    glColor4f(1, 1, 1, 1);
    expectColour(drawCentre(), {0, 0, 0, 1}, "o[COL0] not written");
}

TEST_F(VertexProgramTest, NvAttributesAreTheConventionalOnes)
{
    compile("!!VP1.0\nMOV o[HPOS], v[0];\n"
            "MOV R0.xy, v[8];\nMOV R0.z, v[COL0].y;\nMOV R0.w, v[4].z;\n"
            "MOV o[COL0], R0;\nEND");
    // Drawn by hand because drawCentre() opens its own glBegin and sends the vertex by the
    // conventional call, leaving no place for the attribute calls.
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_VERTEX_PROGRAM_NV);
    glBegin(GL_POINTS);
    const GLfloat texcoord[4] = {0.2f, 0.4f, 0, 1};
    // Each value the program reads is distinct: 0.2 and 0.4 from attribute 8, 0.6 from the green
    // of 3, 0.8 from the blue of 4. A swapped register therefore shows up in a particular channel.
    // Attribute 0 has to come last, since the vertex takes the values current at that moment.
    glVertexAttrib4fvNV(8, texcoord);                // texture coordinate 0
    glVertexAttrib4fNV(3, 0, 0.6f, 0, 1);            // the colour
    glVertexAttrib4fNV(4, 0, 0, 0.8f, 1);            // the secondary colour
    glVertexAttrib4fNV(0, 1.0f / 640, 1.0f / 480, 0, 1); // attribute 0 provokes the vertex
    glEnd();
    glDisable(GL_VERTEX_PROGRAM_NV);
    expectColour(pixel(320, 240), {0.2f, 0.4f, 0.6f, 0.8f}, "aliased attributes");

    // The conventional calls reach the same registers.
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_VERTEX_PROGRAM_NV);
    glBegin(GL_POINTS);
    // The numbers differ from those of the first draw, so attributes left over from it cannot
    // satisfy the check. Texture coordinate gives red and green, the colour's green gives blue,
    // and the secondary blue gives alpha 1.
    glMultiTexCoord2f(GL_TEXTURE0, 0.6f, 0.2f);
    glColor4f(0, 0.4f, 0, 1);
    glSecondaryColor3f(0, 0, 1);
    glVertex3f(1.0f / 640, 1.0f / 480, 0);
    glEnd();
    glDisable(GL_VERTEX_PROGRAM_NV);
    expectColour(pixel(320, 240), {0.6f, 0.2f, 0.4f, 1}, "conventional attributes");

    // The normal, the fog coordinate and the attributes without a
    // conventional twin (1, 6, 7).
    compile("!!VP1.0\nMOV o[HPOS], v[OPOS];\n"
            "MOV R0.x, v[NRML].y;\nMOV R0.y, v[FOGC].x;\nMOV R0.z, v[6].z;\nADD R0.w, v[1].w, v[7].x;\n"
            "MOV o[COL0], R0;\nEND");
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_VERTEX_PROGRAM_NV);
    glBegin(GL_POINTS);
    // Apart from the vertex, each call sets one non-zero component, the one the program reads, so
    // reading a wrong component gives 0. Alpha adds two attributes: 0.5 from attribute 1 and 0.2
    // from attribute 7 make 0.7.
    glVertexAttrib4fNV(2, 0, 0.1f, 0, 0);
    glVertexAttrib4fNV(5, 0.3f, 0, 0, 0);
    glVertexAttrib4fNV(6, 0, 0, 0.5f, 0);
    glVertexAttrib4fNV(1, 0, 0, 0, 0.5f);
    glVertexAttrib4fNV(7, 0.2f, 0, 0, 0);
    glVertexAttrib4fNV(0, 1.0f / 640, 1.0f / 480, 0, 1);
    glEnd();
    glDisable(GL_VERTEX_PROGRAM_NV);
    expectColour(pixel(320, 240), {0.1f, 0.3f, 0.5f, 0.7f}, "normal, fog and generic attributes");
}

TEST_F(VertexProgramTest, TrackedMatrixFollowsTheGlMatrices)
{
    // The position uses c[0] to c[3] as matrix rows, one DP4 for each clip coordinate. The colour
    // comes from a tracked register read through A0, so tracking is tested for relative addressing
    // as well.
    compile("!!VP1.0\n"
            "DP4 o[HPOS].x, c[0], v[OPOS];\nDP4 o[HPOS].y, c[1], v[OPOS];\n"
            "DP4 o[HPOS].z, c[2], v[OPOS];\nDP4 o[HPOS].w, c[3], v[OPOS];\n"
            "ARL A0.x, c[20].x;\nMOV R0, c[A0.x + 4];\nMOV o[COL0], R0;\nEND");
    // Untransposed, the four registers from c[0] hold the rows of projection times modelview,
    // which is what the DP4 lines need. The next call puts the modelview's columns into c[4] to
    // c[7], so c[7] is (0.25, 0.5, 0.75, 1).
    glTrackMatrixNV(GL_VERTEX_PROGRAM_NV, 0, GL_MODELVIEW_PROJECTION_NV, GL_IDENTITY_NV);
    glTrackMatrixNV(GL_VERTEX_PROGRAM_NV, 4, GL_MODELVIEW, GL_TRANSPOSE_NV);
    glProgramParameter4fNV(GL_VERTEX_PROGRAM_NV, 20, 3, 0, 0, 0); // A0 = 3: c[7]

    // P·M: pixel coordinates through an ortho projection and a translation.
    // The modelview's transposed row 3 is its translation column.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 640, 0, 480, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0.25f, 0.5f, 0.75f);
    // Sends z = 0, which the translation moves to 0.75, still inside the -1 to 1 depth range of
    // the projection.
    auto drawAt = [](float x, float y) {
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_VERTEX_PROGRAM_NV);
        glBegin(GL_POINTS);
        glVertex2f(x, y);
        glEnd();
        glDisable(GL_VERTEX_PROGRAM_NV);
    };
    // 100.25 + 0.25 = 100.5 and 50 + 0.5 = 50.5, the middle of the pixel.
    drawAt(100.25f, 50.0f); // lands on pixel (100, 50) after the translation
    expectColour(pixel(100, 50), {0.25f, 0.5f, 0.75f, 1}, "tracked rows");
    expectColour(pixel(320, 240), {0, 0, 0, 0}, "nothing elsewhere");

    // Tracking is live: a matrix changed after glTrackMatrixNV is seen.
    glTranslatef(200, 100, 0);
    // The same vertex now lands at (300.5, 150.5), as the translation has become (200.25, 100.5,
    // 0.75). Position and colour both have to follow the change, without a new glTrackMatrixNV
    // call.
    drawAt(100.25f, 50.0f);
    expectColour(pixel(300, 150), {1, 1, 0.75f, 1}, "moved with the modelview"); // colour clamps

    // Tracking is set on the target, so deleting the program in TearDown() would not end it, and
    // c[0] to c[7] would go on following the matrices.
    glTrackMatrixNV(GL_VERTEX_PROGRAM_NV, 0, GL_NONE, GL_IDENTITY_NV);
    glTrackMatrixNV(GL_VERTEX_PROGRAM_NV, 4, GL_NONE, GL_IDENTITY_NV);
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
}

TEST_F(VertexProgramTest, MalformedProgramsGiveErrorsAndKeepTheOldProgram)
{
    // The colour comes from c[10], so the draw at the end can tell whether this program is still
    // the loaded one.
    compile("!!VP1.0\nMOV o[HPOS], v[OPOS];\nMOV o[COL0], c[10];\nEND");
    glProgramParameter4fNV(GL_VERTEX_PROGRAM_NV, 10, 0.2f, 0.4f, 0.6f, 0.8f);
    // Several entries sit just past a limit: c[96], R12, v[16] and an address offset of +64. The
    // last is refused although c[64] itself exists, because the limit is on the offset. Others
    // break the form: a mask out of order, a missing operand, text that stops inside a bracket.
    const char* broken[] = {
        "!!VP1.0\nFOO R0, c[0];\nEND",
        "!!VP1.0\nMOV o[HPOS], v[OPOS];\n",          // END missing
        "!!VP1.0\nMOV R0, c[96];\nEND",
        "!!VP1.0\nMOV R12, c[0];\nEND",
        "!!VP1.0\nMOV o[TEX9], c[0];\nEND",
        "!!VP1.0\nMOV R0, v[16];\nEND",
        "!!VP1.0\nRCP R0, c[0];\nEND",               // scalar selector missing
        "!!VP1.0\nMOV R0.yx, c[0];\nEND",
        "!!VP1.0\nMOV R0, c[A0.x + 64];\nEND",
        // Numbers past 32 bits neither wrap to a small register nor to -1.
        "!!VP1.0\nMOV R4294967295, c[0];\nEND",
        "!!VP1.0\nMOV R0, R4294967296;\nEND",
        "!!VP1.0\nMOV R0, c[4294967296];\nEND",
        "!!VP1.0\nMOV R0, v[4294967296];\nEND",
        "!!VP1.0\nARL A0.x, c[0].x;\nMOV R0, c[A0.x - 4294967296];\nEND",
        "!!VP1.0\nMOV R0, c[",
        "!!VP1.0\nADD R0, c[0];\nEND",
        "!!VP2.0\nEND",
        "",
    };
    for (const char* text : broken) {
        nvparse(text);
        const char* const* errors = nvparse_get_errors();
        ASSERT_NE(errors, nullptr);
        EXPECT_NE(errors[0], nullptr) << "accepted: " << text;
    }
    // A null text has to be reported like a malformed one, not crash or count as success.
    nvparse(nullptr);
    EXPECT_NE(nvparse_get_errors()[0], nullptr);
    // Drawn once after all the failures, so a single rejected text that replaced or unloaded the
    // program would show here.
    expectColour(drawCentre(), {0.2f, 0.4f, 0.6f, 0.8f}, "the last good program still runs");
}

// Programs of the two kinds the show loads: a rest position turned by a
// matrix sent in attributes 8..11, and a cubic curve through control points
// in texture coordinates 0..3 with a jitter in the secondary colour.
TEST_F(VertexProgramTest, ShowStyleProgramsRun)
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 640, 0, 480, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTrackMatrixNV(GL_VERTEX_PROGRAM_NV, 0, GL_MODELVIEW_PROJECTION_NV, GL_IDENTITY_NV);
    // Shared ending of both programs: they leave the final position in R3, and this part projects
    // it with the tracked rows and passes the vertex colour on.
    const std::string project = "DP4 o[HPOS].x, c[0], R3;\nDP4 o[HPOS].y, c[1], R3;\n"
                                "DP4 o[HPOS].z, c[2], R3;\nDP4 o[HPOS].w, c[3], R3;\n"
                                "MOV o[COL0], v[COL0];\nEND\n";

    compile("!!VP1.0\n# turn the rest position by the matrix of columns v[8..11]\n"
            "MUL R3, v[8], v[OPOS].x;\nMAD R3, v[9], v[OPOS].y, R3;\n"
            "MAD R3, v[10], v[OPOS].z, R3;\nMAD R3, v[11], v[OPOS].w, R3;\n" + project);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_VERTEX_PROGRAM_NV);
    glColor4f(0, 1, 0, 1);
    glBegin(GL_POINTS);
    // Attributes 8 to 11 each carry one column, the translation (100, 50) in the fourth.
    // glVertex3f supplies w = 1, so the translation is added once: 10.5 + 100 = 110.5 and 10.5 +
    // 50 = 60.5, inside pixel (110, 60).
    const GLfloat columns[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {100, 50, 0, 1}};
    for (int c = 0; c < 4; ++c)
        glVertexAttrib4fvNV(8 + c, columns[c]);
    glVertex3f(10.5f, 10.5f, 0);
    glEnd();
    glDisable(GL_VERTEX_PROGRAM_NV);
    expectColour(pixel(110, 60), {0, 1, 0, 1}, "turned by the attribute matrix");

    // R0.x is 1 - t, R1 holds its square and cube, and R2 holds those of t. R3 gathers the four
    // control points, weighted (1 - t)³, 3t(1 - t)², 3t²(1 - t) and t³. At t = 0.5 these are 1/8,
    // 3/8, 3/8 and 1/8. The secondary colour is added to xyz alone, and w is then set to 1 for the
    // projection.
    compile("!!VP1.0\n# cubic Bezier at t = v[OPOS].x; c[8] = (0, 1, 3, 5)\n"
            "ADD R0.x, c[8].y, -v[OPOS].x;\nMUL R1.x, R0.x, R0.x;\nMUL R1.y, R1.x, R0.x;\n"
            "MUL R2.x, v[OPOS].x, v[OPOS].x;\nMUL R2.y, R2.x, v[OPOS].x;\n"
            "MUL R3, v[TEX0], R1.y;\n"
            "MUL R4.x, R1.x, v[OPOS].x;\nMUL R4.x, R4.x, c[8].z;\nMAD R3, v[TEX1], R4.x, R3;\n"
            "MUL R4.y, R0.x, R2.x;\nMUL R4.y, R4.y, c[8].z;\nMAD R3, v[TEX2], R4.y, R3;\n"
            "MAD R3, v[TEX3], R2.y, R3;\nADD R3.xyz, R3, v[COL1];\nMOV R3.w, c[8].y;\n" + project);
    // The program takes its 1 and 3 from c[8].y and c[8].z. Register 8 is clear of c[0] to c[3],
    // which the tracked matrix fills.
    glProgramParameter4fNV(GL_VERTEX_PROGRAM_NV, 8, 0, 1, 3, 5);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_VERTEX_PROGRAM_NV);
    glBegin(GL_POINTS);
    const GLfloat p[4][3] = {{100, 100, 0}, {100, 300, 0}, {300, 300, 0}, {300, 100, 0}};
    for (int k = 0; k < 4; ++k)
        glMultiTexCoord3fv(GL_TEXTURE0 + k, p[k]);
    // Moves the point to (200.25, 250.25), still inside the expected pixel. The green comes from
    // the glColor4f call before the first draw, which is still current.
    glSecondaryColor3f(0.25f, 0.25f, 0.25f);
    glVertex3f(0.5f, 0.5f, 0.5f); // (P0 + 3 P1 + 3 P2 + P3) / 8 = (200, 250)
    glEnd();
    glDisable(GL_VERTEX_PROGRAM_NV);
    expectColour(pixel(200, 250), {0, 1, 0, 1}, "on the curve, jittered a quarter pixel");
    glTrackMatrixNV(GL_VERTEX_PROGRAM_NV, 0, GL_NONE, GL_IDENTITY_NV);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
}

// Program members through the data store: a damaged one is named on
// standard output with its first fault, on one line of its own, counted
// unreadable, and the program bound before it keeps what it had.
TEST_F(VertexProgramTest, DamagedProgramMembersAreNamedAndCounted)
{
    struct Case {
        const char* name;
        std::string text;
        const char* says; // the fault after "cannot be compiled: "; null: compiles
    };
    // The good member has to come first: it loads the program that the damaged ones must leave
    // alone and that the last check draws with.
    const std::vector<Case> cases = {
        {"good.vpc", "!!VP1.0\nMOV o[HPOS], v[OPOS];\nMOV o[COL0], c[10];\nEND\n", nullptr},
        {"opcode.vpc", "!!VP1.0\nMOV o[HPOS], v[OPOS];\nFOO R0, c[0];\nEND\n", "line 3: unknown instruction 'FOO'"},
        {"noend.vpc", "!!VP1.0\nMOV o[HPOS], v[OPOS];\n", "END is missing"},
        {"temporary.vpc", "!!VP1.0\nMOV R12, c[0];\nEND\n", "unknown temporary R12"},
        {"constant.vpc", "!!VP1.0\nMOV R0, c[200];\nEND\n", "out of range"},
        {"attribute.vpc", "!!VP1.0\nMOV R0, v[16];\nEND\n", "out of range"},
        {"shader.vpc", "!!TS1.0\ntexture_2d();\n", "not a !!VP1.0 vertex program (it starts \"!!TS1.0\")"},
        {"empty.vpc", "", "not a !!VP1.0 vertex program"},
    };
    std::vector<packer::Member> members;
    for (const Case& c : cases)
        members.push_back(testsupport::member(c.name, c.text));
    // The store is built on the archive, so it is declared after it and destroyed before it.
    testsupport::TestArchive archive(members);
    testsupport::TestStore store(archive);

    std::vector<std::string> named;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const bool compiled = store.compileVertexProgram(c.name);
        // Both captures end before the first EXPECT, so a failure message from the test itself is
        // printed and not swallowed as captured output.
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(compiled, c.says == nullptr);
        // A member that compiles must be silent on both streams. c[10] is set here for the draw at
        // the end of the test.
        if (!c.says) {
            EXPECT_EQ(out + err, "");
            glProgramParameter4fNV(GL_VERTEX_PROGRAM_NV, 10, 0.2f, 0.4f, 0.6f, 0.8f);
            continue;
        }
        const std::string start = std::string("programs: \"") + c.name + "\" cannot be compiled: ";
        // Searching backwards from position 0 can match just at the start, so this demands the
        // prefix as the very first thing printed. With the newline count of one and the newline at
        // the end, the output has to be one complete line.
        EXPECT_EQ(out.rfind(start, 0), 0u) << out;
        EXPECT_NE(out.find(c.says), std::string::npos) << out;
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
        EXPECT_EQ(out.back(), '\n');
        // The compiler's own lines each end their line.
        EXPECT_TRUE(err.empty() || err.back() == '\n') << err;
        named.push_back(c.name);
    }
    // Compares names and order: the damaged members as they were tried, without the good one. It
    // runs before the missing member is requested, so that request has no part in this list.
    EXPECT_EQ(store.unreadableMembers(), named);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(store.compileVertexProgram("missing.vpc"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "programs: cannot read \"missing.vpc\", drawn without its vertex program\n");
    // By now seven damaged members and a missing one have failed in turn, and the point must still
    // take its colour from c[10].
    expectColour(drawCentre(), {0.2f, 0.4f, 0.6f, 0.8f}, "the good member's program still runs");
}

} // namespace
