// rhythmscore_main.cpp -- writes the swfauthor score of one rhythm animation.
//
//   rhythmscore INDEX OUTPUT.score
//
// The object on layer 1 is a tiny square at the origin whose x position
// carries the pulse: each hit is a key that jumps to the peak on its frame
// (ease hold), followed by a key at the floor (ease out) before the next hit.
#include "RhythmPatterns.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: rhythmscore INDEX OUTPUT.score\n");
        return 2;
    }
    int index = std::atoi(argv[1]);
    if (index < 0 || index > 3) {
        std::fprintf(stderr, "rhythmscore: index %s is not 0..3\n", argv[1]);
        return 2;
    }
    const rhythm::Pattern& p = rhythm::pattern(index);
    std::string s;
    char line[512];
    std::snprintf(line, sizeof line,
                  "# rhythm%d.swf -- %s: 8 beats at 16 frames a beat, looping.\n"
                  "# Layer 1's x position is the pulse; written by rhythmscore.\n"
                  "movie 640 480 35 %d\n\nshape 1 box 0 0 0.05 0.05 fill 255 255 255\n\n"
                  "layer 1 1\n",
                  index, p.name, rhythm::kFrames);
    s += line;
    const int count = static_cast<int>(p.hits.size());
    for (int h = 0; h < count; ++h) {
        const rhythm::Hit& hit = p.hits[h];
        int next = h + 1 < count ? p.hits[h + 1].frame : rhythm::kFrames;
        std::snprintf(line, sizeof line, "  position %d %.3f 240%s\n", hit.frame,
                      rhythm::positionForLevel(hit.peak), h == 0 ? "" : " hold");
        s += line;
        int settle = std::min(next - 1, hit.frame + rhythm::kLongestDecay);
        std::snprintf(line, sizeof line, "  position %d %.3f 240 out\n", settle,
                      rhythm::positionForLevel(rhythm::kFloor));
        s += line;
    }
    std::snprintf(line, sizeof line, "\ncommand %d white,1\ncommand %d white,0\n", p.whiteOn,
                  p.whiteOff);
    s += line;

    FILE* out = std::fopen(argv[2], "wb");
    if (!out || std::fwrite(s.data(), 1, s.size(), out) != s.size() || std::fclose(out) != 0) {
        std::fprintf(stderr, "rhythmscore: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
