// ShadowLight.cpp -- shadow-map light: depth pass through a pbuffer, texture
// generation for the lookups.
#include "render/ShadowLight.h"

#include "platform/sdl/Display.h"
#include "platform/glext/NvidiaGl.h"
#include "render/PBuffer.h"
#include "render/PictureScale.h"

#include <GL/glu.h>

#include <cmath>
#include <cstdio>

namespace {

void normalise(float v[3])
{
    float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length == 0)
        return; // a zero vector stays as it is
    v[0] /= length;
    v[1] /= length;
    v[2] /= length;
}

void cross(const float a[3], const float b[3], float out[3])
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

} // namespace

ShadowLight::ShadowLight()
{
    buildView();
    for (int i = 0; i < 16; ++i)
        projection[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

void ShadowLight::createDepthTexture(GLenum pixelType)
{
    depthTexture.bind();
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // With comparison on, a lookup returns the outcome of testing r against the stored depth, not
    // the depth itself; setupTexGen() supplies that r, biased to 0..1.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_SGIX, 1);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_OPERATOR_SGIX, GL_TEXTURE_LEQUAL_R_SGIX);

    GLint bits = 0;
    glGetIntegerv(GL_DEPTH_BITS, &bits);
    // Any other depth size gets the unsized depth format (the driver picks).
    GLint format = GL_DEPTH_COMPONENT;
    if (bits == 16) {
        format = GL_DEPTH_COMPONENT16_SGIX;
    } else if (bits == 24) {
        format = GL_DEPTH_COMPONENT24_SGIX;
    } else if (bits == 32) {
        std::printf("\n-----32bit depth texture\n");
        format = GL_DEPTH_COMPONENT32_SGIX;
    }
    glTexImage2D(GL_TEXTURE_2D, 0, format, width, height, 0, GL_DEPTH_COMPONENT, pixelType,
                 nullptr);
}

// Fills the rotation part from a basis whose z runs from target back to position; x is
// perpendicular to z and to the world's X axis, and y completes it. position - target must be
// neither zero nor along X, or x and y come out as zero vectors.
void ShadowLight::buildView()
{
    float z[3] = {position[0] - target[0], position[1] - target[1], position[2] - target[2]};
    normalise(z);
    const float xAxis[3] = {1, 0, 0};
    float x[3], y[3];
    cross(xAxis, z, x);
    normalise(x);
    cross(z, x, y);
    const float* rows[3] = {x, y, z};
    for (int r = 0; r < 3; ++r) {
        // Column-major as GL takes it: row r, column c lies at 4c + r, so row 1 fills elements 1,
        // 5 and 9.
        view[0 + r] = rows[r][0];
        view[4 + r] = rows[r][1];
        view[8 + r] = rows[r][2];
        // -(R·target) - (R·position)
        view[12 + r] = -(rows[r][0] * target[0] + rows[r][1] * target[1] + rows[r][2] * target[2]) -
                       (rows[r][0] * position[0] + rows[r][1] * position[1] +
                        rows[r][2] * position[2]);
    }
    view[3] = view[7] = view[11] = 0;
    view[15] = 1;
}

void ShadowLight::beginShadowPass(PBuffer& pbuffer)
{
    pbuffer.makeCurrent();
    setUpDepthPass();
}

void ShadowLight::setUpDepthPass()
{
    // Only width × height from the lower left corner is drawn, the same area endShadowPass()
    // copies; a pbuffer must be at least that large.
    glViewport(0, 0, width, height);
    // The clear obeys the scissor test and the depth mask, which is why beginDepthTexturePass()
    // resets both before it calls this.
    glClear(GL_DEPTH_BUFFER_BIT);
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(offsetFactor, offsetUnits);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glDisable(GL_LIGHTING);

    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(fov, 1, near, far);
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Rebuilt for each pass, so a moved position or target takes effect here; setupTexGen() reuses
    // this view and has to come after.
    buildView();
    glMultMatrixf(view);
}

void ShadowLight::endShadowPass(PBuffer& pbuffer)
{
    // Copied while the pbuffer is still current, since the source is its depth buffer; the texture
    // has to be shared between the two contexts.
    depthTexture.bind();
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, width, height);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDisable(GL_POLYGON_OFFSET_FILL);
    // The buffer's other users draw over all of it, which may be larger
    // than the map (it is scaled with the picture, the map is not).
    glViewport(0, 0, pbuffer.width, pbuffer.height);
    pbuffer.restoreWindow();
}

void ShadowLight::beginDepthTexturePass()
{
    // Made on first use, so createDepthTexture() must already have given the texture its storage.
    if (!depthFramebuffer) {
        glGenFramebuffers(1, &depthFramebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, depthFramebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D,
                               depthTexture.name, 0);
        glDrawBuffer(GL_NONE); // depth only
        glReadBuffer(GL_NONE);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            std::printf("shadow light: the shadow map cannot be drawn into directly\n");
    } else {
        glBindFramebuffer(GL_FRAMEBUFFER, depthFramebuffer);
    }
    // Saved after the framebuffer is bound and before the matrix mode changes. The attribute stack
    // does not hold the matrices themselves, hence the two pushes.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    // What a pbuffer context starts with and the caller may have changed.
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_TEXTURE_RECTANGLE_NV);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glDisable(GL_TEXTURE_GEN_R);
    glDisable(GL_TEXTURE_GEN_Q);
    glDisable(GL_POLYGON_OFFSET_LINE);
    glDisable(GL_POLYGON_OFFSET_POINT);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LESS);
    glClearDepth(1);
    glDepthRange(0, 1);
    render::setLineWidth(1);
    render::setPointSize(1);
    setUpDepthPass();
}

