// 3DS members parsed from the archive through the in-memory reader.
#include "resources/Memory3ds.h"
#include "support/TestArchive.h"

#include <lib3ds/file.h>
#include <lib3ds/mesh.h>
#include <lib3ds/node.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// A one-triangle scene saved by lib3ds itself, as bytes.
std::vector<unsigned char> triangleScene()
{
    // The mesh and its lists come from lib3ds's own allocators, so lib3ds_file_free can release
    // them. Inserting the mesh hands it to the file, and the single free below then covers both.
    Lib3dsFile* file = lib3ds_file_new();
    Lib3dsMesh* mesh = lib3ds_mesh_new("Tri");
    lib3ds_mesh_new_point_list(mesh, 3);
    lib3ds_mesh_new_face_list(mesh, 1);
    const float points[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 2, 0}};
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            mesh->pointL[i].pos[k] = points[i][k];
    // The corners are indices into the point list, so 0, 1 and 2 are valid with three points. The
    // badface.3ds member below breaks this rule.
    for (int i = 0; i < 3; ++i)
        mesh->faceL[0].points[i] = i;
    lib3ds_file_insert_mesh(file, mesh);
    // Each test runs in its own process, possibly side by side.
    std::string name = "datastore3ds_triangle" + std::to_string(getpid()) + ".3ds";
    const char* path = name.c_str();
    // EXPECT rather than ASSERT, because a gtest ASSERT returns without a value and this function
    // has one to return. If the save fails, the code carries on and reads whatever can be opened.
    EXPECT_TRUE(lib3ds_file_save(file, path));
    lib3ds_file_free(file);
    std::vector<unsigned char> bytes;
    FILE* in = std::fopen(path, "rb");
    // c is an int so that EOF stays distinct from the byte 0xFF. If the file could not be opened,
    // the loop does not run and the result is empty.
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
    // The length counts the chunk's own 6-byte header as well as its payload, low byte first. A
    // payload of 12 bytes gives 18, stored as 12 00 00 00 in hex.
    size_t length = payload.size() + 6;
    std::vector<unsigned char> bytes = {
        static_cast<unsigned char>(id), static_cast<unsigned char>(id >> 8),
        static_cast<unsigned char>(length), static_cast<unsigned char>(length >> 8),
        static_cast<unsigned char>(length >> 16), static_cast<unsigned char>(length >> 24)};
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

// Takes the left side by value, so a chain of sums appends to a copy and leaves the operands
// alone. It lets a chunk's payload be written as fields followed by subchunks.
std::vector<unsigned char> operator+(std::vector<unsigned char> a,
                                     const std::vector<unsigned char>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

using testsupport::member;

class DataStore3ds : public ::testing::Test {
protected:
    // Static because it runs while the fixture's first data member is being initialised, so it
    // must not depend on any other member.
    static std::vector<packer::Member> members()
    {
        std::vector<packer::Member> list;
        std::vector<unsigned char> scene = triangleScene();
        list.push_back(member("tri.3ds", scene));
        // Read as a chunk header, these bytes give the id 0x7878 instead of the main chunk's
        // 0x4D4D.
        list.push_back(member("notes.txt", std::vector<unsigned char>(64, 'x')));
        // Chunks that claim a size of 0 bytes, in the main list and inside a
        // camera, whose list lib3ds walks on its own.
        const std::vector<unsigned char> empty = {0x34, 0x12, 0, 0, 0, 0};
        // The true minimum length is 6, the header alone. A reader that steps forward by the
        // claimed 0 bytes would stay on the first chunk for ever.
        list.push_back(member("lying.3ds", chunk(0x4D4D, empty + empty)));
        // The 32 zero bytes are the camera's fixed fields: position, target, roll and lens, eight
        // floats in all. The walk over its subchunks therefore starts exactly at the chunk that
        // claims 0 bytes.
        list.push_back(member("lyingcamera.3ds",
                    chunk(0x4D4D, chunk(0x3D3D, chunk(0x4000, std::vector<unsigned char>{'c', 0} +
                                                                  chunk(0x4700, std::vector<unsigned char>(32) + empty))))));
        // A face corner naming a point the mesh does not have.
        std::vector<unsigned char> points = {1, 0};
        // One point: a two-byte count of 1, then three floats of 4 bytes, which resize fills with
        // zeros.
        points.resize(2 + 12);
        // The face list holds one face with corners 0, 0 and 1 and a flags word of 0. With one
        // point in the mesh only index 0 exists, so corner 1 lies just past the end.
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

    // Must stay declared before the store: members are initialised in declaration order, and the
    // store is constructed from this archive.
    testsupport::TestArchive archive{members()};
    testsupport::TestStore store{archive};
    // The scene is built again just for its length. It is the same triangle, so the truncation
    // test can work out the names of the cut members from this number.
    size_t sceneSize = triangleScene().size();
};

} // namespace

TEST_F(DataStore3ds, ReadsAMemberIntoALib3dsFile)
{
    Lib3dsFile* file = store.load3ds("TRI.3DS"); // names ignore case
    // ASSERT stops the test here, since the following lines would use a null pointer.
    ASSERT_NE(file, nullptr);
    Lib3dsMesh* mesh = lib3ds_file_mesh_by_name(file, "Tri");
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->points, 3u);
    EXPECT_EQ(mesh->pointL[2].pos[1], 2.0f);
    EXPECT_EQ(mesh->faces, 1u);
    // The caller owns what load3ds returns and has to free it.
    lib3ds_file_free(file);
}

