// The show's command line: argv joined with blanks, split at "/" only.
#include "shell/CommandLine.h"
#include "shell/ShellState.h"

#include <gtest/gtest.h>

namespace {

struct LineCase {
    const char* line;
    bool fullscreen;
    bool capture;
    int startScene;
    int good;
    float timeOffset;
};

TEST(CommandLine, TokensAreSplitAtSlashesAndReadByTheirFirstCharacter)
{
    const LineCase cases[] = {
        {"", true, false, -1, 1, -0.04f},
        {"/w /s3 /t-0.02", false, false, 3, 1, -0.02f},
        {"/w/m", false, true, -1, 1, -0.04f},
        {"/w /m", false, true, -1, 1, -0.04f},
        {"/w m", false, false, -1, 1, -0.04f},   // m is not a token's first character
        {"w", false, false, -1, 1, -0.04f},      // one token without any slash
        {"/s", true, false, 0, 1, -0.04f},       // no digits: scene 0
        {"/tabc", true, false, -1, 1, 0.0f},     // not a number: offset 0
        {"/g", true, false, -1, 0, -0.04f},
        {"/W/M/G", true, false, -1, 1, -0.04f},  // letters are case-sensitive
        {"/window/x/s12/t0.5", false, false, 12, 1, 0.5f},
        {"//s2//", true, false, 2, 1, -0.04f},   // empty tokens vanish
        {"/s3/s5", true, false, 5, 1, -0.04f},   // the last one counts
        // Offsets the show cannot play with are refused; the default stays.
        {"/tnan", true, false, -1, 1, -0.04f},
        {"/t-1e308", true, false, -1, 1, -0.04f},
        {"/t1e308", true, false, -1, 1, -0.04f},
        {"/tinf", true, false, -1, 1, -0.04f},
        {"/t208", true, false, -1, 1, 208.0f},
        {"/t-209", true, false, -1, 1, -0.04f},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.line);
        ShellState shell;
        parseCommandLine(c.line, shell);
        EXPECT_EQ(shell.fullscreen, c.fullscreen);
        EXPECT_EQ(shell.captureRequested, c.capture);
        EXPECT_EQ(shell.startScene, c.startScene);
        EXPECT_EQ(shell.good, c.good);
        EXPECT_FLOAT_EQ(shell.timeOffset, c.timeOffset);
    }
}

TEST(CommandLine, ArgumentsAreJoinedWithBlanks)
{
    char program[] = "quorvex", a[] = "/w", b[] = "/s3", c[] = "/t-0.02";
    char* argv[] = {program, a, b, c};
    EXPECT_EQ(joinArguments(4, argv), "/w /s3 /t-0.02");
    EXPECT_EQ(joinArguments(1, argv), "");

    // Through the shell's path: the blank stays in the token and is ignored.
    ShellState shell;
    parseCommandLine(joinArguments(4, argv), shell);
    EXPECT_FALSE(shell.fullscreen);
    EXPECT_EQ(shell.startScene, 3);
    EXPECT_FLOAT_EQ(shell.timeOffset, -0.02f);
}

} // namespace
