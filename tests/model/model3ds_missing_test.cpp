// A model whose file did not load behaves as an empty file.
#include "model/Model3ds.h"
#include "support/TestArchive.h"
#include "support/GlContext.h"

#include <GL/gl.h>

#include <gtest/gtest.h>


using testsupport::GlTest;

TEST_F(GlTest, ModelWithoutAFileChangesNothing)
{
    testsupport::TestArchive archive({testsupport::member("other.txt", "hi")});
    testsupport::TestStore store(archive);

    testing::internal::CaptureStdout();
    Model3ds model("scene.3ds", &store);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "file scene.3ds not properly loaded\n");
    EXPECT_EQ(model.file, nullptr);
    EXPECT_FLOAT_EQ(model.nearPlane, 0.1f);
    EXPECT_FLOAT_EQ(model.farPlane, 300.0f);
    EXPECT_EQ(model.up.y, 1.0f);

    const float before[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 1, 2, 3, 1};
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(before);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(before);
    model.evaluate(10);
    model.applyCamera("Camera01", 640, 480);
    model.applyCameraWithUp("Camera01", 640, 480);
    model.applyObjectNode("Box");
    float projection[16], modelview[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
    for (int k = 0; k < 16; ++k) {
        EXPECT_EQ(projection[k], before[k]) << k;
        EXPECT_EQ(modelview[k], before[k]) << k;
    }
    Vec3 position = model.cameraPosition("Camera01");
    EXPECT_EQ(position.x, 0);
    EXPECT_EQ(position.z, 0);
    Mat4 fallback = model.cameraMatrix("Camera01");
    for (int k = 0; k < 15; ++k)
        EXPECT_EQ(fallback.m[k], 0) << k;
    EXPECT_EQ(fallback.m[15], 1);
}
