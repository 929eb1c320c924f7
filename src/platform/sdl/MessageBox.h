// MessageBox.h -- modal message boxes. Without a display the text goes to
// standard error and a Yes/No question is answered Yes.
#pragma once

namespace platform {

enum class BoxButtons { ok, yesNo };
enum class BoxIcon { exclamation, stop, information };
enum class BoxAnswer { ok, yes, no };

BoxAnswer messageBox(const char* text, const char* caption, BoxButtons buttons, BoxIcon icon);

} // namespace platform
