// EndScene.h -- the last scene, 132 beats, built around the tentacle
// creature, on an effective beat clock that runs ahead from beat 108.
//
//   effective beats   0..32   first movement: the lit creature through four
//                             cameras cut on every beat, the "b-zed.3ds" and
//                             "qx7.3ds" logos keyed by "end.swf", a one-beat
//                             distortion when "white" is raised
//   effective beats  32..138  second movement: "tentacle2.3ds"'s Camera01
//                             floats past screens picked by "tentacle.swf"
//                             (EndScreens.cpp)
//   after that                black until the scene's duration
// Three beats in, the picture is grabbed into "Capture7". When the scene
// reports finished, the show ends.
#pragma once

#include "scenes/Scene.h"

#include <GL/gl.h>

#include <memory>

namespace platform {
class DrawWorker;
}

class CopyScreenTexture;
class DemoResources;
class Model3ds;
class TentacleEffect;
class TextModelBzed;
class TextModelQx7;
class swfScript;

// The effective beat for real beat c: c up to beat 108, then
// c + mapRange(c, 108, 124, 0, 4)².
long double effectiveBeat(long double c);

class EndScene : public Scene {
public:
    // Runs at the last loading step with a current GL context.
    explicit EndScene(DemoResources* resources);
    ~EndScene() override;

    // One frame at local time t (seconds); 1 once t reaches the duration.
    int render(float t) override;
    // Draws each of the scene's passes once during loading (EndScreens.cpp).
    void warmUp() override;

    void firstMovement(float a, float b);   // a effective beats, b rhythm time
    void drawLogos(float b);
    void secondMovement(float a, float b);  // EndScreens.cpp
    // One creature view into target; its wide and middle glowing passes on
    // these workers when given (added back onto the picture here).
    void renderView(const char* name, float t, CopyScreenTexture* target, platform::DrawWorker* wide = nullptr,
                    platform::DrawWorker* middle = nullptr);
    // A cut's two views: the previous one into screenCopy, the current one
    // into cutCopy; the previous one on the view worker when there is one.
    void renderCutViews(const char* previous, const char* current, float t);
    void drawScreen(const char* name, CopyScreenTexture* texture);

    std::unique_ptr<TentacleEffect> tentacles;
    std::unique_ptr<TextModelQx7> qx7Logo;
    std::unique_ptr<TextModelBzed> bzedLogo;
    std::unique_ptr<swfScript> endAnim;      // "end.swf"
    std::unique_ptr<swfScript> tentacleAnim; // "tentacle.swf", command "setCamera"
    float logoWeight[2][4] = {};             // RGBA of endAnim's layers 1 and 2
    std::unique_ptr<Model3ds> stage1;        // "tentacle.3ds": Camera0
    std::unique_ptr<Model3ds> stage2;        // "tentacle2.3ds": Camera01
    CopyScreenTexture* screenCopy = nullptr; // the base's copy640
    CopyScreenTexture* cutCopy = nullptr;    // "CopyScreen640x480b"
    GLuint captureTextures[9] = {};          // "Capture0".."Capture7", then "tamoend.png"
    const CopyScreenTexture* captures[8] = {}; // the copies behind captureTextures[0..7]
    // Contexts on threads of their own: a cut's old view, and glowing passes
    // of a view; null where the platform draws on one context only.
    std::unique_ptr<platform::DrawWorker> viewWorker;
    std::unique_ptr<platform::DrawWorker> lineWorker; // a view's middle passes, a cut's wide ones

private:
    // texelsWide x texelsHigh: the texture's size in texels (a rectangle's
    // coordinates), the whole picture's copy or a 640x480 image.
    void drawDistortedQuad(GLenum target, GLuint texture, int texelsWide, int texelsHigh);
    // The size in texels of captureTextures[i].
    void captureTexels(int i, int& wide, int& high) const;
};
