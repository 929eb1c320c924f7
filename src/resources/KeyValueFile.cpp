// KeyValueFile.cpp -- the line search over a settings text and its readers.
#include "resources/KeyValueFile.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace KeyValueFile {

int findValue(const char* text, const char* key)
{
    if (!text) {
        std::printf("Invalid text file\n");
        return -1;
    }
    if (!key) {
        std::printf("Invalid ID\n");
        return -1;
    }
    const size_t keyLength = std::strlen(key);

    // The first line that starts with the key and is no comment.
    const char* p = text;
    while (!(*p != '#' && std::strncmp(p, key, keyLength) == 0)) {
        while (*p && *p != '\n')
            ++p;
        if (!*p) {
            std::printf("Error: \"%s\" not found\n", key);
            return -1;
        }
        ++p;
    }

    // The next '=', on this line or a later one.
    p += keyLength;
    while (*p && *p != '=')
        ++p;
    if (!*p) {
        std::printf("Error: key not found in \"%s\"\n", key);
        return -1;
    }

    // The value starts after the blanks; a line end among them means the
    // key's line holds nothing after the '='.
    ++p;
    bool lineEnded = false;
    while (*p && std::isspace((unsigned char)*p)) {
        lineEnded = lineEnded || *p == '\n';
        ++p;
    }
    if (!*p || lineEnded) {
        std::printf("Error: key not found in \"%s\"\n", key);
        return -1;
    }
    return int(p - text);
}

float getFloat(const char* text, const char* key)
{
    const int at = findValue(text, key);
    return at < 0 ? -1.0f : float(std::atof(text + at));
}

int getInt(const char* text, const char* key)
{
    const int at = findValue(text, key);
    return at < 0 ? -1 : std::atoi(text + at);
}

char* getString(const char* text, const char* key)
{
    const int at = findValue(text, key);
    if (at < 0)
        return nullptr;
    // The value's first character is taken as the opening quote.
    const char* begin = text + at + 1;
    const char* end = begin;
    while (*end && *end != '"') {
        if (end[0] == '\\' && end[1] == '"')
            ++end;
        ++end;
    }
    const size_t length = size_t(end - begin);
    char* value = new char[length + 1];
    std::memcpy(value, begin, length);
    value[length] = 0;
    return value;
}

} // namespace KeyValueFile
