// swfFrameCommands.cpp -- frame commands: splitting command texts into word
// lists, the handler registry, the two built-in commands and the layers'
// object callbacks.
#include "swf/swfTimeline.h"

#include <cstdlib>

void swfFrame::addCommandText(const std::string& text)
{
    // The splitting of strtok(text, ","), without its hidden state.
    swfWords words;
    size_t start = 0;
    while (start < text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos)
            comma = text.size();
        if (comma > start)
            words.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    commandLists.push_back(words);
}

void swfLayer::callCallbacks(swfTimeline* timeline)
{
    if (callbacks.empty())
        return;
    std::vector<swfObject*> list;
    list.reserve(objects.size());
    for (auto& object : objects)
        list.push_back(object.get());
    for (const auto& callback : callbacks)
        callback(timeline, list);
}

void swfTimeline::registerCommand(const std::string& name, const swfCommandHandler& handler)
{
    commands[name] = handler;
}

void swfTimeline::runFrameCommands(int i)
{
    if (i < 0 || size_t(i) >= frames.size())
        return;
    // By index and by copy: a handler may register commands or attach
    // callbacks while its frame runs.
    for (size_t k = 0; k < frames[i].commandLists.size(); ++k) {
        const swfWords words = frames[i].commandLists[k];
        executeCommand(words);
    }
}

void swfTimeline::executeCommand(const swfWords& words)
{
    // An empty list (from an empty command text) names no handler.
    if (words.empty())
        return;
    auto found = commands.find(words[0]);
    if (found == commands.end())
        return;
    const swfCommandHandler handler = found->second;
    if (handler(this, words) != 0 && forwardHook)
        forwardHook(this, words);
}

void swfTimeline::registerBuiltInCommands()
{
    // addObjectCallback, LAYER, NAME: attaches a named object callback to the
    // layer, or to every layer for 666. Short lists, unknown names and layers
    // outside the display list attach nothing.
    registerCommand("addObjectCallback", [](swfTimeline* timeline, swfWords words) {
        if (words.size() < 3)
            return 0;
        // atoi's reading (leading digits, 0 without any), but defined for
        // numbers too long for an int.
        const long depth = std::strtol(words[1].c_str(), nullptr, 10);
        auto found = timeline->objectCallbacks.find(words[2]);
        if (found == timeline->objectCallbacks.end())
            return 0;
        if (depth == 666) {
            for (auto& layer : timeline->layers)
                layer.addCallback(found->second);
        } else if (depth >= 0 && depth < layerCount) {
            timeline->layers[depth].addCallback(found->second);
        }
        return 0;
    });
    // removeObjectCallback, LAYER, NAME: accepted and changes nothing.
    registerCommand("removeObjectCallback", [](swfTimeline*, swfWords) { return 0; });
}
