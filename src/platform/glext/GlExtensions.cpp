// GlExtensions.cpp -- extension test over the driver's extension strings
// and SDL's entry-point lookup.
#include "platform/glext/GlExtensions.h"

#include "platform/gles/GlesPath.h"

#include <SDL.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>
#include <set>
#include <sstream>

namespace platform {

namespace {

// Filled by initExtensions() and handed out by missingExtensions() as a raw pointer. The next
// initExtensions() clears and rebuilds the string, so a caller who needs the old text longer has
// to copy it.
std::string missing;

// One row of the table. Each `driver` entry has to hold and each entry point has to resolve; an
// empty list asks for nothing, so WGL_ARB_pixel_format passes as soon as a context is current.
struct Requirement {
    const char* name;
    // Driver extensions needed; "a|b" means either.
    std::initializer_list<const char*> driver;
    std::initializer_list<const char*> entryPoints;
};

// A name found here is judged by its row alone. A driver that lists GL_NV_vertex_program but not
// GL_ARB_vertex_program still counts as lacking it, because the layer is built on the ARB
// extension.
const Requirement kRequirements[] = {
    {"GL_ARB_multitexture", {"GL_ARB_multitexture"},
     {"glActiveTextureARB", "glClientActiveTextureARB", "glMultiTexCoord2fARB",
      "glMultiTexCoord3fvARB"}},
    {"GL_ARB_texture_compression", {"GL_ARB_texture_compression"},
     {"glCompressedTexImage2DARB"}},
    {"GL_EXT_secondary_color", {"GL_EXT_secondary_color"}, {"glSecondaryColor3fEXT"}},
    {"GL_EXT_texture_object", {"GL_EXT_texture_object"}, {"glBindTextureEXT", "glGenTexturesEXT"}},
    {"GL_NV_texture_rectangle", {"GL_NV_texture_rectangle|GL_ARB_texture_rectangle"}, {}},
    {"GL_NV_vertex_program", {"GL_ARB_vertex_program"},
     {"glGenProgramsARB", "glBindProgramARB", "glProgramStringARB", "glDeleteProgramsARB",
      "glProgramEnvParameter4fARB", "glVertexAttrib4fARB", "glMultiTexCoord4f",
      "glSecondaryColor3f", "glFogCoordf"}},
    {"GL_NV_texture_shader",
     {"GL_ARB_fragment_program", "GL_ARB_texture_float", "GL_ARB_texture_rg",
      "GL_NV_texture_rectangle|GL_ARB_texture_rectangle"},
     {"glGenProgramsARB", "glBindProgramARB", "glProgramStringARB",
      "glProgramEnvParameter4fvARB"}},
    // Tested for, never used: fragment programs could stand in for them.
    {"GL_NV_register_combiners", {"GL_ARB_fragment_program"}, {}},
    {"GL_SGIX_shadow", {"GL_ARB_shadow"}, {}},
    {"GL_SGIX_depth_texture", {"GL_ARB_depth_texture"}, {}},
    // Pbuffers are a second shared context rendering into a framebuffer object.
    {"WGL_ARB_pbuffer", {"GL_ARB_framebuffer_object|GL_EXT_framebuffer_object"},
     {"glGenFramebuffers", "glFramebufferRenderbuffer", "glGenRenderbuffers",
      "glRenderbufferStorage"}},
    {"WGL_ARB_pixel_format", {}, {}},
};

std::set<std::string> driverExtensions()
{
    // A set compares whole names. A substring search in the driver's string would find
    // GL_EXT_texture inside GL_EXT_texture3D.
    std::set<std::string> names;
    const char* all = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    if (all) {
        std::istringstream in(all);
        std::string name;
        while (in >> name)
            names.insert(name);
    } else {
        // Core-profile contexts list their extensions one by one.
        GLint count = 0;
        glGetIntegerv(GL_NUM_EXTENSIONS, &count);
        for (GLint i = 0; i < count; ++i)
            if (const GLubyte* n = glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)))
                names.insert(reinterpret_cast<const char*>(n));
    }
    return names;
}

bool driverHas(const std::set<std::string>& driver, const char* alternatives)
{
    std::string all = alternatives;
    size_t start = 0;
    for (;;) {
        // For "GL_NV_texture_rectangle|GL_ARB_texture_rectangle" the first bar is at 23, so
        // characters 0 to 22 are looked up, then the search restarts at 24. There `bar` is npos,
        // and substr cuts the huge length off at the end of the string.
        size_t bar = all.find('|', start);
        if (driver.count(all.substr(start, bar - start)))
            return true;
        if (bar == std::string::npos)
            return false;
        start = bar + 1;
    }
}

bool available(const std::string& name, const std::set<std::string>& driver)
{
    // A current context means the display's window context exists: the
    // off-screen contexts are made from it and cannot be current without it.
    if (SDL_GL_GetCurrentContext() == nullptr)
        return false;
    // On the ES path the layer of platform/gles stands in for all of them.
    if (gles::esActive())
        return true;
    for (const Requirement& r : kRequirements) {
        if (name != r.name)
            continue;
        for (const char* d : r.driver)
            if (!driverHas(driver, d))
                return false;
        for (const char* e : r.entryPoints)
            if (!SDL_GL_GetProcAddress(e))
                return false;
        return true;
    }
    return driver.count(name) != 0;
}

} // namespace

bool initExtensions(const char* list)
{
    missing.clear();
    std::set<std::string> driver = driverExtensions();
    // A null list reads as an empty one: nothing is missing and the result is true.
    std::istringstream in(list ? list : "");
    std::string name;
    while (in >> name) {
        if (available(name, driver))
            continue;
        // The blank goes only between names. A name given twice in the list is reported twice.
        if (!missing.empty())
            missing += ' ';
        missing += name;
    }
    return missing.empty();
}

const char* missingExtensions()
{
    return missing.c_str();
}

bool extensionAvailable(const std::string& name)
{
    // Reads the driver's list afresh on each call and leaves the text of missingExtensions()
    // alone.
    return available(name, driverExtensions());
}

} // namespace platform
