// Model3ds on a scene authored in the test: cameras and object nodes set the
// GL matrices as lib3ds evaluates them, and missing nodes change nothing.
#include "model/AuthoredScene.h"
#include "model/Model3ds.h"
#include "support/GlContext.h"

#include <lib3ds/file.h>
#include <lib3ds/matrix.h>
#include <lib3ds/node.h>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

using testsupport::GlTest;

namespace {

// The target is keyed to the same point at frames 0 and 100, so at any frame between them the
// camera should look straight at (0, 0, 10) while its position moves.
const author3ds::Point3 kFrom0{0, -100, 20}, kFrom1{60, -80, 40}, kTarget{0, 0, 10};

author3ds::Scene testScene()
{
    author3ds::Scene scene;
    scene.lastFrame = 100;
    author3ds::Camera& main = scene.addCamera("Main");
    main.key(0, kFrom0, kTarget);
    main.key(100, kFrom1, kTarget);
    main.fov.key(0, 50);
    main.roll.key(0, 20);
    author3ds::Camera& lonely = scene.addCamera("Lonely");
    lonely.key(0, {5, 6, 7}, {0, 0, 0});
    author3ds::ObjectNode& box = scene.addObject("Box");
    // The pivot is off the origin and has three different coordinates, so leaving it out or mixing
    // up its axes shows in the placement test.
    box.pivot = {1, 2, 3};
    box.position.key(0, {10, 0, 0});
    box.rotation.key(0, {0, 0, 1}, 90);
    box.scale.key(0, {2, 2, 2});
    return scene;
}

// The test scene with the "Lonely" camera's target node taken out.
std::vector<unsigned char> testSceneBytes()
{
    std::string error;
    Lib3dsFile* file = author3ds::buildFile(testScene(), error);
    EXPECT_NE(file, nullptr) << error;
    if (!file)
        return {};
    Lib3dsNode* target = lib3ds_file_node_by_name(file, "Lonely", LIB3DS_TARGET_NODE);
    // Removing the node only unlinks it from the file. It then belongs to this function, which has
    // to free it itself, as lib3ds_file_free no longer reaches it.
    lib3ds_file_remove_node(file, target);
    lib3ds_node_free(target);
    std::vector<unsigned char> bytes;
    EXPECT_TRUE(author3ds::writeLib3dsBytes(file, bytes, error)) << error;
    lib3ds_file_free(file);
    return bytes;
}

class Model3dsTest : public GlTest {
protected:
    Model3dsTest() : data({testsupport::member("test.3ds", testSceneBytes())}) {}

    Mat4 read(GLenum which)
    {
        Mat4 m;
        glGetFloatv(which, m.m);
        return m;
    }
    // Eye coordinates of a world point under the current model-view matrix.
    Vec3 eye(const Vec3& p)
    {
        Mat4 m = read(GL_MODELVIEW_MATRIX);
        // GL stores matrices by columns, so the translation is in elements 12 to 14. The bottom
        // row is ignored, which holds for model-view matrices without perspective.
        return {m.m[0] * p.x + m.m[4] * p.y + m.m[8] * p.z + m.m[12],
                m.m[1] * p.x + m.m[5] * p.y + m.m[9] * p.z + m.m[13],
                m.m[2] * p.x + m.m[6] * p.y + m.m[10] * p.z + m.m[14]};
    }
    // An expected element of -100 with tolerance 1e-4 may be off by 0.01, while one below 1 in
    // size may be off by 1e-4. Tolerance 0 demands equality.
    void expectMat(const Mat4& got, const Mat4& expected, float tolerance, const char* what)
    {
        // Relative to each element's size: translations run to about 100.
        for (int k = 0; k < 16; ++k)
            EXPECT_NEAR(got.m[k], expected.m[k], tolerance * std::max(1.0f, std::fabs(expected.m[k])))
                << what << ", element " << k;
    }

    testsupport::AuthoredArchive data;
};

// What gluPerspective builds, written out.
Mat4 perspective(float fovDegrees, float aspect, float nearPlane, float farPlane)
{
    // Degrees times pi / 360 is half the angle in radians: 50 degrees gives tan(25) = 0.466 and f
    // = 2.14, and at 4:3 element 0 becomes 1.61.
    float f = 1.0f / std::tan(fovDegrees * 3.14159265f / 360.0f);
    Mat4 m{};
    m.m[0] = f / aspect;
    m.m[5] = f;
    m.m[10] = (farPlane + nearPlane) / (nearPlane - farPlane);
    m.m[11] = -1;
    m.m[14] = 2 * farPlane * nearPlane / (nearPlane - farPlane);
    return m;
}

} // namespace

