// swfTimeline.cpp -- the display list: recording what the reader finds and
// replaying frames into the 20 layers.
#include "swf/swfTimeline.h"

#include "swf/swfReader.h"

#include <algorithm>
#include <cmath>

namespace {

// swfTimeline::layer indexes its array unchecked, so the handlers test the depth here first.
bool validDepth(int depth)
{
    return depth >= 0 && depth < swfTimeline::layerCount;
}

// Serves both place codes. Character id 0, or an id not in the table, adds no object, yet the
// matrix and colour transform still apply to whatever is on the depth. Objects already there are
// not replaced; the new one joins them.
void placeHandler(swfTimeline* timeline, const swfDisplayCommand& command)
{
    if (!validDepth(command.depth))
        return;
    swfLayer& layer = timeline->layer(command.depth);
    if (command.characterId != 0)
        if (swfObject* character = timeline->findCharacter(command.characterId))
            layer.addObject(*character);
    // A move applies to everything on the depth, the new object included.
    if (command.matrix)
        layer.applyMatrix(*command.matrix);
    if (command.colorTransform)
        layer.applyColorTransform(*command.colorTransform);
}

// Empties the whole depth whatever character the command names. The layer owns its objects, so
// pointers to them are dead afterwards.
void removeHandler(swfTimeline* timeline, const swfDisplayCommand& command)
{
    if (validDepth(command.depth))
        timeline->layer(command.depth).clearObjects();
}

// floor(t) as a frame index. Positions beyond a billion frames (and NaN,
// which lands at the low end) are clamped so the conversion stays defined.
int frameIndexAt(double t)
{
    const double limit = 1e9;
    double f = std::floor(t);
    // Written as a negated test because every comparison with NaN is false; a plain f < -limit
    // would let NaN through to the conversion.
    if (!(f > -limit))
        f = -limit;
    if (f > limit)
        f = limit;
    return int(f);
}

} // namespace

// The objects are the layer's own clones, so the character they came from keeps its state.
void swfLayer::applyMatrix(const swfMatrix& m)
{
    for (auto& object : objects)
        object->applyMatrix(m);
}

void swfLayer::applyColorTransform(const swfColorTransform& c)
{
    for (auto& object : objects)
        object->applyColorTransform(c);
}

// An absent matrix or colour transform is stored as absent, which on replay means "leave as it is"
// rather than "reset to identity".
void swfFrame::addPlace(int code, int flags, int depth, int characterId,
                        const std::optional<swfMatrix>& matrix,
                        const std::optional<swfColorTransform>& colorTransform)
{
    swfDisplayCommand command;
    command.code = code;
    command.flags = flags;
    command.depth = depth;
    command.characterId = characterId;
    command.matrix = matrix;
    command.colorTransform = colorTransform;
    displayCommands.push_back(command);
}

void swfFrame::addRemove(int depth, int characterId)
{
    swfDisplayCommand command;
    command.code = swfDisplayCommand::remove;
    command.depth = depth;
    command.characterId = characterId;
    displayCommands.push_back(command);
}

// applyFrame finds handlers by command code in this table. The default hook is an empty function
// rather than none, because calling an empty std::function throws.
swfTimeline::swfTimeline()
{
    tagHandlers[swfDisplayCommand::place] = placeHandler;
    tagHandlers[swfDisplayCommand::place2] = placeHandler;
    tagHandlers[swfDisplayCommand::remove] = removeHandler;
    tagHandlers[28] = removeHandler;
    registerBuiltInCommands();
    forwardHook = [](swfTimeline*, swfWords) {};
}

// The delegated constructor sets up the tables before the reader starts filling the timeline. The
// reader is gone on return; its problem text is copied out.
swfTimeline::swfTimeline(const unsigned char* image, size_t size) : swfTimeline()
{
    swfReader reader(this, image, size);
    readProblem = reader.problem();
}

// The pointer goes into a vector, so a later appendFrame may invalidate it.
swfFrame* swfTimeline::frameAt(int i)
{
    if (i < 0 || size_t(i) >= frames.size())
        return nullptr;
    return &frames[i];
}

// The first definition of an id wins. The count test comes first because operator[] would itself
// create an entry.
void swfTimeline::addShape(int id, const swfRect& bounds, int minX, int minY, int maxX, int maxY)
{
    if (!characters.count(id))
        characters[id].reset(new swfShape(id, bounds, minX, minY, maxX, maxY));
}

void swfTimeline::setColor(int id, float red, float green, float blue, float alpha)
{
    if (swfObject* character = findCharacter(id)) {
        character->baseColor[0] = red;
        character->baseColor[1] = green;
        character->baseColor[2] = blue;
        character->baseColor[3] = alpha;
    }
}

void swfTimeline::addText(int id, const swfRect& bounds, const swfMatrix& matrix)
{
    if (!characters.count(id))
        characters[id].reset(new swfText(id, bounds, matrix));
}

void swfTimeline::addFont(int id, const std::string& name, const std::string& codes)
{
    if (!fonts.count(id))
        fonts[id] = swfFont{id, name, codes};
}

swfObject* swfTimeline::findCharacter(int id)
{
    auto found = characters.find(id);
    return found == characters.end() ? nullptr : found->second.get();
}

// Looks at the recorded commands, not at what is on the layer now. Its conditions mirror
// placeHandler: moves with id 0 and unknown characters add no object and do not count.
bool swfTimeline::placesObjectsOn(int depth)
{
    for (const swfFrame& frame : frames)
        for (const swfDisplayCommand& command : frame.displayCommands)
            if (command.code != swfDisplayCommand::remove && command.depth == depth &&
                command.characterId != 0 && findCharacter(command.characterId))
                return true;
    return false;
}

void swfTimeline::playTo(double t)
{
    time = t;
    int target = frameIndexAt(t);
    // With frame 5 applied, playTo(2.7) replays only frame 0; a second playTo(2.7) then applies
    // frames 1 and 2.
    if (target < currentFrame) {
        // Restart: frame 0 is replayed on top of the layers as they are.
        currentFrame = -1;
        target = 0;
    }
    // Moving within a frame, say from 4.2 to 4.9, runs no commands, only the callbacks below.
    if (target != currentFrame) {
        // Frames past the end of the list do not exist and are skipped.
        const int last = std::min(target, int(frames.size()) - 1);
        for (int i = currentFrame + 1; i <= last; ++i) {
            // Display commands go first, so a frame command handler sees the layers as this frame
            // leaves them.
            applyFrame(i);
            if (commandsEnabled)
                runFrameCommands(i);
        }
        // Keeps the target even past the last frame: with 10 frames, playTo(12) stores 12, and
        // playTo(11) then counts as going back and restarts. Until this line, handlers still see
        // the earlier value.
        currentFrame = target;
    }
    for (auto& layer : layers)
        layer.callCallbacks(this);
}

void swfTimeline::applyFrame(int i)
{
    if (i < 0 || size_t(i) >= frames.size())
        return;
    // Order matters: a remove followed by a place on one depth leaves the new object, the reverse
    // leaves the depth empty. Codes without a handler are skipped.
    for (const swfDisplayCommand& command : frames[i].displayCommands) {
        auto handler = tagHandlers.find(command.code);
        if (handler != tagHandlers.end())
            handler->second(this, command);
    }
}
