// CommandLine.cpp -- the strtok rule over the joined arguments.
#include "shell/CommandLine.h"

#include "shell/ShellState.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// 452 beats at 130 beats per minute: an offset beyond it leaves nothing of
// the show to play, or never reaches it.
constexpr double kShowSeconds = 452 * 60.0 / 130.0;
// The timeline's scenes, 0 (intro) to 7 (end).
constexpr int kSceneCount = 8;

// The text after a token's letter, without the blanks that end it (a blank
// is not a separator: "/w /s3" gives the tokens "w " and "s3").
std::string valueText(const char* token)
{
    std::string text = token + 1;
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.pop_back();
    return text;
}

// A whole number of seconds: strtod over all of the text. False for an
// empty text, one with anything after the number, or none at all.
bool readSeconds(const std::string& text, double& seconds)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    seconds = std::strtod(text.c_str(), &end);
    return end && *end == '\0' && end != text.c_str();
}

void readStartScene(const char* token, ShellState& shell)
{
    // The number as atoi reads it (no digits is scene 0), without its
    // overflow: a number past int's range is simply too high or too low.
    const long number = std::strtol(token + 1, nullptr, 10);
    const int scene = static_cast<int>(std::clamp<long>(number, INT_MIN, INT_MAX));
    if (scene >= 0 && scene < kSceneCount) {
        shell.startScene = scene;
        return;
    }
    // Said here, where the option is read: the show then plays from the
    // beginning instead.
    const std::string text = valueText(token);
    if (scene >= kSceneCount)
        std::printf("quorvex: /s%s: scene to set is too high (the scenes are 0 to %d); "
                    "playing from the beginning\n",
                    text.c_str(), kSceneCount - 1);
    else
        std::printf("quorvex: /s%s: there is no scene %d (the scenes are 0 to %d); "
                    "playing from the beginning\n",
                    text.c_str(), scene, kSceneCount - 1);
    shell.startScene = -1;
}

void readTimeOffset(const char* token, ShellState& shell)
{
    const std::string text = valueText(token);
    double offset = 0.0;
    if (readSeconds(text, offset) && timeOffsetAllowed(offset)) {
        shell.timeOffset = static_cast<float>(offset);
        return;
    }
    std::printf("quorvex: /t%s: the time offset is not a number of seconds within the "
                "show's %.1f s; keeping %g\n",
                text.c_str(), kShowSeconds, shell.timeOffset);
}

} // namespace

bool timeOffsetAllowed(double seconds)
{
    return std::isfinite(seconds) && std::fabs(seconds) <= kShowSeconds;
}

std::string joinArguments(int argc, char** argv)
{
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            line += ' ';
        line += argv[i];
    }
    return line;
}

void parseCommandLine(const std::string& commandLine, ShellState& shell)
{
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    for (char* token = std::strtok(line.data(), "/"); token; token = std::strtok(nullptr, "/")) {
        if (token[0] == 'w')
            shell.fullscreen = false;
        if (token[0] == 'm')
            shell.captureRequested = true;
        if (token[0] == 's')
            readStartScene(token, shell);
        if (token[0] == 'g')
            shell.good = 0;
        if (token[0] == 't')
            readTimeOffset(token, shell);
    }
}
