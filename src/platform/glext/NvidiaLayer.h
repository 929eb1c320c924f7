// NvidiaLayer.h -- what the parts of the NVIDIA layer share among
// themselves (platform files only; the engine uses platform/glext/NvidiaGl.h).
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

#include <mutex>
#include <string>
#include <vector>

namespace platform {

using ErrorList = std::vector<std::string>;

// The layer's shared tables (programs, their translations, deferred loads,
// fog selectors) are used from every thread that draws on a context of its
// own: each entry point that reads or changes them holds this lock.
std::recursive_mutex& layerLock();
using LayerGuard = std::lock_guard<std::recursive_mutex>;

// Compiles a "!!VP1.0" text into the bound NV vertex program.
void compileVertexProgram(const char* text, size_t size, ErrorList& errors);
// Compiles a "!!TS1.0" text and issues (or records into the display list
// being compiled) the calls that make it current.
void compileTextureShader(const char* text, size_t size, ErrorList& errors);

// Program strings cannot be loaded while a display list is being compiled
// (GL would record the load instead of doing it): such loads wait here and
// are done by the next layer call made outside list compilation.
bool compilingDisplayList();
void deferProgramLoad(GLenum target, GLuint program, const std::string& text);
void loadPendingPrograms();
// Loads a program string now; false with the driver's message on failure.
bool loadProgramString(GLenum target, GLuint program, const std::string& text,
                       std::string& message);

// Texture-shader state the core-call wrappers change.
void enableTextureShader(bool on);
void setOffsetTextureMatrix(const GLfloat* matrix);
void updateTextureShaderFog();
// What the layer remembers of a context's state, forgotten when the context
// goes (a new one may get the same handle).
void forgetContextState(void* context);

} // namespace platform
