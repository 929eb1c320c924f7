// ShellState.cpp -- the process's one shell state.
#include "shell/ShellState.h"

ShellState& theShell()
{
    static ShellState shell;
    return shell;
}
