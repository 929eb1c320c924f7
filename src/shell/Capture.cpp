// Capture.cpp -- the capture step on the show's clock and the capture file.
#include "shell/Capture.h"

#include "platform/sdl/Display.h"
#include "shell/ShellState.h"
#include "timeline/ShowClock.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <cstdio>
#include <cstdlib>
#include <string>

// Records the picture at a limited rate and hides the cost from the show's clock. captureStep()
// opens the file through openCapture() if nobody has yet, and later steps read the picture back
// and hand it to the writer. closeCapture() finishes the file and prints the outcome. All three
// work on shell.capture, where fileOpen means that opening was attempted, while the writer's
// hasStream() tells whether frames can be written.
void openCapture(ShellState& shell)
{
    CaptureState& capture = shell.capture;
    if (capture.fileOpen || capture.closed)
        return;
    // The file's frames are the picture's size now; the picture keeps it
    // while the file is open.
    const platform::PictureSize picture = platform::pictureSize();
    const int w = picture.width, h = picture.height;
    capture.width = w;
    capture.height = h;
    platform::setPictureFollowsWindow(false);
    platform::AviWriter& writer = capture.writer;
    if (const char* chosen = std::getenv("QUORVEX_AVI_COMPRESSOR"); chosen && *chosen)
        writer.compressor = chosen;
    if (!writer.open(capture.fileName.c_str(), capture.fps, w, h)) {
        std::printf("capture: nothing is recorded into %s: %s\n", capture.fileName.c_str(),
                    writer.error().c_str());
        // Choosing no compressor is asking for no file; anything else failed.
        if (writer.compressor != "none") {
            capture.failed = true;
            capture.failure = writer.error();
        }
    }
    capture.pixels.assign(static_cast<size_t>(w) * h * 4, 0);
    // Set after a refusal too, so later steps don't try to open the file again and closeCapture()
    // still runs.
    capture.fileOpen = true;
}

void captureStep(ShellState& shell)
{
    CaptureState& capture = shell.capture;
    ShowClock& clock = *shell.clock;
    const double c = clock.wallSeconds();
    // A negative lastCaptureEnd lets the first step through. At 20 fps the gap must exceed 0.05 s:
    // 0.04 s after the last step returns here, 0.06 s goes on.
    if (capture.lastCaptureEnd >= 0.0 && c - capture.lastCaptureEnd <= 1.0 / capture.fps)
        return;
    // The frame's own drawing is show time: let it finish before the step
    // starts counting (reading the picture back would wait for it anyway).
    if (capture.fileOpen && capture.writer.hasStream())
        glFinish();
    // Taken after glFinish(), so only the capture's own work is set aside, not the drawing of the
    // frame.
    const double d = clock.wallSeconds();
    if (!capture.fileOpen) {
        // This step only opens the file; the first frame is recorded by a later step.
        openCapture(shell);
    } else if (capture.writer.hasStream()) {
        // Rows of 4-byte pixels are already multiples of 4, so they are packed without padding and
        // fill the buffer exactly. Set here because pack alignment is global GL state that other
        // code may change.
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(0, 0, capture.width, capture.height, GL_BGRA, GL_UNSIGNED_BYTE,
                     capture.pixels.data());
        if (capture.writer.writeFrame(capture.pixels.data())) {
            capture.recorded += 1;
            capture.recordSeconds += clock.wallSeconds() - d;
        } else {
            std::printf("capture: %s stopped after %d frames: %s\n", capture.fileName.c_str(),
                        capture.recorded, capture.writer.error().c_str());
            capture.failed = true;
            capture.failure = "stopped after " + std::to_string(capture.recorded) +
                              " frames: " + capture.writer.error();
        }
    }
    const double e = clock.wallSeconds();
    capture.lastCaptureEnd = e;
    // Covers opening as well as recording: a step from 10.000 to 10.012 s takes 0.012 s out of
    // show time.
    clock.setAside(e - d);
    capture.setAsideSeconds += e - d;
}

void closeCapture(ShellState& shell)
{
    CaptureState& capture = shell.capture;
    if (!capture.fileOpen)
        return;
    // Asked before close(), which ends the stream; the answer decides below whether there is
    // anything to report.
    const bool wasWriting = capture.writer.hasStream();
    const bool finished = capture.writer.close();
    capture.fileOpen = false;
    capture.closed = true;
    // Checked only after close(), so a failed capture still releases its writer.
    if (capture.failed) {
        std::printf("capture: %s was not recorded: %s; it is as it was before\n",
                    capture.fileName.c_str(), capture.failure.c_str());
        return;
    }
    if (!wasWriting)
        return;
    // Closing without a single frame is not counted as a failure, so failed stays false here.
    if (!finished && capture.recorded == 0) {
        std::printf("capture: no frame was recorded; %s is as it was before\n", capture.fileName.c_str());
    } else if (!finished) {
        capture.failed = true;
        capture.failure = capture.writer.error();
        std::printf("capture: %s could not be finished: %s; it is as it was before\n",
                    capture.fileName.c_str(), capture.writer.error().c_str());
    } else
        std::printf("capture: %d frames in %s (%s), %.1f ms each taken from the show\n",
                    capture.recorded, capture.fileName.c_str(), capture.writer.compressor.c_str(),
                    capture.recorded ? capture.recordSeconds * 1000.0 / capture.recorded : 0.0);
}
