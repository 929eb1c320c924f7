// swfauthor_main.cpp -- swfauthor SCORE OUTPUT: compiles a score (README.md)
// into an uncompressed SWF file.
#include "Score.h"

#include <cstdio>
#include <fstream>
#include <sstream>

// Reads the whole score into memory, compiles it, and opens the output only after that succeeds,
// so a faulty score leaves an existing output file untouched. Returns 2 for wrong usage and 1 for
// any other failure.
int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: swfauthor SCORE OUTPUT.swf\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "swfauthor: cannot open %s\n", argv[1]);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();

    swfauthor::Bytes swf;
    std::string error;
    if (!swfauthor::compileScore(text.str(), swf, error)) {
        std::fprintf(stderr, "swfauthor: %s %s\n", argv[1], error.c_str());
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(swf.data()), std::streamsize(swf.size()));
    // Closing flushes the buffer, so the check after it also catches a late write error.
    out.close();
    if (!out) {
        std::fprintf(stderr, "swfauthor: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
