// ShadowLight.h -- a projective light with a depth-texture shadow map.
//
// beginShadowPass switches into a pbuffer and sets up the light's projection
// and view for drawing the shadow casters (depth only); endShadowPass copies
// the pbuffer's depth into the shadow map and returns to the window.
// setupTexGen then projects the map onto the scene for shadow lookups
// (eye-linear generation, depth comparison R <= texture). Needs a current
// GL context; the depth texture uses the SGIX shadow enums (platform layer).
//
// beginDepthTexturePass/endDepthTexturePass draw the same depth straight into
// the shadow map through a framebuffer object of the window's context: no
// context switch and no copy, so the show never waits for the map to be
// drawn (the driver draws it before anything that samples it).
#pragma once

#include "resources/TextureHolder.h"

#include <GL/gl.h>

class PBuffer;

class ShadowLight {
public:
    ShadowLight();

    void createDepthTexture(GLenum pixelType);
    void beginShadowPass(PBuffer& pbuffer);
    void endShadowPass(PBuffer& pbuffer);
    // Casters are drawn between these two calls in the state a fresh pbuffer
    // context would give them (plus what beginShadowPass sets); the caller's
    // state, matrices and the picture target are as they were afterwards.
    // The context current at the first call owns the framebuffer object.
    void beginDepthTexturePass();
    void endDepthTexturePass();
    void setupTexGen();
    void setSpotDirection(int light);
    void setLightPosition(int light, float x, float y, float z);

    float position[3] = {0, 0, -10};
    float target[3] = {0, 0, 0};
    float up[3] = {0, 1, 0}; // not used by the light itself
    float colour[3] = {1, 1, 1};
    float intensity = 1;
    float near = 1, far = 100; // depth range of the light's projection
    float fov = 60;            // degrees, vertical, aspect 1
    TextureHolder depthTexture{GL_TEXTURE_2D};
    float view[16];       // column-major, rebuilt by beginShadowPass
    float projection[16]; // as GL computed it in beginShadowPass
    int width = 512, height = 512;
    float offsetUnits = 4.0f, offsetFactor = 1.1f;
    GLuint depthFramebuffer = 0; // made by the first beginDepthTexturePass

    // The view matrix for the current position and target (what
    // beginShadowPass loads).
    void buildView();

private:
    void setUpDepthPass();
};
