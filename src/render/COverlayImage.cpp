// COverlayImage.cpp -- overlay image loading and drawing.
#include "render/COverlayImage.h"

#include "resources/DataStore.h"
#include "resources/TextureHolder.h"

#include <GL/glext.h>
#include <strings.h>

#include <cstdio>
#include <cstring>

// Loads one image into a texture and draws it as a flat quad in screen pixels. The file's
// extension picks the loader, and the image size picks the texture target, which render() uses
// again to choose between texel and 0..1 coordinates. The texture name is generated before any
// early return, so the destructor has one to delete. With a null argument or another extension the
// size stays 0 and the quad covers nothing.
COverlayImage::COverlayImage(const char* fileName, DataStore* resources)
{
    glGenTextures(1, &name);
    if (!fileName || !resources)
        return;
    // The extension: what follows the last '.', or the whole name.
    const char* dot = std::strrchr(fileName, '.');
    const char* extension = dot ? dot + 1 : fileName;
    if (strncasecmp(extension, "jpg", 3) == 0) {
        if (resources->loadJpegSize(fileName, &width, &height) != 0) {
            std::printf("COverlayImage encountered error loading %s\n", fileName);
            return;
        }
        // The target depends on the size, so the size is read first; the texture is bound before
        // the load because the loader is passed only the file name.
        target = textureTargetFor(width, height);
        glBindTexture(target, name);
        resources->loadJpegTexture(fileName);
    } else if (strncasecmp(extension, "png", 3) == 0) {
        width = 640;
        height = 480;
        target = textureTargetFor(width, height);
        glBindTexture(target, name);
        resources->loadPngTexture(fileName, 0, width, height);
    }
}

COverlayImage::~COverlayImage()
{
    glDeleteTextures(1, &name);
}

int COverlayImage::render(float)
{
    // Both matrices are replaced and not restored, so whatever draws next must set its own.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, screenWidth, 0, screenHeight, 0, 10);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    glEnable(target);
    glBindTexture(target, name);
    float s[4], t[4];
    if (target == GL_TEXTURE_RECTANGLE_NV) {
        const float w = static_cast<float>(width), h = static_cast<float>(height);
        // Corners run lower left, lower right, upper right, upper left. t is largest at the
        // bottom, which puts the texture's first row at the top.
        const float rs[4] = {0, w, w, 0}, rt[4] = {h, h, 0, 0};
        std::memcpy(s, rs, sizeof s);
        std::memcpy(t, rt, sizeof t);
    } else {
        const float ds[4] = {uStart, uStart + uSize, uStart + uSize, uStart};
        const float dt[4] = {vStart + vSize, vStart + vSize, vStart, vStart};
        std::memcpy(s, ds, sizeof s);
        std::memcpy(t, dt, sizeof t);
    }
    const int vx[4] = {x, x + width, x + width, x};
    const int vy[4] = {y, y, y + height, y + height};
    glBegin(GL_QUADS);
    for (int i = 0; i < 4; ++i) {
        glTexCoord2f(s[i], t[i]);
        glVertex2i(vx[i], vy[i]);
    }
    glEnd();
    glDisable(target);
    return 0;
}
