// The 3DS authoring library: tracks, descriptions, and files that read back
// through lib3ds and the engine's data store as they were authored.
#include "SceneText.h"
#include "model/AuthoredScene.h"
#include "support/TempFolder.h"

#include <lib3ds/camera.h>
#include <lib3ds/file.h>
#include <lib3ds/mesh.h>
#include <lib3ds/node.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <unistd.h>

using namespace author3ds;

namespace {

// Each axis is checked by itself, so the tolerance bounds x, y and z separately and not the
// distance. A miss is reported with `what` and the test goes on.
void expectNear(Point3 got, Point3 expected, float tolerance, const std::string& what)
{
    EXPECT_NEAR(got.x, expected.x, tolerance) << what;
    EXPECT_NEAR(got.y, expected.y, tolerance) << what;
    EXPECT_NEAR(got.z, expected.z, tolerance) << what;
}

// Reads three floats in a row, so v has to point at no fewer than three.
Point3 fromLib3ds(const float* v)
{
    return {v[0], v[1], v[2]};
}

// Column-major product a·b of two 4x4 matrices.
void multiply16(const float* a, const float* b, float* out)
{
    // Element (row r, column c) lies at c * 4 + r. out must be neither a nor b: its elements are
    // cleared and summed while both factors are still being read.
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            out[c * 4 + r] = 0;
            for (int k = 0; k < 4; ++k)
                out[c * 4 + r] += a[k * 4 + r] * b[c * 4 + k];
        }
}

// translate(p) · rotation(q) · scale(s), as the node's matrix should be.
void nodeMatrix(Point3 p, Orientation q, Point3 s, float* out)
{
    // The order matters: the rotation fills the matrix first, then each of its three columns is
    // multiplied by one factor. That makes rotation · scale, so a point is scaled along the node's
    // own axes before it is turned.
    orientationMatrix(q, out);
    const float factors[3] = {s.x, s.y, s.z};
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            out[c * 4 + r] *= factors[c];
    // The translation comes last and the loops above stop at column 2, so the position is not
    // scaled.
    out[12] = p.x, out[13] = p.y, out[14] = p.z;
}

// The scene that the read-back test writes and then evaluates again. Its numbers are tied to that
// test: the frame range, the box corner, the constant roll and the first key of "Late" are all
// expected there by value.
Scene stagedScene()
{
    Scene scene;
    scene.firstFrame = 10;
    scene.lastFrame = 90;
    Mesh& box = scene.addMesh("Box");
    box.addBox({-1, -2, -3}, {1, 2, 3});
    box.matrix[12] = 5, box.matrix[14] = 20; // placed at (5, 0, 20)

    Camera& camera = scene.addCamera("Cam");
    camera.key(10, {0, -100, 20}, {0, 0, 0});
    camera.key(50, {80, -60, 40}, {0, 0, 10}, {1, 0}); // comes to rest at 50
    camera.key(90, {100, 0, 60}, {5, 5, 5});
    camera.fov.key(10, 40);
    camera.fov.key(90, 70);
    // A single key, so the roll stays at 30 degrees over the whole scene.
    camera.roll.key(10, 30);

    // A shot that starts late holds its first key from the scene's start.
    Camera& late = scene.addCamera("Late");
    late.key(40, {1, 2, 3}, {0, 0, 0});
    late.key(80, {4, 5, 6}, {0, 0, 0});

    ObjectNode& node = scene.addObject("Box");
    node.pivot = {0, 0, 1};
    node.position.key(10, {0, 0, 0});
    node.position.key(90, {40, 0, 0});
    // From frame 10 to 50 the box turns 270 degrees, more than half a turn. Going from one end
    // orientation to the other by the shortest way would turn 90 degrees backwards instead, which
    // the check at frame 23.5 would show.
    node.rotation.key(10, {0, 0, 1}, 0);
    node.rotation.key(50, {0, 0, 1}, 270);
    node.rotation.key(90, {1, 0, 0}, 90);
    // The three factors differ on purpose of the check: with equal ones, scale before rotation and
    // rotation before scale would give the same matrix.
    node.scale.key(10, {1, 2, 3});
    ObjectNode& lid = scene.addObject("Lid");
    // A parent has to be an object added earlier, so "Box" comes before "Lid".
    lid.parent = "Box";
    lid.position.key(10, {0, 0, 7});
    return scene;
}

} // namespace

