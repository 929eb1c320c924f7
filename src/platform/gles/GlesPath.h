// GlesPath.h -- which OpenGL the show draws through: the desktop driver's
// compatibility profile (the default), or OpenGL ES 3.0 with the GL 1.x the
// show uses emulated on top (QUORVEX_GL=es3).
//
// Every gl* function the show calls is defined by this layer
// (GlFunctionList.inc) and goes through one table. On the desktop path the
// table holds the GL library's own entry points, so the driver sees exactly
// the calls it always saw. On the ES path the table holds the emulation
// (EsEmulation.h), which reaches the driver only through the ES 3.0 entry
// points of EsFunctionList.inc. Knows nothing of SDL: the platform's display
// code creates the contexts and tells this layer about them.
#pragma once

namespace gles {

// True when QUORVEX_GL=es3 asks for the ES path (read once). Any other value
// keeps the desktop path; an unknown one is reported once on standard output.
bool esRequested();
// True once the ES emulation is installed (after startEs succeeded).
bool esActive();

// Looks an entry point up in the current context's driver (SDL_GL_GetProcAddress).
using ProcLoader = void* (*)(const char* name);

// With the show's first ES context current: loads the ES 3.0 entry points,
// checks the context really is OpenGL ES 3.0 or later, and installs the
// emulation. False, with a one-line message, when it cannot.
bool startEs(ProcLoader load, void* context);
// After any context was made current (a pbuffer's, the window's again).
void contextCurrent(void* context);
// The same where the show's contexts are emulated on one driver context (the
// browser's WebGL context): the context's state is sent to the driver again.
void contextCurrentOnSharedDriver(void* context);
// Before a context is deleted (it must be current or share with the current one).
void contextDeleted(void* context);

// Draws whatever immediate-mode work is still queued. The emulation does it
// itself before anything that reads or presents the picture; the platform
// calls it before switching contexts.
void flushPending();

} // namespace gles
