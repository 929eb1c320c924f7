// EsEmulation.h -- the GL 1.x functions of GlFunctionList.inc on OpenGL ES
// 3.0, for the table of Dispatch.h.
#pragma once

#include "platform/gles/EsState.h"

namespace gles {

// Fills the table with the emulation (needs es loaded).
void installEmulation();
// The state of the current context, made on first use.
ContextState& current();
void selectContext(void* context);
void forgetContext(void* context);
// Draws the batch waiting, if any.
void flushBatch();

} // namespace gles
