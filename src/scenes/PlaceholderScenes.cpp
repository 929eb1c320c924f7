// PlaceholderScenes.cpp -- stand-ins for the timeline scenes not built yet.
//
// Each has its scene's real duration and draws, in pixels: a tinted
// background, the scene's number as blocks, a pulse that flashes on every
// beat, one tick per beat of the scene (lit once played) and a bar of local
// time. Cheap immediate-mode drawing only.
#include "scenes/SceneFactory.h"

#include "timeline/Scene.h"

#include <GL/gl.h>
#include <cmath>

namespace {

class PlaceholderScene : public Scene {
public:
    PlaceholderScene(DemoResources* resources, int number, float beats, int rhythmIndex,
                     float red, float green, float blue)
        : Scene(resources), number(number), beats(beats), rhythmIndex(rhythmIndex),
          tint{red, green, blue}
    {
        duration = static_cast<float>(secondsForBeats(beats));
    }

    int render(float t) override
    {
        if (rhythmIndex >= 0)
            updateRhythm(t, rhythmIndex);
        float played = static_cast<float>(beatsAt(t));

        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, 640, 480, 0, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_LIGHTING);
        glDisable(GL_BLEND);

        glClearColor(tint[0] * 0.2f, tint[1] * 0.2f, tint[2] * 0.2f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

        // The scene's number, 1..8, as blocks at the top left.
        glColor3f(1, 1, 1);
        for (int i = 0; i <= number; ++i)
            rect(20 + i * 16, 20, 12, 12);

        // The pulse: bright on the beat, fading until the next one; larger
        // on the first beat of every bar of four.
        float phase = played - std::floor(played);
        float glow = 1.0f - phase;
        float size = (static_cast<int>(played) % 4 == 0) ? 160.0f : 120.0f;
        glColor3f(tint[0] * glow, tint[1] * glow, tint[2] * glow);
        rect(320 - size / 2, 220 - size / 2, size, size);

        // One tick per beat of the scene, lit once played.
        int ticks = static_cast<int>(beats);
        float pitch = 600.0f / ticks;
        for (int i = 0; i < ticks; ++i) {
            float lit = i < played ? 1.0f : 0.25f;
            glColor3f(lit, lit, lit);
            rect(20 + i * pitch, 400, pitch * 0.6f, 16);
        }

        // Local time over the duration.
        float progress = duration > 0 ? t / duration : 1.0f;
        progress = progress < 0 ? 0 : (progress > 1 ? 1 : progress);
        glColor3f(tint[0], tint[1], tint[2]);
        rect(20, 440, 600 * progress, 12);

        // Like the real scenes, leave blending on: the Demo's overlay then
        // multiplies the frame instead of replacing it.
        glEnable(GL_BLEND);
        return t >= duration ? 1 : 0;
    }

private:
    static void rect(float x, float y, float w, float h)
    {
        glBegin(GL_QUADS);
        glVertex2f(x, y);
        glVertex2f(x + w, y);
        glVertex2f(x + w, y + h);
        glVertex2f(x, y + h);
        glEnd();
    }

    int number;       // 0..7, timeline index
    float beats;      // duration in beats
    int rhythmIndex;  // rhythm animation the real scene steps, -1 for none
    float tint[3];
};

} // namespace

Scene* createPlaneScene(DemoResources* r) { return new PlaceholderScene(r, 1, 32, 3, 1.0f, 0.6f, 0.2f); }
Scene* createGreetsScene(DemoResources* r) { return new PlaceholderScene(r, 4, 32, 0, 0.2f, 0.9f, 0.9f); }
Scene* createCreditsScene(DemoResources* r) { return new PlaceholderScene(r, 5, 64, 1, 0.3f, 0.4f, 1.0f); }
Scene* createBugsScene(DemoResources* r) { return new PlaceholderScene(r, 6, 96, -1, 0.7f, 0.3f, 1.0f); }
Scene* createEndScene(DemoResources* r) { return new PlaceholderScene(r, 7, 132, 2, 1.0f, 1.0f, 1.0f); }

void linkCreditsToBugs(Scene* credits, Scene* bugs)
{
    (void)credits;
    (void)bugs;
}
