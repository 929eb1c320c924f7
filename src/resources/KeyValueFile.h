// KeyValueFile.h -- lookups in a settings text ("demo.cfg", "bug.cfg").
//
// A settings text is one NUL-terminated buffer (as the data store returns
// it) with lines "key = value"; a line starting with '#' is a comment. Keys
// are matched at the start of a line, case-sensitively, as a prefix of the
// line. Nothing is parsed ahead: every lookup scans the text from the start.
// Failures print a line on standard output and give -1, -1.0 or null.
#pragma once

#include <string>

namespace KeyValueFile {

// Offset of the first character of the key's value, or -1.
int findValue(const char* text, const char* key);

// The value read with atof / atoi; -1.0 / -1 when the key is missing.
float getFloat(const char* text, const char* key);
int getInt(const char* text, const char* key);

// Strict number reads for settings that must be numbers: after the blanks
// the value is the whole rest of its line (trailing blanks aside), written
// as a decimal integer (readInt) or a finite decimal number (readFloat);
// `written` receives the value as the file gives it, for messages.
enum class NumberRead {
    found,      // `value` set
    missing,    // the key or its value is not there (the lookup's message printed); `value` untouched
    notANumber, // not a number, or NaN, infinite, or beyond a float; `value` untouched
    outOfRange, // a whole number outside [low, high]: `value` is the nearer bound
};
NumberRead readInt(const char* text, const char* key, long low, long high, int& value, std::string& written);
NumberRead readFloat(const char* text, const char* key, float& value, std::string& written);

// The characters of a quoted value, without its quotes and without
// unescaping (\" stays two characters). New NUL-terminated string the caller
// delete[]s, or null. A value without its closing quote runs to the end of
// the text.
char* getString(const char* text, const char* key);

} // namespace KeyValueFile
