// WebDrawWorker.cpp -- drawing workers in the browser: none. A page has one
// WebGL context and no thread to submit from, so start() says no and every
// caller draws the same thing on the one context.
#include "platform/sdl/DrawWorker.h"

namespace platform {

bool drawWorkersAllowed()
{
    return false;
}

DrawWorker::~DrawWorker() = default;

bool DrawWorker::start(int, int)
{
    return false;
}

void DrawWorker::stop() {}

// Not reached: callers hand work only to a worker that started.
void DrawWorker::run(std::function<void()>) {}

void DrawWorker::runOntoPicture(std::function<void()>) {}

void DrawWorker::join() {}

void DrawWorker::copyTargetInto(GLenum, GLuint) const {}

} // namespace platform
