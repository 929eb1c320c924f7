// CommandLine.cpp -- the strtok rule over the joined arguments.
#include "shell/CommandLine.h"

#include "shell/ShellState.h"

#include <algorithm>
#include <cerrno>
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

// A number of seconds over all of the text, written in decimal.
bool readSeconds(const std::string& text, double& seconds)
{
    return readDecimal(text, seconds);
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
    const std::string text = quotedText(valueText(token));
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
                quotedText(text).c_str(), kShowSeconds, shell.timeOffset);
}

} // namespace

bool readDecimal(const std::string& text, double& value)
{
    size_t at = 0;
    auto digits = [&] {
        const size_t from = at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9')
            ++at;
        return at - from;
    };
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        ++at;
    size_t mantissa = digits();
    if (at < text.size() && text[at] == '.') {
        ++at;
        mantissa += digits();
    }
    if (mantissa == 0)
        return false;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-'))
            ++at;
        if (digits() == 0)
            return false;
    }
    if (at != text.size())
        return false;
    errno = 0;
    value = std::strtod(text.c_str(), nullptr);
    // ERANGE is both too large (infinite) and too small (a denormal or 0).
    return std::isfinite(value);
}

std::string quotedText(const std::string& text)
{
    constexpr size_t kLongest = 40;
    if (text.size() <= kLongest)
        return text;
    // Not inside a UTF-8 character.
    size_t cut = kLongest;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return text.substr(0, cut) + "... (" + std::to_string(text.size()) + " characters)";
}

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
        if (token[0] == 'c')
            shell.classicPicture = true;
    }
}
