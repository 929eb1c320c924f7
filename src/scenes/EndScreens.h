// EndScreens.h -- what the floating screens of the end scene's second
// movement show, kept process-wide because the "setCamera" frame command of
// "tentacle.swf" reaches its handler without the scene.
//
// A command names what the screen shows next: "Camera0", "inside", "circle",
// "uptop" (the creature from a camera) or "cap N" (grab N of the timeline, 8
// the closing image). Each command starts a two-beat cut during which the old
// screen stays where it was and the camera drifts to the new one.
#pragma once

#include "model/Mat4.h"
#include "swf/swfTimeline.h"

#include <string>

struct EndScreenState {
    std::string screenCamera = "Camera0"; // named by the last command
    std::string previousScreenCamera;     // the name before it
    float cutBlend = 0;                   // beats: 2 right after a command, down to 0
    Mat4 oldScreenMatrix = matIdentity(); // where the previous screen stays during a cut
    Mat4 newScreenMatrix = matIdentity(); // where the new screen is put
    float previousBeatB = 0;              // effective beat of the last frame
    bool distortViews = false;            // after beat 80 of the movement
    bool endingCapture = false;           // after beat 92
    float capturePhase = 0;               // +0.03 per capture screen drawn
    float viewPhase = 0;                  // +0.4 per distorted view screen
};

// The one state of the show.
EndScreenState& endScreens();

// The "setCamera" handler: w[1] becomes the screen's name and a cut starts.
// A command without a name is reported and changes nothing. Returns 0.
int setCameraCommand(swfTimeline*, swfWords words);

// For a "cap" name (first three letters, any case): the number after it,
// with numbers outside 0..8 taken as 8. -1 for any other name.
int captureIndex(const std::string& name);

// The inverse of an affine matrix (rotation, scale and translation).
Mat4 affineInverse(const Mat4& m);
