// MessageBox.cpp -- message boxes through SDL, or standard error off-screen.
#include "platform/sdl/MessageBox.h"

#include "platform/sdl/Display.h"
#include "platform/sdl/SdlDisplay.h"

#include <SDL.h>
#include <cstdio>

namespace platform {

namespace {

Uint32 flagsFor(BoxIcon icon)
{
    switch (icon) {
    case BoxIcon::stop: return SDL_MESSAGEBOX_ERROR;
    case BoxIcon::exclamation: return SDL_MESSAGEBOX_WARNING;
    case BoxIcon::information: return SDL_MESSAGEBOX_INFORMATION;
    }
    // Reached only by a value outside the three enumerators, which then gets the plain information
    // look.
    return SDL_MESSAGEBOX_INFORMATION;
}

// Stands in for the box in two cases: off-screen, and when SDL fails to show one. The caller gets
// an answer at once, without waiting for input.
BoxAnswer printed(const char* text, const char* caption, BoxButtons buttons)
{
    std::fprintf(stderr, "%s: %s\n", caption, text);
    if (buttons == BoxButtons::yesNo) {
        std::fprintf(stderr, "%s: answering Yes (no display to ask on)\n", caption);
        return BoxAnswer::yes;
    }
    return BoxAnswer::ok;
}

} // namespace

BoxAnswer messageBox(const char* text, const char* caption, BoxButtons buttons, BoxIcon icon)
{
    if (isOffscreen())
        return printed(text, caption, buttons);

    SDL_MessageBoxButtonData okButton[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "OK"}};
    // The ids 1 and 2 are what SDL hands back in `pressed`, so they must agree with the test at
    // the end. Return picks Yes and Escape picks No.
    SDL_MessageBoxButtonData yesNoButtons[] = {
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 2, "No"},
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Yes"}};
    SDL_MessageBoxData box{};
    box.flags = flagsFor(icon);
    // Null while no window exists; SDL then shows the box without a parent.
    box.window = sdlWindow();
    box.title = caption;
    box.message = text;
    if (buttons == BoxButtons::yesNo) {
        box.numbuttons = 2;
        box.buttons = yesNoButtons;
    } else {
        box.numbuttons = 1;
        box.buttons = okButton;
    }
    int pressed = -1;
    if (SDL_ShowMessageBox(&box, &pressed) != 0)
        return printed(text, caption, buttons);
    // Only id 2 gives no; 1 or any other value gives yes.
    if (buttons == BoxButtons::yesNo)
        return pressed == 2 ? BoxAnswer::no : BoxAnswer::yes;
    return BoxAnswer::ok;
}

} // namespace platform
