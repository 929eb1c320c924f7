// SDL.h -- the two SDL calls the extension layer makes, answered in the
// browser by the web platform (WebDisplay.cpp): the current context and the
// WebGL entry points by name. Only the web build puts this folder on an
// include path.
#pragma once

using SDL_GLContext = void*;

SDL_GLContext SDL_GL_GetCurrentContext();
void* SDL_GL_GetProcAddress(const char* name);
