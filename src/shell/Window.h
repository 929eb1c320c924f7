// Window.h -- the show's window and its window procedure.
//
// The window steps map onto the platform layer (SDL2): registering the class
// starts the video system, the device context and pixel format are the GL
// window surface and the 640x480 picture target. Each failure is reported in
// a message box with its own text.
#pragma once

#include "platform/sdl/Messages.h"

struct ShellState;

// Opens the window and makes its context current. False when any step
// failed (already reported).
bool openGlWindow(ShellState& shell, const char* title, int width, int height, int bits);
// Releases whatever openGlWindow acquired; safe on a half-built window.
void closeGlWindow(ShellState& shell);

// Handles one message; returns 0.
int windowProc(ShellState& shell, const platform::Message& message);

// Viewport and a 45-degree perspective for a drawing area of width x height.
void resizeGlScene(int width, int height);
