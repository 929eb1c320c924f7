// DrawWorker.h -- a second thread that submits drawing: a GL context of its
// own, sharing textures, programs and display lists with the window's, made
// current on a thread of its own, drawing into a picture-sized target of its
// own (colour, depth and stencil, as the picture).
//
// On the software rasteriser each context transforms, clips and bins on the
// thread that submits to it; only the fill is spread over the driver's
// threads. Drawing that does not depend on the rest of a frame can be handed
// to a worker and submitted there while the window's context goes on.
//
// Whether workers are used is decided here: only on the desktop GL path (the
// ES emulation keeps one context's state in one table), with threads, and
// unless QUORVEX_DRAW_THREADS=0 turns them off. Callers keep a single-context
// way of drawing the same thing for when start() says no.
#pragma once

#include <GL/gl.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

struct __GLsync;

namespace platform {

// True when drawing may be handed to worker contexts in this process.
bool drawWorkersAllowed();

class DrawWorker {
public:
    DrawWorker() = default;
    ~DrawWorker();
    DrawWorker(const DrawWorker&) = delete;
    DrawWorker& operator=(const DrawWorker&) = delete;

    // Needs the window context current; leaves it current. False (and the
    // worker stays off) when workers are not allowed or any part of it
    // cannot be made.
    // The target follows the picture: a job handed over after the picture
    // changed size finds the target at the new size (its contents lost).
    bool start(int width, int height);
    void stop(); // waits for a job in hand, then ends the thread and its context
    bool running() const { return thread.joinable(); }

    // Hands a job over and returns at once. The job runs on the worker's
    // thread with its context current, its target bound for drawing and
    // reading, a viewport and scissor box covering it, and the window
    // context's present drawing state carried over (enables, blending,
    // depth, shading, fog, polygon mode: what a scene leaves for the next
    // one to inherit); it sets matrices, colours, programs and textures
    // itself. Drawing the window's context submitted
    // before this call is finished before the job starts, so the job may
    // overwrite what that drawing reads. One job at a time: a second run
    // waits for the first to be joined.
    void run(std::function<void()> job);
    // The same for drawing that is added onto the window context's picture
    // as it stands: the job draws straight into the picture's colour (no
    // depth or stencil), after what the window context drew before this
    // call, while the window context goes on. Only drawing whose order
    // does not matter belongs here (additive blending without depth: every
    // fragment's part is rounded on its own, and 8-bit sums that saturate
    // do so in any order; the driver draws one context's batch at a time).
    // Until join, the window context adds the same way and reads nothing.
    void runOntoPicture(std::function<void()> job);
    // Waits until the job has run and the driver has drawn all it
    // submitted (onto the picture, on a driver that keeps the order of its
    // batches: handed all of it over). After it the window's context may use
    // what the job drew into (the picture, textures it copied into).
    void join();
    bool busy() const { return pending; }

    // For a job: copies the worker's target (colour) into a rectangle or 2D
    // texture of the share group, whole, at (0, 0).
    void copyTargetInto(GLenum textureTarget, GLuint texture) const;

    int width() const { return width_; }
    int height() const { return height_; }

    // The window context's state a job inherits (DrawWorker.cpp).
    struct CarriedState;

private:
    void loop();
    void release(); // the context, its target and the window, with no thread running
    void hand(std::function<void()> work, unsigned pictureColour);
    void resizeTarget(int width, int height); // on the worker's thread, before a job

    void* window = nullptr;  // SDL_Window*, hidden, carries the context
    void* context = nullptr; // SDL_GLContext
    GLuint framebuffer = 0, colour = 0, depth = 0;
    GLuint onPicture = 0;         // the worker's framebuffer on the picture's colour
    GLuint attachedColour = 0;    // the renderbuffer attached to it now
    int width_ = 0, height_ = 0;  // the target's size, the picture's when the job runs
    int wantedWidth = 0, wantedHeight = 0; // the picture's size when the job was handed over

    std::thread thread;
    std::mutex lock;
    std::condition_variable wake, done;
    std::function<void()> job;     // set by run, taken by the thread
    CarriedState* carried = nullptr; // read by run, applied by the thread
    __GLsync* before = nullptr;    // the window context's drawing before the job
    unsigned jobPicture = 0;       // the picture's colour to draw onto, 0 for the own target
    bool pending = false;          // run called, join not yet
    bool finished = false;         // the thread has drawn the job
    bool quit = false;
    bool queueOrdered = false;     // the driver draws all contexts' batches in the order handed over
};

} // namespace platform
