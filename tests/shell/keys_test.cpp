// The window procedure's key table and the key handler: each press acts once.
#include "shell/Keys.h"
#include "shell/ShellState.h"
#include "shell/Window.h"
#include "render/Effect.h"
#include "timeline/ShowClock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using platform::Message;
using platform::MessageId;

namespace {

constexpr MessageId down = MessageId::keyDown, up = MessageId::keyUp, chr = MessageId::character;
// It must differ from every MessageId value, since play tests for it before casting id to a
// message.
constexpr int handle = -1; // not a message: run the key handler

struct Step {
    int id; // a MessageId, or handle
    unsigned code;
};

struct Outcome {
    bool quit = false;
    int captureToggles = 0;
    int clockRestarts = 0;
};

// Plays the steps through the window procedure and the key handler; a
// restart is seen as the frame clock going back to 0.
Outcome play(const std::vector<Step>& steps)
{
    ShellState shell;
    ShowClock clock;
    shell.clock = &clock;
    Outcome outcome;
    bool capture = false;
    for (const Step& s : steps) {
        if (s.id != handle) {
            windowProc(shell, Message{static_cast<MessageId>(s.id), s.code});
            continue;
        }
        clock.drive();
        // Moves the clock off 0 before each handler run, so that a 0 afterwards means a restart in
        // that run. With r held over two runs, the first goes from 5 to 0 and counts; the second
        // stays at 5 and does not.
        clock.driveTo(5.0);
        processKeys(shell);
        if (clock.frameSeconds() == 0.0)
            ++outcome.clockRestarts;
        // Compares with the state after the previous handler run: m pressed twice goes off, on,
        // off and counts 2.
        if (shell.captureOn != capture)
            ++outcome.captureToggles;
        capture = shell.captureOn;
    }
    outcome.quit = shell.quit;
    return outcome;
}

int id(MessageId m) { return static_cast<int>(m); }

TEST(Keys, EachActionIsReachedByItsKeyAndItsCharacterAndActsOncePerPress)
{
    const int d = id(down), u = id(up), c = id(chr), h = handle;
    // Key codes and characters share one table, where some numbers coincide: q is 113 like F2, r
    // is 114 like F3, m is 109 like the keypad minus. A letter's key code is its capital, so Q
    // (81) alone does not quit. Releasing the key M must also free the character m, or the second
    // press in "m twice" would pass for autorepeat. A tap released before the handler runs must
    // still act once.
    struct Case {
        const char* name;
        std::vector<Step> steps;
        bool quit;
        int toggles;
        int restarts;
    } cases[] = {
        {"Escape key", {{d, 27}, {c, 27}, {h, 0}}, true, 0, 0},
        {"Esc character", {{c, 27}, {h, 0}}, true, 0, 0},
        {"F2", {{d, 113}, {h, 0}}, true, 0, 0},
        {"q typed", {{d, 'Q'}, {c, 'q'}, {h, 0}}, true, 0, 0},
        {"Q key without its character", {{d, 'Q'}, {h, 0}, {u, 'Q'}}, false, 0, 0},
        {"m held over frames", {{d, 'M'}, {c, 'm'}, {h, 0}, {h, 0}, {h, 0}}, false, 1, 0},
        {"m autorepeat", {{d, 'M'}, {c, 'm'}, {h, 0}, {d, 'M'}, {c, 'm'}, {h, 0}}, false, 1, 0},
        {"m twice", {{d, 'M'}, {c, 'm'}, {h, 0}, {u, 'M'}, {d, 'M'}, {c, 'm'}, {h, 0}}, false, 2, 0},
        {"keypad minus", {{d, 109}, {h, 0}, {h, 0}}, false, 1, 0},
        {"r", {{d, 'R'}, {c, 'r'}, {h, 0}, {h, 0}}, false, 0, 1},
        {"F3", {{d, 114}, {h, 0}, {u, 114}, {d, 114}, {h, 0}}, false, 0, 2},
        {"r tapped between frames", {{d, 'R'}, {c, 'r'}, {u, 'R'}, {h, 0}, {h, 0}}, false, 0, 1},
        {"r autorepeat", {{d, 'R'}, {c, 'r'}, {h, 0}, {d, 'R'}, {c, 'r'}, {c, 'r'}, {h, 0}}, false, 0, 1},
        {"a is not a shell key", {{d, 'A'}, {c, 'a'}, {h, 0}}, false, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Outcome o = play(k.steps);
        EXPECT_EQ(o.quit, k.quit);
        EXPECT_EQ(o.captureToggles, k.toggles);
        EXPECT_EQ(o.clockRestarts, k.restarts);
    }
}

TEST(Keys, SwitchingCaptureOffSaysSo)
{
    ShellState shell;
    shell.keys.set(109);
    processKeys(shell);
    EXPECT_TRUE(shell.captureOn);
    // Without the release, the second set would look like a key still held.
    shell.keys.release(109);
    shell.keys.set(109);
    // Capturing begins after the first switch, so the text compared is only what switching off
    // prints.
    testing::internal::CaptureStdout();
    processKeys(shell);
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n\nAVI ended\n");
    EXPECT_FALSE(shell.captureOn);
}

struct RecordingEffect : Effect {
    std::string typed;
    int render(float) override { return 0; }
    int onChar(int character, int, int) override
    {
        typed += static_cast<char>(character);
        return 0;
    }
};

TEST(Keys, CharactersReachTheEffectAndWindowMessagesSetTheLoopFlags)
{
    ShellState shell;
    RecordingEffect effect;
    windowProc(shell, {MessageId::character, 'x'}); // no effect yet: only the table
    shell.currentEffect = &effect;
    windowProc(shell, {MessageId::character, 'a'});
    windowProc(shell, {MessageId::character, 'q'});
    EXPECT_EQ(effect.typed, "aq");
    EXPECT_TRUE(shell.keys.down['x']);

    // The parameter runs opposite to the flag: 1 makes the shell inactive, 0 active. Sending 0
    // last shows that the flag comes back.
    windowProc(shell, {MessageId::activate, 1});
    EXPECT_FALSE(shell.active);
    windowProc(shell, {MessageId::activate, 0});
    EXPECT_TRUE(shell.active);

    windowProc(shell, {MessageId::close, 0});
    // Starts with values a quit message does not have, so the checks below pass only if
    // peekMessage filled it in.
    Message posted{MessageId::keyDown, 99};
    ASSERT_TRUE(platform::peekMessage(posted));
    EXPECT_EQ(posted.id, MessageId::quit);
    EXPECT_EQ(posted.wParam, 0u);
}

} // namespace
