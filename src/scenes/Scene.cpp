// Scene.cpp -- shared resources, beat clock, rhythm pulse and one-shot grab.
#include "scenes/Scene.h"

#include "platform/glext/SubmitFlush.h"
#include "registry/DemoResources.h"

#include "render/CopyScreenTexture.h"
#include "swf/swfScript.h"

#include <GL/gl.h>
#include <cmath>

Scene::Scene(DemoResources* resources)
{
    // The fetch order decides the order in which the registry creates the
    // shared objects; it is part of the show's construction order.
    rhythm[0] = static_cast<swfScript*>(resources->get("Rhythm0"));
    rhythm[1] = static_cast<swfScript*>(resources->get("Rhythm1"));
    rhythm[2] = static_cast<swfScript*>(resources->get("Rhythm2"));
    rhythm[3] = static_cast<swfScript*>(resources->get("Rhythm3"));
    interp = static_cast<float*>(resources->get("interp"));
    verts = static_cast<float*>(resources->get("verts"));
    good = *static_cast<int*>(resources->get("Good"));
    white = static_cast<int*>(resources->get("white"));
    simpleDsdt = static_cast<DsdtEffect*>(resources->get("SimpleDSDT"));
    messDsdt = static_cast<MessOffsetMap*>(resources->get("MessDSDT"));
    pbuffer = static_cast<PBuffer*>(resources->get("PBuffer512x512"));
    copy512 = static_cast<CopyScreenTexture*>(resources->get("CopyScreen512x512"));
    copy640 = static_cast<CopyScreenTexture*>(resources->get("CopyScreen640x480"));
}

long double Scene::beatsAt(float t) const
{
    long double beats = static_cast<long double>(t) * bpm * 0.016666666666666666;
    return beats < 0 ? 0 : beats;
}

long double Scene::secondsForBeats(float beats) const
{
    return static_cast<long double>(60.0f / bpm) * beats;
}

double Scene::rhythmFrame(long double beats)
{
    return static_cast<double>(std::fmod(beats * 16, 128.0L));
}

void Scene::updateRhythm(float t, int index)
{
    double frame = rhythmFrame(beatsAt(t));
    if (index >= 0 && index < 4 && rhythm[index])
        rhythm[index]->update(frame);
    // The x of the object's first corner plus the x of its position, over
    // the picture width.
    rhythmLevel = (verts[0] + interp[0] + 0.5f) / 640.0f;
}

void Scene::grabOnce(float t)
{
    if (!(t > grabTime) || grabbed)
        return;
    glColor4f(1, 1, 1, 1);
    if (grabTexture)
        grabTexture->copy(0, 0, 0, 0);
    grabbed = true;
}

void Scene::flushIfDue()
{
    platform::flushIfDue();
}