TEST_F(DataStore3ds, FailuresGiveNullWithTheirMessages)
{
    // A member that exists but cannot be read prints one line with its name, while a name the
    // archive does not hold gives null in silence.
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
        // The capture is ended here in each pass because gtest allows one stdout capture at a
        // time.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message) << c.name;
        EXPECT_EQ(file, nullptr) << c.name;
    }
}

// There is no timeout here: a reader that followed the 0-byte chunk would hang, so reaching the
// expectations is itself part of the check.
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
    // Start and step must match the loop in members(), giving cut1, cut8, cut15 and so on. A name
    // not in the archive would give null with no message, and the else branch would fail.
    for (size_t cut = 1; cut < sceneSize; cut += 7) {
        std::string name = "cut" + std::to_string(cut) + ".3ds";
        testing::internal::CaptureStdout();
        Lib3dsFile* file = store.load3ds(name.c_str());
        std::string printed = testing::internal::GetCapturedStdout();
        // Either outcome is accepted for a given cut, but the output must agree with it: silence
        // with a file, exactly one error line with null.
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
    // As in chunk() above, the 6 header bytes are counted. A body of one word gives 8, written low
    // byte first as 08 00 00 00.
    const unsigned long length = 6 + body.size();
    Bytes out{static_cast<unsigned char>(id & 255), static_cast<unsigned char>(id >> 8)};
    for (int i = 0; i < 4; ++i)
        out.push_back((length >> (8 * i)) & 255);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// The initializer list lets short payloads stand inline as braces, such as {'n', 0} for a
// one-letter name with its terminator.
Bytes joined(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Low byte first, and bits above the sixteenth are dropped. 0xFFFF, which stands for no parent in
// these nodes, becomes FF FF.
Bytes word3ds(unsigned w)
{
    return {static_cast<unsigned char>(w & 255), static_cast<unsigned char>(w >> 8)};
}

// An object node numbered `id` under the node numbered `parent`.
Bytes node3ds(unsigned id, unsigned parent)
{
    // The number chunk comes before the header chunk. The header is the name with its terminator,
    // two flag words and the parent's number, 8 bytes here.
    return chunk3ds(0xB002, joined({chunk3ds(0xB030, word3ds(id)),
                                    chunk3ds(0xB010, joined({{'n', 0}, word3ds(0), word3ds(0), word3ds(parent)}))}));
}

Bytes file3ds(const Bytes& keyframer)
{
    // A version chunk holding 3, then the key-frame section with the nodes. There is no mesh
    // section, so a refusal of such a file comes from its nodes.
    return chunk3ds(0x4D4D, joined({chunk3ds(0x0002, {3, 0, 0, 0}), chunk3ds(0xB000, keyframer)}));
}

} // namespace

// What lib3ds cannot get through is refused before it parses, and a parse
// failing inside lib3ds leaves none of its chunk nesting open: many bad
// loads in one process stay clean (lib3ds would abort after about 64).
TEST(Memory3ds, BadFilesAreRefusedAndManyFailedLoadsStayClean)
{
    // With its terminator the name takes 71 bytes, more than the 64 that lib3ds reserves for a
    // name.
    const Bytes longName(70, 'x');
    struct Case {
        const char* what;
        Bytes bytes;
    };
    // In the cases with parts left out, the absent values count as 0, so a node without a header
    // gets parent 0 and, as number 0, is its own parent. The case with the empty number chunk has
    // a valid header with no parent, which leaves the number chunk as the sole reason for refusal.
    const Case refused[] = {
        {"empty", {}},
        {"not a 3DS chunk first", chunk3ds(0x1234, {})},
        {"a node that is its own parent", file3ds(node3ds(4, 4))},
        {"a later node that is its own parent", file3ds(joined({node3ds(0, 0xFFFF), node3ds(1, 1)}))},
        {"a node without its header (lib3ds makes it its own parent)",
         file3ds(chunk3ds(0xB002, chunk3ds(0xB030, word3ds(0))))},
        {"a first node without number or header (number 0, parent 0)", file3ds(chunk3ds(0xB002, {}))},
        {"a node number chunk too short for its number",
         file3ds(chunk3ds(0xB002, joined({chunk3ds(0xB030, {}), chunk3ds(0xB010, joined({{'n', 0}, word3ds(0), word3ds(0), word3ds(0xFFFF)}))})))},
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
    // Nine cases over 150 rounds make 1350 failed loads. The camera file alone fails 150 times,
    // well past the roughly 64 open levels at which lib3ds aborts.
    for (int round = 0; round < 150; ++round)
        for (const Case& c : cases) {
            EXPECT_EQ(read3dsFromMemory(c.bytes.data(), c.bytes.size(), c.what), nullptr) << c.what;
            // ASSERT, because nesting left open by one load would carry over into the following
            // ones and blame the wrong case.
            ASSERT_EQ(lib3dsOpenChunkText(), 0) << c.what;
        }
    const std::string printed = testing::internal::GetCapturedStdout();
    // One capture holds the output of all rounds, so this searches for a line instead of comparing
    // the whole text.
    EXPECT_NE(printed.find("error reading a node that is its own parent\n"), std::string::npos);

    // A well-formed hierarchy still loads.
    const Bytes tree = file3ds(joined({node3ds(0, 0xFFFF), node3ds(1, 0), node3ds(2, 1)}));
    Lib3dsFile* file = read3dsFromMemory(tree.data(), tree.size(), "tree");
    ASSERT_NE(file, nullptr);
    lib3ds_file_free(file);
    EXPECT_EQ(lib3dsOpenChunkText(), 0);
}

namespace {

// A named node of `tag` under the node numbered `parent`, numbered `id`
// when one is given (otherwise lib3ds numbers it by its place).
Bytes namedNode(unsigned tag, const char* name, unsigned parent, int id = -1)
{
    // The extra 1 copies the terminating zero, which ends the name inside the header.
    Bytes header(name, name + std::strlen(name) + 1);
    header = joined({header, word3ds(0), word3ds(0), word3ds(parent)});
    // The default of -1 means no number chunk at all. An id of 0 is a real number and does get its
    // chunk.
    return chunk3ds(tag, joined({id >= 0 ? chunk3ds(0xB030, word3ds(unsigned(id))) : Bytes{},
                                 chunk3ds(0xB010, header)}));
}

// The names of the nodes and their parents' names, depth first: the tree as
// lib3ds linked it.
void describeTree(Lib3dsNode* node, const std::string& parent, std::string& out)
{
    // Siblings are walked by next and children by recursion, with no guard against cycles, so this
    // relies on the links forming a real tree. A root a with child b gives "a< b<a ".
    for (; node; node = node->next) {
        out += std::string(node->name) + "<" + parent + " ";
        describeTree(node->childs, node->name, out);
    }
}

std::string treeOf(const Bytes& bytes, const char* what)
{
    testing::internal::CaptureStdout();
    Lib3dsFile* file = read3dsFromMemory(bytes.data(), bytes.size(), what);
    const std::string printed = testing::internal::GetCapturedStdout();
    // A refusal is returned as text too, so callers can compare one string and a failure shows the
    // reader's message.
    if (!file)
        return "refused: " + printed;
    std::string out;
    describeTree(file->nodes, "", out);
    lib3ds_file_free(file);
    return out;
}

Bytes fileBytes(const std::string& path)
{
    Bytes bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    // A file that cannot be opened gives an empty result, so callers that need content must check
    // for that.
    for (int c; f && (c = std::fgetc(f)) != EOF;)
        bytes.push_back(static_cast<unsigned char>(c));
    if (f)
        std::fclose(f);
    return bytes;
}

} // namespace

// What lib3ds links into a tree loads, whatever the numbers say: nodes
// without number chunks (numbered by their place, as exporters write them),
// one number given twice, parent numbers that point at each other; the
// tree is the one lib3ds makes.
TEST(Memory3ds, NodeTreesLib3dsLinksLoad)
{
    struct Case {
        const char* what;
        Bytes bytes;
        const char* tree; // "name<parent " depth first
    };
    // Numbering by place starts at 0: root is 0, child 1, grandchild 2, so a parent of 1 means
    // child. In the mixed case b sits second but carries 7, and c finds it by 7. In the ring, a
    // names 2, b names 0 and c names 1; a stays a root and the loop is not closed.
    const Case cases[] = {
        {"numbered by their place",
         file3ds(joined({namedNode(0xB002, "root", 0xFFFF), namedNode(0xB002, "child", 0),
                         namedNode(0xB002, "grandchild", 1)})),
         "root< child<root grandchild<child "},
        {"a camera and its target count in the numbering",
         file3ds(joined({namedNode(0xB003, "Camera01", 0xFFFF), namedNode(0xB004, "Camera01", 0xFFFF),
                         namedNode(0xB002, "box", 1)})),
         "Camera01< Camera01< box<Camera01 "},
        {"a child before its parent", file3ds(joined({namedNode(0xB002, "child", 1), namedNode(0xB002, "parent", 0xFFFF)})),
         "parent< child<parent "},
        {"some numbered, some not",
         file3ds(joined({namedNode(0xB002, "a", 0xFFFF), namedNode(0xB002, "b", 0, 7), namedNode(0xB002, "c", 7)})),
         "a< b<a c<b "},
        {"two nodes each the other's parent", file3ds(joined({node3ds(0, 1), node3ds(1, 0)})), "n< n<n "},
        {"three in a ring", file3ds(joined({namedNode(0xB002, "a", 2, 0), namedNode(0xB002, "b", 0, 1), namedNode(0xB002, "c", 1, 2)})),
         "a< b<a c<b "},
        {"two nodes with one number",
         file3ds(joined({namedNode(0xB002, "x", 0xFFFF, 2), namedNode(0xB002, "y", 0xFFFF, 2), namedNode(0xB002, "z", 2)})),
         "x< z<x y< "},
        {"a later node without a header (parent 0)", file3ds(joined({namedNode(0xB002, "a", 0xFFFF), chunk3ds(0xB002, {})})),
         "a< <a "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(treeOf(c.bytes, c.what), c.tree) << c.what;
    EXPECT_EQ(lib3dsOpenChunkText(), 0);
}

// Files written by other tools: assimp's 3DS exporter writes key-frame
// nodes without number chunks; our own authoring tool wrote the show's.
TEST(Memory3ds, FilesOfOtherWritersLoad)
{
    // A writable array, since mkdtemp replaces the X's in place with the folder's real name.
    char folder[] = "/tmp/quorvex-3ds-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string obj = std::string(folder) + "/model.obj", out = std::string(folder) + "/model.3ds";
    FILE* f = std::fopen(obj.c_str(), "w");
    ASSERT_NE(f, nullptr);
    // OBJ vertex numbers start at 1 and run on across objects, so the second object's three
    // vertices are 5, 6 and 7 after the first one's four.
    std::fputs("o first\nv 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 2 3\nf 1 3 4\n"
               "o second\nv 2 0 0\nv 3 0 0\nv 2 1 0\nf 5 6 7\n", f);
    std::fclose(f);
    const int status = std::system(("assimp export '" + obj + "' '" + out + "' > /dev/null 2>&1").c_str());
    // The result is read and the temporary files removed before the assertions below, so a failed
    // export does not leave the folder behind. rmdir needs the folder to be empty.
    const Bytes exported = fileBytes(out);
    std::remove(obj.c_str());
    std::remove(out.c_str());
    rmdir(folder);
    ASSERT_EQ(status, 0) << "assimp (Debian's assimp-utils, in debian-packages.txt) could not export";
    ASSERT_FALSE(exported.empty());
    const std::string tree = treeOf(exported, "model.3ds");
    // rfind with position 0 can match at the very start only, so this is a test for the "refused"
    // prefix.
    EXPECT_EQ(tree.rfind("refused", 0), std::string::npos) << tree;
    // The text after "<" is a parent's name, so a match proves that at least one node hangs below
    // the root named after the source file.
    EXPECT_NE(tree.find("<model.obj "), std::string::npos) << "nodes linked under the root: " << tree;

    for (const char* member : {"bug.3ds", "linecube.3ds", "plane.3DS", "tamo.3ds", "tentacle.3DS",
                               "tentacle2.3DS", "tunnel.3DS", "vs.3ds", "qx7.3ds", "b-zed.3ds"}) {
        const Bytes authored = fileBytes(std::string(QX_BUILD_DIR "/members/") + member);
        // Separates a member that was not found in the build folder from one the reader refuses.
        ASSERT_FALSE(authored.empty()) << member;
        const std::string authoredTree = treeOf(authored, member);
        EXPECT_EQ(authoredTree.rfind("refused", 0), std::string::npos) << member << ": " << authoredTree;
    }
}
