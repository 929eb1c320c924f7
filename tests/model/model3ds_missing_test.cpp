// A model whose file did not load behaves as an empty file.
#include "model/Model3ds.h"
#include "support/TestArchive.h"
#include "support/GlContext.h"

#include <GL/gl.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>


using testsupport::GlTest;

// The archive holds only an unrelated member, so the model's file cannot be found. The constructor
// must report that and leave usable defaults; the calls after it must leave GL's matrices alone or
// return fixed fallbacks.
TEST_F(GlTest, ModelWithoutAFileChangesNothing)
{
    testsupport::TestArchive archive({testsupport::member("other.txt", "hi")});
    testsupport::TestStore store(archive);

    // Capturing starts before the constructor because the message is printed during construction.
    testing::internal::CaptureStdout();
    Model3ds model("scene.3ds", &store);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "file scene.3ds not properly loaded\n");
    EXPECT_EQ(model.file, nullptr);
    EXPECT_FLOAT_EQ(model.nearPlane, 0.1f);
    EXPECT_FLOAT_EQ(model.farPlane, 300.0f);
    EXPECT_EQ(model.up.y, 1.0f);

    // Neither an identity nor free of translation, so a call that reset a matrix or multiplied
    // something into it would change an element.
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
    // The fallback is not an identity: the first three diagonal elements are 0 too, and only
    // element 15 is 1.
    for (int k = 0; k < 15; ++k)
        EXPECT_EQ(fallback.m[k], 0) << k;
    EXPECT_EQ(fallback.m[15], 1);
}

// A file that reads well but holds no camera (an empty scene, meshes only,
// a camera without its target) is named and counted: the scene that holds
// it has no view. One camera with its target is enough.
TEST_F(GlTest, ModelWithoutACameraIsNamed)
{
    // A chunk is a two-byte id and a four-byte length, both low byte first, then the body. The
    // length counts the six header bytes: id 2 with a four-byte body gives 02 00 0A 00 00 00 and
    // then the body.
    auto chunk = [](unsigned id, std::vector<unsigned char> body) {
        const size_t length = body.size() + 6;
        std::vector<unsigned char> out = {static_cast<unsigned char>(id), static_cast<unsigned char>(id >> 8)};
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<unsigned char>(length >> (8 * i)));
        out.insert(out.end(), body.begin(), body.end());
        return out;
    };
    auto join = [](std::vector<std::vector<unsigned char>> parts) {
        std::vector<unsigned char> out;
        for (const auto& p : parts)
            out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    // The + 1 keeps the name's closing zero, which ends the string in the file. For "Box" the
    // header body is 4 + 6 = 10 bytes, its chunk 16 and the node around it 22.
    auto node = [&](unsigned tag, const char* name) {
        std::vector<unsigned char> header(name, name + std::strlen(name) + 1);
        header.insert(header.end(), {0, 0, 0, 0, 0xFF, 0xFF});
        return chunk(tag, chunk(0xB010, header));
    };
    // Even the empty file is well formed: the outer header and the three inner chunks make 6 + 10
    // + 6 + 6 = 28 bytes. It therefore loads and fails only the camera check.
    auto file = [&](std::vector<unsigned char> keyframer) {
        return chunk(0x4D4D, join({chunk(0x0002, {3, 0, 0, 0}), chunk(0x3D3D, {}), chunk(0xB000, keyframer)}));
    };
    // The last two members differ only in the 0xB004 node, the target, which carries the same name
    // as its camera.
    testsupport::TestArchive archive({
        testsupport::member("empty.3ds", file({})),
        testsupport::member("object.3ds", file(node(0xB002, "Box"))),
        testsupport::member("untargeted.3ds", file(node(0xB003, "Camera01"))),
        testsupport::member("camera.3ds", file(join({node(0xB003, "Camera01"), node(0xB004, "Camera01")}))),
    });
    // One store serves all four models, so its list builds up across the loop.
    testsupport::TestStore store(archive);
    std::vector<std::string> named;
    for (const char* name : {"empty.3ds", "object.3ds", "untargeted.3ds", "camera.3ds"}) {
        testing::internal::CaptureStdout();
        Model3ds model(name, &store);
        const std::string printed = testing::internal::GetCapturedStdout();
        // The file is there in all four cases, which sets a missing camera apart from a failed
        // load.
        EXPECT_NE(model.file, nullptr) << name;
        // The complete model must print nothing, and skipping the rest keeps it out of the
        // expected list.
        if (std::string(name) == "camera.3ds") {
            EXPECT_EQ(printed, "") << name;
            continue;
        }
        EXPECT_EQ(printed, std::string("3ds: \"") + name +
                               "\" holds no camera with a target, the scene's views stay empty\n");
        named.push_back(name);
    }
    // Vectors compare in order, so the store must list the three models without a view in the
    // order they were loaded, and nothing else.
    EXPECT_EQ(store.unreadableMembers(), named);
}
