// EsContext.cpp -- the ES 3.0 test context through SDL's EGL contexts.
#include "support/EsContext.h"

#include "platform/sdl/Display.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL.h>

#include <vector>

namespace testsupport {

namespace {

// Keeps one hidden SDL window and its ES 3.0 context in two file-level pointers that the functions
// below share. openEsContext fills them on its first call and afterwards only makes the context
// current again; makeEsCurrent asserts that the context exists, so a suite must open it before its
// fixture's SetUp runs. buildEsProgram works on whichever context is current, compiling both
// sources and then linking them.
SDL_Window* esWindow = nullptr;
SDL_GLContext esContext = nullptr;

std::string shaderLog(GLuint shader)
{
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // The extra zero byte keeps the buffer valid when the reported length is 0, so the result is
    // then an empty string.
    std::vector<char> text(static_cast<size_t>(length) + 1, 0);
    glGetShaderInfoLog(shader, length, nullptr, text.data());
    return text.data();
}

GLuint compile(GLenum kind, const std::string& source, std::string& log)
{
    GLuint shader = glCreateShader(kind);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        // Appended, not assigned, so the log holds both messages when both shaders fail.
        log += (kind == GL_VERTEX_SHADER ? "vertex shader: " : "fragment shader: ") +
               shaderLog(shader);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

} // namespace

void openEsContext()
{
    if (!esContext) {
        if (!SDL_WasInit(SDL_INIT_VIDEO)) {
            ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        }
        // SDL reads these attributes when it creates the window and context, so they have to be
        // set first.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
        esWindow = SDL_CreateWindow("Quorvex ES test", SDL_WINDOWPOS_UNDEFINED,
                                    SDL_WINDOWPOS_UNDEFINED, 64, 64,
                                    SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (esWindow)
            esContext = SDL_GL_CreateContext(esWindow);
        // What a later desktop window and context ask for: SDL's defaults.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
        // Checked only after the attributes are restored: a failed ASSERT returns at once and
        // would leave the ES settings in place for the next window.
        ASSERT_NE(esWindow, nullptr) << SDL_GetError();
        ASSERT_NE(esContext, nullptr) << SDL_GetError();
    }
    makeEsCurrent();
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    ASSERT_NE(version, nullptr);
    // rfind from position 0 can match only at the very start, so "OpenGL ES 3.2 ..." passes and a
    // desktop version string fails.
    ASSERT_EQ(std::string(version).rfind("OpenGL ES 3.", 0), 0u) << version;
}

void makeEsCurrent()
{
    ASSERT_NE(esContext, nullptr);
    ASSERT_EQ(SDL_GL_MakeCurrent(esWindow, esContext), 0) << SDL_GetError();
}

void makeDesktopCurrent()
{
    ASSERT_TRUE(platform::makeCurrent());
}

unsigned buildEsProgram(const std::string& vertexSource, const std::string& fragmentSource,
                        std::string& log, const char* const* varyings, int varyingCount)
{
    GLuint vs = compile(GL_VERTEX_SHADER, vertexSource, log);
    GLuint fs = compile(GL_FRAGMENT_SHADER, fragmentSource, log);
    // Both compiles have run by now, so one build reports the errors of both. glDeleteShader
    // ignores the 0 of the one that failed.
    if (!vs || !fs) {
        glDeleteShader(vs);
        glDeleteShader(fs);
        return 0;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    // Captured varyings take effect at link time, so they are named before glLinkProgram.
    if (varyings && varyingCount > 0)
        glTransformFeedbackVaryings(program, varyingCount, varyings, GL_INTERLEAVED_ATTRIBS);
    glLinkProgram(program);
    // An attached shader is only marked for deletion here and goes away with the program.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        GLint length = 0;
        glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
        std::vector<char> text(static_cast<size_t>(length) + 1, 0);
        glGetProgramInfoLog(program, length, nullptr, text.data());
        log += std::string("link: ") + text.data();
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

void EsTest::SetUp()
{
    makeEsCurrent();
    // Each call returns and clears one recorded error, so this repeats until none is left;
    // TearDown then reports only errors raised since.
    while (glGetError() != GL_NO_ERROR) {
    }
}

void EsTest::TearDown()
{
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace testsupport