TEST_F(Model3dsTest, ApplyCameraSetsProjectionAndView)
{
    Model3ds model("test.3ds", &data.store);
    // A fatal check, because the node lookups below use model.file directly.
    ASSERT_NE(model.file, nullptr);
    model.farPlane = 1800;
    // The nodes hold the values of the last evaluated frame, so this has to come before
    // applyCamera and before the test reads the nodes itself.
    model.evaluate(50);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    model.applyCamera("Main", 640, 480);

    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    // The test sets only the far plane; the near plane of 0.1 is the model's own value.
    expectMat(read(GL_PROJECTION_MATRIX), perspective(50, 640.0f / 480.0f, 0.1f, 1800), 1e-4f,
              "projection");

    // The view: -90 degrees about X, then lib3ds's camera matrix.
    Lib3dsNode* cam = lib3ds_file_node_by_name(model.file, "Main", LIB3DS_CAMERA_NODE);
    Lib3dsNode* tgt = lib3ds_file_node_by_name(model.file, "Main", LIB3DS_TARGET_NODE);
    Lib3dsMatrix view;
    // Position, target and roll come from the model's evaluated nodes, so this comparison covers
    // how the matrix is composed. The interpolation is checked separately below, against the
    // halfway point.
    lib3ds_matrix_camera(view, cam->data.camera.pos, tgt->data.target.pos, cam->data.camera.roll);
    // lib3ds's camera looks along +Y, and turning by -90 degrees about X brings that onto -Z, the
    // direction GL looks in.
    Mat4 viewMat, expected = matRotationX(-1.570795f);
    // Both layouts keep the translation in the last four floats, so the 16 values are copied
    // without transposing.
    std::copy(&view[0][0], &view[0][0] + 16, viewMat.m);
    expected = matMultiply(expected, viewMat);
    expectMat(read(GL_MODELVIEW_MATRIX), expected, 1e-4f, "model-view");

    // And what that means: the target lies straight ahead, Z-up is up on the
    // screen turned by the 20 degree roll (clockwise).
    Vec3 position = model.cameraPosition("Main");
    Vec3 halfway = vecLerp({kFrom0.x, kFrom0.y, kFrom0.z}, {kFrom1.x, kFrom1.y, kFrom1.z}, 0.5f);
    // This is a squared distance, so the camera must be within one unit of (30, -90, 30).
    EXPECT_NEAR(vecDot(vecSub(position, halfway), vecSub(position, halfway)), 0, 1.0);
    Vec3 ahead = eye({kTarget.x, kTarget.y, kTarget.z});
    float distance = std::sqrt(vecDot(vecSub(position, {0, 0, 10}), vecSub(position, {0, 0, 10})));
    EXPECT_NEAR(ahead.x, 0, 1e-3);
    EXPECT_NEAR(ahead.y, 0, 1e-3);
    EXPECT_NEAR(ahead.z, -distance, 1e-2);
    Vec3 above = vecSub(eye({kTarget.x, kTarget.y, kTarget.z + 1}), ahead);
    // With x as the first argument, atan2 measures the angle clockwise from screen up. The
    // camera's tilt shortens `above` but leaves this angle unchanged.
    EXPECT_NEAR(std::atan2(above.x, above.y) * 57.29583f, 20, 0.5);
}

TEST_F(Model3dsTest, CameraMatrixIsLib3dsViewWithoutTheTurn)
{
    Model3ds model("test.3ds", &data.store);
    model.evaluate(0);
    model.applyCamera("Main", 640, 480);
    // The model-view is the turn times the view, so multiplying by the opposite turn on the left
    // leaves the view alone.
    Mat4 turnedBack = matMultiply(matRotationX(1.570795f), read(GL_MODELVIEW_MATRIX));
    expectMat(model.cameraMatrix("Main"), turnedBack, 1e-4f, "cameraMatrix");
}

TEST_F(Model3dsTest, WithUpLooksAtTheTargetIgnoringRoll)
{
    Model3ds model("test.3ds", &data.store);
    model.evaluate(0);
    model.up = {0, 0, 1};
    model.applyCameraWithUp("Main", 640, 480);
    Vec3 ahead = eye({kTarget.x, kTarget.y, kTarget.z});
    EXPECT_NEAR(ahead.x, 0, 1e-3);
    EXPECT_NEAR(ahead.y, 0, 1e-3);
    EXPECT_LT(ahead.z, 0);
    // U = S x F: with `up` = +Z the world's up lands on the eye's -Y, and no roll.
    Vec3 above = vecSub(eye({kTarget.x, kTarget.y, kTarget.z + 1}), ahead);
    // If the scene's 20 degree roll were applied, x would be about 0.34 in size here.
    EXPECT_NEAR(above.x, 0, 1e-3);
    EXPECT_LT(above.y, 0);
    // No far plane is set in this test, so 300 is the one the model starts with.
    expectMat(read(GL_PROJECTION_MATRIX), perspective(50, 640.0f / 480.0f, 0.1f, 300), 1e-4f,
              "projection");
}

