// LoadingScreen.h -- the picture shown while the show loads: "tamoload.png"
// with a white bar that grows with each loading step.
//
// Drawn on the window's context in pixels (640x480, y down) and presented at
// once; the demo start-up (timeline/Demo.h) drives it.
#pragma once

class DataStore;

// One picture of the loading screen with the bar at value v (0 .. 9 fills
// 40.6 x (v + 1) pixels from x = 101), presented at once.
void drawLoadingBar(float v);
// Binds the loading screen's rectangle texture and fills it from
// "tamoload.png"; false when nothing was uploaded (the bar then shows on black).
bool loadLoadingPicture(DataStore& store);
// Deletes the loading texture once the scenes are built.
void releaseLoadingPicture();
// How many times drawLoadingBar has run in this process.
int loadingBarDraws();
// The loading screen's projection: pixels, y growing downwards.
void setLoadingProjection();
