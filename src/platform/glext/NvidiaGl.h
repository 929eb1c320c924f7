// NvidiaGl.h -- the NVIDIA vertex-program, texture-shader and SGIX shadow
// calls the engine makes, served on what current drivers offer.
//
// Include this header (instead of, or after, <GL/gl.h> and <GL/glext.h>) in
// every file that uses GL_NV_vertex_program, GL_NV_texture_shader or the SGIX
// shadow enums. It redirects those entry points, and the few core calls that
// take NVIDIA or SGIX enums (glEnable, glDisable, glTexEnvfv, glTexImage2D,
// glTexParameteri), to the layer in platform/; everything else goes to GL
// unchanged (ARB/EXT-suffixed names reach their core twins: ExtensionNames.h).
// Program texts are compiled by nvparse():
//   "!!VP1.0"  becomes an ARB vertex program in the bound program object;
//   "!!TS1.0"  becomes an ARB fragment program, bound (and its offset
//              matrices set) by whatever nvparse records, so the text can be
//              compiled into a display list.
// Errors of the last nvparse() call are read with nvparse_get_errors().
#pragma once

#include "platform/glext/ExtensionNames.h"

#include <GL/gl.h>
#include <GL/glext.h>

namespace platform {

// Compiles one program text (see above). A null text is an error.
void nvparse(const char* text);
// The messages of the last nvparse() call, a null-terminated list (empty
// when it succeeded). Valid until the next call.
const char* const* nvparse_get_errors();

// GL_NV_vertex_program over ARB_vertex_program.
void nvGenPrograms(GLsizei n, GLuint* programs);
void nvDeletePrograms(GLsizei n, const GLuint* programs);
void nvBindProgram(GLenum target, GLuint id);
void nvTrackMatrix(GLenum target, GLuint address, GLenum matrix, GLenum transform);
void nvProgramParameter4f(GLenum target, GLuint index, GLfloat x, GLfloat y, GLfloat z, GLfloat w);
void nvProgramParameter4fv(GLenum target, GLuint index, const GLfloat* v);
void nvVertexAttrib4f(GLuint index, GLfloat x, GLfloat y, GLfloat z, GLfloat w);
void nvVertexAttrib4fv(GLuint index, const GLfloat* v);

// Core calls that understand the NVIDIA and SGIX enums.
void nvEnable(GLenum cap);
void nvDisable(GLenum cap);
void nvTexEnvfv(GLenum target, GLenum pname, const GLfloat* params);
void nvTexParameteri(GLenum target, GLenum pname, GLint param);
void nvTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width,
                  GLsizei height, GLint border, GLenum format, GLenum type, const void* pixels);

} // namespace platform

using platform::nvparse;
using platform::nvparse_get_errors;

// The platform files that implement the layer call the real GL entry points.
#ifndef QX_NVIDIA_GL_IMPLEMENTATION
#define glGenProgramsNV platform::nvGenPrograms
#define glDeleteProgramsNV platform::nvDeletePrograms
#define glBindProgramNV platform::nvBindProgram
#define glTrackMatrixNV platform::nvTrackMatrix
#define glProgramParameter4fNV platform::nvProgramParameter4f
#define glProgramParameter4fvNV platform::nvProgramParameter4fv
#define glVertexAttrib4fNV platform::nvVertexAttrib4f
#define glVertexAttrib4fvNV platform::nvVertexAttrib4fv
#define glEnable platform::nvEnable
#define glDisable platform::nvDisable
#define glTexEnvfv platform::nvTexEnvfv
#define glTexParameteri platform::nvTexParameteri
#define glTexImage2D platform::nvTexImage2D
#endif
