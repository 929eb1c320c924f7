// text_model_test.cpp -- the wobbling logo models: key shapes, deformation,
// the shared random sequence, broken files, and the floor drawing.
//
// Relies on lib3ds to build small 3DS scenes in memory, the text3d generator
// for a real logo mesh, and a real GL context for the drawing cases (GL
// feedback mode reports exactly which lines were drawn).
#include "model/MathHelpers.h"
#include "model/Random.h"
#include "scenes/TextModelBzed.h"
#include "scenes/TextModelQx7.h"
#include "scenes/TextModelTamo.h"
#include "support/GlContext.h"
#include "tools/text3d/TextMesh.h"

#include <GL/gl.h>
#include <gtest/gtest.h>
#include <lib3ds/file.h>
#include <lib3ds/matrix.h>
#include <lib3ds/mesh.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

namespace {

using FilePtr = std::unique_ptr<Lib3dsFile, decltype(&lib3ds_file_free)>;

// A 3DS scene with one mesh: the points in world space, mesh matrix = stand
// the mesh up (its y to world z) and move it by (5, 7, -3).
FilePtr makeFile(const text3d::TextMesh& text, const char* meshName = "Text01")
{
    FilePtr file(lib3ds_file_new(), lib3ds_file_free);
    Lib3dsMesh* mesh = lib3ds_mesh_new(meshName);
    lib3ds_matrix_identity(mesh->matrix);
    mesh->matrix[1][1] = 0;
    mesh->matrix[1][2] = 1;
    mesh->matrix[2][2] = 0;
    mesh->matrix[2][1] = -1;
    mesh->matrix[3][0] = 5;
    mesh->matrix[3][1] = 7;
    mesh->matrix[3][2] = -3;
    lib3ds_mesh_new_point_list(mesh, text.points.size());
    for (size_t i = 0; i < text.points.size(); ++i) {
        const text3d::Vec3f& p = text.points[i];
        mesh->pointL[i].pos[0] = p.x + 5;
        mesh->pointL[i].pos[1] = -p.z + 7;
        mesh->pointL[i].pos[2] = p.y - 3;
    }
    lib3ds_mesh_new_face_list(mesh, text.faces.size());
    for (size_t f = 0; f < text.faces.size(); ++f)
        for (int k = 0; k < 3; ++k)
            mesh->faceL[f].points[k] = Lib3dsWord(text.faces[f][k]);
    lib3ds_file_insert_mesh(file.get(), mesh);
    return file;
}

const text3d::TextMesh& logoMesh()
{
    static text3d::TextMesh mesh = [] {
        text3d::TextOptions options;
        options.outline.fontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
        options.outline.flatness = 0.008;
        text3d::TextMesh m;
        std::string error;
        EXPECT_TRUE(text3d::buildTextMesh("TAMO", options, m, error)) << error;
        return m;
    }();
    return mesh;
}

enum class Kind { Qx7, Bzed, Tamo };

std::unique_ptr<TextModel> makeModel(Kind kind, Lib3dsFile* file)
{
    switch (kind) {
    case Kind::Qx7:
        return std::make_unique<TextModelQx7>(nullptr, file);
    case Kind::Bzed:
        return std::make_unique<TextModelBzed>(nullptr, file);
    default:
        return std::make_unique<TextModelTamo>(nullptr, file);
    }
}

void expectNear(const Vec3& a, const Vec3& b, float tolerance, const char* what)
{
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

// The lattice point (l, k, j) of the undeformed box.
Vec3 boxPoint(const TextModel& m, int l, int k, int j)
{
    return {mapRange(float(l), 0, 3, m.boxMin.x, m.boxMax.x),
            mapRange(float(k), 0, 3, m.boxMin.y, m.boxMax.y),
            mapRange(float(j), 0, 3, m.boxMin.z, m.boxMax.z)};
}

class TextModelKinds : public ::testing::TestWithParam<Kind> {};

TEST_P(TextModelKinds, StartsUndeformedAndKeepsItsPeriodAndBottomRow)
{
    FilePtr file = makeFile(logoMesh());
    auto model = makeModel(GetParam(), file.get());
    ASSERT_FALSE(model->empty());
    const text3d::TextMesh& mesh = logoMesh();
    ASSERT_EQ(model->vertexCount, int(mesh.points.size()));
    ASSERT_EQ(model->faceCount, int(mesh.faces.size()));
    // The box is in the mesh's own space: the mesh matrix has been undone.
    expectNear(model->boxMin, {-80, 0, 0}, 1e-3f, "box min");
    EXPECT_NEAR(model->boxMax.x, 80, 1e-3f);
    EXPECT_NEAR(model->boxMax.z, 8, 1e-3f);

    model->animate(0);
    for (size_t i = 0; i < mesh.points.size(); ++i) {
        const text3d::Vec3f& p = mesh.points[i];
        expectNear(model->deformedPositions[i], {p.x, p.y, p.z}, 2e-3f, "animate(0)");
    }

    // A cycle is 4 key-shape units, or 10 for the tamo model.
    const float period = GetParam() == Kind::Tamo ? 10 : 4;
    for (float x : {0.3f, 1.7f, 2.5f, 3.9f}) {
        model->animate(x);
        const std::vector<Vec3> shape = model->deformedPositions;
        for (size_t i = 0; i < shape.size(); ++i) {
            const text3d::Vec3f& p = mesh.points[i];
            if (p.y == 0) // the lower edge stays where it is
                expectNear(shape[i], {p.x, p.y, p.z}, 2e-3f, "bottom row");
        }
        for (int p = 0; p < 16; ++p) // bottom row of control points: k = 0
            expectNear(model->lattice[(p / 4) * 16 + p % 4], boxPoint(*model, p % 4, 0, p / 4),
                       1e-4f, "bottom control point");
        for (float shift : {period, -period}) {
            model->animate(x + shift);
            for (size_t i = 0; i < shape.size(); ++i)
                expectNear(model->deformedPositions[i], shape[i], 2e-3f, "period");
        }
    }

    // Key shape 1 at full weight bends the upper part of the logo in depth.
    model->animate(GetParam() == Kind::Tamo ? 2.5f : 1.0f);
    float largest = 0;
    for (size_t i = 0; i < mesh.points.size(); ++i)
        largest = std::max(largest, std::fabs(model->deformedPositions[i].z - mesh.points[i].z));
    EXPECT_GT(largest, 8.0f);
}

// animate(3.5): a = 3.5 blends shape 3 towards shape 0 for the first two
// models; for tamo a = 1.4 blends shape 1 towards shape 2.
TEST_P(TextModelKinds, BlendsTheRightKeyShapesAtThreeAndAHalf)
{
    FilePtr file = makeFile(logoMesh());
    auto model = makeModel(GetParam(), file.get());
    const bool tamo = GetParam() == Kind::Tamo;
    const int from = tamo ? 1 : 3, to = tamo ? 2 : 0;
    const float e = std::sin((tamo ? 0.4f : 0.5f) * 1.570795f);
    model->animate(3.5f);
    for (int p = 0; p < 64; ++p) {
        const Vec3& a = model->keyLattices[from][p];
        const Vec3& b = model->keyLattices[to][p];
        expectNear(model->lattice[p], vecLerp(a, b, e), 1e-4f, "blend");
    }
}

INSTANTIATE_TEST_SUITE_P(Models, TextModelKinds,
                         ::testing::Values(Kind::Qx7, Kind::Bzed, Kind::Tamo));

// Which key shapes push which control points, and how far (depth = 8).
TEST(TextModelKeyShapes, PushTheUpperRowsInDepth)
{
    struct Case {
        Kind kind;
        int shape, l, k, j;
        float offset;
    } cases[] = {
        {Kind::Qx7, 0, 0, 3, 0, 0},       {Kind::Qx7, 1, 0, 3, 0, 10 * 0.0f},
        {Kind::Qx7, 1, 1, 2, 1, 10 * -4}, {Kind::Qx7, 2, 0, 1, 2, 10 * -4},
        {Kind::Qx7, 3, 1, 3, 3, 10 * 4},  {Kind::Qx7, 3, 1, 0, 3, 0},
        {Kind::Bzed, 1, 0, 3, 0, 5 * 4},  {Kind::Bzed, 1, 2, 1, 1, 5 * -4},
        {Kind::Bzed, 2, 0, 3, 0, 0},      {Kind::Bzed, 3, 0, 2, 0, 5 * -4},
        {Kind::Tamo, 1, 0, 3, 0, 20 * 4}, {Kind::Tamo, 1, 3, 3, 2, 0},
        {Kind::Tamo, 2, 0, 3, 0, 0},      {Kind::Tamo, 3, 0, 1, 3, 20 * -4},
        {Kind::Tamo, 3, 0, 0, 3, 0},
    };
    FilePtr file = makeFile(logoMesh());
    for (const Case& c : cases) {
        auto model = makeModel(c.kind, file.get());
        Vec3 expected = boxPoint(*model, c.l, c.k, c.j);
        expected.z += c.offset;
        expectNear(model->keyLattices[c.shape][c.j * 16 + c.k * 4 + c.l], expected, 1e-3f,
                   "key point");
    }
}

// Every model takes 3 draws per control point of its 4 key shapes, whether
// or not its file could be used.
TEST(TextModelKeyShapes, TakeThreeDrawsPerControlPoint)
{
    FilePtr good = makeFile(logoMesh());
    FilePtr wrongName = makeFile(logoMesh(), "Text02");
    for (Lib3dsFile* file : {good.get(), wrongName.get(), static_cast<Lib3dsFile*>(nullptr)}) {
        RandomSequence expected = programRandom();
        for (int i = 0; i < 4 * 64 * 3; ++i)
            expected.next();
        TextModelTamo model(nullptr, file);
        EXPECT_EQ(programRandom().next(), expected.next());
    }
}

// Files the model cannot use leave an empty model that says why and draws
// nothing.
class TextModelBroken : public testsupport::GlTest {};

TEST_F(TextModelBroken, FilesItCannotUseGiveAnEmptyModel)
{
    text3d::TextMesh flat = logoMesh();
    for (auto& p : flat.points)
        p.z = 0;
    text3d::TextMesh badIndex = logoMesh();
    badIndex.faces[0][1] = uint32_t(badIndex.points.size()); // one face names a missing point

    FilePtr good = makeFile(logoMesh());
    FilePtr wrongName = makeFile(logoMesh(), "Logo");
    FilePtr flatFile = makeFile(flat);
    FilePtr singular = makeFile(logoMesh());
    lib3ds_matrix_zero(lib3ds_file_mesh_by_name(singular.get(), "Text01")->matrix);
    FilePtr badIndexFile = makeFile(badIndex);

    struct Case {
        Lib3dsFile* file;
        bool empty;
        const char* message;
    } cases[] = {
        {nullptr, true, "not loaded"},
        {wrongName.get(), true, "no mesh Text01"},
        {flatFile.get(), true, "flat on an axis"},
        {singular.get(), true, "cannot be inverted"},
        {badIndexFile.get(), false, "1 faces of Text01 name points"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        TextModelTamo model(nullptr, c.file);
        const std::string said = testing::internal::GetCapturedStdout();
        EXPECT_EQ(model.empty(), c.empty) << c.message;
        EXPECT_NE(said.find(c.message), std::string::npos) << said;
        if (!c.empty) {
            EXPECT_EQ(model.faceCount, int(badIndex.faces.size()) - 1);
        }
        glColor4f(1, 1, 1, 1);
        model.animate(3.7f);
        model.frameHighlight = 1;
        model.render(0);
        model.drawFloorMorph(0.5f);
        model.drawFloorGrid(1.5f);
        if (c.empty) {
            const auto picture = testsupport::readPicture();
            EXPECT_TRUE(std::all_of(picture.begin(), picture.end(),
                                    [](unsigned char v) { return v == 0; }))
                << c.message;
        }
        glClear(GL_COLOR_BUFFER_BIT);
    }
}

// Line segments drawn by `draw`, as GL feedback reports them in window
// coordinates (x, y, depth), each with its ends in sorted order.
using Segment = std::array<float, 6>;
std::vector<Segment> drawnSegments(const std::function<void()>& draw)
{
    std::vector<GLfloat> buffer(1 << 16);
    glFeedbackBuffer(GLsizei(buffer.size()), GL_3D, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    const GLint used = glRenderMode(GL_RENDER);
    std::vector<Segment> segments;
    for (GLint i = 0; i < used;) {
        const GLfloat token = buffer[i++];
        if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
            Segment s;
            std::copy_n(&buffer[i], 6, s.begin());
            if (std::lexicographical_compare(s.begin() + 3, s.end(), s.begin(), s.begin() + 3))
                std::rotate(s.begin(), s.begin() + 3, s.end());
            segments.push_back(s);
            i += 6;
        } else {
            ADD_FAILURE() << "unexpected feedback token " << token;
            break;
        }
    }
    std::sort(segments.begin(), segments.end());
    return segments;
}

class TextModelFloor : public testsupport::GlTest {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        glMatrixMode(GL_PROJECTION);
        glOrtho(-400, 400, -400, 400, -400, 400);
        glMatrixMode(GL_MODELVIEW);
        glRotatef(30, 1, 0, 0); // so that depth (z) shows in window y
    }
};

TEST_F(TextModelFloor, MorphEndsInTheSquareTheGridStartsFrom)
{
    FilePtr file = makeFile(logoMesh());
    TextModelTamo logo(nullptr, file.get());
    const auto grid0 = drawnSegments([&] { logo.drawFloorGrid(0); });
    ASSERT_EQ(grid0.size(), 4u + 63u);
    int zeroLength = 0;
    for (const Segment& s : grid0)
        zeroLength += s[0] == s[3] && s[1] == s[4] && s[2] == s[5];
    EXPECT_EQ(zeroLength, 63);
    EXPECT_EQ(drawnSegments([&] { logo.drawFloorMorph(1); }), grid0);

    // Just before s = 1 the morph's four sides are already that square.
    auto morph = drawnSegments([&] { logo.drawFloorMorph(0.99999f); });
    std::vector<Segment> square;
    for (const Segment& s : grid0)
        if (!(s[0] == s[3] && s[1] == s[4] && s[2] == s[5]))
            square.push_back(s);
    ASSERT_EQ(morph.size(), square.size());
    for (size_t i = 0; i < square.size(); ++i)
        for (int k = 0; k < 6; ++k)
            EXPECT_NEAR(morph[i][k], square[i][k], k % 3 == 2 ? 1e-4 : 0.05) << i;

    // At s = 0 the morph starts from the logo's footprint: x scaled by 2.
    morph = drawnSegments([&] { logo.drawFloorMorph(0); });
    ASSERT_EQ(morph.size(), 4u);
    const float width = (logo.boxMax.x - logo.boxMin.x) * 2 * 640 / 800;
    EXPECT_NEAR(morph[0][0], 320 - width / 2, 0.05);
    EXPECT_NEAR(morph.back()[3], 320 + width / 2, 0.05);

    // The two sweeps: along z during the first unit, across during the second.
    EXPECT_EQ(drawnSegments([&] { logo.drawFloorGrid(1); }).size(), 4u + 63u);
    EXPECT_EQ(drawnSegments([&] { logo.drawFloorGrid(1.5f); }).size(), 4u + 126u);
}

} // namespace