void ShadowLight::endDepthTexturePass()
{
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    // Popped while the map's framebuffer is still bound, because the saved draw buffer belongs to
    // it; this also restores the matrix mode, viewport and colour mask.
    glPopAttrib();
    platform::bindPictureTarget();
}

void ShadowLight::setupTexGen()
{
    const GLenum coords[4] = {GL_S, GL_T, GL_R, GL_Q};
    const GLenum enables[4] = {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R,
                               GL_TEXTURE_GEN_Q};
    for (int i = 0; i < 4; ++i) {
        GLfloat plane[4] = {0, 0, 0, 0};
        plane[i] = 1;
        glTexGeni(coords[i], GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
        // GL multiplies the plane by the inverse of the current modelview matrix: with just the
        // camera's transform loaded, the coordinates generated are world positions.
        glTexGenfv(coords[i], GL_EYE_PLANE, plane);
        glEnable(enables[i]);
    }
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    // Together with the scale this takes the projected range -1..1 to 0..1: -1 · 0.5 + 0.5 = 0.
    glTranslatef(0.5f, 0.5f, 0.5f);
    glScalef(0.5f, 0.5f, 0.5f);
    gluPerspective(fov, 1, near, far);
    glMultMatrixf(view);
}

void ShadowLight::setSpotDirection(int light)
{
    float d[4] = {position[0] - target[0], position[1] - target[1], position[2] - target[2], 0};
    normalise(d);
    glLightfv(GL_LIGHT0 + light, GL_SPOT_DIRECTION, d);
}

// Places the light at position plus (x, y, z) under the caller's modelview matrix: position (0,
// 10, 0) with (1, 0, 0) gives (1, 10, 0). The caller's matrix and matrix mode are put back.
void ShadowLight::setLightPosition(int light, float x, float y, float z)
{
    GLint mode = GL_MODELVIEW;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glTranslatef(position[0], position[1], position[2]);
    const GLfloat p[4] = {x, y, z, 1};
    glLightfv(GL_LIGHT0 + light, GL_POSITION, p);
    glPopMatrix();
    glMatrixMode(static_cast<GLenum>(mode));
}
