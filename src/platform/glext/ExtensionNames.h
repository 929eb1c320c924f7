// ExtensionNames.h -- the ARB and EXT entry-point names of the extensions the
// show tests for at start-up, served by the core functions they became.
//
// The GL library exports only core entry points, so a call written with the
// extension's suffix (glActiveTextureARB, glSecondaryColor3fEXT, ...) would
// not link. Including this header (platform/glext/NvidiaGl.h includes it) maps
// each such name to its core twin, which has the same meaning.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

// GL_ARB_multitexture
#define glActiveTextureARB glActiveTexture
#define glClientActiveTextureARB glClientActiveTexture
#define glMultiTexCoord1fARB glMultiTexCoord1f
#define glMultiTexCoord2fARB glMultiTexCoord2f
#define glMultiTexCoord2fvARB glMultiTexCoord2fv
#define glMultiTexCoord3fARB glMultiTexCoord3f
#define glMultiTexCoord3fvARB glMultiTexCoord3fv
#define glMultiTexCoord4fARB glMultiTexCoord4f
#define glMultiTexCoord4fvARB glMultiTexCoord4fv
// GL_EXT_secondary_color
#define glSecondaryColor3fEXT glSecondaryColor3f
#define glSecondaryColor3fvEXT glSecondaryColor3fv
// GL_EXT_texture_object
#define glBindTextureEXT glBindTexture
#define glGenTexturesEXT glGenTextures
#define glDeleteTexturesEXT glDeleteTextures
// GL_ARB_texture_compression
#define glCompressedTexImage2DARB glCompressedTexImage2D
