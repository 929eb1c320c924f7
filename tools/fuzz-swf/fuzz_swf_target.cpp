// fuzz_swf_target.cpp -- the fuzzing target over the animation player: any
// bytes go through the reader, a timeline played back and forth, and a
// swfScript with watches on every layer, commands and object callbacks.
// Built for libFuzzer (make fuzz) and as a replay driver in the normal build.
#include "swf/swfReader.h"
#include "swf/swfScript.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The player's messages for empty layers would flood the run.
    if (!std::freopen("/dev/null", "w", stdout))
        return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        swfTimeline timeline;
        swfReader reader(&timeline, data, size);
        timeline.objectCallbacks["spin"] = [](swfTimeline*, std::vector<swfObject*> objects) {
            for (swfObject* o : objects)
                (void)o->color[0];
        };
        for (double t : {2.5, 0.0, 7.0, 3.0, -2.0, 1e10, 5.0})
            timeline.playTo(t);
    }

    swfScript script(data, size);
    static float values[swfTimeline::layerCount][14];
    for (int layer = 0; layer < swfTimeline::layerCount; ++layer) {
        script.watchColor(layer, values[layer]);
        script.watchCorners(layer, values[layer] + 4);
        script.watchPosition(layer, values[layer] + 12);
    }
    int commands = 0;
    script.addCommand("white", [&](swfTimeline*, swfWords w) { return commands += int(w.size()), 0; });
    script.addCommand("setCamera", [&](swfTimeline*, swfWords) { return ++commands, 1; });
    if (swfTimeline* primary = script.primaryTimeline())
        primary->objectCallbacks["spin"] = [](swfTimeline*, std::vector<swfObject*>) {};

    // Forward, through a wrap, backwards, far out, and odd values; then the
    // same without looping.
    const double positions[] = {0, 0.5, 1.25, 2.75, 2.5, 7.99, 8.0, 9.5, 31.25, 130.5, 0.1,
                                -0.5, -7.25, 1e9, 1e300, std::numeric_limits<double>::quiet_NaN(),
                                std::numeric_limits<double>::infinity(), 3.5};
    for (double t : positions)
        script.update(t);
    script.loop = false;
    for (double t : positions)
        script.update(t);
    return 0;
}
