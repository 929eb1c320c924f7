// DataStorePrograms.cpp -- vertex-program members compiled into the bound
// NV program.
//
// The compiler's own messages go to standard error, one a line, as it gives
// them; a member that does not compile is also named on standard output with
// its first fault, and counted unreadable. A text that is not a "!!VP1.0"
// program (a texture-shader text, say) is refused before the compiler sees
// it, since the compiler would happily set texture-shader state from it.
#include "resources/DataStore.h"

#include "platform/glext/NvidiaGl.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

// The text's first line, shortened, for saying what the member holds.
std::string firstLine(const char* text)
{
    std::string line;
    for (const char* p = text; *p && *p != '\n' && *p != '\r' && line.size() < 24; ++p)
        line += (*p >= ' ' && *p < 127) ? *p : '?';
    return line;
}

} // namespace

bool DataStore::compileVertexProgram(const char* name)
{
    std::unique_ptr<unsigned char[]> bytes(loadRaw(name));
    const char* text = reinterpret_cast<const char*>(bytes.get());
    const char* member = name ? name : "";
    if (!text) {
        std::printf("programs: cannot read \"%s\", drawn without its vertex program\n", member);
        return false;
    }
    std::string problem;
    if (std::strncmp(text, "!!VP1.0", 7) != 0) {
        problem = "it is not a !!VP1.0 vertex program (it starts \"" + firstLine(text) + "\")";
    } else {
        nvparse(text);
        for (const char* const* e = nvparse_get_errors(); e && *e; ++e) {
            std::fprintf(stderr, "%s\n", *e);
            if (problem.empty())
                problem = *e;
        }
    }
    if (problem.empty())
        return true;
    std::printf("programs: \"%s\" cannot be compiled: %s\n", member, problem.c_str());
    noteUnreadable(name);
    return false;
}
