// swfReaderControl.cpp -- the bodies of the control tags: place and remove
// commands, and the command texts of DoAction.
#include "swf/swfReader.h"

#include "swf/swfTimeline.h"

#include <strings.h>

void swfReader::readPlaceObject(int frameIndex)
{
    const int characterId = int(readU16());
    const int depth = int(readU16());
    const swfMatrix matrix = readMatrix();
    std::optional<swfColorTransform> colorTransform;
    if (position < tagEnd)
        colorTransform = readColorTransform(false);
    swfFrame* frame = timeline->frameAt(frameIndex);
    // Depths past the display list are ignored.
    if (!overrun && frame && depth < swfTimeline::layerCount)
        frame->addPlace(swfDisplayCommand::place, 0, depth, characterId, matrix, colorTransform);
}

void swfReader::readPlaceObject2(int frameIndex)
{
    const int flags = int(readByte());
    const int depth = int(readU16());
    const int characterId = (flags & 0x02) ? int(readU16()) : 0;
    std::optional<swfMatrix> matrix;
    std::optional<swfColorTransform> colorTransform;
    if (flags & 0x04)
        matrix = readMatrix();
    if (flags & 0x08)
        colorTransform = readColorTransform(true);
    // Ratio, name, clip depth and clip actions are not used. Without a
    // matrix and a colour transform nothing is recorded, character or not.
    swfFrame* frame = timeline->frameAt(frameIndex);
    if (overrun || !frame || depth >= swfTimeline::layerCount || (!matrix && !colorTransform))
        return;
    frame->addPlace(swfDisplayCommand::place2, flags, depth, characterId, matrix, colorTransform);
}

void swfReader::readRemoveObject(int frameIndex, bool withCharacter)
{
    const int characterId = withCharacter ? int(readU16()) : 0;
    const int depth = int(readU16());
    swfFrame* frame = timeline->frameAt(frameIndex);
    if (!overrun && frame && depth < swfTimeline::layerCount)
        frame->addRemove(depth, characterId);
}

void swfReader::readDoAction(int frameIndex)
{
    swfFrame* frame = timeline->frameAt(frameIndex);
    if (!frame)
        return;
    // The actions are not run: GetURL targets are command texts, and the
    // last non-empty pushed string is one when "fscommand:" was pushed.
    bool found = false;
    std::string last;
    for (;;) {
        const unsigned code = readByte();
        if (overrun)
            return;
        if (code == 0)
            break;
        const size_t length = (code & 0x80) ? readU16() : 0;
        const size_t end = position + length;
        if (code == 0x83) { // GetURL: URL, then target
            readString();
            const std::string target = readString();
            if (overrun)
                return;
            frame->addCommandText(target);
        } else if (code == 0x96) { // Push: only its first value is looked at
            if (readByte() == 0) {
                const std::string value = readString();
                if (!value.empty())
                    last = value;
                if (strcasecmp(value.c_str(), "fscommand:") == 0)
                    found = true;
            }
        }
        if (overrun)
            return;
        position = end;
    }
    if (found)
        frame->addCommandText(last);
}
