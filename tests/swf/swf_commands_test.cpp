// Frame commands: splitting command texts, the strings DoAction yields, the
// handler registry, the forward hook and the built-in commands.
#include "SwfTestFiles.h"

#include <gtest/gtest.h>

using namespace swftest;
using swfauthor::Actions;

namespace {

// Follows frame commands from text to effect. A command text is split into words and stored as one
// list on its frame, DoAction tags produce such texts while the file is read, and `playTo` later
// looks up the first word of each list among the registered handlers. The first two tests check
// the stored lists without playing anything. The others play a timeline and watch the handlers,
// the forward hook and the object callbacks, which have to be registered before the `playTo` that
// runs the frame.
TEST(SwfCommands, TextsSplitAtCommasLikeStrtok)
{
    // Runs of commas count as one separator and those at either end vanish, so no word is ever
    // empty. Spaces do not split.
    const std::pair<std::string, swfWords> cases[] = {
        {"white,3", {"white", "3"}},
        {"setCamera,,Camera01,", {"setCamera", "Camera01"}},
        {",,lead,trail,,", {"lead", "trail"}},
        {"one word", {"one word"}},
        {"", {}},
        {",,,", {}},
    };
    for (const auto& c : cases) {
        swfFrame frame;
        frame.addCommandText(c.first);
        ASSERT_EQ(frame.commandLists.size(), 1u) << c.first; // empty lists too
        EXPECT_EQ(frame.commandLists[0], c.second) << c.first;
    }
}

TEST(SwfCommands, DoActionYieldsGetUrlTargetsThenTheFscommandString)
{
    Bytes bigTarget(600, 'x');
    // In `lists`, {} means that no command was recorded, while {{}} means one command without
    // words. GetURL targets are stored as they are met; the pushed string is chosen only after the
    // last action, which is why "late" follows "early" although it was pushed first. The marker,
    // in either case, only switches this on: the last non-empty string wins even if it was pushed
    // before the marker or is the marker itself.
    const struct Case {
        const char* name;
        Actions actions;
        std::vector<swfWords> lists;
    } cases[] = {
        {"marker in capitals, GetURL2 not read",
         Actions().push("FsCommand:").push("setCamera,Camera02").getUrl2(), {{"setCamera", "Camera02"}}},
        {"GetURL target", Actions().getUrl("u", "white,1"), {{"white", "1"}}},
        {"two GetURLs in action order", Actions().getUrl("", "a,1").getUrl("", "b,2"), {{"a", "1"}, {"b", "2"}}},
        {"pushed strings after GetURLs", Actions().fscommand("late").getUrl("", "early"), {{"early"}, {"late"}}},
        {"no marker, no command", Actions().push("setCamera,1").getUrl2(), {}},
        {"marker alone is the command", Actions().push("fscommand:"), {{"fscommand:"}}},
        {"empty strings do not count", Actions().push("fscommand:").push("a").push(""), {{"a"}}},
        {"the last pushed string anywhere", Actions().push("b").push("fscommand:").push("c,d"), {{"c", "d"}}},
        {"a number is no string", Actions().push("fscommand:").push("x").pushNumber(2.0f), {{"x"}}},
        {"empty target gives an empty list", Actions().getUrl("u", ""), {{}}},
        {"unknown actions skipped by length", Actions().raw(0x8C, {1, 2, 3}).raw(0x07, {}).getUrl("", "z"), {{"z"}}},
    };
    for (const Case& c : cases) {
        TagStream tags;
        tags.doAction(c.actions);
        tags.end();
        // No ShowFrame is needed, as frame 0 is there from the start and takes the commands.
        auto timeline = read(fileOf(tags));
        EXPECT_EQ(timeline->frames.at(0).commandLists, c.lists) << c.name;
    }
}

TEST(SwfCommands, HandlersRunAfterTheFramesDisplayCommands)
{
    TagStream tags;
    tags.defineShape(3, whiteBox(1));
    // These commands stand before the place tag on purpose: the "white" handler must still find
    // the box on layer 6.
    tags.doAction(Actions().getUrl("", "white,3").getUrl("", "count,1").getUrl("", "White,9"));
    tags.placeObject2(6, 1, translation(0, 0), std::nullopt);
    tags.doAction(Actions().getUrl("", "unknown,1").getUrl("", "forward,me").getUrl("", ""));
    tags.showFrame();
    tags.end();
    const Bytes file = fileOf(tags);
    swfTimeline timeline(file.data(), file.size());

    std::vector<swfWords> seen;
    // A value the layer cannot hold, so a handler that never ran is told apart from one that saw
    // an empty layer.
    size_t objectsSeen = 99;
    timeline.registerCommand("white", [&](swfTimeline* t, swfWords w) {
        seen.push_back(w);
        objectsSeen = t->layer(6).objects.size();
        return 0;
    });
    timeline.registerCommand("count", [&](swfTimeline*, swfWords w) {
        seen.push_back(w);
        return 0;
    });
    // Returning 1 passes the words on to `forwardHook`, and returning 0 ends the matter. "unknown"
    // has no handler and does not reach the hook either.
    timeline.registerCommand("forward", [&](swfTimeline*, swfWords) { return 1; });
    std::vector<swfWords> forwarded;
    timeline.forwardHook = [&](swfTimeline*, swfWords w) { forwarded.push_back(w); };

    timeline.playTo(0.5);
    EXPECT_EQ(seen, (std::vector<swfWords>{{"white", "3"}, {"count", "1"}})); // "White" has no handler
    EXPECT_EQ(objectsSeen, 1u);
    EXPECT_EQ(forwarded, (std::vector<swfWords>{{"forward", "me"}}));
    // The frame keeps its lists: a restart runs them again.
    timeline.playTo(3);
    // Going back to an earlier time restarts the timeline. Each run adds two entries to `seen`, so
    // four means exactly one replay.
    timeline.playTo(0);
    EXPECT_EQ(seen.size(), 4u);
}

TEST(SwfCommands, BuiltInObjectCallbacks)
{
    // The layer is read as leading digits, so "3x" is 3 and "x" is 0, and 666 stands for all
    // layers. Numbers outside 0 to 19, a missing argument or an unknown callback name attach
    // nothing.
    const struct Case {
        const char* command;
        bool spinKnown;
        std::vector<int> layersWithCallback;
    } cases[] = {
        {"addObjectCallback,666,spin", false, {}},
        {"addObjectCallback,666,spin", true, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}},
        {"addObjectCallback,3,spin", true, {3}},
        {"addObjectCallback,3x,spin", true, {3}},
        {"addObjectCallback,x,spin", true, {0}},
        {"addObjectCallback,20,spin", true, {}},
        {"addObjectCallback,-1,spin", true, {}},
        {"addObjectCallback,99999999999999999999,spin", true, {}},
        {"addObjectCallback,3", true, {}},
        {"addObjectCallback", true, {}},
        {"addObjectCallback,3,other", true, {}},
        {"removeObjectCallback,3,spin", true, {}},
    };
    for (const Case& c : cases) {
        TagStream tags;
        tags.defineShape(3, whiteBox(1));
        tags.placeObject2(3, 1, translation(0, 0), std::nullopt);
        tags.doAction(Actions().getUrl("", c.command));
        tags.showFrame();
        tags.end();
        const Bytes file = fileOf(tags);
        swfTimeline timeline(file.data(), file.size());
        std::vector<std::pair<int, size_t>> calls;
        // The name is resolved when the command runs, so it has to be in the map before `playTo`.
        if (c.spinKnown)
            timeline.objectCallbacks["spin"] = [&](swfTimeline*, std::vector<swfObject*> objects) {
                calls.emplace_back(0, objects.size());
            };
        timeline.playTo(0);
        std::vector<int> layers;
        for (int d = 0; d < swfTimeline::layerCount; ++d)
            if (!timeline.layer(d).callbacks.empty())
                layers.push_back(d);
        // One `playTo` both attaches the callbacks and runs them, so there is one call per layer,
        // empty layers included: 20 calls for 666.
        EXPECT_EQ(layers, c.layersWithCallback) << c.command;
        // Callbacks run after every playTo with the layer's objects.
        EXPECT_EQ(calls.size(), c.layersWithCallback.size()) << c.command;
        // Only layer 3 holds the box. The "x" case also has a single callback, but on the empty
        // layer 0, so it is left out here.
        const bool layer3 = c.layersWithCallback.size() == 1 && c.layersWithCallback[0] == 3;
        if (layer3) {
            EXPECT_EQ(calls.at(0).second, 1u);
        }
    }
}

} // namespace
