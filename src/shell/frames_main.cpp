// frames_main.cpp -- the frame tool's entry point.
#include "shell/FrameTool.h"

int main(int argc, char** argv)
{
    return runFrameTool(argc, argv);
}
