// swfTimeline.h -- one playable copy of an animation: its frames (display
// commands and command word lists), the 20-layer display list, the character
// and font tables, and the play position.
//
// The reader (swfReader.h) fills a timeline once; playTo then replays the
// recorded commands incrementally. Frame commands reach handlers registered
// by name (swfFrameCommands.cpp).
#pragma once

#include "swf/swfObject.h"
#include "swf/swfRecords.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class swfTimeline;

using swfWords = std::vector<std::string>;
// A frame-command handler; a non-zero result forwards the words to the
// timeline's forwardHook. The handler gets its own copy of the words, as the
// file gave them: words[0] is its name, and the arguments may be fewer than
// it expects, so it checks words.size() before reading them.
using swfCommandHandler = std::function<int(swfTimeline*, swfWords)>;
// An object callback: called after every playTo with a copy of the layer's
// object list (the objects themselves are the layer's).
using swfObjectCallback = std::function<void(swfTimeline*, std::vector<swfObject*>)>;
using swfForwardHook = std::function<void(swfTimeline*, swfWords)>;

struct swfDisplayCommand {
    enum Code { place = 4, place2 = 26, remove = 5 };
    int code = 0;        // place, place2 or remove (RemoveObject2 records remove)
    int flags = 0;       // the PlaceObject2 flags byte; 0 for the others
    int depth = 0;       // layer index, 0..swfTimeline::layerCount-1
    int characterId = 0; // 0 for none
    std::optional<swfMatrix> matrix;
    std::optional<swfColorTransform> colorTransform;
};

struct swfFrame {
    std::vector<swfDisplayCommand> displayCommands; // file order
    std::vector<swfWords> commandLists;             // in recorded order

    void addPlace(int code, int flags, int depth, int characterId,
                  const std::optional<swfMatrix>& matrix,
                  const std::optional<swfColorTransform>& colorTransform);
    void addRemove(int depth, int characterId);
    // Splits text at commas like strtok (runs of commas count as one, no
    // empty words) and appends the list, also when it is empty.
    void addCommandText(const std::string& text);
};

class swfLayer {
public:
    std::vector<std::unique_ptr<swfObject>> objects; // clones, in placing order
    std::vector<swfObjectCallback> callbacks;        // in attaching order

    void addObject(const swfObject& character) { objects.emplace_back(character.clone()); }
    void clearObjects() { objects.clear(); }
    void applyMatrix(const swfMatrix& m);
    void applyColorTransform(const swfColorTransform& c);
    void addCallback(const swfObjectCallback& callback) { callbacks.push_back(callback); }
    void callCallbacks(swfTimeline* timeline);
};

class swfTimeline {
public:
    static const int layerCount = 20;

    // An empty timeline: no frames, 20 empty layers, the built-in commands.
    swfTimeline();
    // A timeline read from an SWF image of `size` bytes (nothing is kept of it).
    swfTimeline(const unsigned char* image, size_t size);
    swfTimeline(const swfTimeline&) = delete;
    swfTimeline& operator=(const swfTimeline&) = delete;

    // Recording, called by the reader.
    void appendFrame() { frames.emplace_back(); }
    swfFrame* frameAt(int i); // null outside the frame list
    void addShape(int id, const swfRect& bounds, int minX, int minY, int maxX, int maxY);
    void setColor(int id, float red, float green, float blue, float alpha);
    void addText(int id, const swfRect& bounds, const swfMatrix& matrix);
    void addFont(int id, const std::string& name, const std::string& codes);
    swfObject* findCharacter(int id);
    // Whether some frame places a known character on the layer.
    bool placesObjectsOn(int depth);

    // Brings the display list to frame floor(t), running display commands (and
    // frame commands when commandsEnabled) of every frame passed; a position
    // before the current frame restarts from frame 0 (only frame 0 this call).
    void playTo(double t);
    // Runs the display commands of frame i; nothing when i is not a frame.
    void applyFrame(int i);

    // Frame commands.
    void registerCommand(const std::string& name, const swfCommandHandler& handler);
    void runFrameCommands(int i);
    void executeCommand(const swfWords& words);

    swfLayer& layer(int depth) { return layers[depth]; } // depth 0..layerCount-1

    std::vector<swfFrame> frames;
    swfLayer layers[layerCount];
    std::map<int, std::unique_ptr<swfObject>> characters;
    std::map<int, swfFont> fonts;
    std::map<int, void (*)(swfTimeline*, const swfDisplayCommand&)> tagHandlers;
    std::map<std::string, swfCommandHandler> commands;          // case-sensitive names
    std::map<std::string, swfObjectCallback> objectCallbacks;   // nothing fills it
    swfForwardHook forwardHook;                                  // default discards

    int width = 0, height = 0; // frame size, pixels
    double frameRate = 0;      // integer part of the header's rate; not used in playing
    int frameCount = 0;        // header frame count; used for looping
    int currentFrame = -1;     // last applied frame, -1 before any
    double time = 0;           // last position given to playTo
    bool commandsEnabled = true;
    // Why the reader stopped before the file's End tag ("it is not an SWF
    // file ..."); empty when the file was read whole or none was given.
    std::string readProblem;

private:
    // "addObjectCallback" and "removeObjectCallback".
    void registerBuiltInCommands();
};
