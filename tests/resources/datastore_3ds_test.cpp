// 3DS members parsed from the archive through the in-memory reader.
#include "resources/Memory3ds.h"
#include "support/TestArchive.h"

#include <lib3ds/file.h>
#include <lib3ds/mesh.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// A one-triangle scene saved by lib3ds itself, as bytes.
std::vector<unsigned char> triangleScene()
{
    Lib3dsFile* file = lib3ds_file_new();
    Lib3dsMesh* mesh = lib3ds_mesh_new("Tri");
    lib3ds_mesh_new_point_list(mesh, 3);
    lib3ds_mesh_new_face_list(mesh, 1);
    const float points[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 2, 0}};
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            mesh->pointL[i].pos[k] = points[i][k];
    for (int i = 0; i < 3; ++i)
        mesh->faceL[0].points[i] = i;
    lib3ds_file_insert_mesh(file, mesh);
    // Each test runs in its own process, possibly side by side.
    std::string name = "datastore3ds_triangle" + std::to_string(getpid()) + ".3ds";
    const char* path = name.c_str();
    EXPECT_TRUE(lib3ds_file_save(file, path));
    lib3ds_file_free(file);
    std::vector<unsigned char> bytes;
    FILE* in = std::fopen(path, "rb");
    for (int c; in && (c = std::fgetc(in)) != EOF;)
        bytes.push_back(static_cast<unsigned char>(c));
    if (in)
        std::fclose(in);
    std::remove(path);
    return bytes;
}

// A chunk: id, length, payload.
std::vector<unsigned char> chunk(unsigned id, const std::vector<unsigned char>& payload)
{
    size_t length = payload.size() + 6;
    std::vector<unsigned char> bytes = {
        static_cast<unsigned char>(id), static_cast<unsigned char>(id >> 8),
        static_cast<unsigned char>(length), static_cast<unsigned char>(length >> 8),
        static_cast<unsigned char>(length >> 16), static_cast<unsigned char>(length >> 24)};
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

std::vector<unsigned char> operator+(std::vector<unsigned char> a,
                                     const std::vector<unsigned char>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

using testsupport::member;

class DataStore3ds : public ::testing::Test {
protected:
    static std::vector<packer::Member> members()
    {
        std::vector<packer::Member> list;
        std::vector<unsigned char> scene = triangleScene();
        list.push_back(member("tri.3ds", scene));
        list.push_back(member("notes.txt", std::vector<unsigned char>(64, 'x')));
        // Chunks that claim a size of 0 bytes, in the main list and inside a
        // camera, whose list lib3ds walks on its own.
        const std::vector<unsigned char> empty = {0x34, 0x12, 0, 0, 0, 0};
        list.push_back(member("lying.3ds", chunk(0x4D4D, empty + empty)));
        list.push_back(member("lyingcamera.3ds",
                    chunk(0x4D4D, chunk(0x3D3D, chunk(0x4000, std::vector<unsigned char>{'c', 0} +
                                                                  chunk(0x4700, std::vector<unsigned char>(32) + empty))))));
        // A face corner naming a point the mesh does not have.
        std::vector<unsigned char> points = {1, 0};
        points.resize(2 + 12);
        list.push_back(member("badface.3ds",
                    chunk(0x4D4D, chunk(0x3D3D, chunk(0x4000, std::vector<unsigned char>{'m', 0} +
                                                                  chunk(0x4100, chunk(0x4110, points) +
                                                                                    chunk(0x4120, {1, 0, 0, 0, 0, 0, 1, 0, 0, 0})))))));
        // Every cut of the file: the reader must stay inside the bytes.
        for (size_t cut = 1; cut < scene.size(); cut += 7)
            list.push_back(member("cut" + std::to_string(cut) + ".3ds",
                                  std::vector<unsigned char>(scene.begin(), scene.begin() + cut)));
        return list;
    }

    testsupport::TestArchive archive{members()};
    testsupport::TestStore store{archive};
    size_t sceneSize = triangleScene().size();
};

} // namespace

TEST_F(DataStore3ds, ReadsAMemberIntoALib3dsFile)
{
    Lib3dsFile* file = store.load3ds("TRI.3DS"); // names ignore case
    ASSERT_NE(file, nullptr);
    Lib3dsMesh* mesh = lib3ds_file_mesh_by_name(file, "Tri");
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->points, 3u);
    EXPECT_EQ(mesh->pointL[2].pos[1], 2.0f);
    EXPECT_EQ(mesh->faces, 1u);
    lib3ds_file_free(file);
}

TEST_F(DataStore3ds, FailuresGiveNullWithTheirMessages)
{
    struct Case {
        const char* name;
        std::string message;
    } cases[] = {
        {"notes.txt", "error reading notes.txt\n"},
        {"lying.3ds", "error reading lying.3ds\n"},
        {"badface.3ds", "error reading badface.3ds\n"},
        {"missing.3ds", ""},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        Lib3dsFile* file = store.load3ds(c.name);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message) << c.name;
        EXPECT_EQ(file, nullptr) << c.name;
    }
}

