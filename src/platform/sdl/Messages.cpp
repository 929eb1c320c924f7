// Messages.cpp -- SDL events as window messages.
//
// Key presses become key-down/key-up with Windows virtual-key codes; typed
// text becomes character messages. As on Windows, Escape, Return, Backspace
// and Tab also produce a character message of their own. Alt+Enter becomes
// the message that switches between full screen and the window.
#include "platform/sdl/Messages.h"

#include <SDL.h>
#include <deque>

namespace platform {

namespace {

std::deque<Message> pending;
bool textInputStarted = false;

void translate(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_QUIT:
        pending.push_back({MessageId::close, 0});
        break;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_MINIMIZED)
            pending.push_back({MessageId::activate, 1});
        else if (event.window.event == SDL_WINDOWEVENT_RESTORED ||
                 event.window.event == SDL_WINDOWEVENT_SHOWN)
            pending.push_back({MessageId::activate, 0});
        else if (event.window.event == SDL_WINDOWEVENT_CLOSE)
            pending.push_back({MessageId::close, 0});
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        unsigned code = virtualKeyFor(event.key.keysym.sym);
        if (code == 0)
            break;
        bool down = event.type == SDL_KEYDOWN;
        // Alt+Enter switches the window, as players do; it is no key for the show.
        if (code == 13 && (event.key.keysym.mod & KMOD_ALT)) {
            if (down && !event.key.repeat)
                pending.push_back({MessageId::toggleFullscreen, 0});
            break;
        }
        pending.push_back({down ? MessageId::keyDown : MessageId::keyUp, code});
        bool controlCharacter = code == 27 || code == 13 || code == 8 || code == 9;
        if (down && controlCharacter)
            pending.push_back({MessageId::character, code});
        break;
    }
    case SDL_TEXTINPUT:
        for (const char* c = event.text.text; *c; ++c) {
            unsigned char byte = static_cast<unsigned char>(*c);
            if (byte < 128)
                pending.push_back({MessageId::character, byte});
        }
        break;
    default:
        break;
    }
}

} // namespace

unsigned virtualKeyFor(int key)
{
    if (key >= SDLK_a && key <= SDLK_z)
        return 'A' + (key - SDLK_a);
    if (key >= SDLK_0 && key <= SDLK_9)
        return '0' + (key - SDLK_0);
    if (key >= SDLK_F1 && key <= SDLK_F12)
        return 112 + (key - SDLK_F1);
    switch (key) {
    case SDLK_ESCAPE: return 27;
    case SDLK_RETURN: return 13;
    case SDLK_BACKSPACE: return 8;
    case SDLK_TAB: return 9;
    case SDLK_SPACE: return 32;
    case SDLK_LEFT: return 37;
    case SDLK_UP: return 38;
    case SDLK_RIGHT: return 39;
    case SDLK_DOWN: return 40;
    case SDLK_KP_MINUS: return 109;
    case SDLK_KP_PLUS: return 107;
    default: return 0;
    }
}

bool peekMessage(Message& out)
{
    if (!textInputStarted && SDL_WasInit(SDL_INIT_VIDEO)) {
        SDL_StartTextInput();
        textInputStarted = true;
    }
    if (pending.empty() && SDL_WasInit(SDL_INIT_VIDEO)) {
        SDL_Event event;
        while (pending.empty() && SDL_PollEvent(&event))
            translate(event);
    }
    if (pending.empty())
        return false;
    out = pending.front();
    pending.pop_front();
    return true;
}

void postQuitMessage(int code)
{
    pending.push_back({MessageId::quit, static_cast<unsigned>(code)});
}

} // namespace platform