TEST(Author3ds, StagedSceneReadsBackThroughTheDataStore)
{
    const Scene scene = stagedScene();
    testsupport::AuthoredArchive data({testsupport::member("staged.3ds", testsupport::authoredBytes(scene))});
    // The deleter frees the lib3ds file on every way out, including an ASSERT that leaves the test
    // early.
    std::unique_ptr<Lib3dsFile, void (*)(Lib3dsFile*)> file(data.store.load3ds("staged.3ds"),
                                                            lib3ds_file_free);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->frames, 90);
    EXPECT_EQ(file->segment_from, 10);
    EXPECT_EQ(file->segment_to, 90);

    Lib3dsMesh* mesh = lib3ds_file_mesh_by_name(file.get(), "Box");
    ASSERT_NE(mesh, nullptr);
    // A box has eight corners and two triangles on each of its six sides. The count is asserted
    // because point 7 is read below: corner (1, 2, 3) moved by (5, 0, 20) gives (6, 2, 23).
    ASSERT_EQ(mesh->points, 8u);
    EXPECT_EQ(mesh->faces, 12u);
    // Points are stored in the world, moved by the mesh's matrix.
    expectNear(fromLib3ds(mesh->pointL[7].pos), {6, 2, 23}, 1e-5f, "last box corner");
    // Row 2 of column 3 is the same element as matrix[14] in the authored mesh, 3 * 4 + 2.
    EXPECT_EQ(mesh->matrix[3][2], 20.0f);
    ASSERT_NE(lib3ds_file_camera_by_name(file.get(), "Cam"), nullptr);

    const Camera& camera = scene.cameras[0];
    const ObjectNode& box = scene.objects[0];
    // Frames 10, 50 and 90 lie on keys, 23.5 and 71.25 between them, and 400 is past the end,
    // where both sides must hold the last key.
    for (float frame : {10.0f, 23.5f, 50.0f, 71.25f, 90.0f, 400.0f}) {
        const std::string at = "frame " + std::to_string(frame);
        // Evaluation writes the values for this frame into the nodes, so it has to run before any
        // of them is read. A camera and its target share one name and are told apart by the node
        // type.
        lib3ds_file_eval(file.get(), frame);
        Lib3dsNode* cam = lib3ds_file_node_by_name(file.get(), "Cam", LIB3DS_CAMERA_NODE);
        Lib3dsNode* tgt = lib3ds_file_node_by_name(file.get(), "Cam", LIB3DS_TARGET_NODE);
        Lib3dsNode* obj = lib3ds_file_node_by_name(file.get(), "Box", LIB3DS_OBJECT_NODE);
        Lib3dsNode* lid = lib3ds_file_node_by_name(file.get(), "Lid", LIB3DS_OBJECT_NODE);
        ASSERT_TRUE(cam && tgt && obj && lid);
        expectNear(fromLib3ds(cam->data.camera.pos), camera.position.at(frame), 0.02f, at);
        expectNear(fromLib3ds(tgt->data.target.pos), camera.target.at(frame), 0.02f, at);
        // The field of view is compared in degrees, as authored; the roll has to be converted.
        EXPECT_NEAR(cam->data.camera.fov, camera.fov.at(frame), 1e-3) << at;
        EXPECT_NEAR(cam->data.camera.roll, 30 * 3.14159265f / 180, 1e-6) << at; // radians

        float expected[16];
        nodeMatrix(box.position.at(frame), box.rotation.at(frame), box.scale.at(frame, {1, 1, 1}),
                   expected);
        for (int k = 0; k < 16; ++k)
            EXPECT_NEAR((&obj->matrix[0][0])[k], expected[k], 1e-3) << at << ", element " << k;
        // The lid rides on the box: parent matrix times its own.
        float own[16], chained[16];
        nodeMatrix({0, 0, 7}, {}, {1, 1, 1}, own);
        // The parent stands on the left, so the lid's offset is scaled and turned with the box. At
        // frame 10, where the box is at the origin and unturned, the offset of 7 times the z scale
        // of 3 puts the lid at z = 21.
        multiply16(expected, own, chained);
        for (int k = 0; k < 16; ++k)
            EXPECT_NEAR((&lid->matrix[0][0])[k], chained[k], 1e-3) << at << ", lid element " << k;
        // The pivot is stored beside the node's matrix and is not part of it: the expected matrix
        // above leaves it out.
        EXPECT_EQ(obj->data.object.pivot[2], 1.0f);
    }
    for (float frame : {10.0f, 25.0f, 40.0f}) {
        lib3ds_file_eval(file.get(), frame);
        Lib3dsNode* late = lib3ds_file_node_by_name(file.get(), "Late", LIB3DS_CAMERA_NODE);
        expectNear(fromLib3ds(late->data.camera.pos), {1, 2, 3}, 1e-5f, "late shot before its start");
    }
}