TEST_F(DataStore3ds, AChunkListThatNeverEndsStopsTheRead)
{
    testing::internal::CaptureStdout();
    Lib3dsFile* file = store.load3ds("lyingcamera.3ds");
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(file, nullptr);
    EXPECT_EQ(printed, "error reading lyingcamera.3ds\n");
}

TEST_F(DataStore3ds, TruncatedFilesLoadOrFailWithoutLeavingTheBuffer)
{
    for (size_t cut = 1; cut < sceneSize; cut += 7) {
        std::string name = "cut" + std::to_string(cut) + ".3ds";
        testing::internal::CaptureStdout();
        Lib3dsFile* file = store.load3ds(name.c_str());
        std::string printed = testing::internal::GetCapturedStdout();
        if (file) {
            EXPECT_EQ(printed, "") << name;
            lib3ds_file_free(file);
        } else {
            EXPECT_EQ(printed, "error reading " + name + "\n");
        }
    }
}

namespace {

using Bytes = std::vector<unsigned char>;

Bytes chunk3ds(unsigned id, const Bytes& body)
{
    const unsigned long length = 6 + body.size();
    Bytes out{static_cast<unsigned char>(id & 255), static_cast<unsigned char>(id >> 8)};
    for (int i = 0; i < 4; ++i)
        out.push_back((length >> (8 * i)) & 255);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Bytes joined(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes word3ds(unsigned w)
{
    return {static_cast<unsigned char>(w & 255), static_cast<unsigned char>(w >> 8)};
}

// An object node numbered `id` under the node numbered `parent`.
Bytes node3ds(unsigned id, unsigned parent)
{
    return chunk3ds(0xB002, joined({chunk3ds(0xB030, word3ds(id)),
                                    chunk3ds(0xB010, joined({{'n', 0}, word3ds(0), word3ds(0), word3ds(parent)}))}));
}

Bytes file3ds(const Bytes& keyframer)
{
    return chunk3ds(0x4D4D, joined({chunk3ds(0x0002, {3, 0, 0, 0}), chunk3ds(0xB000, keyframer)}));
}

} // namespace

// What lib3ds cannot get through is refused before it parses, and a parse
// failing inside lib3ds leaves none of its chunk nesting open: many bad
// loads in one process stay clean (lib3ds would abort after about 64).
TEST(Memory3ds, BadFilesAreRefusedAndManyFailedLoadsStayClean)
{
    const Bytes longName(70, 'x');
    struct Case {
        const char* what;
        Bytes bytes;
    };
    const Case refused[] = {
        {"empty", {}},
        {"not a 3DS chunk first", chunk3ds(0x1234, {})},
        {"a node that is its own parent", file3ds(node3ds(4, 4))},
        {"two nodes each the other's parent", file3ds(joined({node3ds(0, 1), node3ds(1, 0)}))},
        {"a node without its header (lib3ds makes it its own parent)",
         file3ds(chunk3ds(0xB002, chunk3ds(0xB030, word3ds(0))))},
        {"two nodes with one number", file3ds(joined({node3ds(2, 0xFFFF), node3ds(2, 0xFFFF)}))},
        {"a name longer than lib3ds keeps",
         chunk3ds(0x4D4D, chunk3ds(0x3D3D, chunk3ds(0x4000, joined({longName, {0}}))))},
    };
    // A file the fuzzer found whose camera read fails inside lib3ds itself.
    std::vector<Case> cases(std::begin(refused), std::end(refused));
    {
        FILE* f = std::fopen(QX_SOURCE_DIR "/tools/fuzz/regressions/3ds/camera-read-fails-inside-lib3ds.3ds", "rb");
        ASSERT_NE(f, nullptr);
        Bytes bytes;
        for (int c; (c = std::fgetc(f)) != EOF;)
            bytes.push_back(static_cast<unsigned char>(c));
        std::fclose(f);
        cases.push_back({"a camera lib3ds cannot read", bytes});
    }
    testing::internal::CaptureStdout();
    for (int round = 0; round < 150; ++round)
        for (const Case& c : cases) {
            EXPECT_EQ(read3dsFromMemory(c.bytes.data(), c.bytes.size(), c.what), nullptr) << c.what;
            ASSERT_EQ(lib3dsOpenChunkText(), 0) << c.what;
        }
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("error reading a node that is its own parent\n"), std::string::npos);

    // A well-formed hierarchy still loads.
    const Bytes tree = file3ds(joined({node3ds(0, 0xFFFF), node3ds(1, 0), node3ds(2, 1)}));
    Lib3dsFile* file = read3dsFromMemory(tree.data(), tree.size(), "tree");
    ASSERT_NE(file, nullptr);
    lib3ds_file_free(file);
    EXPECT_EQ(lib3dsOpenChunkText(), 0);
}
