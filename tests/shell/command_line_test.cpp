// The show's command line: argv joined with blanks, split at "/" only.
#include "shell/CommandLine.h"
#include "shell/ShellState.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

struct LineCase {
    const char* line;
    bool fullscreen;
    bool capture;
    int startScene;
    int good;
    float timeOffset;
    const char* says; // the one line printed, or "" for none
};

TEST(CommandLine, TokensAreSplitAtSlashesAndReadByTheirFirstCharacter)
{
    const char* const kFromTheStart = " (the scenes are 0 to 7); playing from the beginning\n";
    const std::string tooHigh9 = std::string("quorvex: /s9: scene to set is too high") + kFromTheStart;
    const std::string tooHigh12 = std::string("quorvex: /s12: scene to set is too high") + kFromTheStart;
    const std::string tooHigh8 = std::string("quorvex: /s8: scene to set is too high") + kFromTheStart;
    const std::string huge = std::string("quorvex: /s99999999999: scene to set is too high") + kFromTheStart;
    const std::string negative = std::string("quorvex: /s-1: there is no scene -1") + kFromTheStart;
    const char* const kKeeping = ": the time offset is not a number of seconds within the show's 208.6 s; keeping -0.04\n";
    auto refused = [&](const char* token) { return std::string("quorvex: ") + token + kKeeping; };
    const std::string abc = refused("/tabc"), nan = refused("/tnan"), big = refused("/t-1e308"),
                      big2 = refused("/t1e308"), inf = refused("/tinf"), far = refused("/t-209"),
                      none = refused("/t"), tail = refused("/t0.5s"), two = refused("/t1 2"),
                      hex = refused("/t0x10"), hexFloat = refused("/t0x1p-2"), infinity = refused("/tinfinity");
    // A huge token is quoted shortened: its first 40 characters and its length.
    const std::string digits(100000, '7');
    const std::string longLine = "/t" + digits;
    const std::string shortened =
        refused(("/t" + digits.substr(0, 40) + "... (100000 characters)").c_str());
    const LineCase cases[] = {
        {"", true, false, -1, 1, -0.04f, ""},
        {"/w /s3 /t-0.02", false, false, 3, 1, -0.02f, ""},
        {"/w/m", false, true, -1, 1, -0.04f, ""},
        {"/w /m", false, true, -1, 1, -0.04f, ""},
        {"/w m", false, false, -1, 1, -0.04f, ""},   // m is not a token's first character
        {"w", false, false, -1, 1, -0.04f, ""},      // one token without any slash
        {"/s", true, false, 0, 1, -0.04f, ""},       // no digits: scene 0
        {"/g", true, false, -1, 0, -0.04f, ""},
        {"/W/M/G", true, false, -1, 1, -0.04f, ""},  // letters are case-sensitive
        {"/window/x/s7/t0.5", false, false, 7, 1, 0.5f, ""},
        {"//s2//", true, false, 2, 1, -0.04f, ""},   // empty tokens vanish
        {"/s3/s5", true, false, 5, 1, -0.04f, ""},   // the last one counts
        // A scene the show does not have is refused: from the beginning.
        {"/s8", true, false, -1, 1, -0.04f, tooHigh8.c_str()},
        {"/s9 /w", false, false, -1, 1, -0.04f, tooHigh9.c_str()},
        {"/window/x/s12/t0.5", false, false, -1, 1, 0.5f, tooHigh12.c_str()},
        {"/s99999999999", true, false, -1, 1, -0.04f, huge.c_str()},
        {"/s-1", true, false, -1, 1, -0.04f, negative.c_str()},
        {"/s3/s-1", true, false, -1, 1, -0.04f, negative.c_str()},
        // Offsets the show cannot play with are refused; the default stays.
        {"/tabc", true, false, -1, 1, -0.04f, abc.c_str()},
        {"/t", true, false, -1, 1, -0.04f, none.c_str()},
        {"/t0.5s", true, false, -1, 1, -0.04f, tail.c_str()},
        {"/t1 2", true, false, -1, 1, -0.04f, two.c_str()},
        {"/tnan", true, false, -1, 1, -0.04f, nan.c_str()},
        {"/t-1e308", true, false, -1, 1, -0.04f, big.c_str()},
        {"/t1e308", true, false, -1, 1, -0.04f, big2.c_str()},
        {"/tinf", true, false, -1, 1, -0.04f, inf.c_str()},
        {"/t208", true, false, -1, 1, 208.0f, ""},
        {"/t-209", true, false, -1, 1, -0.04f, far.c_str()},
        {"/t-0.02 /w", false, false, -1, 1, -0.02f, ""}, // the blank ends the number
        // Decimal only; a number too small to tell from 0 is one.
        {"/t0x10", true, false, -1, 1, -0.04f, hex.c_str()},
        {"/t0x1p-2", true, false, -1, 1, -0.04f, hexFloat.c_str()},
        {"/tinfinity", true, false, -1, 1, -0.04f, infinity.c_str()},
        {"/t1e-320", true, false, -1, 1, 0.0f, ""},
        {"/t+.5e1", true, false, -1, 1, 5.0f, ""},
        {longLine.c_str(), true, false, -1, 1, -0.04f, shortened.c_str()},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.line);
        ShellState shell;
        testing::internal::CaptureStdout();
        parseCommandLine(c.line, shell);
        std::fflush(stdout);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.says);
        EXPECT_EQ(shell.fullscreen, c.fullscreen);
        EXPECT_EQ(shell.captureRequested, c.capture);
        EXPECT_EQ(shell.startScene, c.startScene);
        EXPECT_EQ(shell.good, c.good);
        EXPECT_FLOAT_EQ(shell.timeOffset, c.timeOffset);
    }
}

// Token c keeps the classic 640x480 picture; the design's letters keep
// their meaning beside it, and only a token's first letter counts.
TEST(CommandLine, TokenCKeepsThe640x480Picture)
{
    const struct {
        const char* line;
        bool classic, fullscreen;
    } cases[] = {
        {"", false, true},          {"/c", true, true},         {"/w/c", true, false},
        {"/classic /s3", true, true}, {"/w c", false, false},   {"/C", false, true},
        {"/g/t0.1", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        ShellState shell;
        parseCommandLine(c.line, shell);
        EXPECT_EQ(shell.classicPicture, c.classic);
        EXPECT_EQ(shell.fullscreen, c.fullscreen);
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
