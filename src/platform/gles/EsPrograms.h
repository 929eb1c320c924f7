// EsPrograms.h -- NVIDIA vertex programs on the ES path: the NVIDIA layer
// (platform/glext) hands the emulation the program texts, bindings, c[]
// parameters and tracked matrices; the emulation draws with the program
// translated to a GLSL ES vertex shader (VertexProgramGlsl.h) and its own
// fixed-function fragment stage behind it.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

#include <string>

namespace gles {

// Translates and keeps program `id`; false with a one-line `error`.
bool loadVertexProgram(GLuint id, const std::string& text, std::string& error);
void deleteVertexProgram(GLuint id);
void bindVertexProgram(GLuint id);
// c[address..address+3] follow `matrix` (GL_MODELVIEW, GL_PROJECTION,
// GL_MODELVIEW_PROJECTION_NV, GL_TEXTURE of `textureUnit`, GL_NONE to stop)
// through `transform` (GL_IDENTITY_NV, GL_INVERSE_NV, ...).
void trackMatrix(GLuint address, GLenum matrix, GLenum transform, int textureUnit);
void programParameter(GLuint index, const GLfloat v[4]);

} // namespace gles

namespace gles {

// NVIDIA texture shaders: a translated "!!TS1.0" text, kept under a number
// of its own (0 when it is refused, with a one-line `error`).
unsigned loadTextureShader(const std::string& text, std::string& error);
// Makes texture shader `id` (and its offset matrices) the current one; while
// a display list is compiled, the list does it when called.
void selectTextureShader(unsigned id);
// The offset matrix (a, b, c, d) of stage `unit` of the current texture shader.
void offsetTextureMatrix(int unit, const GLfloat matrix[4]);

} // namespace gles
