// EsStateMirror.cpp -- the GL 1.x state kept on the CPU: matrices, enables,
// attribute stacks, colour, depth, polygon, stencil, lighting, fog and
// texture environments. What ES has natively is mirrored, then sent; the
// rest waits for the program of the next batch. glGet answers from the
// mirror where it can.
//
// Every call that changes state draws the batch waiting first (touch()).
#include "platform/gles/EsInternal.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace gles {
namespace detail {
namespace {

// ---------------------------------------------------------------- matrices

std::vector<Mat4f>& matrixStack()
{
    // The stack follows both the matrix mode and, for GL_TEXTURE, the active unit, so
    // ActiveTexture also changes which texture matrix the calls below edit. A mode that is neither
    // projection nor texture lands on the modelview stack. Callers take back() without a check, so
    // a stack must not become empty; PopMatrix keeps the last matrix for that reason.
    ContextState& s = S();
    switch (s.attrib.matrixMode) {
    case GL_PROJECTION: return s.projection;
    case GL_TEXTURE: return s.textureMatrix[s.attrib.texture.activeUnit];
    default: return s.modelview;
    }
}

// Multiplies on the right, as GL does, so the call made last acts on a vertex first. With
// Translatef(10, 0, 0) and then Scalef(2, 2, 2), x = 1 is scaled to 2 and then moved to 12.
void multiply(const Mat4f& m)
{
    // Has to come before the write: the batch waiting was issued under the old matrix, and would
    // be drawn with the new one if the stack changed first.
    touch();
    Mat4f& top = matrixStack().back();
    top = top * m;
}

// ---------------------------------------------------------------- state mirror

void applyEnable(GLenum cap, bool on)
{
    // Changes the driver alone. The caller is responsible for the matching flag in the mirror.
    if (on)
        es.Enable(cap);
    else
        es.Disable(cap);
}

// Sends the mirrored native state to the driver again (after glPopAttrib).
void applyNativeState()
{
    // Sends the values without comparing them with anything, so it also works when the driver's
    // state is unknown, as in resendToDriver(). The seven capabilities enabled here are the same
    // seven that isNativeCap() lists. A capability added to one must be added to the other, or
    // PopAttrib would restore its flag in the mirror and leave the driver behind.
    const AttribGroups& a = S().attrib;
    applyEnable(GL_BLEND, a.enable.blend);
    applyEnable(GL_DEPTH_TEST, a.enable.depthTest);
    applyEnable(GL_CULL_FACE, a.enable.cullFace);
    applyEnable(GL_SCISSOR_TEST, a.enable.scissorTest);
    applyEnable(GL_STENCIL_TEST, a.enable.stencilTest);
    applyEnable(GL_POLYGON_OFFSET_FILL, a.enable.polygonOffsetFill);
    applyEnable(GL_DITHER, a.enable.dither);
    es.BlendFunc(a.colour.blendSrc, a.colour.blendDst);
    es.BlendEquation(a.colour.blendEquation);
    es.ColorMask(a.colour.colourMask[0], a.colour.colourMask[1], a.colour.colourMask[2], a.colour.colourMask[3]);
    es.ClearColor(a.colour.clearColour[0], a.colour.clearColour[1], a.colour.clearColour[2], a.colour.clearColour[3]);
    es.DepthFunc(a.depth.func);
    es.DepthMask(a.depth.mask);
    // The mirror holds the clear depth as a double, while ES takes a float.
    es.ClearDepthf(float(a.depth.clear));
    es.CullFace(a.polygon.cullFace);
    es.FrontFace(a.polygon.frontFace);
    es.PolygonOffset(a.polygon.offsetFactor, a.polygon.offsetUnits);
    es.Viewport(a.viewport.viewport[0], a.viewport.viewport[1], a.viewport.viewport[2], a.viewport.viewport[3]);
    es.DepthRangef(a.viewport.depthRange[0], a.viewport.depthRange[1]);
    es.Scissor(a.scissor.box[0], a.scissor.box[1], a.scissor.box[2], a.scissor.box[3]);
    es.StencilFunc(a.stencil.func, a.stencil.ref, a.stencil.valueMask);
    es.StencilOp(a.stencil.fail, a.stencil.depthFail, a.stencil.depthPass);
    es.StencilMask(a.stencil.writeMask);
    es.ClearStencil(a.stencil.clear);
}

} // namespace

// Besides being sent after a restore, this is the second half of each upload or readback that sets
// packing of its own: those write to the driver without touching the mirror, then call this to put
// the mirrored values back.
void applyPixelStore()
{
    const PixelStore& p = S().client.pixels;
    es.PixelStorei(GL_PACK_ALIGNMENT, p.packAlignment);
    es.PixelStorei(GL_UNPACK_ALIGNMENT, p.unpackAlignment);
    es.PixelStorei(GL_PACK_ROW_LENGTH, p.packRowLength);
    es.PixelStorei(GL_UNPACK_ROW_LENGTH, p.unpackRowLength);
    es.PixelStorei(GL_PACK_SKIP_ROWS, p.packSkipRows);
    es.PixelStorei(GL_PACK_SKIP_PIXELS, p.packSkipPixels);
    es.PixelStorei(GL_UNPACK_SKIP_ROWS, p.unpackSkipRows);
    es.PixelStorei(GL_UNPACK_SKIP_PIXELS, p.unpackSkipPixels);
}

// Brings the driver into line with the mirror without assuming anything about what the driver
// holds now. State and framebuffers are sent at once; texture bindings are merely forgotten, and
// bindNative() makes them again when a unit is next used.
void resendToDriver()
{
    ContextState& s = S();
    applyNativeState();
    applyPixelStore();
    es.BindFramebuffer(GL_READ_FRAMEBUFFER, s.readFramebuffer);
    es.BindFramebuffer(GL_DRAW_FRAMEBUFFER, s.drawFramebuffer);
    // Zero would not do as the "unknown" mark, because it is a real binding (no texture) and
    // bindNative() would then skip a bind to 0. ~0u stands for a name that is not in use.
    for (GLuint& bound : s.nativeBound)
        bound = ~0u;
    // No unit has index -1, so the next comparison fails and glActiveTexture is sent.
    s.nativeActiveUnit = -1;
    s.currentProgram = ~0u;
}

namespace {

// Gives a pointer into the live mirror, so setEnable() can write through it and IsEnabled() can
// read it. The texture capabilities resolve to the active unit at the moment of the call, so the
// pointer should be used at once and not kept.
bool* enableFlag(GLenum cap)
{
    AttribGroups& a = S().attrib;
    EnableGroup& e = a.enable;
    int unit = a.texture.activeUnit;
    switch (cap) {
    case GL_TEXTURE_2D: return &e.texture2D[unit];
    case GL_TEXTURE_RECTANGLE_NV: return &e.textureRect[unit];
    case GL_LIGHTING: return &e.lighting;
    case GL_COLOR_MATERIAL: return &e.colourMaterial;
    case GL_FOG: return &e.fog;
    case GL_ALPHA_TEST: return &e.alphaTest;
    // The two capabilities share one flag, so disabling either of them turns normalizing off even
    // if the other was enabled separately.
    case GL_NORMALIZE:
    case GL_RESCALE_NORMAL: return &e.normalize;
    case GL_COLOR_SUM: return &e.colourSum;
    case GL_BLEND: return &e.blend;
    case GL_DEPTH_TEST: return &e.depthTest;
    case GL_CULL_FACE: return &e.cullFace;
    case GL_SCISSOR_TEST: return &e.scissorTest;
    case GL_STENCIL_TEST: return &e.stencilTest;
    case GL_POLYGON_OFFSET_FILL: return &e.polygonOffsetFill;
    case GL_POLYGON_OFFSET_LINE: return &e.polygonOffsetLine;
    case GL_DITHER: return &e.dither;
    case GL_LINE_SMOOTH: return &e.lineSmooth;
    case GL_POINT_SMOOTH: return &e.pointSmooth;
    case GL_VERTEX_PROGRAM_ARB: return &e.vertexProgram;
    case GL_FRAGMENT_PROGRAM_ARB: return &e.fragmentProgram;
    case GL_TEXTURE_SHADER_NV: return &e.textureShader;
    default: break;
    }
    // GL numbers the lights consecutively, so the difference is the index: GL_LIGHT2 gives
    // light[2]. The upper bound keeps a light beyond kLights from indexing past the array.
    if (cap >= GL_LIGHT0 && cap < GL_LIGHT0 + kLights)
        return &e.light[cap - GL_LIGHT0];
    // S, T, R and Q are consecutive too, giving 0 to 3. These flags live in the texture group and
    // not in EnableGroup, so PopAttrib brings them back with GL_TEXTURE_BIT.
    if (cap >= GL_TEXTURE_GEN_S && cap <= GL_TEXTURE_GEN_Q)
        return &a.texture.gen[unit].enabled[cap - GL_TEXTURE_GEN_S];
    // Null tells the caller that the mirror has no such flag. setEnable() then ignores the call,
    // and IsEnabled() goes on to try the client arrays.
    return nullptr;
}

bool isNativeCap(GLenum cap)
{
    // These are the capabilities that are passed on to the driver. The others that enableFlag()
    // knows stay in the mirror, and sending one of them would only raise GL_INVALID_ENUM in ES.
    switch (cap) {
    case GL_BLEND:
    case GL_DEPTH_TEST:
    case GL_CULL_FACE:
    case GL_SCISSOR_TEST:
    case GL_STENCIL_TEST:
    case GL_POLYGON_OFFSET_FILL:
    case GL_DITHER: return true;
    default: return false;
    }
}

void setEnable(GLenum cap, bool on)
{
    touch();
    bool* flag = enableFlag(cap);
    if (!flag)
        return; // a capability ES does not have and the show's pictures do not need
    *flag = on;
    // The flag is already stored here, so mirror and driver agree once this has run. An emulated
    // capability ends with the mirror.
    if (isNativeCap(cap))
        applyEnable(cap, on);
}

} // namespace

// Matrices -------------------------------------------------------------------

QX_ES_API(void, MatrixMode, (GLenum mode)) { S().attrib.matrixMode = mode; }
QX_ES_API(void, LoadIdentity, ())
{
    touch();
    matrixStack().back() = Mat4f::identity();
}
QX_ES_API(void, LoadMatrixf, (const GLfloat* m))
{
    touch();
    // The 16 floats are in GL's column order, the same as Mat4f::m, so elements 12 to 14 hold the
    // translation and no transposing is needed.
    std::memcpy(matrixStack().back().m, m, 16 * sizeof(float));
}
QX_ES_API(void, LoadMatrixd, (const GLdouble* m))
{
    touch();
    // Doubles have to be narrowed one by one; a memcpy as in the float version would copy the
    // wrong bytes.
    for (int i = 0; i < 16; ++i)
        matrixStack().back().m[i] = float(m[i]);
}
QX_ES_API(void, MultMatrixf, (const GLfloat* m))
{
    Mat4f r;
    std::memcpy(r.m, m, sizeof r.m);
    multiply(r);
}
QX_ES_API(void, MultMatrixd, (const GLdouble* m))
{
    Mat4f r;
    for (int i = 0; i < 16; ++i)
        r.m[i] = float(m[i]);
    multiply(r);
}
// No touch() is needed: the new top is a copy of the old one, so the current matrix does not
// change.
QX_ES_API(void, PushMatrix, ())
{
    std::vector<Mat4f>& stack = matrixStack();
    // The address tells which stack this is. The modelview stack may hold 32 matrices, the
    // projection and texture stacks 4. The matrix at the bottom counts, so a projection stack
    // takes three pushes and the fourth finds size 4 and fails, leaving the stack as it was.
    if (stack.size() >= (&stack == &S().modelview ? 32u : 4u)) {
        setError(GL_STACK_OVERFLOW);
        return;
    }
    // The argument refers to an element of the same vector. push_back is required to cope with
    // that even when it reallocates.
    stack.push_back(stack.back());
}
QX_ES_API(void, PopMatrix, ())
{
    std::vector<Mat4f>& stack = matrixStack();
    // The last matrix cannot be popped, which keeps back() valid for the other matrix calls.
    if (stack.size() <= 1) {
        setError(GL_STACK_UNDERFLOW);
        return;
    }
    // Placed after the check because a pop that fails changes nothing, so the batch can go on
    // waiting.
    touch();
    stack.pop_back();
}
QX_ES_API(void, Translatef, (GLfloat x, GLfloat y, GLfloat z))
{
    Mat4f m = Mat4f::identity();
    // Elements 12 to 14 are the fourth column, the one that is multiplied by a vertex's w.
    m.m[12] = x, m.m[13] = y, m.m[14] = z;
    multiply(m);
}
QX_ES_API(void, Translated, (GLdouble x, GLdouble y, GLdouble z)) { emTranslatef(float(x), float(y), float(z)); }
QX_ES_API(void, Scalef, (GLfloat x, GLfloat y, GLfloat z))
{
    Mat4f m = Mat4f::identity();
    m.m[0] = x, m.m[5] = y, m.m[10] = z;
    multiply(m);
}
QX_ES_API(void, Rotatef, (GLfloat angle, GLfloat x, GLfloat y, GLfloat z))
{
    float length = std::sqrt(x * x + y * y + z * z);
    // An axis of length zero has no direction, and dividing by it would fill the current matrix
    // with NaNs. The call is dropped and the matrix stays as it is.
    if (length == 0)
        return;
    // The formula below holds for a unit axis only; a longer one would scale as well as rotate.
    x /= length, y /= length, z /= length;
    float radians = angle * 3.14159265358979323846f / 180.0f;
    // The matrix is the usual axis-angle one, with t = 1 - cos. For 90 degrees about z, c is about
    // 0 and s and t about 1, so m[0] = 0, m[1] = 1, m[4] = -1, m[5] = 0 and m[10] = 1: the x axis
    // turns onto the y axis, counterclockwise.
    float c = std::cos(radians), s = std::sin(radians), t = 1 - c;
    Mat4f m = Mat4f::identity();
    m.m[0] = x * x * t + c, m.m[4] = x * y * t - z * s, m.m[8] = x * z * t + y * s;
    m.m[1] = y * x * t + z * s, m.m[5] = y * y * t + c, m.m[9] = y * z * t - x * s;
    m.m[2] = z * x * t - y * s, m.m[6] = z * y * t + x * s, m.m[10] = z * z * t + c;
    multiply(m);
}
// Maps the box to -1..1 on each axis. For l = 0 and r = 800, m[0] is 0.0025 and m[12] is -1, so x
// = 0 goes to -1 and x = 800 to 2 - 1 = 1. The two limits of each pair must differ, since their
// difference is a divisor. The sums are done in double and narrowed at the end.
QX_ES_API(void, Ortho, (GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f))
{
    Mat4f m = Mat4f::identity();
    m.m[0] = float(2 / (r - l));
    m.m[5] = float(2 / (t - b));
    m.m[10] = float(-2 / (f - n));
    m.m[12] = float(-(r + l) / (r - l));
    m.m[13] = float(-(t + b) / (t - b));
    m.m[14] = float(-(f + n) / (f - n));
    multiply(m);
}
QX_ES_API(void, Frustum, (GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f))
{
    // Starts from Mat4f{} and not from the identity, because m[15] must not be 1 here: w comes
    // from z alone.
    Mat4f m{};
    m.m[0] = float(2 * n / (r - l));
    m.m[5] = float(2 * n / (t - b));
    m.m[8] = float((r + l) / (r - l));
    m.m[9] = float((t + b) / (t - b));
    m.m[10] = float(-(f + n) / (f - n));
    // Makes w equal to -z, which gives the perspective divide. With n = 1 and f = 3, m[10] is -2
    // and m[14] is -3: z = -1 gives -1 over w = 1, and z = -3 gives 3 over w = 3, so near and far
    // land on -1 and 1.
    m.m[11] = -1;
    m.m[14] = float(-2 * f * n / (f - n));
    multiply(m);
}

// Enables, attributes --------------------------------------------------------

QX_ES_API(void, Enable, (GLenum cap)) { setEnable(cap, true); }
QX_ES_API(void, Disable, (GLenum cap)) { setEnable(cap, false); }

QX_ES_API(GLboolean, IsEnabled, (GLenum cap))
{
    // Server capabilities are tried first, then the client arrays, which have their enables in the
    // client state. A name that neither knows reads as disabled and sets no error.
    bool* flag = enableFlag(cap);
    if (flag)
        return *flag;
    if (ClientArray* a = clientArray(cap))
        return a->enabled;
    return GL_FALSE;
}

// Copies the whole attribute set whatever the mask says. The mask is kept beside it and decides at
// PopAttrib which groups come back. The two vectors run in parallel, so they must be pushed and
// popped together. At 16 entries the push fails and changes nothing.
QX_ES_API(void, PushAttrib, (GLbitfield mask))
{
    ContextState& s = S();
    if (s.attribStack.size() >= 16) {
        setError(GL_STACK_OVERFLOW);
        return;
    }
    s.attribStack.push_back(s.attrib);
    s.attribMasks.push_back(mask);
}

QX_ES_API(void, PopAttrib, ())
{
    ContextState& s = S();
    if (s.attribStack.empty()) {
        setError(GL_STACK_UNDERFLOW);
        return;
    }
    touch();
    // Has to be a copy: pop_back() below destroys the element, and a reference to it would dangle.
    const AttribGroups saved = s.attribStack.back();
    GLbitfield mask = s.attribMasks.back();
    s.attribStack.pop_back();
    s.attribMasks.pop_back();
    AttribGroups& a = s.attrib;
    // The groups below also restore the enables that belong to them, so a push with
    // GL_DEPTH_BUFFER_BIT alone still brings the depth test flag back. Where two bits cover the
    // same flag, both write the same saved value, so the order of these blocks does not matter.
    if (mask & GL_ENABLE_BIT)
        a.enable = saved.enable;
    if (mask & GL_COLOR_BUFFER_BIT) {
        a.colour = saved.colour;
        a.enable.blend = saved.enable.blend, a.enable.alphaTest = saved.enable.alphaTest;
        a.enable.dither = saved.enable.dither;
    }
    if (mask & GL_DEPTH_BUFFER_BIT) {
        a.depth = saved.depth;
        a.enable.depthTest = saved.enable.depthTest;
    }
    if (mask & GL_LIGHTING_BIT) {
        a.lighting = saved.lighting;
        a.enable.lighting = saved.enable.lighting, a.enable.colourMaterial = saved.enable.colourMaterial;
        std::copy(saved.enable.light, saved.enable.light + kLights, a.enable.light);
    }
    if (mask & GL_FOG_BIT) {
        a.fog = saved.fog;
        a.enable.fog = saved.enable.fog;
    }
    // The texture group includes the active unit, the bindings, the environments and the texture
    // generation. None of it is sent from here; bindNative() notices the changed names when a unit
    // is next bound.
    if (mask & GL_TEXTURE_BIT) {
        a.texture = saved.texture;
        std::copy(saved.enable.texture2D, saved.enable.texture2D + kTextureUnits, a.enable.texture2D);
        std::copy(saved.enable.textureRect, saved.enable.textureRect + kTextureUnits, a.enable.textureRect);
    }
    if (mask & GL_POLYGON_BIT) {
        a.polygon = saved.polygon;
        a.enable.cullFace = saved.enable.cullFace, a.enable.polygonOffsetFill = saved.enable.polygonOffsetFill;
    }
    if (mask & GL_VIEWPORT_BIT)
        a.viewport = saved.viewport;
    if (mask & GL_SCISSOR_BIT) {
        a.scissor = saved.scissor;
        a.enable.scissorTest = saved.enable.scissorTest;
    }
    if (mask & GL_STENCIL_BUFFER_BIT) {
        a.stencil = saved.stencil;
        a.enable.stencilTest = saved.enable.stencilTest;
    }
    if (mask & GL_CURRENT_BIT)
        a.current = saved.current;
    // Line width and point size, with their smoothing flags, are not sent to ES by
    // applyNativeState() and exist in the mirror only.
    if (mask & GL_LINE_BIT)
        a.lineWidth = saved.lineWidth, a.enable.lineSmooth = saved.enable.lineSmooth;
    if (mask & GL_POINT_BIT)
        a.pointSize = saved.pointSize, a.enable.pointSmooth = saved.enable.pointSmooth;
    // Restores which stack is current but not the matrices: the stacks lie outside AttribGroups
    // and are changed only through PushMatrix, PopMatrix and the other matrix calls.
    if (mask & GL_TRANSFORM_BIT)
        a.matrixMode = saved.matrixMode, a.enable.normalize = saved.enable.normalize;
    // Sends all the native state, even when the mask named a single group, so the driver matches
    // the mirror whatever was restored.
    applyNativeState();
}

// The mask is not used: the whole client state is saved, and PopClientAttrib restores all of it.
QX_ES_API(void, PushClientAttrib, (GLbitfield mask))
{
    (void)mask;
    S().clientStack.push_back(S().client);
}
QX_ES_API(void, PopClientAttrib, ())
{
    ContextState& s = S();
    if (s.clientStack.empty()) {
        setError(GL_STACK_UNDERFLOW);
        return;
    }
    s.client = s.clientStack.back();
    s.clientStack.pop_back();
    // The pixel store modes are the part of the client state that the driver holds a copy of, so
    // they have to be sent again.
    applyPixelStore();
}

// Colour, depth, polygon, stencil: mirrored, then sent ---------------------

QX_ES_API(void, BlendFunc, (GLenum src, GLenum dst))
{
    // The driver call below takes effect at once, so the waiting batch must be drawn before it, or
    // it would be blended with the new factors. The same order (draw, mirror, driver) holds for
    // the native setters that follow.
    touch();
    S().attrib.colour.blendSrc = src, S().attrib.colour.blendDst = dst;
    es.BlendFunc(src, dst);
}
QX_ES_API(void, BlendEquation, (GLenum mode))
{
    touch();
    S().attrib.colour.blendEquation = mode;
    es.BlendEquation(mode);
}
QX_ES_API(void, AlphaFunc, (GLenum func, GLfloat ref))
{
    touch();
    S().attrib.colour.alphaFunc = func;
    // GL clamps the reference on entry, so a value of 1.5 is kept, and later reported, as 1. ES
    // has no alpha test, hence no driver call.
    S().attrib.colour.alphaRef = std::min(std::max(ref, 0.0f), 1.0f);
}
QX_ES_API(void, ColorMask, (GLboolean r, GLboolean g, GLboolean b, GLboolean a))
{
    touch();
    bool* m = S().attrib.colour.colourMask;
    // The mirror holds bools, so a GLboolean that is not zero becomes true.
    m[0] = r, m[1] = g, m[2] = b, m[3] = a;
    es.ColorMask(r, g, b, a);
}
QX_ES_API(void, ClearColor, (GLfloat r, GLfloat g, GLfloat b, GLfloat a))
{
    touch();
    float* c = S().attrib.colour.clearColour;
    c[0] = r, c[1] = g, c[2] = b, c[3] = a;
    es.ClearColor(r, g, b, a);
}
QX_ES_API(void, Clear, (GLbitfield mask))
{
    touch();
    // ES raises GL_INVALID_VALUE and clears nothing if the mask has a bit it does not know, such
    // as the desktop accumulation buffer's. Masking keeps the other buffers' clear working.
    es.Clear(mask & (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT));
}
QX_ES_API(void, ClearDepth, (GLdouble d))
{
    touch();
    S().attrib.depth.clear = d;
    es.ClearDepthf(float(d));
}
QX_ES_API(void, ClearStencil, (GLint s))
{
    touch();
    S().attrib.stencil.clear = s;
    es.ClearStencil(s);
}
QX_ES_API(void, DepthFunc, (GLenum func))
{
    touch();
    S().attrib.depth.func = func;
    es.DepthFunc(func);
}
QX_ES_API(void, DepthMask, (GLboolean flag))
{
    touch();
    S().attrib.depth.mask = flag;
    es.DepthMask(flag);
}
QX_ES_API(void, DepthRange, (GLdouble n, GLdouble f))
{
    touch();
    // Kept in the viewport group, so GL_VIEWPORT_BIT restores the depth range together with the
    // rectangle.
    S().attrib.viewport.depthRange[0] = float(n), S().attrib.viewport.depthRange[1] = float(f);
    es.DepthRangef(float(n), float(f));
}
QX_ES_API(void, Viewport, (GLint x, GLint y, GLsizei w, GLsizei h))
{
    touch();
    // Stored as x, y, width, height, the order in which applyNativeState() hands them back to the
    // driver.
    int* v = S().attrib.viewport.viewport;
    v[0] = x, v[1] = y, v[2] = w, v[3] = h;
    es.Viewport(x, y, w, h);
}
QX_ES_API(void, Scissor, (GLint x, GLint y, GLsizei w, GLsizei h))
{
    touch();
    int* b = S().attrib.scissor.box;
    b[0] = x, b[1] = y, b[2] = w, b[3] = h;
    es.Scissor(x, y, w, h);
}
QX_ES_API(void, CullFace, (GLenum mode))
{
    touch();
    S().attrib.polygon.cullFace = mode;
    es.CullFace(mode);
}
QX_ES_API(void, FrontFace, (GLenum mode))
{
    touch();
    S().attrib.polygon.frontFace = mode;
    es.FrontFace(mode);
}
QX_ES_API(void, PolygonOffset, (GLfloat factor, GLfloat units))
{
    touch();
    S().attrib.polygon.offsetFactor = factor, S().attrib.polygon.offsetUnits = units;
    es.PolygonOffset(factor, units);
}
QX_ES_API(void, PolygonMode, (GLenum face, GLenum mode))
{
    touch();
    PolygonGroup& p = S().attrib.polygon;
    // Two separate tests, so GL_FRONT_AND_BACK sets both modes. ES has no glPolygonMode, so the
    // modes stay in the mirror.
    if (face == GL_FRONT || face == GL_FRONT_AND_BACK)
        p.modeFront = mode;
    if (face == GL_BACK || face == GL_FRONT_AND_BACK)
        p.modeBack = mode;
}
QX_ES_API(void, ShadeModel, (GLenum mode))
{
    touch();
    // Belongs to the lighting group, so GL_LIGHTING_BIT saves and restores it.
    S().attrib.lighting.shadeModel = mode;
}
QX_ES_API(void, LineWidth, (GLfloat width))
{
    touch();
    S().attrib.lineWidth = width;
}
QX_ES_API(void, LineStipple, (GLint, GLushort)) {}
QX_ES_API(void, PointSize, (GLfloat size))
{
    touch();
    S().attrib.pointSize = size;
}
QX_ES_API(void, StencilFunc, (GLenum func, GLint ref, GLuint mask))
{
    touch();
    StencilGroup& s = S().attrib.stencil;
    // One set of values serves both faces, as es.StencilFunc sets front and back together.
    s.func = func, s.ref = ref, s.valueMask = mask;
    es.StencilFunc(func, ref, mask);
}
QX_ES_API(void, StencilOp, (GLenum fail, GLenum zfail, GLenum zpass))
{
    touch();
    StencilGroup& s = S().attrib.stencil;
    s.fail = fail, s.depthFail = zfail, s.depthPass = zpass;
    es.StencilOp(fail, zfail, zpass);
}
QX_ES_API(void, StencilMask, (GLuint mask))
{
    touch();
    S().attrib.stencil.writeMask = mask;
    es.StencilMask(mask);
}
// Hints are advice that GL lets an implementation ignore, so nothing is stored.
QX_ES_API(void, Hint, (GLenum, GLenum)) {}

// Lighting and fog -----------------------------------------------------------

namespace {

// Uses the top of the modelview stack whatever the matrix mode is. The matrix is in column order,
// so row r is made of elements r, 4 + r, 8 + r and 12 + r. The fourth input decides whether
// translation counts: under a translation by 5 in x, (1, 0, 0, 1) becomes x = 6, while (1, 0, 0,
// 0) stays at x = 1.
void transformByModelview(const float in[4], float out[4])
{
    const Mat4f& m = S().modelview.back();
    for (int r = 0; r < 4; ++r)
        out[r] = m.m[r] * in[0] + m.m[4 + r] * in[1] + m.m[8 + r] * in[2] + m.m[12 + r] * in[3];
}

} // namespace

QX_ES_API(void, Lightfv, (GLenum light, GLenum pname, const GLfloat* p))
{
    touch();
    // A light outside the range is ignored without setting an error, and must not reach the index
    // below.
    if (light < GL_LIGHT0 || light >= GL_LIGHT0 + kLights)
        return;
    Light& l = S().attrib.lighting.light[light - GL_LIGHT0];
    switch (pname) {
    case GL_AMBIENT: std::memcpy(l.ambient.v, p, 16); break;
    case GL_DIFFUSE: std::memcpy(l.diffuse.v, p, 16); break;
    case GL_SPECULAR: std::memcpy(l.specular.v, p, 16); break;
    // Positions are turned into eye space when they are set, with the modelview of that moment.
    // Later matrix changes do not move the light; the program has to set it again.
    case GL_POSITION: transformByModelview(p, l.position.v); break;
    case GL_SPOT_DIRECTION: {
        // The caller supplies three floats for a direction, so p[3] must not be read. The 0 in its
        // place keeps the translation out of the result.
        float in[4] = {p[0], p[1], p[2], 0}, out[4];
        transformByModelview(in, out);
        std::memcpy(l.spotDirection, out, 12);
        break;
    }
    case GL_SPOT_EXPONENT: l.spotExponent = p[0]; break;
    case GL_SPOT_CUTOFF: l.spotCutoff = p[0]; break;
    case GL_CONSTANT_ATTENUATION: l.attenuation[0] = p[0]; break;
    case GL_LINEAR_ATTENUATION: l.attenuation[1] = p[0]; break;
    case GL_QUADRATIC_ATTENUATION: l.attenuation[2] = p[0]; break;
    default: break;
    }
}
QX_ES_API(void, Lightf, (GLenum light, GLenum pname, GLfloat value))
{
    // Scalar calls go through the vector version, which reads p[0] for scalar parameters. The
    // padding keeps its four-float copies within the array if a vector parameter is named here.
    float v[4] = {value, 0, 0, 0};
    emLightfv(light, pname, v);
}
QX_ES_API(void, LightModelfv, (GLenum pname, const GLfloat* p))
{
    touch();
    LightingGroup& l = S().attrib.lighting;
    switch (pname) {
    case GL_LIGHT_MODEL_AMBIENT: std::memcpy(l.modelAmbient, p, 16); break;
    case GL_LIGHT_MODEL_TWO_SIDE: l.twoSide = p[0] != 0; break;
    case GL_LIGHT_MODEL_LOCAL_VIEWER: l.localViewer = p[0] != 0; break;
    // Enums arrive as floats here. They are small enough to be exact in a float, so comparing with
    // == is sound.
    case GL_LIGHT_MODEL_COLOR_CONTROL: l.separateSpecular = p[0] == float(GL_SEPARATE_SPECULAR_COLOR); break;
    default: break;
    }
}
QX_ES_API(void, LightModeli, (GLenum pname, GLint value))
{
    float v[4] = {float(value), 0, 0, 0};
    emLightModelfv(pname, v);
}
QX_ES_API(void, Materialfv, (GLenum face, GLenum pname, const GLfloat* p))
{
    touch();
    (void)face; // both faces share one material: the show sets GL_FRONT_AND_BACK
    Material& m = S().attrib.lighting.material;
    switch (pname) {
    case GL_AMBIENT: std::memcpy(m.ambient.v, p, 16); break;
    case GL_DIFFUSE: std::memcpy(m.diffuse.v, p, 16); break;
    case GL_AMBIENT_AND_DIFFUSE:
        std::memcpy(m.ambient.v, p, 16);
        std::memcpy(m.diffuse.v, p, 16);
        break;
    case GL_SPECULAR: std::memcpy(m.specular.v, p, 16); break;
    case GL_EMISSION: std::memcpy(m.emission.v, p, 16); break;
    case GL_SHININESS: m.shininess = p[0]; break;
    default: break;
    }
}
QX_ES_API(void, Materialf, (GLenum face, GLenum pname, GLfloat value))
{
    float v[4] = {value, 0, 0, 0};
    emMaterialfv(face, pname, v);
}
QX_ES_API(void, ColorMaterial, (GLenum face, GLenum mode))
{
    touch();
    (void)face;
    // Records which material colours follow the vertex colour. Whether they follow it at all is
    // the separate GL_COLOR_MATERIAL enable.
    S().attrib.lighting.colourMaterialMode = mode;
}

QX_ES_API(void, Fogfv, (GLenum pname, const GLfloat* p))
{
    touch();
    FogGroup& f = S().attrib.fog;
    switch (pname) {
    // The mode travels as a float: Fogi(GL_FOG_MODE, GL_LINEAR) turns 9729 into 9729.0, and the
    // cast turns it back without loss.
    case GL_FOG_MODE: f.mode = GLenum(p[0]); break;
    case GL_FOG_DENSITY: f.density = p[0]; break;
    case GL_FOG_START: f.start = p[0]; break;
    case GL_FOG_END: f.end = p[0]; break;
    case GL_FOG_COLOR: std::memcpy(f.colour, p, 16); break;
    case GL_FOG_COORDINATE_SOURCE: f.coordinateSource = GLenum(p[0]); break;
    default: break;
    }
}
QX_ES_API(void, Fogf, (GLenum pname, GLfloat value))
{
    float v[4] = {value, 0, 0, 0};
    emFogfv(pname, v);
}
QX_ES_API(void, Fogi, (GLenum pname, GLint value))
{
    float v[4] = {float(value), 0, 0, 0};
    emFogfv(pname, v);
}

// Texture environment and generation -------------------------------------

QX_ES_API(void, TexEnvfv, (GLenum target, GLenum pname, const GLfloat* p))
{
    touch();
    if (target != GL_TEXTURE_ENV)
        return; // texture-shader settings: not emulated yet
    // The environment belongs to the active unit, so ActiveTexture has to be called before the
    // settings meant for another unit.
    TexEnv& e = S().attrib.texture.env[S().attrib.texture.activeUnit];
    GLenum v = GLenum(p[0]);
    switch (pname) {
    case GL_TEXTURE_ENV_MODE: e.mode = v; break;
    case GL_TEXTURE_ENV_COLOR: std::memcpy(e.colour.v, p, 16); break;
    case GL_COMBINE_RGB: e.combineRgb = v; break;
    case GL_COMBINE_ALPHA: e.combineAlpha = v; break;
    // The three sources have consecutive enum values, so the difference is the argument's index, 0
    // to 2. The operands below work the same way.
    case GL_SOURCE0_RGB: case GL_SOURCE1_RGB: case GL_SOURCE2_RGB: e.sourceRgb[pname - GL_SOURCE0_RGB] = v; break;
    case GL_SOURCE0_ALPHA: case GL_SOURCE1_ALPHA: case GL_SOURCE2_ALPHA: e.sourceAlpha[pname - GL_SOURCE0_ALPHA] = v; break;
    case GL_OPERAND0_RGB: case GL_OPERAND1_RGB: case GL_OPERAND2_RGB: e.operandRgb[pname - GL_OPERAND0_RGB] = v; break;
    case GL_OPERAND0_ALPHA: case GL_OPERAND1_ALPHA: case GL_OPERAND2_ALPHA:
        e.operandAlpha[pname - GL_OPERAND0_ALPHA] = v;
        break;
    case GL_RGB_SCALE: e.rgbScale = p[0]; break;
    case GL_ALPHA_SCALE: e.alphaScale = p[0]; break;
    default: break;
    }
}
QX_ES_API(void, TexEnvf, (GLenum target, GLenum pname, GLfloat value))
{
    float v[4] = {value, 0, 0, 0};
    emTexEnvfv(target, pname, v);
}
QX_ES_API(void, TexEnvi, (GLenum target, GLenum pname, GLint value))
{
    float v[4] = {float(value), 0, 0, 0};
    emTexEnvfv(target, pname, v);
}
QX_ES_API(void, TexGeni, (GLenum coord, GLenum pname, GLint value))
{
    touch();
    // An integer call carries one value, enough for the mode but not for a plane, which needs four
    // and goes through TexGenfv.
    if (coord < GL_S || coord > GL_Q || pname != GL_TEXTURE_GEN_MODE)
        return;
    S().attrib.texture.gen[S().attrib.texture.activeUnit].mode[coord - GL_S] = GLenum(value);
}
QX_ES_API(void, TexGenfv, (GLenum coord, GLenum pname, const GLfloat* p))
{
    touch();
    if (coord < GL_S || coord > GL_Q)
        return;
    TexGen& g = S().attrib.texture.gen[S().attrib.texture.activeUnit];
    int c = int(coord - GL_S);
    if (pname == GL_OBJECT_PLANE) {
        std::memcpy(g.objectPlane[c].v, p, 16);
    } else if (pname == GL_EYE_PLANE) {
        // Stored as given times the inverse of the modelview of the moment.
        Mat4f inverse;
        // A singular modelview has no inverse; the identity then leaves the plane as the caller
        // gave it.
        if (!invert(S().modelview.back(), inverse))
            inverse = Mat4f::identity();
        // Multiplies the plane, as a row, by the inverse. If the modelview moves x by 5, the
        // inverse has -5 in m[12], and the plane (1, 0, 0, 0) is stored as (1, 0, 0, -5): applied
        // to eye coordinates it gives back the x from before the move. Later modelview changes do
        // not affect it.
        for (int k = 0; k < 4; ++k)
            g.eyePlane[c].v[k] = p[0] * inverse.m[k * 4] + p[1] * inverse.m[k * 4 + 1] + p[2] * inverse.m[k * 4 + 2] +
                                 p[3] * inverse.m[k * 4 + 3];
    } else if (pname == GL_TEXTURE_GEN_MODE) {
        g.mode[c] = GLenum(p[0]);
    }
}

// glGet: the emulated state from the mirror, the rest from the driver -------

namespace {

// True when the mirror answers; `out` gets up to 16 values.
bool mirrored(GLenum pname, float* out, int& count)
{
    // Every answer passes through float, whatever type the caller asked for; enums and small
    // counts are exact there. When this returns false, `out` has not been written and the caller
    // must ask the driver.
    ContextState& s = S();
    const AttribGroups& a = s.attrib;
    count = 1;
    switch (pname) {
    case GL_MODELVIEW_MATRIX: count = 16; std::memcpy(out, s.modelview.back().m, 64); return true;
    case GL_PROJECTION_MATRIX: count = 16; std::memcpy(out, s.projection.back().m, 64); return true;
    case GL_TEXTURE_MATRIX: count = 16; std::memcpy(out, s.textureMatrix[a.texture.activeUnit].back().m, 64); return true;
    case GL_MATRIX_MODE: out[0] = float(a.matrixMode); return true;
    case GL_CURRENT_COLOR: count = 4; std::memcpy(out, a.current.colour, 16); return true;
    case GL_CURRENT_TEXTURE_COORDS: count = 4; std::memcpy(out, a.current.texCoord[a.texture.activeUnit], 16); return true;
    case GL_CURRENT_NORMAL: count = 3; std::memcpy(out, a.current.normal, 12); return true;
    case GL_FOG_COLOR: count = 4; std::memcpy(out, a.fog.colour, 16); return true;
    case GL_FOG_START: out[0] = a.fog.start; return true;
    case GL_FOG_END: out[0] = a.fog.end; return true;
    case GL_FOG_DENSITY: out[0] = a.fog.density; return true;
    case GL_FOG_MODE: out[0] = float(a.fog.mode); return true;
    // The mirror stores unit indices, and GL reports enums: index 1 is answered as GL_TEXTURE1.
    case GL_ACTIVE_TEXTURE: out[0] = float(GL_TEXTURE0 + a.texture.activeUnit); return true;
    case GL_CLIENT_ACTIVE_TEXTURE: out[0] = float(GL_TEXTURE0 + s.client.clientActiveUnit); return true;
    case GL_BLEND_SRC: out[0] = float(a.colour.blendSrc); return true;
    case GL_BLEND_DST: out[0] = float(a.colour.blendDst); return true;
    case GL_BLEND_EQUATION: out[0] = float(a.colour.blendEquation); return true;
    case GL_LINE_WIDTH: out[0] = a.lineWidth; return true;
    case GL_POINT_SIZE: out[0] = a.pointSize; return true;
    case GL_LIST_INDEX: out[0] = float(compilingList); return true;
    case GL_ALPHA_TEST_FUNC: out[0] = float(a.colour.alphaFunc); return true;
    case GL_ALPHA_TEST_REF: out[0] = a.colour.alphaRef; return true;
    case GL_SHADE_MODEL: out[0] = float(a.lighting.shadeModel); return true;
    // The size includes the current matrix, so a stack with nothing pushed reports 1, as GL
    // defines it.
    case GL_MODELVIEW_STACK_DEPTH: out[0] = float(s.modelview.size()); return true;
    case GL_PROJECTION_STACK_DEPTH: out[0] = float(s.projection.size()); return true;
    case GL_TEXTURE_BINDING_2D: out[0] = float(a.texture.bound2D[a.texture.activeUnit]); return true;
    case GL_TEXTURE_BINDING_RECTANGLE_NV: out[0] = float(a.texture.boundRect[a.texture.activeUnit]); return true;
    case GL_MAX_TEXTURE_UNITS: out[0] = kTextureUnits; return true;
    case GL_MAX_LIGHTS: out[0] = kLights; return true;
    case GL_POLYGON_MODE: count = 2; out[0] = float(a.polygon.modeFront), out[1] = float(a.polygon.modeBack); return true;
    default: return false;
    }
}

} // namespace

QX_ES_API(void, GetFloatv, (GLenum pname, GLfloat* out))
{
    touch();
    float values[16];
    int count = 0;
    if (mirrored(pname, values, count)) {
        // Copies just the values the name has, so the caller's array need not have room for 16.
        std::copy(values, values + count, out);
        return;
    }
    es.GetFloatv(pname, out);
}
QX_ES_API(void, GetDoublev, (GLenum pname, GLdouble* out))
{
    touch();
    float values[16];
    int count = 0;
    if (mirrored(pname, values, count)) {
        std::copy(values, values + count, out);
        return;
    }
    // ES has no query for doubles, so the driver is asked for floats and the result is widened.
    es.GetFloatv(pname, values);
    out[0] = values[0];
}
QX_ES_API(void, GetIntegerv, (GLenum pname, GLint* out))
{
    touch();
    float values[16];
    int count = 0;
    if (mirrored(pname, values, count)) {
        for (int i = 0; i < count; ++i)
            out[i] = GLint(values[i]);
        return;
    }
    es.GetIntegerv(pname, out);
}
QX_ES_API(void, GetBooleanv, (GLenum pname, GLboolean* out))
{
    touch();
    // mirrored() does not know the colour mask, so this query is answered here, with its four
    // values.
    if (pname == GL_COLOR_WRITEMASK) {
        for (int i = 0; i < 4; ++i)
            out[i] = S().attrib.colour.colourMask[i];
        return;
    }
    float values[16];
    int count = 0;
    if (mirrored(pname, values, count)) {
        for (int i = 0; i < count; ++i)
            out[i] = values[i] != 0;
        return;
    }
    es.GetBooleanv(pname, out);
}

} // namespace detail
} // namespace gles
