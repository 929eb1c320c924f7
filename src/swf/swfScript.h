// swfScript.h -- the animation player scenes hold. It draws nothing: it
// plays two copies of an SWF timeline, one at frame position t and a
// look-ahead at t + 1, and writes watched values of the first object on
// chosen layers, interpolated by the fraction of t, into the caller's floats.
//
// Frame commands of the animation reach handlers registered with addCommand,
// once, from the primary timeline.
#pragma once

#include "swf/swfTimeline.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct swfWatch {
    enum Kind { color = 0, corners = 1, position = 2 };
    int kind = 0;
    int layer = 0;                 // depth 0..19
    float* destination = nullptr;  // 4, 8 or 2 floats, owned by the caller
    bool reported = false;         // its empty layer has been reported
};

class swfScript {
public:
    // From an SWF image of `size` bytes in memory (not kept). A null image
    // prints "screwup in swfScript constructor" and leaves a player without
    // timelines, which update ignores.
    swfScript(const unsigned char* image, size_t size);
    // From a file path.
    explicit swfScript(const char* path);
    swfScript(const swfScript&) = delete;
    swfScript& operator=(const swfScript&) = delete;

    // Registers a frame-command handler on the primary timeline.
    void addCommand(const std::string& name, const swfCommandHandler& handler);
    // Appends a watch; a layer outside 0..19 is ignored with a message. A
    // layer that no frame places an object on is reported at once (as
    // update reports an empty layer).
    void addWatch(int kind, int layer, float* destination);
    void watchColor(int layer, float* rgba) { addWatch(swfWatch::color, layer, rgba); }
    // x0, y0 .. x3, y3: the transformed corners times 0.05.
    void watchCorners(int layer, float* corners) { addWatch(swfWatch::corners, layer, corners); }
    // x, y: the translation of the object's last matrix, pixels.
    void watchPosition(int layer, float* xy) { addWatch(swfWatch::position, layer, xy); }

    // Plays to frame position t (wrapped by the frame count when loop is on)
    // and writes every watch. A watch whose layer is empty leaves its
    // destination as it was; that is reported once a watch, naming the
    // source, and `onUnusable` is called then (not for a file that was
    // refused, whose reading already failed).
    void update(double t);

    // Where the animation came from ("bar3.swf"), for messages.
    void setSource(const std::string& name) { source = name; }
    const std::string& sourceName() const { return source; }
    // Why the file could not be read to its end; empty when it could.
    std::string readProblem() const;
    // Called once, the first time a watch finds its layer empty.
    std::function<void()> onUnusable;

    bool loop = true;

    swfTimeline* primaryTimeline() { return primary.get(); }
    swfTimeline* lookAheadTimeline() { return lookAhead.get(); }

private:
    void build(const unsigned char* image, size_t size);
    void reportEmptyLayer(swfWatch& watch);

    std::unique_ptr<swfTimeline> primary;   // runs frame commands
    std::unique_ptr<swfTimeline> lookAhead; // commandsEnabled off
    std::vector<swfWatch> watches;          // in the order added
    std::string source;                     // member or file name; may be empty
    bool unusableReported = false;
};
