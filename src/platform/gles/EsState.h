// EsState.h -- the GL 1.x state the ES emulation keeps for one context: what
// ES 3.0 does not hold itself (matrices, fixed-function lighting, fog,
// texture environments, client arrays, current attributes), and a mirror of
// what it does hold, so glPushAttrib/glPopAttrib and glGet* answer without
// asking the driver.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace gles {

constexpr int kTextureUnits = 4;
constexpr int kLights = 8;

struct Mat4f {
    float m[16]; // column-major, as GL keeps it
    static Mat4f identity();
};
Mat4f operator*(const Mat4f& a, const Mat4f& b);
bool invert(const Mat4f& a, Mat4f& out);

struct Vec4f {
    float v[4];
};

struct Light {
    Vec4f ambient{{0, 0, 0, 1}};
    Vec4f diffuse{{0, 0, 0, 1}};  // light 0: white (set at start)
    Vec4f specular{{0, 0, 0, 1}}; // light 0: white
    Vec4f position{{0, 0, 1, 0}}; // in eye coordinates, as given through the modelview
    float spotDirection[3] = {0, 0, -1}; // eye coordinates
    float spotExponent = 0, spotCutoff = 180;
    float attenuation[3] = {1, 0, 0};
};

struct Material {
    Vec4f ambient{{0.2f, 0.2f, 0.2f, 1}};
    Vec4f diffuse{{0.8f, 0.8f, 0.8f, 1}};
    Vec4f specular{{0, 0, 0, 1}};
    Vec4f emission{{0, 0, 0, 1}};
    float shininess = 0;
};

struct TexEnv {
    GLenum mode = GL_MODULATE;
    Vec4f colour{{0, 0, 0, 0}};
    GLenum combineRgb = GL_MODULATE, combineAlpha = GL_MODULATE;
    GLenum sourceRgb[3] = {GL_TEXTURE, GL_PREVIOUS, GL_CONSTANT};
    GLenum sourceAlpha[3] = {GL_TEXTURE, GL_PREVIOUS, GL_CONSTANT};
    GLenum operandRgb[3] = {GL_SRC_COLOR, GL_SRC_COLOR, GL_SRC_ALPHA};
    GLenum operandAlpha[3] = {GL_SRC_ALPHA, GL_SRC_ALPHA, GL_SRC_ALPHA};
    float rgbScale = 1, alphaScale = 1;
};

struct TexGen {
    bool enabled[4] = {}; // S, T, R, Q
    GLenum mode[4] = {GL_EYE_LINEAR, GL_EYE_LINEAR, GL_EYE_LINEAR, GL_EYE_LINEAR};
    Vec4f eyePlane[4] = {{{1, 0, 0, 0}}, {{0, 1, 0, 0}}, {{0, 0, 0, 0}}, {{0, 0, 0, 0}}};
    Vec4f objectPlane[4] = {{{1, 0, 0, 0}}, {{0, 1, 0, 0}}, {{0, 0, 0, 0}}, {{0, 0, 0, 0}}};
};

// The attribute groups of glPushAttrib, each a value that is copied whole.
struct EnableGroup {
    bool texture2D[kTextureUnits] = {}, textureRect[kTextureUnits] = {};
    bool lighting = false, light[kLights] = {}, colourMaterial = false, fog = false;
    bool alphaTest = false, normalize = false, colourSum = false;
    bool blend = false, depthTest = false, cullFace = false, scissorTest = false;
    bool stencilTest = false, polygonOffsetFill = false, polygonOffsetLine = false;
    bool dither = true, lineSmooth = false, pointSmooth = false;
    bool vertexProgram = false, fragmentProgram = false, textureShader = false;
};

struct ColourGroup {
    GLenum alphaFunc = GL_ALWAYS;
    float alphaRef = 0;
    GLenum blendSrc = GL_ONE, blendDst = GL_ZERO, blendEquation = GL_FUNC_ADD;
    bool colourMask[4] = {true, true, true, true};
    float clearColour[4] = {0, 0, 0, 0};
};

struct DepthGroup {
    GLenum func = GL_LESS;
    bool mask = true;
    double clear = 1;
};

struct LightingGroup {
    Light light[kLights];
    Material material;
    float modelAmbient[4] = {0.2f, 0.2f, 0.2f, 1};
    bool twoSide = false, localViewer = false, separateSpecular = false;
    GLenum colourMaterialMode = GL_AMBIENT_AND_DIFFUSE;
    GLenum shadeModel = GL_SMOOTH;
};

struct FogGroup {
    GLenum mode = GL_EXP, coordinateSource = GL_FRAGMENT_DEPTH;
    float density = 1, start = 0, end = 1;
    float colour[4] = {0, 0, 0, 0};
};

