// text3d_test.cpp -- the extruded text meshes are clean closed solids, and
// the 3DS scenes of words place them where their nodes say.
//
// Relies on the text3d generator library, the 3DS authoring library, lib3ds
// for reading the files back, and the DejaVu fonts.
#include "tools/text3d/CapTriangulation.h"
#include "tools/text3d/TextMesh.h"
#include "tools/text3d/TextScene.h"

#include "Scene3ds.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <lib3ds/file.h>
#include <lib3ds/matrix.h>
#include <lib3ds/mesh.h>
#include <lib3ds/node.h>
#include <lib3ds/vector.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

namespace {

const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

struct V {
    double x, y, z;
};
V sub(const text3d::Vec3f& a, const text3d::Vec3f& b)
{
    return {double(a.x) - b.x, double(a.y) - b.y, double(a.z) - b.z};
}
V cross(V a, V b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

class TextMeshWords : public ::testing::TestWithParam<const char*> {};

// Every triangle is proper, every point is used, every edge joins exactly two
// triangles running opposite ways (a closed, consistently outward solid), and
// the volume is the letters' area times the depth, so holes stay open.
TEST_P(TextMeshWords, IsAClosedCleanSolid)
{
    text3d::TextOptions options;
    options.outline.fontPath = kFont;
    options.outline.flatness = 0.008;
    options.width = 160;
    options.depth = 8;
    text3d::TextMesh mesh;
    std::string error;
    ASSERT_TRUE(text3d::buildTextMesh(GetParam(), options, mesh, error)) << error;
    ASSERT_LT(mesh.points.size(), 65536u); // 3DS point indices are 16-bit

    std::vector<int> uses(mesh.points.size(), 0);
    std::map<std::pair<uint32_t, uint32_t>, int> directed;
    double volume = 0, frontArea = 0;
    for (const auto& f : mesh.faces) {
        ASSERT_TRUE(f[0] != f[1] && f[1] != f[2] && f[0] != f[2]);
        const text3d::Vec3f &a = mesh.points[f[0]], &b = mesh.points[f[1]], &c = mesh.points[f[2]];
        const V n = cross(sub(b, a), sub(c, a));
        EXPECT_GT(std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z), 1e-4) << "degenerate triangle";
        volume += (a.x * n.x + a.y * n.y + a.z * n.z) / 6;
        if (a.z == options.depth && b.z == options.depth && c.z == options.depth)
            frontArea += n.z / 2;
        for (int k = 0; k < 3; ++k) {
            ++uses[f[k]];
            ++directed[{f[k], f[(k + 1) % 3]}];
        }
    }
    for (int u : uses)
        EXPECT_GT(u, 0) << "needless point";
    for (const auto& [edge, count] : directed) {
        EXPECT_EQ(count, 1) << "edge " << edge.first << "-" << edge.second;
        EXPECT_EQ(directed.count({edge.second, edge.first}), 1u)
            << "open edge " << edge.first << "-" << edge.second;
    }
    EXPECT_NEAR(volume, frontArea * options.depth, 1e-3 * volume);

    text3d::Vec3f lo, hi;
    text3d::meshBounds(mesh, lo, hi);
    EXPECT_NEAR(hi.x - lo.x, 160, 1e-3);
    EXPECT_NEAR(lo.x + hi.x, 0, 1e-3);
    EXPECT_FLOAT_EQ(lo.y, 0);
    EXPECT_FLOAT_EQ(lo.z, 0);
    EXPECT_FLOAT_EQ(hi.z, 8);
}

INSTANTIATE_TEST_SUITE_P(Words, TextMeshWords,
                         ::testing::Values("TAMO", "QX7", "B-ZED", "VS", "ABDOPQR8%"));

// A ring: the hole stays empty, the flips leave no sliver, the straight
// stretches keep only their corners.
TEST(CapTriangulation, FillsARingWithWellShapedTriangles)
{
    std::vector<text3d::Contour> contours(2);
    const int n = 24;
    for (int i = 0; i < n; ++i) {
        const double a = 6.283185307179586 * i / n;
        contours[0].push_back({2 * std::cos(a), 2 * std::sin(a)});
        contours[1].push_back({std::cos(-a), std::sin(-a)}); // a hole runs clockwise
    }
    text3d::CapTriangulation cap;
    std::string error;
    ASSERT_TRUE(text3d::triangulateContours(contours, cap, error)) << error;
    EXPECT_EQ(cap.triangles.size(), size_t(2 * n));
    double area = 0;
    for (const auto& t : cap.triangles) {
        const auto &a = cap.points[t[0]], &b = cap.points[t[1]], &c = cap.points[t[2]];
        area += ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)) / 2;
    }
    EXPECT_NEAR(area, text3d::signedArea2(contours[0]) / 2 + text3d::signedArea2(contours[1]) / 2,
                1e-9);
    EXPECT_GT(text3d::smallestAngle(cap), 10.0); // the best this ring allows is 14

    text3d::Contour square{{0, 0}, {1, 0}, {2, 0}, {2, 2}, {2, 2}, {0, 2}, {0, 1.0000001}};
    EXPECT_EQ(text3d::simplifyContour(square, 1e-4), 3);
    EXPECT_EQ(square.size(), 4u);
}

} // namespace

