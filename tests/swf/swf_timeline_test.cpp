// The timeline: playTo's incremental replay and restarts, the place and
// remove handlers, and the display-list tags as the reader records them.
#include "SwfTestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

using namespace swftest;

namespace {

// `frames` frames, each running the command "f,<index>"; frame 0 also places
// character 1 on layer 1. Ends with ShowFrame and End (one more, empty frame).
Bytes countingFile(int frames)
{
    TagStream tags;
    tags.defineShape(3, whiteBox(1));
    for (int i = 0; i < frames; ++i) {
        // The object is placed in frame 0 only, so the number of objects on layer 1 shows how
        // often frame 0 has been applied.
        if (i == 0)
            tags.placeObject2(1, 1, translation(0, 0), std::nullopt);
        tags.doAction(swfauthor::Actions().getUrl("", "f," + std::to_string(i)));
        tags.showFrame();
    }
    tags.end();
    return fileOf(tags, frames);
}

// Registers a handler for "f" that notes the frame number of each command run. The caller owns the
// returned vector and must keep it alive while the timeline plays, because the handler holds a
// plain pointer to it.
std::vector<int>* recordFrames(swfTimeline& timeline)
{
    auto* applied = new std::vector<int>;
    timeline.registerCommand("f", [applied](swfTimeline*, swfWords w) {
        applied->push_back(std::atoi(w.at(1).c_str()));
        return 0;
    });
    return applied;
}

TEST(SwfTimelinePlay, IncrementalReplayAndRestarts)
{
    // A step back applies frame 0 and stops there, leaving the rest to the next call: after 5.0,
    // playing to 3.0 gives {0}, and playing to 3.0 again gives {1, 2, 3}. The layers are not
    // emptied on a restart, so layer 1 then holds two objects. A new timeline stands at frame -1;
    // -0.5 falls in that same frame and does nothing, while -3 lies before it and restarts.
    struct Case {
        const char* name;
        int frames;
        std::vector<double> before; // calls whose effects are not checked
        double t;
        std::vector<int> applied;
        int currentFrame;
        size_t objectsOnLayer1;
    } cases[] = {
        {"forward from construction", 8, {}, 2.7, {0, 1, 2}, 2, 1},
        {"same frame applies nothing", 8, {2.7}, 2.9, {}, 2, 1},
        {"back restarts with frame 0 only", 8, {5.0}, 3.0, {0}, 0, 2},
        {"after a restart the rest follows", 8, {5.0, 3.0}, 3.0, {1, 2, 3}, 3, 2},
        {"before frame 0 does nothing", 8, {}, -0.5, {}, -1, 0},
        {"far before frame 0 restarts", 8, {}, -3, {0}, 0, 1},
        {"past the end skips missing frames", 3, {}, 10, {0, 1, 2}, 10, 1},
        {"beyond the end stays silent", 3, {10}, 12, {}, 12, 1},
        {"NaN restarts instead of misbehaving", 8, {4}, std::nan(""), {0}, 0, 2},
        {"huge positions are clamped", 8, {}, 1e300, {0, 1, 2, 3, 4, 5, 6, 7}, 1000000000, 1},
    };
    for (const Case& c : cases) {
        const Bytes file = countingFile(c.frames);
        swfTimeline timeline(file.data(), file.size());
        std::unique_ptr<std::vector<int>> applied(recordFrames(timeline));
        for (double t : c.before)
            timeline.playTo(t);
        // Drops what the preparing calls recorded, so that only the frames applied by the checked
        // call are compared.
        applied->clear();
        timeline.playTo(c.t);
        EXPECT_EQ(*applied, c.applied) << c.name;
        EXPECT_EQ(timeline.currentFrame, c.currentFrame) << c.name;
        EXPECT_EQ(timeline.layer(1).objects.size(), c.objectsOnLayer1) << c.name;
    }
}

TEST(SwfTimelinePlay, CommandsOffRunNoHandlers)
{
    const Bytes file = countingFile(4);
    swfTimeline timeline(file.data(), file.size());
    std::unique_ptr<std::vector<int>> applied(recordFrames(timeline));
    timeline.commandsEnabled = false;
    timeline.playTo(3);
    EXPECT_TRUE(applied->empty());
    // Switching commands off affects the handlers only; the display list is still built.
    EXPECT_EQ(timeline.layer(1).objects.size(), 1u);
}

TEST(SwfTimelineDisplayList, PlaceAndRemoveHandlers)
{
    TagStream tags;
    tags.defineShape(3, whiteBox(7));
    tags.defineShape(3, whiteBox(9, 100, 100));
    // frame 0: two objects on layer 2, one on layer 4
    tags.placeObject2(2, 7, translation(20, 40), std::nullopt);
    // PlaceObject takes the character first and then the depth, PlaceObject2 the depth first. This
    // puts character 9 on layer 2 beside character 7.
    tags.placeObject(9, 2, translation(60, 80));
    tags.placeObject2(4, 9, std::nullopt, tint(1, 1, 1, 0.5));
    tags.showFrame();
    // frame 1: a move moves both; a character without matrix or colour
    // transform places nothing; an unknown character still moves the layer
    tags.placeObject2(2, std::nullopt, translation(100, 200), std::nullopt, true);
    tags.placeObject2(4, 7, std::nullopt, std::nullopt);
    // No shape 55 is defined, so no object is added, but the matrix and colour transform reach the
    // object already on layer 4: -20 twips become x = -1.
    tags.placeObject2(4, 55, translation(-20, -40), tint(1, 1, 1, 0.25));
    tags.placeObject2(25, 7, translation(1, 1), std::nullopt); // no layer 25
    tags.removeObject(7, 30);
    tags.showFrame();
    // frame 2: removing character 7 empties the whole layer
    tags.removeObject(7, 2);
    tags.removeObject2(4);
    tags.showFrame();
    tags.end();
    auto timeline = read(fileOf(tags, 3));
    ASSERT_EQ(timeline->frames.size(), 4u);
    // Of the five tags in this frame, the move on layer 2 and the place of character 55 are kept.
    EXPECT_EQ(timeline->frames[1].displayCommands.size(), 2u); // the others are not recorded

    // References to the live lists, taken once; they show the new contents after each playTo.
    const auto& layer2 = timeline->layer(2).objects;
    const auto& layer4 = timeline->layer(4).objects;
    timeline->playTo(0);
    ASSERT_EQ(layer2.size(), 2u);
    EXPECT_EQ(layer2[0]->id, 7);
    // The second place's matrix applies to the first object too.
    EXPECT_FLOAT_EQ(layer2[0]->position[0], 3.0f);
    // Positions are in pixels: 80 twips / 20 = 4.
    EXPECT_FLOAT_EQ(layer2[1]->position[1], 4.0f);
    ASSERT_EQ(layer4.size(), 1u);
    EXPECT_FLOAT_EQ(layer4[0]->color[3], 0.5f);
    EXPECT_FLOAT_EQ(layer4[0]->color[0], 1.0f);

    timeline->playTo(1);
    EXPECT_FLOAT_EQ(layer2[0]->position[0], 5.0f);
    EXPECT_FLOAT_EQ(layer2[1]->position[1], 10.0f);
    // Still one object: neither character 7 without a transform nor the unknown character 55 was
    // added.
    ASSERT_EQ(layer4.size(), 1u);
    EXPECT_FLOAT_EQ(layer4[0]->position[0], -1.0f);
    EXPECT_FLOAT_EQ(layer4[0]->color[3], 0.25f);

    timeline->playTo(2);
    // Character 9 shared this layer and goes along with character 7.
    EXPECT_TRUE(layer2.empty());
    EXPECT_TRUE(layer4.empty());
    for (int d = 0; d < swfTimeline::layerCount; ++d)
        EXPECT_TRUE(timeline->layer(d).objects.empty()) << d;
}

TEST(SwfTimelineDisplayList, PlaceObjectColourTransformOnlyWhenTheTagHasOne)
{
    TagStream tags;
    tags.defineShape(3, whiteBox(1));
    tags.placeObject(1, 3, translation(0, 0));
    tags.placeObject(1, 5, translation(0, 0), tint(0.5, 1, 1, 1));
    tags.end();
    auto timeline = read(fileOf(tags));
    // There is no ShowFrame in this file, so both commands are in the frame that is open from the
    // start.
    const auto& commands = timeline->frames[0].displayCommands;
    ASSERT_EQ(commands.size(), 2u);
    // An absent transform must stay distinct from one that multiplies by 1, so the reader leaves
    // the optional empty instead of filling in defaults.
    EXPECT_FALSE(commands[0].colorTransform.has_value());
    ASSERT_TRUE(commands[1].colorTransform.has_value());
    EXPECT_EQ(commands[1].colorTransform->redMultiply, 128);
    EXPECT_EQ(commands[1].colorTransform->alphaMultiply, 256);
    EXPECT_EQ(commands[1].code, swfDisplayCommand::place);
}

} // namespace
