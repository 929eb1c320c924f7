// seeds_main.cpp -- fuzz-seeds MEMBER-LIST SEED-ROOT HAND-SEEDS: the seed
// corpora of the fuzzing targets, from the show's own members (listed one
// path a line, as the content build writes them) and the hand-written
// seeds: SEED-ROOT/fuzz-<kind>-seeds/ for 3ds, images, programs, keyvalue
// and archive. The archive seeds are small archives packed from members.
#include "Packer.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The result is the middle part of a seed directory's name, so it must match the list of kinds in
// main. The extension is lowered first, so ".JPG" counts as ".jpg"; an empty result means the
// member is no seed by itself.
std::string kindOf(const fs::path& path)
{
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    if (extension == ".3ds")
        return "3ds";
    if (extension == ".png" || extension == ".jpg")
        return "images";
    if (extension == ".vpc")
        return "programs";
    if (extension == ".cfg")
        return "keyvalue";
    return "";
}

// Lowest byte first, as the archive target's number() reads it: 0x1234 becomes 34 12 00 00.
// Shifting as unsigned keeps negative values well defined, so -1 gives four FF bytes.
void putNumber(std::vector<unsigned char>& out, int value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back((unsigned(value) >> (8 * i)) & 255);
}

// The archive target's input: a count, the entries, then the archive.
std::vector<unsigned char> archiveInput(const packer::Archive& archive, int lie)
{
    // The target takes this byte modulo 9, so up to 8 entries come through unchanged; main packs
    // at most three.
    std::vector<unsigned char> out{static_cast<unsigned char>(archive.entries.size())};
    for (const packer::Entry& e : archive.entries) {
        putNumber(out, e.offset);
        // Both sizes are shifted by lie while the offset stays right, so a nonzero lie makes the
        // directory disagree with the archive bytes by that amount.
        putNumber(out, e.packed + lie);
        putNumber(out, e.unpacked + lie);
    }
    out.insert(out.end(), archive.bytes.begin(), archive.bytes.end());
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: fuzz-seeds MEMBER-LIST SEED-ROOT HAND-SEEDS\n");
        return 2;
    }
    // The directories must exist before the copies below, because copy_file does not create them.
    const fs::path root = argv[2];
    for (const char* kind : {"3ds", "images", "programs", "keyvalue", "archive"})
        fs::create_directories(root / ("fuzz-" + std::string(kind) + "-seeds"));

    std::ifstream list(argv[1]);
    std::vector<packer::Member> small;
    std::string error;
    for (std::string line; std::getline(list, line);) {
        if (line.empty())
            continue;
        const fs::path path = line;
        const std::string kind = kindOf(path);
        std::vector<unsigned char> bytes;
        // Members of no known kind are read too, since a small one may still go into the archive.
        if (!packer::readFile(line, bytes, error)) {
            std::fprintf(stderr, "fuzz-seeds: %s\n", error.c_str());
            return 1;
        }
        if (!kind.empty())
            fs::copy_file(path, root / ("fuzz-" + kind + "-seeds") / path.filename(),
                          fs::copy_options::overwrite_existing);
        // Takes the first three members under 4096 bytes in list order, whatever their kind, which
        // keeps the archive seeds small.
        if (bytes.size() < 4096 && small.size() < 3)
            small.push_back({path.filename().string(), bytes});
    }
    // The directory a hand seed lies in names its kind: HAND-SEEDS/keyvalue/a.cfg goes to
    // fuzz-keyvalue-seeds/a.cfg. A directory name outside the five kinds has no target directory,
    // and copy_file throws. Running after the members, a hand seed replaces a member of the same
    // file name.
    for (const auto& entry : fs::recursive_directory_iterator(argv[3]))
        if (entry.is_regular_file())
            fs::copy_file(entry.path(),
                          root / ("fuzz-" + entry.path().parent_path().filename().string() + "-seeds") /
                              entry.path().filename(),
                          fs::copy_options::overwrite_existing);

    packer::Archive archive;
    if (!packer::pack(small, archive, error)) {
        std::fprintf(stderr, "fuzz-seeds: %s\n", error.c_str());
        return 1;
    }
    // One honest directory and two that are off by one either way. Adding 1 keeps the minus sign
    // out of the names: 0, 1 and -1 give archive1.bin, archive2.bin and archive0.bin.
    for (int lie : {0, 1, -1}) {
        const std::vector<unsigned char> input = archiveInput(archive, lie);
        const fs::path out = root / "fuzz-archive-seeds" / ("archive" + std::to_string(lie + 1) + ".bin");
        if (!packer::writeFile(out.string(), input.data(), input.size(), error)) {
            std::fprintf(stderr, "fuzz-seeds: %s\n", error.c_str());
            return 1;
        }
    }
    return 0;
}
