// DemoResources.cpp -- what each shared name creates, in the order the
// names are tested.
#include "registry/DemoResources.h"

#include "render/CopyScreenTexture.h"
#include "render/DsdtEffect.h"
#include "render/OffsetMap.h"
#include "render/PBuffer.h"
#include "render/ShadowLight.h"
#include "resources/TextureHolder.h"
#include "swf/swfScript.h"

#include <GL/gl.h>
#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// One set for the whole process, as there is one show.
int white = 0;
// All four animations are given these same two floats, and get("interp") hands out their address
// once the animations exist.
float interp[2] = {0, 0};                  // x, y of the rhythm object
float verts[8] = {0, 0, 0, 0, 0, 0, 0, 0}; // its four corners, x0, y0 .. x3, y3

// "white,N": the flag takes N (0 when the argument is missing or empty).
int whiteHandler(swfTimeline*, swfWords words)
{
    // words[0] is the command itself: "white,3" stores 3, and text that is no number stores 0. All
    // four scripts share the flag, so the latest command wins.
    white = words.size() > 1 ? std::atoi(words[1].c_str()) : 0;
    return 0;
}

} // namespace

DemoResources::DemoResources() = default;

DemoResources::DemoResources(const std::string& archivePath, const ArchiveDirectory& directory)
    : DataStore(archivePath, directory)
{
}

DemoResources::~DemoResources()
{
    // Only the pointers go. They are untyped and some lead to static variables, so nothing can be
    // deleted through them.
    resources.clear();
}

void* DemoResources::get(const char* name)
{
    if (!name)
        return nullptr;
    // A null entry counts as not made yet, so a name that gave null runs through the tests again
    // on its next request.
    void*& cached = resources[name];
    if (cached)
        return cached;

    if (std::strcmp(name, "PBuffer512x512") == 0) {
        PBuffer* pbuffer = PBuffer::scaledSquare(512);
        pbuffer->create(true);
        cached = pbuffer;
    } else if (std::strcmp(name, "CopyScreen512x512") == 0) {
        cached = CopyScreenTexture::forScaledSide(512);
    } else if (std::strcmp(name, "CopyScreen640x480") == 0 ||
               std::strcmp(name, "CopyScreen640x480b") == 0) {
        cached = CopyScreenTexture::forPicture();
    } else if (std::strcmp(name, "Rhythm0") == 0) {
        // Only "Rhythm0" starts the creation. "Rhythm1" to "Rhythm3", "Rhythm", "white", "interp"
        // and "verts" have no test of their own, so they give null until "Rhythm0" has been asked
        // for.
        createRhythms();
    } else if (std::strcmp(name, "SimpleDSDT") == 0) {
        createDistortion();
    } else if (std::strcmp(name, "MessDSDT") == 0) {
        // The effect and its map are made as a pair; the check keeps a second pair from replacing
        // one already handed out.
        if (!resources["SimpleDSDT"])
            get("SimpleDSDT");
    } else if (std::strcmp(name, "CircleMask") == 0) {
        createCircleMask();
    } else if (std::strcmp(name, "ShadowLight") == 0) {
        ShadowLight* light = new ShadowLight;
        // The flag is read once, when the light is made, so it has to be set before the first
        // request.
        light->width = light->height = good ? 512 : 256;
        light->createDepthTexture(GL_FLOAT);
        cached = light;
    } else if (strncasecmp(name, "Capture", 7) == 0) {
        cached = CopyScreenTexture::forPicture();
    } else if (std::strcmp(name, "Good") == 0) {
        // The address of the member itself, so a holder sees later changes of the flag, but only
        // while this registry lives.
        return &good;
    } else {
        return nullptr;
    }
    // Looked up again because the create functions store their results by name, not through
    // cached.
    return resources[name];
}

void DemoResources::createRhythms()
{
    for (int i = 0; i < 4; ++i) {
        char file[32], key[16];
        std::snprintf(file, sizeof file, "rhythm%d.swf", i);
        std::snprintf(key, sizeof key, "Rhythm%d", i);
        swfScript* s = loadSwf(file);
        if (s) {
            s->watchPosition(1, interp);
            s->watchCorners(1, verts);
            s->addCommand("white", whiteHandler);
        }
        // Overwritten on each pass, so "Rhythm" ends up as the script of rhythm3.swf.
        resources["Rhythm"] = s;
        resources["white"] = &white;
        resources["interp"] = interp;
        resources["verts"] = verts;
        resources[key] = s;
    }
}

void DemoResources::createDistortion()
{
    DsdtEffect* dsdt = new DsdtEffect(640, 480);
    MessOffsetMap* mess = new MessOffsetMap(128, 128);
    mess->jitter = 0.15f;
    mess->damping = 1.0f;
    dsdt->offsetMap = mess;
    resources["SimpleDSDT"] = dsdt;
    resources["MessDSDT"] = mess;
}

void DemoResources::createCircleMask()
{
    // A white disc of radius 255 texels around (256, 256) on black, with a
    // black one-texel frame.
    std::vector<unsigned char> buffer(512 * 512, 0);
    for (int y = 0; y < 512; ++y) {
        // 0.00390625 is 1/256, so x runs from -1 to just under 1 and stays in the range of asin.
        // cos(asin(x)) is the half width of a unit circle at that height: row 128 gives x = -0.5,
        // v = 220.8, and texels 35 to 475 turn white.
        const float x = (y - 256) * 0.00390625f;
        const float v = static_cast<float>(std::cos(std::asin(static_cast<double>(x))) * 255);
        int a = static_cast<int>(256 - v), b = static_cast<int>(v + 256);
        if (b < a)
            std::swap(a, b);
        a = std::max(a, 0);
        b = std::min(b, 512);
        for (int i = a; i < b; ++i)
            buffer[y * 512 + i] = 255;
    }
    // Row 511 still has white texels from 233 to 277 at this point. With GL_CLAMP_TO_EDGE the edge
    // texels repeat outward, so a black frame keeps everything outside the mask black.
    for (int i = 0; i < 512; ++i) {
        buffer[i] = buffer[511 * 512 + i] = 0;
        buffer[i * 512] = buffer[i * 512 + 511] = 0;
    }
    TextureHolder* mask = new TextureHolder(GL_TEXTURE_2D);
    mask->bind();
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, 1, 512, 512, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, buffer.data());
    resources["CircleMask"] = mask;
}
