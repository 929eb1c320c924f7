// Packer.cpp -- zlib streams back to back and the generated directory source.
#include "Packer.h"

#include <zlib.h>

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>

namespace packer {

namespace {

// Turns a member list and a set of files into one compressed archive, plus C++ source text that
// tells where each stream lies in it. The packer's main takes the steps in order: readNameList,
// orderFiles, readFile for each file, pack, then directorySource, each feeding the next, with no
// state kept between calls. The functions that can fail return false and put the reason in error,
// which they leave alone on success. Member names keep their spelling throughout; lower case
// serves just to detect clashes.
std::string baseName(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The carriage return is in the set because getline leaves it on lines that end in CR LF. For "
// ab \r" first is 2 and last is 3, so two characters are kept; a line of nothing but blanks
// becomes empty.
std::string trim(const std::string& line)
{
    size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return "";
    size_t last = line.find_last_not_of(" \t\r");
    return line.substr(first, last - first + 1);
}

// Changes ASCII letters only and ignores the locale, so the clash checks give the same answer on
// every machine.
std::string lowerCase(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

// A C string literal for a member name.
std::string quoted(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        // A bare quote would end the generated literal early and a bare backslash would start an
        // escape, so each gets a backslash in front.
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

} // namespace

// Appends to names without clearing it; after a failure it still holds the names read before the
// bad line.
bool readNameList(const std::string& path, std::vector<std::string>& names, std::string& error)
{
    std::vector<unsigned char> bytes;
    if (!readFile(path, bytes, error)) {
        error = "cannot read member list: " + error;
        return false;
    }
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    std::map<std::string, std::string> seen; // by the name in lower case
    std::string line;
    while (std::getline(in, line)) {
        std::string name = trim(line);
        // The test comes after trimming, so an indented # line is a comment too.
        if (name.empty() || name[0] == '#')
            continue;
        // emplace does not replace an existing entry: on a clash, first.first points at the
        // earlier spelling, which tells a plain repeat from a difference in case.
        const auto first = seen.emplace(lowerCase(name), name);
        if (!first.second) {
            error = first.first->second == name
                        ? "member " + name + " is listed twice in " + path
                        : "members " + first.first->second + " and " + name + " in " + path +
                              " differ only in case; the show finds members ignoring case, so " + name +
                              " could never be read";
            return false;
        }
        names.push_back(name);
    }
    return true;
}

bool orderFiles(const std::vector<std::string>& names, const std::vector<std::string>& files,
                std::vector<std::string>& ordered, std::string& error)
{
    // One slot per listed name, at the same index, with an empty string meaning no file so far.
    // With the list a, b, c and the files x/c, y/a the slots become y/a, empty, x/c, so the result
    // is y/a, x/c whatever the order of the arguments.
    std::vector<std::string> byName(names.size());
    for (const std::string& file : files) {
        std::string name = baseName(file);
        size_t i = 0;
        while (i < names.size() && names[i] != name)
            ++i;
        if (i == names.size()) {
            error = "member " + name + " is not on the member list";
            return false;
        }
        if (!byName[i].empty()) {
            error = "member " + name + " is given twice";
            return false;
        }
        byName[i] = file;
    }
    for (const std::string& file : byName)
        if (!file.empty())
            ordered.push_back(file);
    return true;
}

bool readFile(const std::string& path, std::vector<unsigned char>& bytes, std::string& error)
{
    // Only regular files: a folder opens but cannot be read, and a FIFO
    // would wait for a writer.
    struct stat status {};
    // Until the file is open, a failure leaves the caller's bytes as they were; a read error later
    // leaves them partly filled.
    if (stat(path.c_str(), &status) != 0) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    if (S_ISDIR(status.st_mode)) {
        error = path + " is a folder, not a member file";
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        error = path + " is not a regular file";
        return false;
    }
    FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    bytes.clear();
    unsigned char block[65536];
    // fread returns 0 both at the end of the file and on an error, so ferror has to tell them
    // apart, and before fclose ends the stream.
    for (size_t got; (got = std::fread(block, 1, sizeof block, in)) > 0;)
        bytes.insert(bytes.end(), block, block + got);
    const bool failed = std::ferror(in) != 0;
    std::fclose(in);
    if (failed) {
        error = "cannot read " + path;
        return false;
    }
    return true;
}

bool writeFile(const std::string& path, const void* data, size_t size, std::string& error)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        error = "cannot create " + path;
        return false;
    }
    // An empty file writes nothing: fwrite must not get a null pointer.
    bool ok = size == 0 || std::fwrite(data, 1, size, file) == size;
    // fclose comes first in the expression so that it runs even after a short write. It also
    // flushes the buffer, so a full disk may show up only here.
    ok = std::fclose(file) == 0 && ok;
    if (!ok)
        error = "cannot write " + path;
    return ok;
}

bool pack(const std::vector<Member>& members, Archive& archive, std::string& error)
{
    archive = Archive();
    std::map<std::string, std::string> seen; // by the name in lower case
    for (const Member& member : members) {
        const auto first = seen.emplace(lowerCase(member.name), member.name);
        if (!first.second) {
            error = first.first->second == member.name
                        ? "member " + member.name + " is given twice"
                        : "members " + first.first->second + " and " + member.name +
                              " differ only in case; the show finds members ignoring case, so " +
                              member.name + " could never be read";
            return false;
        }
        // Sizes and offsets are stored as int in the directory; this check and the one on the
        // archive's total keep the casts below in range.
        if (member.bytes.size() > size_t(INT_MAX)) {
            error = "member " + member.name + " is too large";
            return false;
        }
        // packedSize goes in as the room available, the worst case for this input, and compress
        // overwrites it with the length really used.
        uLongf packedSize = compressBound(member.bytes.size());
        std::vector<unsigned char> stream(packedSize);
        if (compress(stream.data(), &packedSize, member.bytes.data(), member.bytes.size()) != Z_OK) {
            error = "cannot compress member " + member.name;
            return false;
        }
        if (archive.bytes.size() + packedSize > size_t(INT_MAX)) {
            error = "archive grows past 2 GB at member " + member.name;
            return false;
        }
        // The offset is the archive's length before this stream is added, so the entry must be
        // made before the insert. Streams of 100 and 40 bytes get offsets 0 and 100.
        archive.entries.push_back({member.name, int(archive.bytes.size()), int(packedSize),
                                   int(member.bytes.size())});
        // Copies packedSize bytes, not the whole buffer, whose unused tail would otherwise shift
        // the following streams.
        archive.bytes.insert(archive.bytes.end(), stream.begin(), stream.begin() + packedSize);
    }
    return true;
}

std::string directorySource(const Archive& archive)
{
    std::ostringstream s;
    s << "// The directory of the packed archive, written by the packer with the archive.\n"
         "#include \"resources/ArchiveDirectory.h\"\n\n";
    const size_t count = archive.entries.size();
    // C++ has no arrays of length zero, so an empty archive gets a directory with count 0 and null
    // pointers.
    if (count == 0) {
        s << "const ArchiveDirectory& builtInArchiveDirectory()\n{\n"
             "    static const ArchiveDirectory directory{0, nullptr, nullptr, nullptr, nullptr};\n"
             "    return directory;\n}\n";
        return s.str();
    }
    s << "namespace {\n\n";
    s << "const char* const kNames[" << count << "] = {\n";
    for (const Entry& e : archive.entries)
        s << "    " << quoted(e.name) << ",\n";
    s << "};\n";
    const char* arrays[3] = {"kOffsets", "kPacked", "kUnpacked"};
    // The three number arrays share one loop and keep the order of entries, so index i means the
    // same member in each of them and in kNames.
    for (int a = 0; a < 3; ++a) {
        s << "const int " << arrays[a] << "[" << count << "] = {\n";
        for (const Entry& e : archive.entries)
            s << "    " << (a == 0 ? e.offset : a == 1 ? e.packed : e.unpacked) << ",\n";
        s << "};\n";
    }
    s << "\n} // namespace\n\n"
         "const ArchiveDirectory& builtInArchiveDirectory()\n{\n"
         "    static const ArchiveDirectory directory{"
      << count << ", kNames, kOffsets, kPacked, kUnpacked};\n"
                  "    return directory;\n}\n";
    return s.str();
}

} // namespace packer
