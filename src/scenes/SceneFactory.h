// SceneFactory.h -- one create function per timeline scene, in timeline order.
//
// The Demo builds the scenes through these during loading. Each scene's own
// source file defines its function.
#pragma once

class DemoResources;
class Scene;

Scene* createIntroScene(DemoResources* resources);    // 32 beats
Scene* createPlaneScene(DemoResources* resources);    // 32 beats
Scene* createLineCubeScene(DemoResources* resources); // 32 beats
Scene* createTunnelScene(DemoResources* resources);   // 32 beats
Scene* createGreetsScene(DemoResources* resources);   // 32 beats
Scene* createCreditsScene(DemoResources* resources);  // 64 beats
Scene* createBugsScene(DemoResources* resources);     // 96 beats
Scene* createEndScene(DemoResources* resources);      // 132 beats

// The one link between scenes made at loading: the credits scene's names
// effect receives the bugs scene's terrain. Both are built first.
void linkCreditsToBugs(Scene* credits, Scene* bugs);
