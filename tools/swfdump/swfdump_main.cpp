// swfdump_main.cpp -- swfdump FILE: reads an SWF file with the player's own
// reader and prints what the player sees: header values, frames with their
// place, remove and command lists, the characters and fonts defined, and the
// tags it skipped.
#include "swf/swfReader.h"
#include "swf/swfTimeline.h"

#include <cstdio>
#include <vector>

namespace {

// Scale and rotation terms are 16.16 fixed point, so 131072 prints as 2.0000. The translation
// stays in twips.
void printMatrix(const swfMatrix& m)
{
    std::printf(" matrix [%.4f %.4f %.4f %.4f | %d %d twips]", m.scaleX / 65536.0, m.rotateSkew0 / 65536.0,
                m.rotateSkew1 / 65536.0, m.scaleY / 65536.0, m.translateX, m.translateY);
}

// Terms are in 1/256, so a multiply of 256 prints as 1.000, which is no change.
void printColorTransform(const swfColorTransform& c)
{
    std::printf(" colour x[%.3f %.3f %.3f %.3f] + [%.3f %.3f %.3f %.3f]", c.redMultiply / 256.0,
                c.greenMultiply / 256.0, c.blueMultiply / 256.0, c.alphaMultiply / 256.0, c.redAdd / 256.0,
                c.greenAdd / 256.0, c.blueAdd / 256.0, c.alphaAdd / 256.0);
}

void printCharacter(const swfObject& o)
{
    std::printf("  %d %s: bounds (%g, %g)-(%g, %g) px, colour (%.3f %.3f %.3f %.3f)", o.id,
                o.kind == swfObject::shape ? "shape" : "text", o.boundsMin[0], o.boundsMin[1], o.boundsMax[0],
                o.boundsMax[1], o.baseColor[0], o.baseColor[1], o.baseColor[2], o.baseColor[3]);
    // The cast gives null when the object is of another class, so each of the two additions
    // appears only for its own class.
    if (const auto* s = dynamic_cast<const swfShape*>(&o))
        std::printf(", extents (%g, %g)-(%g, %g) px", s->extentsMin[0], s->extentsMin[1], s->extentsMax[0],
                    s->extentsMax[1]);
    if (const auto* t = dynamic_cast<const swfText*>(&o))
        std::printf(", at (%g, %g) px, font %d, %d glyphs", t->textTranslation[0], t->textTranslation[1],
                    t->fontId, t->glyphCount);
    std::printf("\n");
}

} // namespace

// Loads the file, lets swfReader fill a timeline, and prints that timeline from the header down to
// the skipped tags. Returns 2 for wrong usage and 1 when the file cannot be opened or yields no
// frames. A file that was read only in part is still printed and returns 0.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: swfdump FILE\n");
        return 2;
    }
    FILE* file = std::fopen(argv[1], "rb");
    if (!file) {
        std::printf("swfdump: cannot open %s\n", argv[1]);
        return 1;
    }
    std::vector<unsigned char> data;
    unsigned char block[65536];
    // Reads block by block without asking for the file size first. A count of 0 ends the loop.
    for (size_t got; (got = std::fread(block, 1, sizeof block, file)) > 0;)
        data.insert(data.end(), block, block + got);
    std::fclose(file);

    // The size test comes first, so the signature and length bytes up to data[7] can be read
    // without going past the end.
    if (data.size() < 8 || data[0] != 'F' || data[1] != 'W' || data[2] != 'S') {
        std::printf("%s: not an uncompressed SWF\n", argv[1]);
        return 1;
    }
    // The length is stored low byte first. The top byte is made unsigned before its shift, since
    // 128 or more shifted by 24 would not fit an int. The value is printed beside the real size so
    // that a mismatch shows.
    const unsigned length = data[4] | data[5] << 8 | data[6] << 16 | unsigned(data[7]) << 24;
    std::printf("%s: %zu bytes, version %u, length field %u\n", argv[1], data.size(), data[3], length);

    swfTimeline timeline;
    swfReader reader(&timeline, data.data(), data.size());
    // The frames are there as soon as the reader is constructed. Having none counts as failure,
    // while a problem after some frames is only reported further down.
    if (timeline.frames.empty()) {
        std::printf("%s: not an uncompressed SWF (%s)\n", argv[1], reader.problem().c_str());
        return 1;
    }
    std::printf("size %d x %d pixels, frame rate %g, frame count %d\n", timeline.width, timeline.height,
                timeline.frameRate, timeline.frameCount);
    std::printf("frames read: %zu\n", timeline.frames.size());
    if (!reader.problem().empty())
        std::printf("reading stopped early: %s\n", reader.problem().c_str());

    for (size_t i = 0; i < timeline.frames.size(); ++i) {
        const swfFrame& frame = timeline.frames[i];
        // Frames without any commands are left out, so the numbers printed can jump. They are
        // positions in the timeline, counted from 0.
        if (frame.displayCommands.empty() && frame.commandLists.empty())
            continue;
        std::printf("frame %zu:\n", i);
        for (const swfDisplayCommand& c : frame.displayCommands) {
            if (c.code == swfDisplayCommand::remove) {
                std::printf("  remove depth %d", c.depth);
                // An id of 0 stands for no character given and is not printed.
                if (c.characterId)
                    std::printf(" (character %d)", c.characterId);
            } else {
                std::printf("  place%s depth %d", c.code == swfDisplayCommand::place2 ? "2" : "", c.depth);
                if (c.characterId)
                    std::printf(" character %d", c.characterId);
                if (c.code == swfDisplayCommand::place2)
                    std::printf(" flags 0x%02x", c.flags);
                // The matrix and colour transform are printed only where the command carries them,
                // so a missing one can be told from one that changes nothing.
                if (c.matrix)
                    printMatrix(*c.matrix);
                if (c.colorTransform)
                    printColorTransform(*c.colorTransform);
            }
            std::printf("\n");
        }
        for (const swfWords& words : frame.commandLists) {
            std::printf("  command");
            for (const std::string& w : words)
                std::printf(" \"%s\"", w.c_str());
            // A command list can exist without words. The note keeps it from looking like a
            // cut-off line.
            std::printf(words.empty() ? " (no words)\n" : "\n");
        }
    }

    std::printf("characters: %zu\n", timeline.characters.size());
    for (const auto& c : timeline.characters)
        printCharacter(*c.second);
    if (!timeline.fonts.empty()) {
        std::printf("fonts: %zu\n", timeline.fonts.size());
        for (const auto& f : timeline.fonts)
            std::printf("  %d \"%s\": %zu glyphs\n", f.first, f.second.name.c_str(), f.second.codes.size());
    }
    // Each entry pairs a tag code with a count, so 9 (x2) means code 9 was skipped twice.
    if (!reader.skippedTags().empty()) {
        std::printf("tags skipped:");
        for (const auto& s : reader.skippedTags())
            std::printf(" %d (x%d)", s.first, s.second);
        std::printf("\n");
    }
    return 0;
}
