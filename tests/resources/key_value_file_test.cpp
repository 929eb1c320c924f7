// Settings lookups: every reader over one table of texts, keys, results and
// the line each prints.
#include "resources/KeyValueFile.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Checks KeyValueFile's lookups against tables of small texts. The first test sends each row
// through one reader, chosen by the enumerator below, and compares both the result, turned into
// text, and what was printed. The second test covers the strict readers, which return a status and
// hand the number back through a reference, so its tables also show what is left in that variable
// when a read fails. The lenient readers take 42 from "42abc"; the strict one refuses it.
enum class Read { Offset, Float, Int, String };

struct Case {
    const char* what;
    const char* text; // null: no text
    const char* key;  // null: no key
    Read read;
    const char* expected; // the result as text; "null" for a null string
    const char* printed;  // standard output
};

// Offsets count from the start of the whole text, not of the line: "a = 1\n" takes 0 to 5, "speed"
// starts at 6, its = is at 12 and the value at 14. A key matches as a prefix at the start of a
// line, so "mp" finds "mp3 = 5" first and yields 5. The search for = may run on into a later line,
// which is how key "n" gets m's 12.
const Case kCases[] = {
    {"plain string", "mp3 = \"quorvex.mp3\"\n", "mp3", Read::String, "quorvex.mp3", ""},
    {"no blanks around =", "mp3=\"a.mp3\"", "mp3", Read::String, "a.mp3", ""},
    {"value offset", "a = 1\nspeed = 2.5\n", "speed", Read::Offset, "14", ""},
    {"float", "speed = 2.5\n", "speed", Read::Float, "2.5", ""},
    {"int stops at non-digit", "numBugs = 42abc\n", "numBugs", Read::Int, "42", ""},
    {"carriage returns", "a = 1\r\nalpha =\t0.25\r\n", "alpha", Read::Float, "0.25", ""},
    {"escaped quote kept", "s = \"a\\\"b\"\n", "s", Read::String, "a\\\"b", ""},
    {"unterminated string runs to the end", "s = \"abc", "s", Read::String, "abc", ""},
    {"unterminated after escape", "s = \"ab\\\"", "s", Read::String, "ab\\\"", ""},
    {"empty string", "s = \"\"\n", "s", Read::String, "", ""},
    {"opening character taken as quote", "s = xabc\"", "s", Read::String, "abc", ""},
    {"key is a prefix of the line", "mp3x = 7\n", "mp3", Read::Int, "7", ""},
    {"prefix key matches the earlier line", "mp3 = 5\nmp = 9\n", "mp", Read::Int, "5", ""},
    {"keys are case-sensitive", "Speed = 1\nspeed = 2\n", "speed", Read::Int, "2", ""},
    {"first matching line wins", "n = 1\nn = 2\n", "n", Read::Int, "1", ""},
    {"comment never matches", "#n = 1\nn = 2\n", "n", Read::Int, "2", ""},
    {"comment key with # in it", "#n = 1\n", "#n", Read::Int, "-1", "Error: \"#n\" not found\n"},
    {"missing key as float", "a = 1\n", "b", Read::Float, "-1", "Error: \"b\" not found\n"},
    {"missing key as string", "a = 1\n", "b", Read::String, "null", "Error: \"b\" not found\n"},
    {"indented key", "  n = 3\n", "n", Read::Int, "-1", "Error: \"n\" not found\n"},
    {"empty text", "", "n", Read::Int, "-1", "Error: \"n\" not found\n"},
    {"key line without =, later line has one", "n\nm = 12\n", "n", Read::Int, "12", ""},
    {"no = anywhere", "n 5\n", "n", Read::Int, "-1", "Error: key not found in \"n\"\n"},
    {"nothing after = at the end", "n =   ", "n", Read::Int, "-1", "Error: key not found in \"n\"\n"},
    {"line ends after =", "n =\nm = 4\n", "n", Read::Int, "-1", "Error: key not found in \"n\"\n"},
    {"line ends after = and blanks", "n = \r\n  4\n", "n", Read::Offset, "-1",
     "Error: key not found in \"n\"\n"},
    {"no text", nullptr, "n", Read::Int, "-1", "Invalid text file\n"},
    {"no key", "n = 1", nullptr, Read::Float, "-1", "Invalid ID\n"},
    {"no text for a string", nullptr, "n", Read::String, "null", "Invalid text file\n"},
};

