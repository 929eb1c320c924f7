// Messages.h -- window messages, translated from SDL events into the few
// kinds the shell's window procedure handles, with Windows key codes.
#pragma once

namespace platform {

enum class MessageId {
    quit,      // the loop should end (posted by postQuitMessage)
    close,     // the user closed the window
    activate,  // wParam: 0 = restored/active, 1 = minimised
    keyDown,   // wParam: virtual-key code (Escape 27, A-Z 65-90, F2 113 ...)
    keyUp,     // wParam: virtual-key code
    character, // wParam: the typed character code (ASCII)
    toggleFullscreen, // Alt+Enter: between full screen and the window
};

struct Message {
    MessageId id;
    unsigned wParam;
};

// Takes the next message, if any; never waits.
bool peekMessage(Message& out);
// Queues a quit message carrying the exit code.
void postQuitMessage(int code);

// Windows virtual-key code for an SDL key code, or 0 when the show has none.
unsigned virtualKeyFor(int sdlKeycode);

} // namespace platform
