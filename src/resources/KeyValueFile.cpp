// KeyValueFile.cpp -- the line search over a settings text and its readers.
#include "resources/KeyValueFile.h"

#include <algorithm>
#include <cctype>
#include <cmath>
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

namespace {

// The value at `at` up to its line end, trailing blanks cut.
std::string valueText(const char* text, int at)
{
    const char* end = text + at;
    while (*end && *end != '\n' && *end != '\r')
        ++end;
    while (end > text + at && std::isspace((unsigned char)end[-1]))
        --end;
    return std::string(text + at, end);
}

} // namespace

NumberRead readInt(const char* text, const char* key, long low, long high, int& value, std::string& written)
{
    const int at = findValue(text, key);
    if (at < 0)
        return NumberRead::missing;
    written = valueText(text, at);
    // Digits after an optional sign and nothing else; a run of digits too
    // long for any count is out of range, never wrapped.
    const char* p = written.c_str();
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    if (!*p || std::strspn(p, "0123456789") != std::strlen(p))
        return NumberRead::notANumber;
    long long magnitude = 0;
    for (; *p; ++p)
        magnitude = std::min(magnitude * 10 + (*p - '0'), 1000000000000LL);
    const long long number = negative ? -magnitude : magnitude;
    if (number < low || number > high) {
        value = int(number < low ? low : high);
        return NumberRead::outOfRange;
    }
    value = int(number);
    return NumberRead::found;
}

NumberRead readFloat(const char* text, const char* key, float& value, std::string& written)
{
    const int at = findValue(text, key);
    if (at < 0)
        return NumberRead::missing;
    written = valueText(text, at);
    // strtod also reads "nan", "inf" and hexadecimal; only decimals count.
    if (written.empty() || written.find_first_not_of("0123456789+-.eE") != std::string::npos)
        return NumberRead::notANumber;
    char* end = nullptr;
    const double number = std::strtod(written.c_str(), &end);
    if (*end || !std::isfinite(number) || std::fabs(number) > 3.4e38)
        return NumberRead::notANumber;
    value = float(number);
    return NumberRead::found;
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
