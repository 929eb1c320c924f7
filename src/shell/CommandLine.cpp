// CommandLine.cpp -- the strtok rule over the joined arguments.
#include "shell/CommandLine.h"

#include "shell/ShellState.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// 452 beats at 130 beats per minute: an offset beyond it leaves nothing of
// the show to play, or never reaches it.
constexpr double kShowSeconds = 452 * 60.0 / 130.0;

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
            shell.startScene = std::atoi(token + 1);
        if (token[0] == 'g')
            shell.good = 0;
        if (token[0] == 't') {
            const double offset = std::atof(token + 1);
            if (timeOffsetAllowed(offset))
                shell.timeOffset = static_cast<float>(offset);
            else
                std::printf("quorvex: the time offset %s is not a number of seconds within the "
                            "show's %.1f s; keeping %g\n",
                            token + 1, kShowSeconds, shell.timeOffset);
        }
    }
}
