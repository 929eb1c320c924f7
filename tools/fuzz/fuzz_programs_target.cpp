// fuzz_programs_target.cpp -- any bytes as an "!!VP1.0" or "!!TS1.0"
// program text, compiled through our NV layer on a real GL context. The
// driver is the oracle: a text our translator accepts must be accepted by
// the driver too, else the translation is wrong and the target aborts.
#include "platform/sdl/Display.h"
#include "platform/glext/NvidiaGl.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (!platform::initVideo() || !platform::createWindow("Quorvex fuzz", 64, 64, false) ||
        !platform::createContext() || !platform::makeCurrent()) {
        std::fprintf(stderr, "fuzz-programs: no GL context\n");
        std::exit(1);
    }
    GLuint program = 0;
    glGenProgramsNV(1, &program);
    glBindProgramNV(GL_VERTEX_PROGRAM_NV, program);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Program texts reach nvparse NUL-terminated; both kinds are tried.
    const std::string body(reinterpret_cast<const char*>(data), size);
    for (const std::string& text : {body, "!!VP1.0\n" + body, "!!TS1.0\n" + body}) {
        nvparse(text.c_str());
        for (const char* const* e = nvparse_get_errors(); e && *e; ++e)
            if (std::strstr(*e, "the driver rejected")) {
                std::fprintf(stderr, "accepted by the translator, refused by the driver:\n%s\n%s\n",
                             text.c_str(), *e);
                std::abort();
            }
    }
    while (glGetError() != GL_NO_ERROR) {
    }
    return 0;
}
