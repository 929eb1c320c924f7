// CommandLine.cpp -- the strtok rule over the joined arguments.
#include "shell/CommandLine.h"

#include "shell/ShellState.h"

#include <cstdlib>
#include <cstring>
#include <vector>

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
        if (token[0] == 't')
            shell.timeOffset = static_cast<float>(std::atof(token + 1));
    }
}