TEST_F(Model3dsTest, MissingCamerasAndTargetsChangeNothing)
{
    Model3ds model("test.3ds", &data.store);
    model.evaluate(0);
    // Scales of 2, 3 and 4 plus a translation, so that loading an identity or multiplying by a
    // camera matrix would show.
    const Mat4 marker = {{2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 1, 2, 3, 1}};
    for (const char* name : {"Lonely", "Nobody", "main"}) { // no target; unknown; wrong case
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(marker.m);
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixf(marker.m);
        model.applyCamera(name, 640, 480);
        model.applyCameraWithUp(name, 640, 480);
        model.applyObjectNode(name);
        expectMat(read(GL_PROJECTION_MATRIX), marker, 0, name);
        expectMat(read(GL_MODELVIEW_MATRIX), marker, 0, name);
        Mat4 fallback = model.cameraMatrix(name);
        Mat4 expected{};
        // The fallback is all zeros except the last element, not an identity: used as a transform,
        // it sends every point to the origin.
        expected.m[15] = 1;
        expectMat(fallback, expected, 0, name);
    }
    // The position needs only the camera node.
    Vec3 lonely = model.cameraPosition("Lonely"), nobody = model.cameraPosition("Nobody");
    // A z of 7 can't come from the zero fallback, so the node itself was read. An unknown camera
    // gives the origin, which a caller can't tell from a camera standing there.
    EXPECT_FLOAT_EQ(lonely.z, 7);
    EXPECT_EQ(nobody.x, 0);
    EXPECT_EQ(nobody.y, 0);
    EXPECT_EQ(nobody.z, 0);
}

TEST_F(Model3dsTest, EvaluatingPastTheLastKeyHoldsIt)
{
    Model3ds model("test.3ds", &data.store);
    // Wrapping round the 100 frames would put 150 at frame 50 and 1e5 at frame 0, both far from
    // kFrom1.
    for (float frame : {100.0f, 150.0f, 1e5f}) {
        model.evaluate(frame);
        Vec3 p = model.cameraPosition("Main");
        EXPECT_NEAR(p.x, kFrom1.x, 1e-3) << frame;
        EXPECT_NEAR(p.y, kFrom1.y, 1e-3) << frame;
        EXPECT_NEAR(p.z, kFrom1.z, 1e-3) << frame;
    }
}

TEST_F(Model3dsTest, ObjectNodePlacesItsMeshAboutThePivot)
{
    Model3ds model("test.3ds", &data.store);
    model.evaluate(0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0, 0, -5); // the node multiplies onto what is there
    model.applyObjectNode("Box");
    // Box: at (10, 0, 0), turned 90 degrees about Z, scaled 2, about (1, 2, 3).
    struct Case {
        // The pivot is subtracted, then come scale, turn and position. (1, 3, 4) becomes (0, 1,
        // 1), (0, 2, 2), (-2, 0, 2) and (8, 0, 2), and the earlier translation makes it (8, 0,
        // -3).
        Vec3 point, expected;
    } cases[] = {
        {{1, 2, 3}, {10, 0, -5}},        // the pivot sits on the node's position
        {{2, 2, 3}, {10, 2, -5}},        // +X turns to +Y, twice as long
        {{1, 3, 4}, {10 - 2, 0, -5 + 2}}, // +Y turns to -X
    };
    for (const Case& c : cases) {
        Vec3 got = eye(c.point);
        EXPECT_NEAR(got.x, c.expected.x, 1e-4);
        EXPECT_NEAR(got.y, c.expected.y, 1e-4);
        EXPECT_NEAR(got.z, c.expected.z, 1e-4);
    }
}

TEST_F(GlTest, OverlayQuadBlendsOverThePicture)
{
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Half-transparent black over white leaves 0.5 * 255 = 127.5, hence 128 give or take 1 below.
    glColor4f(0, 0, 0, 0.5f);
    drawOverlayQuad(640, 480);
    auto picture = testsupport::readPicture();
    // The four corners and a middle pixel show that the quad reaches every edge of the picture.
    for (auto [x, y] : {std::pair{0, 0}, {639, 0}, {320, 240}, {0, 479}, {639, 479}})
        EXPECT_NEAR(testsupport::pixelAt(picture, x, y).r, 128, 1) << x << "," << y;
    // drawOverlayQuad leaves blending on, so whoever draws opaque things after it has to switch it
    // off, as this test does at its end.
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    float projection[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    EXPECT_NEAR(projection[0], 2.0f / 640, 1e-7);
    EXPECT_NEAR(projection[5], -2.0f / 480, 1e-7); // y runs down
    glDisable(GL_BLEND);
}
