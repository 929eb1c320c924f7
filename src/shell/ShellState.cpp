// ShellState.cpp -- the process's one shell state.
#include "shell/ShellState.h"

#include "timeline/ShowClock.h"

ShellState::ShellState() : clock(&showClock()) {}

ShellState& theShell()
{
    static ShellState shell;
    return shell;
}
