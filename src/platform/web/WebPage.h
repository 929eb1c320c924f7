// WebPage.h -- what the web platform and the page (index.html) tell each
// other: the modes the page's query asks for, the start after a click, each
// presented frame, and the frame-step mode's requests.
//
// The page's query parameters: scene=N, offset=F, low=1 become the show's
// command line; autoplay=1 starts without waiting for a click; step=1 is the
// frame-step mode, in which the page asks for pictures at timeline times
// (Module.quorvexStepTo(t)) and reads the canvas once each is drawn.
#pragma once

#include <string>

namespace platform {

// The show's command line as the page's query gives it ("/s3/t12.5/g").
std::string pageCommandLine();
// The frame-step mode: no music, the frame clock driven by the page.
bool pageStepMode();

// Says the loading is done and waits, giving the loop back to the browser,
// until the person clicks or presses a key (at once with autoplay=1, or in
// the frame-step mode). The sound is allowed to start from then on.
void pageWaitForStart();
// Each picture handed to the canvas; gives the loop back to the browser
// until its next animation frame.
void pageFramePresented();
// Seconds from the return of pageFramePresented to the picture being shown
// (the browser's compositing).
double pageCompositorDelay();
// Tells the page the timeline time (seconds) of the picture just drawn.
void pageTimelinePicture(double seconds);
// Frame-step mode: waits for the page's next request, a timeline time in
// seconds; negative when the page asks for no more.
double pageNextStep();
// Frame-step mode: the picture for the request is on the canvas.
void pageStepDone(double seconds, int scene);
// The show ended (Escape or its last scene).
void pageShowEnded(int status);
void pageSetFullscreen(bool fullscreen);

// The emulated contexts on the one WebGL context (WebDisplay.cpp).
void* currentWebContext();
void makeWebContextCurrent(void* context);

} // namespace platform
