// musicclock: its arguments are read whole, --help is not a scene, and a bad
// argument is refused before any window or sound is opened; a short run says
// what it measures through which output, and how.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace {

struct ClockRun {
    std::string out;
    int status;
};

ClockRun runMusicClock(const std::string& arguments)
{
    ClockRun run{"", -1};
    FILE* p = popen(("cd '" QX_BUILD_DIR "' && ./musicclock " + arguments + " 2>&1").c_str(), "r");
    char line[512];
    while (p && std::fgets(line, sizeof line, p))
        run.out += line;
    if (p) {
        int status = pclose(p);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return run;
}

TEST(MusicClock, HelpAndBadArgumentsAreAnsweredBeforeAnythingPlays)
{
    struct Case {
        const char* arguments;
        int status;
        const char* says; // the start of what it prints
    };
    const Case cases[] = {
        {"--help", 0, "usage: musicclock [START_SCENE [SECONDS]]\n"},
        {"-h", 0, "usage: musicclock [START_SCENE [SECONDS]]\n"},
        {"3 --help", 0, "usage: musicclock [START_SCENE [SECONDS]]\n"},
        {"8", 2, "musicclock: the start scene \"8\" is not one of 0 to 7 (musicclock --help)\n"},
        {"-1", 2, "musicclock: the start scene \"-1\" is not one of 0 to 7 (musicclock --help)\n"},
        {"two", 2, "musicclock: the start scene \"two\" is not one of 0 to 7 (musicclock --help)\n"},
        {"1 0", 2, "musicclock: \"0\" is not a number of seconds above 0 (musicclock --help)\n"},
        {"1 5s", 2, "musicclock: \"5s\" is not a number of seconds above 0 (musicclock --help)\n"},
        {"1 2 3", 2, "musicclock: too many arguments (musicclock --help)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const ClockRun run = runMusicClock(c.arguments);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out.rfind(c.says, 0), 0u) << run.out;
        // Nothing else spoke: no display, sound or data was touched.
        EXPECT_EQ(run.out.find("platform:"), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("sound:"), std::string::npos) << run.out;
    }
    EXPECT_NE(runMusicClock("--help").out.find("SDL_AUDIODRIVER=dummy"), std::string::npos);
}

TEST(MusicClock, AShortRunSaysWhatItMeasuredAndHow)
{
    // The tests' dummy output: plays nowhere, counts its 40 ms device buffer.
    const ClockRun run = runMusicClock("7 1.5");
    EXPECT_EQ(run.status, 0) << run.out;
    for (const char* line : {
             "musicclock: sound through dummy; no latency query there: every hand-over counts the 40 ms device "
             "buffer\n",
             "musicclock: the default time offset -0.04 s takes back the 40 ms device buffer; the clock counts the "
             "rest of the latency and the delay to the shown picture\n",
             "picture minus heard music: first ",
             "musicclock: output latency at the hand-overs: median 40.00 ms",
             "musicclock: clock reading to shown picture: median ",
             "within 10 ms\n",
         })
        EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
}

} // namespace
