// WebMessages.cpp -- the page's key events as window messages, with the
// Windows virtual-key codes the browser's keyCode already carries (letters,
// digits, F1-F12, Escape 27 ...). Full screen (F, Alt+Enter) is the page's:
// browsers grant it only inside the key's own event.
#include "platform/sdl/Messages.h"

#include <emscripten/html5.h>
#include <cstdio>
#include <deque>

namespace platform {

namespace {

constexpr unsigned kCaptureKey = 109; // the numeric keypad's minus

std::deque<Message> pending;
bool listening = false;

EM_BOOL onKey(int type, const EmscriptenKeyboardEvent* event, void*)
{
    const unsigned code = event->keyCode;
    if (code == 0 || (code == 13 && event->altKey))
        return EM_FALSE;
    // The numeric keypad's minus starts a capture file, which needs FFmpeg:
    // the page has none, so the key is no key here.
    if (code == kCaptureKey) {
        static bool said = false;
        if (!said && type == EMSCRIPTEN_EVENT_KEYDOWN)
            std::printf("platform: there is no capture in the browser; the key is ignored\n");
        said = true;
        return EM_FALSE;
    }
    if (type == EMSCRIPTEN_EVENT_KEYDOWN) {
        if (!event->repeat)
            pending.push_back({MessageId::keyDown, code});
        const bool controlCharacter = code == 27 || code == 13 || code == 8 || code == 9;
        if (controlCharacter)
            pending.push_back({MessageId::character, code});
        else if (event->key[0] && !event->key[1] && static_cast<unsigned char>(event->key[0]) < 128)
            pending.push_back({MessageId::character, static_cast<unsigned char>(event->key[0])});
    } else {
        pending.push_back({MessageId::keyUp, code});
    }
    return EM_FALSE;
}

EM_BOOL onVisibility(int, const EmscriptenVisibilityChangeEvent*, void*)
{
    // A hidden page goes on playing (its music does): nothing to say.
    return EM_FALSE;
}

void listen()
{
    if (listening)
        return;
    listening = true;
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, EM_FALSE, onKey);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, EM_FALSE, onKey);
    emscripten_set_visibilitychange_callback(nullptr, EM_FALSE, onVisibility);
}

} // namespace

unsigned virtualKeyFor(int keyCode)
{
    return keyCode > 0 && keyCode < 256 ? static_cast<unsigned>(keyCode) : 0;
}

bool peekMessage(Message& out)
{
    listen();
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