TEST(Author3ds, KeysInterpolateEaseAndHold)
{
    // `linear` and `smooth` get the same keys, so they differ only in the interpolation; `smooth`
    // keeps the track's default.
    VectorTrack linear, smooth, eased;
    linear.interpolation = Interpolation::Linear;
    for (VectorTrack* t : {&linear, &smooth}) {
        t->key(0, {0, 0, 0});
        t->key(10, {10, 0, 0});
        t->key(30, {10, 20, 0});
    }
    eased.key(0, {0, 0, 0}, {0, 1});  // leaves softly
    eased.key(10, {10, 0, 0}, {1, 0}); // arrives softly
    // The results are computed while the table is built, so every track must have its keys by now.
    // Half a frame into the eased move, an even speed would have covered 0.5; the soft start has
    // covered about 0.07, and the soft end mirrors it at 10 - 0.07 = 9.93.
    struct Case {
        const char* what;
        Point3 got, expected;
    } cases[] = {
        {"linear midpoint", linear.at(5), {5, 0, 0}},
        {"linear second segment", linear.at(20), {10, 10, 0}},
        {"smooth through a key", smooth.at(10), {10, 0, 0}},
        {"before the first key", smooth.at(-50), {0, 0, 0}},
        {"past the last key", smooth.at(1000), {10, 20, 0}},
        {"eased midpoint", eased.at(5), {5, 0, 0}},
        {"eased start barely moves", eased.at(0.5f), {0.07f, 0, 0}},
        {"eased end barely moves", eased.at(9.5f), {9.93f, 0, 0}},
    };
    for (const Case& c : cases)
        expectNear(c.got, c.expected, 0.01f, c.what);
    EXPECT_GT(smooth.at(15).y, 0.0f) << "the smooth curve turns before the key at 30";

    // Easing curves start and end in place and never run backwards.
    for (float from : {0.0f, 0.5f, 1.0f})
        for (float to : {0.0f, 0.5f, 1.0f}) {
            // The ends must be exact for every pair, or a track would jump where one segment meets
            // the next.
            EXPECT_FLOAT_EQ(easeCurve(0, from, to), 0);
            EXPECT_FLOAT_EQ(easeCurve(1, from, to), 1);
            for (int i = 0; i < 100; ++i)
                ASSERT_LE(easeCurve(i / 100.0f, from, to), easeCurve((i + 1) / 100.0f, from, to));
        }
    // Steps of 4 from 10 give 10, 14 and 18; the last frame, 20, is added although no step lands
    // on it. The extra frame 13 is sorted in, and 99 is dropped because it lies outside the range.
    EXPECT_EQ(sampleFrames(10, 20, 4, {13, 99}), (std::vector<int>{10, 13, 14, 18, 20}));
}

