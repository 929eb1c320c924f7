// The data store over archives the tests pack themselves: every member read
// back, case-insensitive names, and damaged or missing archives with their
// messages. Also checks the show's own archive against its built-in directory.
#include "resources/DataStore.h"
#include "resources/KeyValueFile.h"
#include "support/TestArchive.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <string>

using testsupport::member;
using testsupport::TestArchive;
using testsupport::TestStore;

namespace {

// The order matters: the damage test addresses plane.3DS as entry 1 and expects demo.cfg, entry 0,
// to survive.
std::vector<packer::Member> sampleMembers()
{
    std::vector<unsigned char> binary(5000);
    // Gives varied bytes, zeros among them, so a reader that stops at a NUL fails. For i = 1, 7919
    // >> 3 is 989, stored as 221.
    for (size_t i = 0; i < binary.size(); ++i)
        binary[i] = (unsigned char)(i * 7919 >> 3);
    return {
        member("demo.cfg", "# settings\nmp3 = \"quorvex.mp3\"\n"),
        member("plane.3DS", binary),
        member("empty.txt", ""),
        member("lastEffect.jpg", std::string(3000, 'x')),
    };
}

// The result of one load: bytes is null when the load failed, and printed holds what went to
// standard output meanwhile.
struct Read {
    std::unique_ptr<unsigned char[]> bytes;
    std::string printed;
};

Read readCapturing(DataStore& store, const char* name)
{
    testing::internal::CaptureStdout();
    // loadRaw hands over an array the caller must delete, which the unique_ptr does.
    std::unique_ptr<unsigned char[]> bytes(store.loadRaw(name));
    return {std::move(bytes), testing::internal::GetCapturedStdout()};
}

TEST(DataStore, ReadsEveryMemberBackWithATrailingNul)
{
    const auto members = sampleMembers();
    TestArchive archive(members);
    TestStore store(archive);
    for (const packer::Member& m : members) {
        Read read = readCapturing(store, m.name.c_str());
        // This holds for empty.txt too: a member of size 0 still yields a buffer, holding just the
        // NUL.
        ASSERT_TRUE(read.bytes) << m.name;
        EXPECT_EQ(read.printed, "");
        EXPECT_EQ(store.unpackedSize(m.name.c_str()), int(m.bytes.size()));
        EXPECT_TRUE(std::equal(m.bytes.begin(), m.bytes.end(), read.bytes.get())) << m.name;
        // Reads one byte past the member's data, so the buffer must be one longer than
        // unpackedSize reports.
        EXPECT_EQ(read.bytes[m.bytes.size()], 0) << m.name;
    }
}

TEST(DataStore, NamesIgnoreCaseAndUnknownNamesAreSilent)
{
    TestArchive archive(sampleMembers());
    TestStore store(archive);
    // The names that must fail are near misses: one letter short, a trailing space, and nothing at
    // all.
    struct {
        const char* name;
        bool found;
    } cases[] = {{"DEMO.CFG", true}, {"lasteffect.jpg", true}, {"plane.3ds", true},
                 {"demo.cf", false}, {"demo.cfg ", false},     {"", false}};
    for (const auto& c : cases) {
        Read read = readCapturing(store, c.name);
        EXPECT_EQ(bool(read.bytes), c.found) << c.name;
        EXPECT_EQ(read.printed, "") << c.name;
        // A size above 0 can stand for "found" because the members looked up here are not empty;
        // empty.txt would report 0 although it exists.
        EXPECT_EQ(store.unpackedSize(c.name) > 0, c.found) << c.name;
    }
    EXPECT_EQ(store.loadRaw(nullptr), nullptr);
    EXPECT_EQ(store.unpackedSize(nullptr), 0);
}

TEST(DataStore, TextMemberGoesStraightToTheSettingsLookup)
{
    TestArchive archive(sampleMembers());
    TestStore store(archive);
    // The trailing NUL is what lets the loaded bytes pass as a C string without a copy.
    std::unique_ptr<unsigned char[]> text(store.loadRaw("Demo.cfg"));
    ASSERT_TRUE(text);
    std::unique_ptr<char[]> mp3(KeyValueFile::getString(reinterpret_cast<char*>(text.get()), "mp3"));
    ASSERT_TRUE(mp3);
    EXPECT_STREQ(mp3.get(), "quorvex.mp3");
}

TEST(DataStore, MissingArchiveIsReportedForEveryLoad)
{
    TestArchive archive(sampleMembers());
    // The directory is a real one and only the path is wrong, so the names are found and the
    // failure comes from opening the file.
    TestStore store("no-such-folder/bzed.qx7", archive.directory());
    for (const char* name : {"demo.cfg", "plane.3DS"}) {
        Read read = readCapturing(store, name);
        EXPECT_FALSE(read.bytes);
        EXPECT_EQ(read.printed, "cannot find no-such-folder/bzed.qx7\n");
    }
    // A name the directory does not have never opens the file.
    EXPECT_EQ(readCapturing(store, "other").printed, "");
}

TEST(DataStore, DamagedMembersAreReportedAndYieldNull)
{
    // Each case damages member 1 ("plane.3DS") in one way; the others stay readable.
    struct Damage {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing. Each edits the
        // archive in memory, before it is written out.
        void (*apply)(packer::Archive&);
    };
    const Damage damages[] = {
        {"stream bytes flipped",
         [](packer::Archive& a) {
             // Skips the first two bytes of the stream, then flips bits in every third one.
             for (int i = 2; i < a.entries[1].packed; i += 3)
                 a.bytes[a.entries[1].offset + i] ^= 0x5a;
         }},
        {"inflates to more than the directory says", [](packer::Archive& a) { a.entries[1].unpacked -= 1; }},
        {"inflates to less than the directory says", [](packer::Archive& a) { a.entries[1].unpacked += 10; }},
        {"packed size cut short", [](packer::Archive& a) { a.entries[1].packed /= 2; }},
        {"archive shorter than the member",
         [](packer::Archive& a) {
             // Keeps half of member 1 and drops the entries after it, whose data is now gone.
             // Member 0 lies before the cut and stays whole.
             a.bytes.resize(a.entries[1].offset + a.entries[1].packed / 2);
             a.entries.resize(2);
         }},
        {"offset past the end", [](packer::Archive& a) { a.entries[1].offset = int(a.bytes.size()) + 100; }},
        {"negative offset", [](packer::Archive& a) { a.entries[1].offset = -4; }},
        {"negative sizes", [](packer::Archive& a) { a.entries[1].packed = a.entries[1].unpacked = -1; }},
        // zlib inflates at most about 1032:1; a bigger size must not size a buffer.
        {"unpacked size beyond what the stream can hold",
         [](packer::Archive& a) { a.entries[1].unpacked = 2000000000; }},
    };
    for (const Damage& d : damages) {
        // A fresh archive for each case keeps the damage from adding up. The change must come
        // before write, which puts it on disk for the store to read.
        TestArchive archive(sampleMembers());
        d.apply(archive.archive);
        archive.write();
        TestStore store(archive);
        Read read = readCapturing(store, "PLANE.3DS");
        EXPECT_FALSE(read.bytes) << d.what;
        // The message repeats the name as the caller spelled it, not as the directory has it.
        EXPECT_EQ(read.printed, "error unpacking PLANE.3DS\n") << d.what;
        EXPECT_TRUE(readCapturing(store, "demo.cfg").bytes) << d.what;
    }
}

// Before anything plays, the archive must be there and hold the directory's
// members; otherwise there is no show, and `why` says what is wrong.
TEST(DataStore, ArchiveCheckNamesWhatIsWrong)
{
    TestArchive archive(sampleMembers());
    std::string why;
    EXPECT_TRUE(TestStore(archive).archiveReadable(why)) << why;

    struct Case {
        const char* what;
        std::string path;
        const char* says;
    };
    const std::string folder = archive.path().substr(0, archive.path().rfind('/'));
    const std::string empty = folder + "/empty.qx7", cut = folder + "/cut.qx7";
    const std::string fifo = folder + "/fifo.qx7";
    // No process opens this FIFO for writing, so a plain blocking open for reading would hang the
    // test.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::fclose(std::fopen(empty.c_str(), "wb"));
    FILE* f = std::fopen(cut.c_str(), "wb");
    // Half of the bytes are written, so the directory's members reach beyond the end of this file.
    std::fwrite(archive.archive.bytes.data(), 1, archive.archive.bytes.size() / 2, f);
    std::fclose(f);
    const Case cases[] = {
        {"missing", "no-such-folder/bzed.qx7", "cannot open \"no-such-folder/bzed.qx7\": No such file"},
        {"empty", empty, "is empty or cannot be read"},
        {"a folder", folder, "is a folder, not a file"},
        {"a FIFO (opening it for reading would wait for a writer)", fifo, "is a FIFO, not a file"},
        {"a device that reads for ever", "/dev/zero", "is a device, not a file"},
        {"cut short", cut, "its members need"},
    };
    for (const Case& c : cases) {
        // Cleared so that the text of the previous case cannot satisfy the search below.
        why.clear();
        EXPECT_FALSE(TestStore(c.path, archive.directory()).archiveReadable(why)) << c.what;
        EXPECT_NE(why.find(c.says), std::string::npos) << c.what << ": " << why;
    }
    // A member read from a FIFO archive says it cannot find it, at once.
    TestStore fromFifo(fifo, archive.directory());
    testing::internal::CaptureStdout();
    EXPECT_EQ(fromFifo.loadRaw(archive.directory().names[0]), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "cannot find " + fifo + "\n");
    // The test made these three files itself beside the archive, so it removes them itself.
    std::remove(fifo.c_str());
    std::remove(empty.c_str());
    std::remove(cut.c_str());
}

// The show's archive in the build folder against the directory compiled in.
TEST(ShowArchive, EveryMemberOfTheBuiltInDirectoryReadsBack)
{
    const ArchiveDirectory& directory = builtInArchiveDirectory();
    const auto archive = testsupport::readFileBytes(QX_BUILD_DIR "/bzed.qx7");
    // With no entries the loop below would check nothing and still pass.
    ASSERT_GT(directory.count, 0);
    TestStore store(QX_BUILD_DIR "/bzed.qx7", directory);
    // Holds the end of the members seen so far. Members must lie back to back from 0: packed sizes
    // of 10 and 20 would need offsets 0 and 10. The final sum must equal the file size, so there
    // are no gaps, overlaps or spare bytes at the end.
    int next = 0;
    for (int i = 0; i < directory.count; ++i) {
        EXPECT_EQ(directory.offsets[i], next) << directory.names[i];
        next += directory.packed[i];
        Read read = readCapturing(store, directory.names[i]);
        EXPECT_TRUE(read.bytes) << directory.names[i];
        EXPECT_EQ(read.printed, "") << directory.names[i];
    }
    EXPECT_EQ(size_t(next), archive.size());

    // Loads the show's real settings under an upper-case name and looks up a value in them, from
    // archive to parsed string.
    std::unique_ptr<unsigned char[]> config(store.loadRaw("DEMO.CFG"));
    ASSERT_TRUE(config);
    std::unique_ptr<char[]> mp3(KeyValueFile::getString(reinterpret_cast<char*>(config.get()), "mp3"));
    ASSERT_TRUE(mp3);
    EXPECT_STREQ(mp3.get(), "quorvex.mp3");
}

} // namespace
