// SdlDisplay.h -- for the platform layer only: the SDL objects behind the
// window, for the parts of the layer that need another context on it.
#pragma once

#include <SDL.h>

namespace platform {

SDL_Window* sdlWindow();
SDL_GLContext sdlWindowContext();

} // namespace platform
