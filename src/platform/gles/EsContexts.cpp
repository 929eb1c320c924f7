// EsContexts.cpp -- the emulation's contexts: one ContextState per GL context
// of the show, the active one, and the first error a call records.
//
// A context's programs live with the drawing (EsProgramSelection.cpp) and
// are forgotten with it.
#include "platform/gles/EsInternal.h"

#include <map>
#include <memory>

namespace gles {

using namespace detail;

namespace detail {
namespace {

// ---------------------------------------------------------------- contexts

std::map<void*, std::unique_ptr<ContextState>> contexts;

} // namespace

ContextState* active = nullptr;

namespace {

void initialiseState(ContextState& s)
{
    for (auto& stack : s.textureMatrix)
        stack.assign(1, Mat4f::identity());
    s.attrib.lighting.light[0].diffuse = {{1, 1, 1, 1}};
    s.attrib.lighting.light[0].specular = {{1, 1, 1, 1}};
}

} // namespace

ContextState& S()
{
    if (!active) {
        auto& slot = contexts[nullptr];
        if (!slot) {
            slot = std::make_unique<ContextState>();
            initialiseState(*slot);
        }
        active = slot.get();
    }
    return *active;
}

void setError(GLenum error)
{
    if (S().error == GL_NO_ERROR)
        S().error = error;
}

} // namespace detail

ContextState& current()
{
    return S();
}

void selectContext(void* context)
{
    auto& slot = contexts[context];
    if (!slot) {
        slot = std::make_unique<ContextState>();
        initialiseState(*slot);
    }
    active = slot.get();
}

void forgetContext(void* context)
{
    auto found = contexts.find(context);
    if (found == contexts.end())
        return;
    if (active == found->second.get())
        active = nullptr;
    programCaches.erase(found->second.get());
    contexts.erase(found);
}

} // namespace gles