namespace {

// Scene descriptions with words: each word's mesh stands where its object
// node puts it, so the engine's inverse mesh matrix and node agree.

TEST(TextScene, WordsStandWhereTheirNodesPutThem)
{
    const std::string description = "frames 0 100\n"
                                    "text Text01 B-ZED width 200 depth 10 at -70 45 0 yaw 10\n"
                                    "text Text02 QX7 width 150 depth 6 at 95 -45 5  # a comment\n"
                                    "camera Camera01\n"
                                    "  key 0 pos 0 -300 100 target 0 0 20\n"
                                    "end\n";
    author3ds::Scene scene;
    std::string error;
    ASSERT_TRUE(text3d::readTextScene(description, "words.txt", scene, error)) << error;
    const testsupport::TempFolder folder("text3d-scene");
    const std::string path = folder.file("scene.3ds");
    ASSERT_TRUE(author3ds::writeFile(scene, path, error)) << error;
    Lib3dsFile* file = lib3ds_file_load(path.c_str());
    ASSERT_NE(file, nullptr);
    lib3ds_file_eval(file, 0);
    EXPECT_NE(lib3ds_file_node_by_name(file, "Camera01", LIB3DS_CAMERA_NODE), nullptr);

    const struct {
        const char* name;
        float width, depth, at[3];
    } words[] = {{"Text01", 200, 10, {-70, 45, 0}}, {"Text02", 150, 6, {95, -45, 5}}};
    for (const auto& w : words) {
        Lib3dsMesh* mesh = lib3ds_file_mesh_by_name(file, w.name);
        Lib3dsNode* node = lib3ds_file_node_by_name(file, w.name, LIB3DS_OBJECT_NODE);
        ASSERT_TRUE(mesh && node) << w.name;
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r)
                EXPECT_NEAR(node->matrix[c][r], mesh->matrix[c][r], 1e-4) << w.name;
        EXPECT_NEAR(mesh->matrix[3][0], w.at[0], 1e-4);
        EXPECT_NEAR(mesh->matrix[3][1], w.at[1], 1e-4);
        EXPECT_NEAR(mesh->matrix[3][2], w.at[2], 1e-4);
        // Back in mesh space the word is as the generator made it: standing
        // on y = 0, centred on x = 0, from z = 0 to the depth.
        Lib3dsMatrix toMesh;
        lib3ds_matrix_copy(toMesh, mesh->matrix);
        ASSERT_TRUE(lib3ds_matrix_inv(toMesh));
        float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
        for (Lib3dsDword i = 0; i < mesh->points; ++i) {
            Lib3dsVector p;
            lib3ds_vector_transform(p, toMesh, mesh->pointL[i].pos);
            for (int k = 0; k < 3; ++k) {
                lo[k] = std::min(lo[k], p[k]);
                hi[k] = std::max(hi[k], p[k]);
            }
        }
        EXPECT_NEAR(hi[0] - lo[0], w.width, 1e-2) << w.name;
        EXPECT_NEAR(lo[0] + hi[0], 0, 1e-2) << w.name;
        EXPECT_NEAR(lo[1], 0, 1e-3) << w.name;
        EXPECT_NEAR(lo[2], 0, 1e-3) << w.name;
        EXPECT_NEAR(hi[2], w.depth, 1e-3) << w.name;
        // In the world the word stands up: its height runs along z.
        Lib3dsVector bmin, bmax;
        lib3ds_mesh_bounding_box(mesh, bmin, bmax);
        EXPECT_NEAR(bmin[2], w.at[2], 1e-3) << w.name;
        EXPECT_NEAR(bmax[2] - bmin[2], hi[1], 1e-2) << w.name;
    }
    lib3ds_file_free(file);
}

TEST(TextScene, BadTextLinesSayWhereAndWhy)
{
    const struct {
        const char* line;
        const char* says;
    } cases[] = {
        {"text Text01", "needs a name and a word"},
        {"text Text01 TAMO width 160", "needs 'at X Y Z'"},
        {"text Text01 TAMO at 0 0", "'at' needs a number"},
        {"text Text01 TAMO at 0 0 0 width wide", "'width' needs a number"},
        {"text Text01 TAMO at 0 0 0 depth 0", "positive width, depth"},
        {"text Text01 TAMO at 0 0 0 colour red", "unknown word 'colour'"},
        {"text Text01 TAMO at 0 0 0 font /no/such/font.ttf", "cannot open font"},
    };
    for (const auto& c : cases) {
        author3ds::Scene scene;
        std::string error;
        EXPECT_FALSE(text3d::readTextScene(std::string("frames 0 10\n\n") + c.line + "\n",
                                           "bad.txt", scene, error))
            << c.line;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_EQ(error.rfind("bad.txt:", 0), 0u) << error;
    }
}

} // namespace
