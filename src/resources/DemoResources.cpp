// DemoResources.cpp -- the shared values the scenes and rhythm animations
// exchange: the "white" flag, the "interp" and "verts" blocks, "Good".
#include "resources/DemoResources.h"

#include <cstring>

namespace {

// One set for the whole process, as there is one show.
int white = 0;
float interp[2] = {0, 0};           // x, y
float verts[8] = {0, 0, 0, 0, 0, 0, 0, 0}; // x0, y0 .. x3, y3

} // namespace

void* DemoResources::get(const char* name)
{
    if (!name)
        return nullptr;
    auto found = resources.find(name);
    if (found != resources.end() && found->second)
        return found->second;

    void* value = nullptr;
    if (std::strcmp(name, "Good") == 0)
        value = &good;
    else if (std::strcmp(name, "white") == 0)
        value = &white;
    else if (std::strcmp(name, "interp") == 0)
        value = interp;
    else if (std::strcmp(name, "verts") == 0)
        value = verts;
    resources[name] = value;
    return value;
}
