// Demo.cpp -- the scene sequencer and the demo start-up.
//
// Relies on the scene factory for the eight scenes, the show's clock, the
// platform display and sound, the soundtrack (MusicStream), the loading
// screen, and the start-up options its caller hands over.
#include "timeline/Demo.h"

#include "platform/sdl/Display.h"
#include "platform/glext/GlExtensions.h"
#include "model/Random.h"
#include "platform/sdl/SoundStream.h"
#include "platform/sdl/StopRequest.h"
#include "render/COverlayImage.h"
#include "registry/DemoResources.h"
#include "resources/KeyValueFile.h"
#include "scenes/SceneFactory.h"
#include "timeline/MusicStream.h"
#include "timeline/PictureDelay.h"
#include "scenes/Scene.h"
#include "timeline/LoadingScreen.h"
#include "timeline/ShowClock.h"
#include "timeline/StartOptions.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

Demo::Demo(DemoResources* resources, bool playMusic)
    : resources(resources), playMusic(playMusic), clock(&showClock()), delay(&pictureDelay())
{
    overlay = new COverlayImage("tvmask2.jpg", resources);
    if (playMusic)
        openMusic();
}

void Demo::append(Scene* scene)
{
    if (count >= kMaxScenes - 1) {
        std::printf("demo: the timeline is full, scene dropped\n");
        return;
    }
    scene->start = static_cast<float>(accumulated);
    accumulated += scene->duration;
    scenes[count] = scene;
    count += 1;
    scenes[count] = nullptr;
}

int Demo::loadStep()
{
    // The scenes are built in this order whatever the timeline order: the
    // procedural content draws from one random sequence in construction order.
    switch (count) {
    case 0:
        heldCredits = createCreditsScene(resources);
        heldBugs = createBugsScene(resources);
        linkCreditsToBugs(heldCredits, heldBugs);
        append(createIntroScene(resources));
        break;
    case 1: append(createPlaneScene(resources)); break;
    case 2: append(createLineCubeScene(resources)); break;
    case 3: append(createTunnelScene(resources)); break;
    case 4: append(createGreetsScene(resources)); break;
    case 5:
        append(heldCredits);
        append(heldBugs);
        break;
    case 7: append(createEndScene(resources)); break;
    default: break;
    }
    scenes[count] = nullptr;
    return count;
}