struct TextureGroup {
    int activeUnit = 0;
    GLuint bound2D[kTextureUnits] = {}, boundRect[kTextureUnits] = {};
    TexEnv env[kTextureUnits];
    TexGen gen[kTextureUnits];
};

struct PolygonGroup {
    GLenum modeFront = GL_FILL, modeBack = GL_FILL;
    GLenum cullFace = GL_BACK, frontFace = GL_CCW;
    float offsetFactor = 0, offsetUnits = 0;
};

struct ViewportGroup {
    int viewport[4] = {0, 0, 640, 480};
    float depthRange[2] = {0, 1};
};

struct ScissorGroup {
    int box[4] = {0, 0, 640, 480};
};

struct StencilGroup {
    GLenum func = GL_ALWAYS;
    int ref = 0;
    GLuint valueMask = ~0u, writeMask = ~0u;
    GLenum fail = GL_KEEP, depthFail = GL_KEEP, depthPass = GL_KEEP;
    int clear = 0;
};

struct CurrentGroup {
    float colour[4] = {1, 1, 1, 1};
    float secondary[4] = {0, 0, 0, 1};
    float normal[3] = {0, 0, 1};
    float fogCoord = 0;
    float texCoord[kTextureUnits][4] = {{0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}};
};

struct AttribGroups {
    EnableGroup enable;
    ColourGroup colour;
    DepthGroup depth;
    LightingGroup lighting;
    FogGroup fog;
    TextureGroup texture;
    PolygonGroup polygon;
    ViewportGroup viewport;
    ScissorGroup scissor;
    StencilGroup stencil;
    CurrentGroup current;
    float lineWidth = 1, pointSize = 1;
    GLenum matrixMode = GL_MODELVIEW;
};

struct ClientArray {
    bool enabled = false;
    GLint size = 4;
    GLenum type = GL_FLOAT;
    GLsizei stride = 0;
    const void* pointer = nullptr;
};

struct PixelStore {
    GLint packAlignment = 4, unpackAlignment = 4;
    GLint packRowLength = 0, unpackRowLength = 0;
    GLint packSkipRows = 0, packSkipPixels = 0, unpackSkipRows = 0, unpackSkipPixels = 0;
};

struct ClientGroups {
    ClientArray vertex, colour, secondary, normal, fogCoord;
    ClientArray texCoord[kTextureUnits];
    int clientActiveUnit = 0;
    PixelStore pixels;
};

// One vertex as the emulation streams it (the layout of the stream buffer).
struct StreamVertex {
    float position[4];
    float colour[4];
    float secondary[4];
    float normal[3];
    float fogCoord;
    float texCoord[kTextureUnits][4];
    float offset[2]; // added to the clip position's x and y, times w: wide lines and points
};

enum class Primitive { Points, Lines, Triangles };

// A recorded display-list command: replayed through the table, so it runs
// the emulation's own functions again.
struct ListCommand {
    virtual ~ListCommand() = default;
    virtual void run() = 0;
};

struct ContextState {
    AttribGroups attrib;
    ClientGroups client;
    std::vector<AttribGroups> attribStack;
    std::vector<GLbitfield> attribMasks;
    std::vector<ClientGroups> clientStack;
    std::vector<Mat4f> modelview{Mat4f::identity()}, projection{Mat4f::identity()};
    std::vector<Mat4f> textureMatrix[kTextureUnits];

    // Immediate mode: the primitive being specified, and the batch waiting to be drawn.
    bool inBegin = false;
    GLenum beginMode = GL_POINTS;
    std::vector<StreamVertex> primitive;
    // The batch's vertices are each kept once and its primitives given as
    // indices into them, so the driver transforms a shared vertex once.
    Primitive batchKind = Primitive::Triangles;
    std::vector<StreamVertex> batch;
    std::vector<GLuint> batchIndices;

    // Native objects of this context (vertex arrays and framebuffers are not shared).
    GLuint vertexArray = 0, streamBuffer = 0, indexBuffer = 0;
    // The vertex array's layout as last set: enabled locations, and for each
    // its size and place in the packed vertex (in floats), and the stride.
    unsigned arraysEnabled = 0;
    unsigned char arraySize[16] = {}, arrayOffset[16] = {};
    unsigned char arrayStride = 0;
    GLuint readFramebuffer = 0, drawFramebuffer = 0;
    GLuint nativeBound[kTextureUnits] = {}; // what the driver has on GL_TEXTURE_2D per unit
    int nativeActiveUnit = 0;
    GLuint currentProgram = 0;

    GLenum error = GL_NO_ERROR; // the emulation's own first error, given by glGetError
};

} // namespace gles