TEST(Author3ds, PathsPassTheirPointsOrSmoothThem)
{
    const std::vector<Point3> points = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 5}};
    VectorTrack through, loop, spline, splineLoop;
    // Four points make three open segments, so 30 frames give 10 to each. The closed path has a
    // fourth segment back to the first point and needs 40 frames for the same pace.
    through.path(0, 30, points);
    loop.path(0, 40, points, PathShape::Through, true);
    spline.path(0, 50, points, PathShape::BSpline);
    splineLoop.path(0, 40, points, PathShape::BSpline, true);
    // A closed B-spline weighs three neighbouring points 1, 4 and 1 over 6. The last case expects
    // this around the second point, (10, 0, 0), with the first and third as neighbours: about
    // (8.33, 1.67, 0) at frame 0.
    struct Case {
        const char* what;
        Point3 got, expected;
    } cases[] = {
        {"through: start", through.at(0), points[0]},
        {"through: second point", through.at(10), points[1]},
        {"through: third point", through.at(20), points[2]},
        {"through: end", through.at(30), points[3]},
        {"through: holds after", through.at(99), points[3]},
        {"closed: fourth point", loop.at(30), points[3]},
        {"closed: back at the start", loop.at(40), points[0]},
        {"bspline: starts on the first point", spline.at(0), points[0]},
        {"bspline: ends on the last point", spline.at(50), points[3]},
        {"closed bspline: loops", splineLoop.at(40), splineLoop.at(0)},
        {"closed bspline: near, not on, a point", splineLoop.at(0),
         {(0 + 40 + 10) / 6.0f, 10 / 6.0f, 0}},
    };
    for (const Case& c : cases)
        expectNear(c.got, c.expected, 1e-3f, c.what);

    // Two full turns end in the starting orientation, so a track that kept only orientations would
    // stand still. A quarter of 720 degrees is 180, for which z is sin 90 = 1 and w is cos 90 = 0;
    // the sign of z is ignored because q and -q are the same rotation.
    RotationTrack spin;
    spin.key(0, {0, 0, 1}, 0);
    spin.key(100, {0, 0, 1}, 720);
    Orientation quarter = spin.at(25); // 180 degrees about z
    EXPECT_NEAR(std::fabs(quarter.z), 1, 1e-5);
    EXPECT_NEAR(quarter.w, 0, 1e-5);
}

TEST(Author3ds, TheDocumentedExampleIsAValidDescription)
{
    // The example is taken from the README in the source tree, so an edit to it there has to keep
    // the numbers expected below.
    std::ifstream readme(QX_SOURCE_DIR "/tools/author3ds/README.md");
    ASSERT_TRUE(readme);
    std::stringstream all;
    all << readme.rdbuf();
    std::string text = all.str();
    size_t section = text.find("## The description");
    // Looks for a bare opening fence after the heading; the 4 skips its three backquotes and the
    // line break, so the text begins with the description's first line.
    size_t begin = text.find("```\n", section) + 4;
    size_t end = text.find("```", begin);
    ASSERT_NE(section, std::string::npos);
    Scene scene;
    std::string error;
    ASSERT_TRUE(readSceneText(text.substr(begin, end - begin), "README.md", scene, error)) << error;
    EXPECT_EQ(scene.lastFrame, 320);
    ASSERT_EQ(scene.meshes.size(), 1u);
    EXPECT_EQ(scene.meshes[0].points.size(), 11u);
    EXPECT_EQ(scene.meshes[0].faces.size(), 13u);
    ASSERT_EQ(scene.cameras.size(), 1u);
    const Camera& camera = scene.cameras[0];
    expectNear(camera.position.at(160), {150, -120, 80}, 1e-4f, "the held stretch of the shot");
    EXPECT_FLOAT_EQ(camera.fov.at(320), 60);
    EXPECT_FLOAT_EQ(camera.roll.at(320), 15);
    ASSERT_EQ(scene.objects.size(), 2u);
    EXPECT_EQ(scene.objects[1].parent, "Box");
    std::vector<unsigned char> bytes;
    // Reading checks the text; writing shows that the scene it describes can also be turned into a
    // 3DS file.
    EXPECT_TRUE(writeBytes(scene, bytes, error)) << error;
}

