// WebMessageBox.cpp -- a message box in the browser is a line on the console
// (standard error): a failed start is shown by the page itself.
#include "platform/sdl/MessageBox.h"

#include <cstdio>

namespace platform {

BoxAnswer messageBox(const char* text, const char* caption, BoxButtons buttons, BoxIcon)
{
    std::fprintf(stderr, "%s: %s\n", caption, text);
    return buttons == BoxButtons::yesNo ? BoxAnswer::yes : BoxAnswer::ok;
}

} // namespace platform
