// fuzz_keyvalue_target.cpp -- any bytes as a settings text, looked up with
// the show's keys and with keys taken from the text itself.
#include "resources/KeyValueFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Every missing key prints a line.
    if (!std::freopen("/dev/null", "w", stdout))
        return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The data store hands settings texts out NUL-terminated.
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string firstWord = text.substr(0, text.find_first_of(" =\n\t"));
    const char* keys[] = {"mp3", "numBugs", "speed", "drawCount", "alpha", "", "a", firstWord.c_str()};
    for (const char* key : keys) {
        (void)KeyValueFile::findValue(text.c_str(), key);
        (void)KeyValueFile::getFloat(text.c_str(), key);
        (void)KeyValueFile::getInt(text.c_str(), key);
        delete[] KeyValueFile::getString(text.c_str(), key);
    }
    return 0;
}
