// Demo.h -- the sequencer: plays the eight timeline scenes one after another
// against the clock, behind a loading screen built by the demo start-up.
//
// Time comes from the show's clock (timeline/ShowClock.h): its wall reading,
// based at the first frame and again at every skip, so the picture cannot
// drift; in followFrameClock mode (capture, the frame tool) from the frame
// clock handed to render instead. Either way a scene sees 0 at its own start.
// With music, the first frame lines the clock up with the music as it is
// heard, at whatever scene the show starts, and the clock follows the music
// should the sound output slip (a stalled device, a busy machine).
//
// The wall clock's scene time is taken for the moment the picture will be
// shown (the reading plus the delay the last frames took to be drawn and
// swapped, timeline/PictureDelay.h), against the music heard then (what was
// handed to the output less the latency the output reports). The clock
// counts from the device buffer the show asks for (40 ms): the time offset's
// default, -0.04 s, takes that back, so the picture is in step with what is
// heard; what the output reports beyond it, the clock counts itself.
#pragma once

#include "render/Effect.h"

class COverlayImage;
class DemoResources;
class MusicStream;
class PictureDelay;
class Scene;
class ShowClock;
struct StartOptions;

class Demo : public Effect {
public:
    // `playMusic` false leaves the soundtrack closed (the frame tool, tests).
    explicit Demo(DemoResources* resources, bool playMusic = true);

    // Builds the next part of the timeline; returns the number of scenes in
    // the list. Called until it returns 8: counts 1, 2, 3, 4, 5, 7, 8.
    int loadStep();
    // Lets every built scene warm the driver up (Scene::warmUp), each with
    // its GL state, matrices and the random sequence kept, then clears the
    // picture. Run once, after the last loading step.
    void warmUpScenes();
    // Starts the show at scene `index` instead of the first; before the first frame.
    void setScene(int index);
    // Puts a built scene at the end of the timeline.
    void append(Scene* scene);

    int prepareFrame() override { return 0; }
    // One frame of the current scene; 1 when the last scene has ended.
    int render(float frameClock) override;
    // `a` skips to the next scene.
    int onChar(int character, int, int) override;

    static constexpr int kMaxScenes = 10; // list capacity, with its null end

    DemoResources* resources;
    COverlayImage* overlay = nullptr;
    MusicStream* music = nullptr;
    bool playMusic;
    bool firstFrame = true;
    bool startingFrame = false; // the frame being drawn is the first
    Scene* scenes[kMaxScenes] = {};
    int current = 0;
    int count = 0;
    bool skip = false;
    double accumulated = 0.0; // seconds: durations of the scenes appended so far
    bool followFrameClock = false;

    // The clock.
    ShowClock* clock;           // the show's clock (tests may hand their own)
    PictureDelay* delay;        // the delay to the shown picture, measured by the main loop
    double base = 0.0;          // seconds: the clock reading the time is based on
                                // (wall, or frame clock in followFrameClock mode)
    float timeOffset = -0.04f;  // seconds, option t: picture minus heard music, less the
                                // 40 ms device buffer (the default puts them in step)
    float syncOffset = 0.0f;    // seconds: timeline time at the base
    bool attributesPushed = false;

private:
    // Scene time at clock reading `now` (wall or frame clock).
    double localTime(const Scene& scene, double now) const;
    // The clock reading the picture drawn now is for: the frame clock, or
    // the wall clock at the moment the picture will be shown.
    double pictureTime(float frameClock);
    void rebaseClock(float frameClock);

    // The soundtrack's part; each does nothing while there is no stream.
    void openMusic();
    void positionMusic(int milliseconds);
    void startMusic();
    float musicTimeAfterTick(); // seconds on the timeline

    void drawOverlay();

    // After the first frame the timeline keeps in step with the music: when
    // the sound output falls behind (or runs ahead) of the clock for several
    // hand-overs in a row, the clock is moved to the music. Off after a skip,
    // which leaves the music where it is on purpose.
    void keepInStepWithMusic();
    static constexpr int kSlipWindow = 3;     // the last hand-overs looked at together
    static constexpr double kLargestSlip = 0.004; // seconds the clock may be off
    bool followingMusic = false;
    double lastHandoverMusic = -1.0; // seconds of music at the last hand-over seen
    double slips[kSlipWindow] = {};  // seconds: timeline minus music at those hand-overs
    long slipCount = 0;              // hand-overs seen

    // Built at the first step, appended at the sixth.
    Scene* heldCredits = nullptr;
    Scene* heldBugs = nullptr;
};

// The demo start-up, run once the window's context is current: extension
// test, resources, Demo, loading screen, the pause, then the Demo to play
// (null when a stop signal cut the load short, or when an extension is
// missing: that is said in one line).
Demo* startDemo(const StartOptions& options);
