// quorvex_main.cpp -- the show's entry point.
#include "shell/MainLoop.h"

int main(int argc, char** argv)
{
    return runShow(argc, argv);
}
