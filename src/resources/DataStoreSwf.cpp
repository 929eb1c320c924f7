// DataStoreSwf.cpp -- vector animations from the archive: the member's bytes
// become a new animation player (which copies what it needs).
#include "resources/DataStore.h"

#include "swf/swfScript.h"

#include <algorithm>
#include <cstdio>
#include <memory>

swfScript* DataStore::loadSwf(const char* name)
{
    // A member that cannot be read gives the player's own "screwup" message
    // and a player without timelines, which scenes can still update.
    std::unique_ptr<unsigned char[]> buffer(loadRaw(name));
    const int size = buffer ? unpackedSize(name) : 0;
    swfScript* script = new swfScript(buffer.get(), size_t(size > 0 ? size : 0));
    const std::string member = name ? name : "";
    script->setSource(member);
    if (!buffer) {
        std::printf("animations: cannot read \"%s\"\n", member.c_str());
        return script;
    }
    // A file the reader refuses, or stops in, plays as an empty animation.
    const std::string problem = script->readProblem();
    if (!problem.empty()) {
        std::printf("animations: \"%s\" cannot be played: %s\n", member.c_str(), problem.c_str());
        noteUnreadable(name);
    }
    // A watched layer that holds nothing makes the member as good as unreadable.
    std::weak_ptr<std::vector<std::string>> list = unreadable;
    script->onUnusable = [list, member] {
        if (auto names = list.lock())
            if (std::find(names->begin(), names->end(), member) == names->end())
                names->push_back(member);
    };
    return script;
}
