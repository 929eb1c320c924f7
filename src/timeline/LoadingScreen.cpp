// LoadingScreen.cpp -- the loading picture and its bar.
//
// Relies on the data store for the picture and the platform display for
// presenting each step at once.
#include "timeline/LoadingScreen.h"

#include "platform/sdl/Display.h"
#include "render/PictureQuad.h"
#include "resources/DataStore.h"
#include "resources/TextureHolder.h"

#include <GL/gl.h>
#include <GL/glext.h>

namespace {

int barDraws = 0;

// The loading picture's texture, process-wide; never destroyed, so no GL
// call runs after the context is gone.
TextureHolder& loadingTexture()
{
    static TextureHolder* holder = new TextureHolder(GL_TEXTURE_RECTANGLE_NV);
    return *holder;
}
bool loadingPictureLoaded = false;

// "tamoload.png" over the whole picture, texels addressed in pixels. Without
// a loaded picture the bar is drawn on black: an empty texture would draw
// the screen white and hide the bar.
void drawLoadingPicture()
{
    if (!loadingPictureLoaded)
        return;
    loadingTexture().bind();
    glEnable(GL_TEXTURE_RECTANGLE_NV);
    glColor4f(1, 1, 1, 1);
    drawPictureQuad();
    glDisable(GL_TEXTURE_RECTANGLE_NV);
}

} // namespace

void setLoadingProjection()
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 640, 480, 0, 0, 10);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

bool loadLoadingPicture(DataStore& store)
{
    loadingTexture().bind();
    loadingPictureLoaded = store.loadPngTexture("tamoload.png", 0, 640, 480);
    return loadingPictureLoaded;
}

void releaseLoadingPicture()
{
    loadingTexture().release();
    loadingPictureLoaded = false;
}

int loadingBarDraws()
{
    return barDraws;
}

void drawLoadingBar(float v)
{
    drawLoadingPicture();
    glColor4f(1, 1, 1, 1);
    float x = (v + 1) * 0.1f * 406 + 101;
    glBegin(GL_QUADS);
    glVertex2f(101, 221);
    glVertex2f(x, 221);
    glVertex2f(x, 240);
    glVertex2f(101, 240);
    glEnd();
    glFlush();
    platform::swapBuffers();
    barDraws += 1;
}

