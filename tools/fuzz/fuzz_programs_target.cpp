// fuzz_programs_target.cpp -- any bytes as an "!!VP1.0" or "!!TS1.0"
// program text, compiled through our NV layer on a real GL context, and
// translated to GLSL ES 3.00 and compiled there too (the desktop context
// takes "#version 300 es" shaders). The driver is the oracle: a text our
// translators accept must be accepted by the driver too, else the
// translation is wrong and the target aborts.
#include "platform/sdl/Display.h"
#include "platform/glext/NvidiaGl.h"
#include "platform/gles/TextureShaderGlsl.h"
#include "platform/gles/VertexProgramGlsl.h"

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

namespace {

// Compiles one GLSL ES shader; aborts with the text when the driver refuses it.
void compileOrAbort(GLenum kind, const std::string& source, const std::string& text)
{
    GLuint shader = glCreateShader(kind);
    const char* s = source.c_str();
    glShaderSource(shader, 1, &s, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {0};
        glGetShaderInfoLog(shader, sizeof log - 1, nullptr, log);
        std::fprintf(stderr, "accepted by the GLSL translator, refused by the driver:\n%s\n%s\n%s\n",
                     text.c_str(), source.c_str(), log);
        std::abort();
    }
    glDeleteShader(shader);
}

void translateToGlsl(const std::string& text)
{
    const gles::GlslVertexProgram vp = gles::translateVertexProgram(text);
    if (vp.ok)
        compileOrAbort(GL_VERTEX_SHADER, vp.source, text);
    const gles::GlslTextureShader ts = gles::translateTextureShader(text);
    if (ts.ok)
        compileOrAbort(GL_FRAGMENT_SHADER,
                       "#version 300 es\nprecision highp float;\nin vec4 qx_col0;\n"
                       "in vec4 qx_tex0; in vec4 qx_tex1; in vec4 qx_tex2; in vec4 qx_tex3;\n" +
                           ts.declarations + "out vec4 qx_fragment;\nvoid main() {\n" +
                           ts.fragmentBody + "    qx_fragment = qx_textureShaderColour;\n}\n",
                       text);
}

} // namespace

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
        translateToGlsl(text);
    }
    while (glGetError() != GL_NO_ERROR) {
    }
    return 0;
}
