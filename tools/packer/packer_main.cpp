// packer_main.cpp -- packs the built members into the archive and writes the
// directory source:
//   packer --list members.txt --archive bzed.qx7 --source Directory.cpp member-files...
#include "Packer.h"

#include <cstdio>
#include <exception>

namespace {

// Parses the options, loads the listed members and writes the archive and its directory source. A
// single ok flag carries control through the steps: once one fails, the rest are skipped and its
// message is the one printed. Both outputs are written only after all members have been packed in
// memory, so bad input leaves existing files untouched. The exit code is 2 for wrong usage, 1 for
// a failure and 0 for success.
int run(int argc, char** argv)
{
    std::string listPath, archivePath, sourcePath;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // An option in last place has no value to take and falls through to the member files. A
        // repeated option overrides the earlier one.
        if ((arg == "--list" || arg == "--archive" || arg == "--source") && i + 1 < argc) {
            std::string& target = arg == "--list" ? listPath : arg == "--archive" ? archivePath : sourcePath;
            target = argv[++i];
        } else {
            files.push_back(arg);
        }
    }
    if (listPath.empty() || archivePath.empty() || sourcePath.empty()) {
        std::fprintf(stderr, "usage: packer --list <names> --archive <out> --source <out.cpp> <member files>...\n");
        return 2;
    }

    std::string error;
    std::vector<std::string> names, ordered;
    std::vector<packer::Member> members;
    bool ok = packer::readNameList(listPath, names, error) && packer::orderFiles(names, files, ordered, error);
    for (size_t i = 0; ok && i < ordered.size(); ++i) {
        const std::string& file = ordered[i];
        // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is
        // the name.
        packer::Member member{file.substr(file.find_last_of('/') + 1), {}};
        ok = packer::readFile(file, member.bytes, error);
        members.push_back(std::move(member));
    }
    packer::Archive archive;
    ok = ok && packer::pack(members, archive, error);
    const std::string source = ok ? packer::directorySource(archive) : "";
    // The archive goes first; if the source then fails, the new archive stays on disk.
    ok = ok && packer::writeFile(archivePath, archive.bytes.data(), archive.bytes.size(), error) &&
         packer::writeFile(sourcePath, source.data(), source.size(), error);
    if (!ok) {
        std::fprintf(stderr, "packer: %s\n", error.c_str());
        return 1;
    }
    // The first count can be lower than the second, as listed names without a file are left out.
    std::printf("packer: %zu of %zu members, %zu bytes in %s\n", archive.entries.size(), names.size(),
                archive.bytes.size(), archivePath.c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Failures are messages; nothing should throw, but an allocation can.
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "packer: %s\n", e.what());
        return 1;
    }
}
