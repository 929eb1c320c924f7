// FrameTimes.h -- what each frame of a frame-tool run cost, per scene, and
// the report printed at the end: each scene's frames per second and its
// longest frames, so that a drop shows at once.
#pragma once

#include <map>
#include <string>
#include <vector>

class FrameTimes {
public:
    // One frame of `scene` at timeline time `at` (seconds) that took `ms`.
    void add(int scene, double at, double ms);

    struct Frame {
        double at; // seconds on the timeline
        int scene;
        double ms;
    };
    struct Scene {
        int frames = 0;
        double totalMs = 0.0;
        std::vector<Frame> longest; // the longest first, at most kKept
    };
    static constexpr size_t kKept = 3;

    const std::map<int, Scene>& scenes() const { return perScene; }
    // The longest frames of the whole run, the longest first (at most kKept).
    std::vector<Frame> longest() const;

    // Lines such as
    //   quorvex-frames: scene 0: 739 frames, 152.4 frames per second (6.56 ms), longest 9.81 ms at 12.470 s, ...
    //   quorvex-frames: longest frames: 14.200 s scene 0 9.81 ms, ...
    std::string report() const;

private:
    std::map<int, Scene> perScene;
};