std::string readAsText(const Case& c)
{
    switch (c.read) {
    case Read::Offset:
        return std::to_string(KeyValueFile::findValue(c.text, c.key));
    case Read::Int:
        return std::to_string(KeyValueFile::getInt(c.text, c.key));
    case Read::Float: {
        char buffer[32];
        // %g drops trailing zeros, so the table can say "2.5" and "-1" where std::to_string would
        // give "2.500000" and "-1.000000".
        std::snprintf(buffer, sizeof buffer, "%g", KeyValueFile::getFloat(c.text, c.key));
        return buffer;
    }
    case Read::String: {
        // The caller owns the returned array, hence the char[] form, which frees it with delete[].
        // The text is copied into the result before that happens, and a null pointer becomes the
        // word "null", distinct from an empty string.
        std::unique_ptr<char[]> value(KeyValueFile::getString(c.text, c.key));
        return value ? std::string(value.get()) : "null";
    }
    }
    return "";
}

TEST(KeyValueFile, LookupTable)
{
    for (const Case& c : kCases) {
        // The capture spans just the read and ends before the comparisons, because googletest
        // writes its failure messages to standard output too. It also allows one capture at a
        // time, so each row must close its own.
        testing::internal::CaptureStdout();
        const std::string result = readAsText(c);
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(result, c.expected) << c.what;
        EXPECT_EQ(printed, c.printed) << c.what;
    }
}

// Strict number reads: the whole value, the value as written, bounds that
// report the nearer bound rather than a wrapped value.
TEST(KeyValueFile, StrictNumbersReadTheWholeValue)
{
    struct IntCase {
        const char* text;
        KeyValueFile::NumberRead result;
        int value;          // after the read (7 when untouched)
        const char* written;
    };
    using R = KeyValueFile::NumberRead;
    // Rows are read with bounds -10 to 100: 101 stores 100 and -11 stores -10. The written text
    // loses its outer blanks and line end but keeps inner ones, as in "4 2".
    const IntCase ints[] = {
        {"n = 42\n", R::found, 42, "42"},
        {"n =\t-3  \r\n", R::found, -3, "-3"},
        {"n = +8", R::found, 8, "+8"},
        {"n = 42abc\n", R::notANumber, 7, "42abc"},
        {"n = abc\n", R::notANumber, 7, "abc"},
        {"n = 4 2\n", R::notANumber, 7, "4 2"},
        {"n = -\n", R::notANumber, 7, "-"},
        {"n = 2.5\n", R::notANumber, 7, "2.5"},
        {"n = 101\n", R::outOfRange, 100, "101"},
        {"n = -11\n", R::outOfRange, -10, "-11"},
        {"n = 99999999999999999999999\n", R::outOfRange, 100, "99999999999999999999999"},
        {"m = 1\n", R::missing, 7, ""},
    };
    for (const IntCase& c : ints) {
        // 7 lies within the bounds and is no row's expected number after a successful or clamped
        // read, so finding it afterwards shows the variable was left alone.
        int value = 7;
        std::string written;
        testing::internal::CaptureStdout();
        EXPECT_EQ(KeyValueFile::readInt(c.text, "n", -10, 100, value, written), c.result) << c.text;
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(value, c.value) << c.text;
        EXPECT_EQ(written, c.written) << c.text;
    }
    struct FloatCase {
        const char* text;
        KeyValueFile::NumberRead result;
        float value;
    };
    // 1e39 fits a double but exceeds the largest float, about 3.4e38, so it is refused like 1e999.
    // The C library's strtof would accept nan, inf and 0x10; these rows require a refusal.
    const FloatCase floats[] = {
        {"a = 0.25\n", R::found, 0.25f},     {"a = -1e3\n", R::found, -1000.0f},
        {"a = .5 \n", R::found, 0.5f},       {"a = nan\n", R::notANumber, 7.0f},
        {"a = inf\n", R::notANumber, 7.0f},  {"a = 1e999\n", R::notANumber, 7.0f},
        {"a = 1e39\n", R::notANumber, 7.0f}, {"a = 0x10\n", R::notANumber, 7.0f},
        {"a = 0.5x\n", R::notANumber, 7.0f}, {"a = \n", R::missing, 7.0f},
    };
    for (const FloatCase& c : floats) {
        float value = 7.0f;
        std::string written;
        testing::internal::CaptureStdout();
        EXPECT_EQ(KeyValueFile::readFloat(c.text, "a", value, written), c.result) << c.text;
        testing::internal::GetCapturedStdout();
        // Exact comparison works because 0.25, 0.5, -1000 and 7 have exact float forms; a stored
        // NaN would fail it, being equal to nothing.
        EXPECT_EQ(value, c.value) << c.text;
    }
}

} // namespace