void Demo::warmUpScenes()
{
    for (int i = 0; i < count; ++i) {
        Scene* scene = scenes[i];
        if (!scene)
            continue;
        const RandomSequence before = programRandom();
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        scene->warmUp();
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
        glPopClientAttrib();
        glPopAttrib();
        // The show's shapes depend on the one sequence: a warm-up that drew
        // from it would change them, so the sequence is put back.
        RandomSequence now = programRandom(), then = before;
        bool drew = false;
        for (int k = 0; k < 3; ++k)
            drew = drew || now.next() != then.next();
        if (drew) {
            std::printf("demo: the warm-up of scene %d drew random numbers, the sequence is put back\n", i);
            programRandom() = before;
        }
    }
    platform::bindPictureTarget();
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

void Demo::setScene(int index)
{
    if (index >= count) {
        std::printf("scene to set is too high\n");
        return;
    }
    if (index < 0)
        return;
    current = index;
    if (firstFrame)
        positionMusic(static_cast<int>(scenes[current]->start * 1000));
}

int Demo::onChar(int character, int, int)
{
    if ((character & 0xff) == 'a')
        skip = true;
    return 0;
}

double Demo::localTime(const Scene& scene, double now) const
{
    return now - base + timeOffset + syncOffset - scene.start;
}

double Demo::pictureTime(float frameClock)
{
    if (followFrameClock)
        return static_cast<double>(frameClock);
    // The picture drawn now is shown once it is drawn and swapped: scene
    // time is taken for that moment.
    // The first frame (the music just started, every first use of the
    // driver) is no measure of the frames that follow.
    const double now = clock->wallSeconds();
    if (!startingFrame)
        delay->clockRead(now);
    return now + delay->predicted();
}

void Demo::rebaseClock(float frameClock)
{
    base = followFrameClock ? static_cast<double>(frameClock) : clock->wallSeconds();
}

int Demo::render(float frameClock)
{
    if (current >= count || !scenes[current])
        return 1;
    if (!attributesPushed) {
        glPushAttrib(GL_TEXTURE_BIT | GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT | GL_LIGHTING_BIT |
                     GL_CURRENT_BIT);
        attributesPushed = true;
    }

    startingFrame = firstFrame;
    if (firstFrame) {
        startMusic();
        rebaseClock(frameClock);
        syncOffset = scenes[current]->start;
        // With music the timeline joins it where it was positioned, from the
        // first scene as from any other: the music time right after its first
        // step, with the clock based at that moment. The frame clock, and a
        // show without music, start exactly at the scene.
        if (music && !followFrameClock) {
            syncOffset = musicTimeAfterTick();
            rebaseClock(frameClock);
            followingMusic = music->playing() && music->keepsRealTime();
        }
        firstFrame = false;
    }
    if (followingMusic)
        keepInStepWithMusic();

    Scene* scene = scenes[current];
    int result = scene->render(static_cast<float>(localTime(*scene, pictureTime(frameClock))));

    if (result != 0 || skip) {
        glPopAttrib();
        attributesPushed = false;
        current += 1;
        if (!scenes[current])
            return 1;
        if (scenes[current]->white)
            *scenes[current]->white = 0;
        if (skip) {
            // The next scene starts at once, at local time timeOffset; the
            // music plays on where it is.
            skip = false;
            syncOffset = scenes[current]->start;
            rebaseClock(frameClock);
            followingMusic = false;
        }
    }

    drawOverlay();
    return 0;
}

void Demo::drawOverlay()
{
    // The overlay multiplies the frame, whatever the scene left enabled: on
    // the frame a scene ends its state is already restored, and without
    // blending the mask would replace the picture for one frame.
    glPushAttrib(GL_ENABLE_BIT);
    glEnable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glColor4f(1, 1, 1, 1);
    glBlendFunc(GL_DST_COLOR, GL_ZERO);
    if (overlay)
        overlay->render(0.0f);
    glPopAttrib();
}

void Demo::openMusic()
{
    // "demo.cfg" names the soundtrack; the name is a plain file path.
    unsigned char* settings = resources->loadRaw("demo.cfg");
    char* name = KeyValueFile::getString(reinterpret_cast<const char*>(settings), "mp3");
    music = new MusicStream(nullptr);
    // The settings' own messages do not say which file or key they are about.
    if (!settings)
        std::printf("demo: cannot read the settings \"demo.cfg\", the show runs silently\n");
    else if (!name)
        std::printf("demo: \"demo.cfg\" has no \"mp3\" key naming the soundtrack, the show runs silently\n");
    else if (!*name)
        std::printf("demo: the \"mp3\" key of \"demo.cfg\" is empty, the show runs silently\n");
    else
        music->open(name);
    delete[] name;
    delete[] settings;
}

void Demo::positionMusic(int milliseconds)
{
    if (!music)
        return;
    music->setTimeMs(milliseconds);
}

void Demo::startMusic()
{
    if (!music)
        return;
    platform::soundSetPaused(music->channel, false);
}

float Demo::musicTimeAfterTick()
{
    // The position moves in steps; right after a step the smoothed time is
    // the exact position. A stream that cannot play, or a device that
    // stalls, must not hold the show: then the scene starts on its own.
    const double kLongestWait = 0.5; // seconds
    if (!music->playing())
        return scenes[current]->start;
    if (music->timeAfterNextStep(kLongestWait) < 0) {
        std::printf("music: the soundtrack does not move, the show keeps its own time\n");
        return scenes[current]->start;
    }
    return static_cast<float>(music->heardTime() + MusicStream::deviceBufferSeconds());
}

void Demo::keepInStepWithMusic()
{
    MusicStream::Handover handover;
    if (!music->lastHandover(handover) || handover.music == lastHandoverMusic)
        return;
    lastHandoverMusic = handover.music;
    // Where the timeline's clock stood when that sound went out, against the
    // music heard then, counted from the device buffer as the clock is. A
    // late hand-over only makes the timeline look ahead, so the smallest
    // slip of the last few is the true one; a slip that lasts is the output's.
    const double music = handover.heardAt(handover.wall) + MusicStream::deviceBufferSeconds();
    slips[slipCount % kSlipWindow] = handover.wall - base + syncOffset - music;
    ++slipCount;
    if (slipCount < kSlipWindow)
        return;
    double least = slips[0], most = slips[0];
    for (double s : slips) {
        least = std::min(least, s);
        most = std::max(most, s);
    }
    double shift = least > kLargestSlip ? least : most < -kLargestSlip ? most : 0.0;
    if (shift == 0.0)
        return;
    base += shift;
    for (double& s : slips)
        s -= shift;
}

// ---- the demo start-up -----------------------------------------------------

namespace {

// The extensions the show draws with, as the extension layer loads them.
const char* const kRequiredExtensions =
    "GL_ARB_multitexture GL_NV_register_combiners GL_NV_texture_shader "
    "GL_ARB_texture_compression GL_EXT_secondary_color GL_EXT_texture_object  "
    "WGL_ARB_pbuffer WGL_ARB_pixel_format GL_NV_texture_rectangle GL_NV_vertex_program";

void clearAndPresent()
{
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glFlush();
    platform::swapBuffers();
}

} // namespace

// The Demo being built, kept here as well so that a load stopped part-way
// leaves it reachable until the process ends, as the show keeps everything
// it builds; the shell never destroys it.
static Demo* demoBeingBuilt = nullptr;

Demo* startDemo(const StartOptions& options)
{
    if (!platform::initExtensions(kRequiredExtensions)) {
        // Nothing can be drawn: a failed start, which the caller reports and
        // a script sees in the exit status.
        std::printf("Necessary extensions are not supported: %s\n", platform::missingExtensions());
        return nullptr;
    }
    std::printf("success\n");

    DemoResources* resources = new DemoResources();
    resources->good = options.good;
    Demo* demo = new Demo(resources, options.playMusic);
    demoBeingBuilt = demo;
    demo->timeOffset = options.timeOffset;

    clearAndPresent();
    setLoadingProjection();
    loadLoadingPicture(*resources);
    drawLoadingBar(0);
    int n;
    do {
        // A stop signal is acted on between the steps, not after the load.
        if (platform::stopRequested()) {
            std::printf("demo: loading stopped by signal %d\n", platform::stopRequested());
            return nullptr;
        }
        n = demo->loadStep();
        for (int i = 0; i <= 9; ++i)
            drawLoadingBar(n + i * 0.09090909f);
    } while (n < 8);
    if (platform::stopRequested()) {
        std::printf("demo: loading stopped by signal %d\n", platform::stopRequested());
        return nullptr;
    }
    demo->warmUpScenes();
    resources->reportUnreadableMembers();
    if (demo->music)
        demo->music->warnIfShorterThan(demo->accumulated);
    glColor4f(1, 1, 1, 1);
    releaseLoadingPicture();
    clearAndPresent();

    // The pause before the show, on the wall clock.
    const double waitStart = showClock().wallSeconds();
    while (showClock().wallSeconds() - waitStart < options.pauseSeconds && !platform::stopRequested())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    if (options.startScene >= 0)
        demo->setScene(options.startScene);
    if (options.followFrameClock)
        demo->followFrameClock = true;
    return demo;
}
