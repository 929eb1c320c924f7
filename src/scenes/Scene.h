// Scene.h -- the base of the eight timeline scenes and the 130 BPM beat clock.
//
// A scene fetches the shared resources it may use from the registry once, at
// construction; the registry creates each on its first request, so every scene
// gets the same instances and resources come into being in loading order.
// The Demo schedules a scene through duration and start, and clears the shared
// "white" flag through `white` when the scene becomes current.
#pragma once

#include "render/Effect.h"

class DemoResources;
class swfScript;
class PBuffer;
class CopyScreenTexture;
class DsdtEffect;
class MessOffsetMap;

class Scene : public Effect {
public:
    explicit Scene(DemoResources* resources);

    int prepareFrame() override { return 0; }
    int render(float) override { return 0; }
    int onChar(int, int, int) override { return 0; }

    // Called once during loading, after every scene is built: draws what the
    // scene's frames draw, with the same GL state combinations, so the
    // driver compiles its shader variants now instead of on the first frame
    // that needs them. It must leave the scene as it found it: no random
    // draws, no animation steps, no one-shot flags, no shared textures
    // written. The Demo keeps the GL state and clears the picture around it.
    // Does nothing unless a scene overrides it.
    virtual void warmUp() {}

    // Hands the driver the drawing submitted so far when a flush is due (see
    // platform/glext/SubmitFlush.h): called between passes, it lets llvmpipe's
    // threads draw while the rest of the frame is submitted.
    static void flushIfDue();

    // Beats at local time t (seconds), in extended precision; 0 before the start.
    long double beatsAt(float t) const;
    // Seconds that `beats` beats last at this scene's tempo.
    long double secondsForBeats(float beats) const;
    // The rhythm animations' frame for a beat count: 16 frames per beat,
    // looping every 128 frames (8 beats).
    static double rhythmFrame(long double beats);

    // Steps rhythm animation `index` (0..3) to local time t and derives
    // rhythmLevel from the blocks it writes.
    void updateRhythm(float t, int index);
    // Copies the picture into grabTexture once, on the first frame whose
    // local time is past grabTime.
    void grabOnce(float t);

    // Shared resources, in the order they are fetched after the four rhythm
    // animations: "interp", "verts", "Good", "white", "SimpleDSDT",
    // "MessDSDT", "PBuffer512x512", "CopyScreen512x512", "CopyScreen640x480".
    swfScript* rhythm[4];
    PBuffer* pbuffer;
    CopyScreenTexture* copy512;
    CopyScreenTexture* copy640;
    DsdtEffect* simpleDsdt;
    MessOffsetMap* messDsdt;
    float* interp; // x, y of the rhythm object on its layer 1
    float* verts;  // its four corner points x0, y0 .. x3, y3
    int* white;    // raised by the rhythm animations' "white" command

    CopyScreenTexture* grabTexture = nullptr; // set by a scene that grabs
    bool grabbed = false;
    float grabTime = 0.0f;    // seconds of local time
    float rhythmLevel = 0.0f; // about 0..1: the pulse of the last rhythm step
    float duration = 0.0f;    // seconds; set by the derived scene
    float start = 0.0f;       // seconds on the timeline; set by the Demo
    float bpm = 130.0f;
    int good = 1;             // quality flag, copied from "Good" at construction
};
