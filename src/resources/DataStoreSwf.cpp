// DataStoreSwf.cpp -- vector animations from the archive: the member's bytes
// become a new animation player (which copies what it needs).
#include "resources/DataStore.h"

#include "swf/swfScript.h"

#include <cstdio>
#include <memory>

swfScript* DataStore::loadSwf(const char* name)
{
    // A member that cannot be read gives the player's own "screwup" message
    // and a player without timelines, which scenes can still update.
    std::unique_ptr<unsigned char[]> buffer(loadRaw(name));
    const int size = buffer ? unpackedSize(name) : 0;
    swfScript* script = new swfScript(buffer.get(), size_t(size > 0 ? size : 0));
    if (!buffer)
        std::printf("animations: cannot read \"%s\"\n", name ? name : "");
    return script;
}