TEST(Author3ds, BadDescriptionsNameTheirLine)
{
    // Messages are compared whole, so a change of wording has to be made here too. Mistakes found
    // while reading carry a line number, which counts blank and comment lines; those found in a
    // finished block name the block instead. Face corners count from 0, so a mesh with one point
    // has no corner 1.
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"frames 0\n", "s.txt:1: 'frames' takes 2 value(s)"},
        {"\n# note\nbanana 3\n", "s.txt:3: unknown word 'banana' (expected frames, mesh, camera or object)"},
        {"mesh M\n point 1 2 x\nend\n", "s.txt:2: 'x' is not a number"},
        {"mesh M\n point 0 0 0\n", "s.txt:2: the mesh block has no 'end'"},
        {"mesh M\n point 0 0 0\n face 0 0 1\nend\n", "s.txt: mesh 'M': face corner 1 is not a point"},
        {"camera C\n key 0 pos 0 0 0\nend\n", "s.txt: camera 'C': needs a position and a target"},
        {"camera C\n key 0 pos 0 0 0 target 1 1\nend\n", "s.txt:2: missing value after '1'"},
        {"camera C\n pos path 10 5\n 0 0 0\n end\nend\n", "s.txt:2: a path needs its last frame after its first"},
        {"camera C\n key 0 zoom 3\nend\n", "s.txt:2: unexpected 'zoom' in a camera key"},
        {"object A\n parent B\nend\nobject B\nend\n", "s.txt: object 'A': parent 'B' is not an earlier object"},
        {"object A\n rot key 0 0 0 1\nend\n", "s.txt:2: missing value after '1'"},
        {"object A\n bake -2\nend\n", "s.txt:2: bake takes 0 (keys as they are) or a step in frames"},
    };
    for (const Case& c : cases) {
        // A new scene for each case, so nothing read from one bad text can affect the next.
        Scene scene;
        std::string error;
        EXPECT_FALSE(readSceneText(c.text, "s.txt", scene, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

TEST(Author3ds, TheProgramWritesAFileOrSaysWhatIsWrong)
{
    const testsupport::TempFolder temp("author3ds");
    const std::string folder = temp.path();
    const std::string good = folder + "/good.txt", bad = folder + "/bad.txt",
                      out = folder + "/out.3ds", log = folder + "/log.txt";
    // Each stream is a temporary that closes at the end of its statement, so the text is on disk
    // before the program starts.
    std::ofstream(good) << "frames 0 10\ncamera C\n key 0 pos 0 -9 0 target 0 0 0\nend\n";
    std::ofstream(bad) << "camera C\n key 0 pos 0 -9\nend\n";
    const std::string program = QX_BUILD_DIR "/author3ds ";

    EXPECT_EQ(std::system((program + good + " " + out + " 2>" + log).c_str()), 0);
    Lib3dsFile* file = lib3ds_file_load(out.c_str());
    ASSERT_NE(file, nullptr);
    // The description has only a camera block; the target node shows that the camera was written
    // with both of its nodes.
    EXPECT_NE(lib3ds_file_node_by_name(file, "C", LIB3DS_TARGET_NODE), nullptr);
    lib3ds_file_free(file);

    // The shell empties the log again for this run, so what is read below is this run's message
    // alone.
    EXPECT_NE(std::system((program + bad + " " + out + " 2>" + log).c_str()), 0);
    std::stringstream printed;
    printed << std::ifstream(log).rdbuf();
    EXPECT_EQ(printed.str(), "author3ds: " + bad + ":2: missing value after '-9'\n");
}
