// EsProgramSelection.cpp -- the GLSL ES program a batch is drawn with:
// drawing state turned into one program per combination (FixedFunctionProgram.h),
// cached per context, its uniforms set; NVIDIA vertex programs and texture
// shaders translated (VertexProgramGlsl.h, TextureShaderGlsl.h), and wide
// lines under a vertex program.
//
// Every driver call goes through `es`, whose entry points are ES 3.0's only.
#include "platform/gles/EsInternal.h"

#include "platform/gles/EsPrograms.h"
#include "platform/gles/VertexProgramGlsl.h"
#include "platform/gles/WideLineEnds.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <regex>

namespace gles {

using namespace detail;

namespace detail {
namespace {

// ---------------------------------------------------------------- vertex programs

// NVIDIA vertex programs, shared by every context as GL shares them.
constexpr int kVpRegisters = 96;
// Keyed by the GL program id. The keys also decide whether a bound id can be drawn with:
// drawsWithVertexProgram looks the id up here.
std::unordered_map<GLuint, std::string> vertexPrograms; // GLSL ES vertex shaders

} // namespace

// Zero means no program is bound. Like the texts, the binding is one value for all contexts, while
// the enable flag that goes with it is kept in each ContextState.
GLuint boundVertexProgram = 0;

namespace {

// The c[] values as programParameter last stored them. Tracked matrices are never written here;
// setProgramRegisters lays them over a copy at draw time.
float vpParameters[kVpRegisters][4] = {};
// What a group of four registers follows. GL_NONE as the matrix means the group is not tracked and
// keeps its plain parameters; unit matters for GL_TEXTURE alone.
struct Tracked {
    GLenum matrix = GL_NONE, transform = GL_IDENTITY_NV;
    int unit = 0;
};
// Slot n covers c[4n] to c[4n+3], so address 8 is slot 2 and there are 24 slots.
Tracked vpTracked[kVpRegisters / 4];

} // namespace

float genericAttribute[16][4] = {}; // the generic attributes without a conventional twin

namespace {

// Wide-line variants by vertex program id, made on first use. One that could not be made is kept
// too, with ok still false, so the text is not searched again at each draw.
std::unordered_map<GLuint, WideLineProgram> wideLinePrograms;

// Rewrites a translated vertex shader so that each corner of a widened line can run the program
// for both ends of its segment. The inputs become plain globals, the old main becomes qx_run, and
// a new main fills the globals, runs it twice and moves the corner. A result whose ok is false has
// no source to compile.
WideLineProgram makeWideLineProgram(const std::string& vp)
{
    WideLineProgram w;
    // This must match the input declarations in the translated text character for character. The
    // second capture is the attribute number and indexes reads, so it has to stay below 16.
    std::regex input(R"(layout\(location = (\d+)\) in vec4 qx_v(\d+);)");
    bool reads[16] = {};
    for (auto it = std::sregex_iterator(vp.begin(), vp.end(), input); it != std::sregex_iterator(); ++it)
        reads[std::stoi((*it)[2])] = true;
    std::vector<int> free;
    // These locations are never streamed: setProgramRegisters gives them constant values. One that
    // the program does not read can therefore carry an attribute of the segment's other end.
    for (int location : {1, 6, 7, 12, 13, 14, 15})
        if (!reads[location])
            free.push_back(location);
    std::string declarations, fromOther, fromSelf;
    for (int n = 0; n < 16; ++n) {
        if (!reads[n])
            continue;
        std::string v = std::to_string(n);
        declarations += "layout(location = " + v + ") in vec4 qx_self" + v + ";\nvec4 qx_v" + v + ";\n";
        fromSelf += "    qx_v" + v + " = qx_self" + v + ";\n";
        // The attributes that differ from vertex to vertex. Each one the program reads needs a
        // second input for the other end, nine at most, against seven locations that can be free.
        bool streamed = n == 0 || (n >= 2 && n <= 5) || (n >= 8 && n <= 11);
        if (!streamed) {
            fromOther += "    qx_v" + v + " = qx_self" + v + ";\n"; // constant: the same at both ends
            continue;
        }
        if (free.empty())
            return w; // no room for the other end: drawn one pixel wide
        // Locations are handed out from the highest down. A program reading attributes 0, 3 and 8
        // gets their other ends at 15, 14 and 13, and w.others records these pairs for whoever
        // fills the arrays.
        int location = free.back();
        free.pop_back();
        w.others.push_back({n, location});
        declarations += "layout(location = " + std::to_string(location) + ") in vec4 qx_other" + v + ";\n";
        fromOther += "    qx_v" + v + " = qx_other" + v + ";\n";
    }
    // With the input declarations gone, the qx_v names can be declared again as ordinary globals.
    // Shader inputs are read-only, so the new main could not assign them otherwise.
    std::string body = std::regex_replace(vp, input, "");
    size_t main = body.find("void main() {");
    size_t version = body.find('\n');
    if (main == std::string::npos || version == std::string::npos)
        return w;
    // The 13 is the length of "void main() {". The replacement lies after the first newline, so
    // the offset in version still holds for the insertion that follows.
    body.replace(main, 13, "void qx_run() {");
    // The declarations go in after the first line because GLSL ES demands that #version come
    // first. In the new main the other end runs first and this end second, so that the varyings
    // left behind, such as colours and texture coordinates, belong to this corner and not to the
    // far one.
    body.insert(version + 1, declarations + "uniform vec2 qx_viewportSize, qx_viewportOrigin;\nuniform float qx_lineWidth;\n" +
                                 kWideLineEndsGlsl);
    // A segment's four corners are indexed from a multiple of four (the batch
    // holds nothing else); corners 0 and 1 are at its start. Each end
    // moves along the segment where the desktop's rasteriser moves it
    // (WideLineEnds.h), in clip space so that depth moves with it.
    body += "void main() {\n" + fromOther +
            "    qx_run();\n    vec4 other = gl_Position;\n" + fromSelf +
            "    qx_run();\n"
            "    bool atStart = gl_VertexID % 4 < 2;\n"
            "    if (gl_Position.w > 0.0 && other.w > 0.0) {\n"
            "        vec2 self = (gl_Position.xy / gl_Position.w * 0.5 + 0.5) * qx_viewportSize + qx_viewportOrigin;\n"
            "        vec2 there = (other.xy / other.w * 0.5 + 0.5) * qx_viewportSize + qx_viewportOrigin;\n"
            "        vec2 from = atStart ? self : there, to = atStart ? there : self;\n"
            "        vec4 shift = qx_wideLineEnds(from, to);\n"
            "        vec2 move = atStart ? shift.xy : shift.zw;\n"
            "        vec2 along = to - from;\n"
            "        if (dot(along, along) > 0.0 && move != vec2(0.0)) {\n"
            "            float t = dot(move, along) / dot(along, along) * (atStart ? 1.0 : -1.0);\n"
            "            float c = t * gl_Position.w / (t * gl_Position.w + (1.0 - t) * other.w);\n"
            "            gl_Position = mix(gl_Position, other, c);\n"
            "        }\n"
            "    }\n"
            "    vec2 d = (other.xy / other.w - gl_Position.xy / gl_Position.w) * qx_viewportSize;\n"
            "    float side = gl_VertexID % 2 == 0 ? -1.0 : 1.0; // odd corners on the positive side\n"
            "    vec2 offset = abs(d.x) >= abs(d.y) ? vec2(0.0, qx_lineWidth / qx_viewportSize.y)\n"
            "                                       : vec2(qx_lineWidth / qx_viewportSize.x, 0.0);\n"
            "    gl_Position.xy += side * offset * gl_Position.w;\n"
            "}\n";
    // In the text above, t is the move as a fraction of the segment on screen and c the same point
    // in clip space, where w makes the spacing uneven: with t = 0.5, w = 1 and other.w = 3, c =
    // 0.5 / (0.5 + 1.5) = 0.25. The widening is width / size because clip space spans 2 units: a 4
    // pixel line in a viewport 800 high moves each side by 0.005, which is 2 pixels. A mostly
    // horizontal line is widened vertically, any other horizontally.
    w.source = body;
    w.ok = true;
    return w;
}

} // namespace

// The reference stays good as other ids are added, since an unordered_map does not move its
// elements, but loadVertexProgram for the same id ends it.
const WideLineProgram& wideLineProgram(GLuint id)
{
    auto found = wideLinePrograms.find(id);
    if (found == wideLinePrograms.end())
        found = wideLinePrograms.emplace(id, makeWideLineProgram(vertexPrograms[id])).first;
    return found->second;
}

// The batch's other ends, corner by corner, when it holds such wide lines.
bool batchIsProgramWideLines = false;
std::vector<StreamVertex> otherEnds;

// NVIDIA texture shaders: texture shader n is textureShaders[n - 1].
std::vector<GlslTextureShader> textureShaders;

namespace {

// Counted from one, as loadTextureShader numbers them; zero until a shader is first selected.
unsigned currentTextureShader = 0;
// One 2x2 matrix per stage, identity at first. Selecting a texture shader overwrites those of its
// stages that have an input, so offsetTextureMatrix has to come after the selection to take
// effect.
float offsetMatrices[kTextureUnits][4] = {{1, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 1}};

} // namespace

// ---------------------------------------------------------------- programs

// Each context keeps its own programs: a pbuffer's context may share
// nothing with the window's.
std::map<const ContextState*, std::unordered_map<std::string, Program>> programCaches;

namespace {

// Returns the shader object even when compilation fails. The link in programFor then fails as
// well, and both logs are printed.
GLuint compileShader(GLenum type, const std::string& source)
{
    GLuint shader = es.CreateShader(type);
    const char* text = source.c_str();
    es.ShaderSource(shader, 1, &text, nullptr);
    es.CompileShader(shader);
    GLint ok = 0;
    es.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        es.GetShaderInfoLog(shader, sizeof log, nullptr, log);
        std::printf("platform: a generated %s shader does not compile: %s\n",
                    type == GL_VERTEX_SHADER ? "vertex" : "fragment", log);
    }
    return shader;
}

} // namespace

// Finds or builds the program for a key in the current context's cache. Besides the key it depends
// on boundVertexProgram and batchIsProgramWideLines, so both must already be right for the batch.
// A new program is left in use, while a cached one is returned without being made current.
const Program& programFor(const ProgramKey& key)
{
    std::string bytes = key.bytes();
    // The key says that a vertex program is used but not which one, so the id is added: program 7
    // ends in "vp7", or "widevp7" for wide lines. loadVertexProgram finds stale entries by this
    // ending, so nothing may be appended after it.
    if (key.vertexProgram)
        bytes += std::string(batchIsProgramWideLines ? "wide" : "") + "vp" + std::to_string(boundVertexProgram);
    auto& programs = programCaches[&S()];
    auto found = programs.find(bytes);
    if (found != programs.end())
        return found->second;
    Program p;
    GLuint vs = compileShader(GL_VERTEX_SHADER, !key.vertexProgram      ? vertexShaderSource(key)
                                                : batchIsProgramWideLines ? wideLineProgram(boundVertexProgram).source
                                                                          : vertexPrograms[boundVertexProgram]);
    GLuint fs = compileShader(GL_FRAGMENT_SHADER,
                              key.textureShader
                                  ? fragmentShaderSource(key, textureShaders[key.textureShader - 1].declarations,
                                                         textureShaders[key.textureShader - 1].fragmentBody)
                                  : fragmentShaderSource(key));
    p.name = es.CreateProgram();
    es.AttachShader(p.name, vs);
    es.AttachShader(p.name, fs);
    es.LinkProgram(p.name);
    // A shader attached to a program is only marked for deletion, and goes when the program does.
    es.DeleteShader(vs);
    es.DeleteShader(fs);
    GLint ok = 0;
    es.GetProgramiv(p.name, GL_LINK_STATUS, &ok);
    // A program that fails to link is still cached below, so the message appears once for the key
    // and not at every draw.
    if (!ok) {
        char log[2048] = {};
        es.GetProgramInfoLog(p.name, sizeof log, nullptr, log);
        std::printf("platform: a generated program does not link: %s\n", log);
    }
    // Only the attributes the program reads are streamed.
    GLint attributes = 0;
    es.GetProgramiv(p.name, GL_ACTIVE_ATTRIBUTES, &attributes);
    for (GLint i = 0; i < attributes; ++i) {
        char name[128] = {};
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        es.GetActiveAttrib(p.name, GLuint(i), sizeof name, &length, &size, &type, name);
        // Built-in inputs such as gl_VertexID may be listed as active but have location -1, hence
        // the range check before the shift. Attributes 0 and 3 give the mask 9.
        GLint location = es.GetAttribLocation(p.name, name);
        if (location >= 0 && location < 16)
            p.attributes |= 1u << location;
    }
    // A uniform the shader lacks or does not use gives -1, and GL ignores values sent to -1. That
    // is why setUniforms can send most of them without asking.
    auto at = [&p](const char* n) { return es.GetUniformLocation(p.name, n); };
    p.registers = at("qx_c");
    p.offsetMatrix = at("qx_offsetMatrix");
    p.viewportSize = at("qx_viewportSize");
    p.viewportOrigin = at("qx_viewportOrigin");
    p.lineWidth = at("qx_lineWidth");
    p.modelview = at("qx_modelview");
    p.projection = at("qx_projection");
    p.modelviewProjection = at("qx_modelviewProjection");
    p.normalMatrix = at("qx_normalMatrix");
    p.pointSize = at("qx_pointSize");
    p.alphaRef = at("qx_alphaRef");
    p.fogColour = at("qx_fogColour");
    p.fogParameters = at("qx_fogParameters");
    p.matAmbient = at("qx_matAmbient");
    p.matDiffuse = at("qx_matDiffuse");
    p.matSpecular = at("qx_matSpecular");
    p.matEmission = at("qx_matEmission");
    p.modelAmbient = at("qx_modelAmbient");
    p.shininess = at("qx_shininess");
    p.lightPosition = at("qx_lightPosition");
    p.lightAmbient = at("qx_lightAmbient");
    p.lightDiffuse = at("qx_lightDiffuse");
    p.lightSpecular = at("qx_lightSpecular");
    p.lightSpot = at("qx_lightSpotDirection");
    p.lightAttenuation = at("qx_lightAttenuation");
    for (int i = 0; i < kTextureUnits; ++i) {
        std::string n = std::to_string(i);
        p.textureMatrix[i] = at(("qx_textureMatrix" + n).c_str());
        p.texGenPlane[i] = at(("qx_texGenPlane" + n).c_str());
        p.sampler[i] = at(("qx_sampler" + n).c_str());
        p.texelScale[i] = at(("qx_texelScale" + n).c_str());
        p.envColour[i] = at(("qx_envColour" + n).c_str());
    }
    // glUniform acts on the program in use, so it is made current before the samplers are set.
    // Sampler i always reads unit i and the value stays with the program, so once is enough.
    es.UseProgram(p.name);
    S().currentProgram = p.name;
    for (int i = 0; i < kTextureUnits; ++i)
        if (p.sampler[i] >= 0)
            es.Uniform1i(p.sampler[i], i);
    return programs.emplace(bytes, p).first->second;
}

// The texture a unit draws with: rectangle before 2D, as GL ranks them.
GLuint unitTexture(const ContextState& s, int unit, unsigned char& target)
{
    const EnableGroup& e = s.attrib.enable;
    target = 0;
    // The enable flag alone is not enough: with no rectangle texture bound, the unit falls through
    // to its 2D texture. The target becomes 2 for a rectangle, 1 for 2D and 0 for neither.
    if (e.textureRect[unit] && s.attrib.texture.boundRect[unit]) {
        target = 2;
        return s.attrib.texture.boundRect[unit];
    }
    if (e.texture2D[unit] && s.attrib.texture.bound2D[unit]) {
        target = 1;
        return s.attrib.texture.bound2D[unit];
    }
    return 0;
}

// When the bound program has been deleted or was never loaded, this is false and the batch is
// drawn with the fixed function, even though the enable is on.
bool drawsWithVertexProgram(const ContextState& s)
{
    return s.attrib.enable.vertexProgram && boundVertexProgram && vertexPrograms.count(boundVertexProgram);
}

// Collects what changes the shader text and leaves out plain values such as colours, planes and
// matrices, which setUniforms sends. Fields that do not matter in the present state keep their
// defaults, so that states differing only there share one program.
ProgramKey keyFor(const ContextState& s, Primitive kind)
{
    ProgramKey key;
    const AttribGroups& a = s.attrib;
    key.vertexProgram = drawsWithVertexProgram(s);
    if (a.enable.fragmentProgram && currentTextureShader) {
        // The shader's own text decides how textures are read, so the loop over the units below is
        // skipped. Target 1 on every unit still makes setUniforms send each texture matrix, with a
        // texel scale of 1.
        key.textureShader = currentTextureShader;
        for (UnitKey& u : key.unit)
            u.target = 1;
    }
    // Programs of the NVIDIA layer are not translated yet: what they draw is
    // drawn with the fixed function (see the notes of this layer).
    for (int i = 0; i < kTextureUnits && !key.textureShader; ++i) {
        UnitKey& u = key.unit[i];
        GLuint name = unitTexture(s, i, u.target);
        if (!u.target)
            continue;
        auto info = textures.find(name);
        // A texture with no entry in the table is treated as RGBA without depth comparison.
        u.base = info != textures.end() ? info->second.base : TextureBase::Rgba;
        u.shadow = info != textures.end() && info->second.depth && info->second.compare;
        const TexEnv& env = a.texture.env[i];
        u.envMode = env.mode;
        // The combiner settings matter in this mode alone. Copying them for the others would build
        // the same shader again for each leftover setting.
        if (env.mode == GL_COMBINE) {
            u.combineRgb = env.combineRgb;
            u.combineAlpha = env.combineAlpha;
            for (int k = 0; k < 3; ++k) {
                u.sourceRgb[k] = env.sourceRgb[k];
                u.sourceAlpha[k] = env.sourceAlpha[k];
                u.operandRgb[k] = env.operandRgb[k];
                u.operandAlpha[k] = env.operandAlpha[k];
            }
        }
        const TexGen& gen = a.texture.gen[i];
        for (int c = 0; c < 4; ++c)
            if (gen.enabled[c] && (gen.mode[c] == GL_EYE_LINEAR || gen.mode[c] == GL_OBJECT_LINEAR)) {
                // One bit per coordinate, S lowest. With S object linear and T eye linear, texGen
                // is 3 and texGenObject is 1.
                u.texGen |= 1 << c;
                if (gen.mode[c] == GL_OBJECT_LINEAR)
                    u.texGenObject |= 1 << c;
            }
    }
    key.lighting = a.enable.lighting && !key.vertexProgram;
    // A vertex program writes its own texture coordinates, so generation is dropped, and
    // setUniforms then sends no planes.
    if (key.vertexProgram)
        for (UnitKey& u : key.unit)
            u.texGen = u.texGenObject = 0;
    if (key.lighting) {
        for (int i = 0; i < kLights; ++i)
            if (a.enable.light[i]) {
                // Bit i stands for light i. With lights 0 and 2 on and only light 2 having a
                // position with w other than 0, lights is 5 and lightPositional is 4. A cutoff of
                // 180 means the light shines all round, so it gets no spot bit.
                key.lights |= 1 << i;
                if (a.lighting.light[i].position.v[3] != 0)
                    key.lightPositional |= 1 << i;
                if (a.lighting.light[i].spotCutoff != 180)
                    key.lightSpot |= 1 << i;
            }
        key.colourMaterial = a.enable.colourMaterial;
        key.colourMaterialMode = a.lighting.colourMaterialMode;
        key.twoSide = a.lighting.twoSide;
        key.normalize = a.enable.normalize;
        key.separateSpecular = a.lighting.separateSpecular;
        key.localViewer = a.lighting.localViewer;
        key.flatLighting = a.lighting.shadeModel == GL_FLAT;
    }
    if (a.enable.fog) {
        key.fogMode = a.fog.mode;
        key.fogFromCoordinate = a.fog.coordinateSource == GL_FOG_COORDINATE;
    }
    // A disabled test and one set to GL_ALWAYS give the same key, and setUniforms then sends no
    // reference value.
    key.alphaFunc = a.enable.alphaTest ? a.colour.alphaFunc : GL_ALWAYS;
    key.colourSum = a.enable.colourSum;
    key.points = kind == Primitive::Points;
    return key;
}

namespace {

// Reads the top of the stack at draw time, so a tracked group follows later matrix changes without
// another trackMatrix call.
Mat4f trackedMatrix(const ContextState& s, const Tracked& t)
{
    switch (t.matrix) {
    case GL_MODELVIEW: return s.modelview.back();
    case GL_PROJECTION: return s.projection.back();
    // The unit is brought into 0 to 3 first. The stack must hold a matrix by now: ContextState
    // starts the texture stacks empty, unlike modelview and projection.
    case GL_TEXTURE: return s.textureMatrix[std::min(std::max(t.unit, 0), kTextureUnits - 1)].back();
    default: return s.projection.back() * s.modelview.back(); // GL_MODELVIEW_PROJECTION_NV
    }
}

void setProgramRegisters(const ContextState& s, const Program& p)
{
    float registers[kVpRegisters][4];
    // Working on a copy keeps the stored parameters intact, so they show again once tracking of
    // their group stops.
    std::memcpy(registers, vpParameters, sizeof registers);
    for (int slot = 0; slot < kVpRegisters / 4; ++slot) {
        const Tracked& t = vpTracked[slot];
        if (t.matrix == GL_NONE)
            continue;
        TrackTransform transform = t.transform == GL_INVERSE_NV            ? TrackTransform::Inverse
                                   : t.transform == GL_TRANSPOSE_NV         ? TrackTransform::Transpose
                                   : t.transform == GL_INVERSE_TRANSPOSE_NV ? TrackTransform::InverseTranspose
                                                                             : TrackTransform::Identity;
        Mat4f m = trackedMatrix(s, t);
        // Slot 2 fills c[8] to c[11], replacing whatever programParameter stored there.
        trackedMatrixRows(transform, m.m, &registers[slot * 4][0]);
    }
    es.Uniform4fv(p.registers, kVpRegisters, &registers[0][0]);
    // These attributes come from no array and take one value for the whole batch. Where a
    // wide-line program streams other ends through such a location, the enabled array wins over
    // this value.
    for (int index : {1, 6, 7, 12, 13, 14, 15})
        es.VertexAttrib4f(GLuint(index), genericAttribute[index][0], genericAttribute[index][1],
                          genericAttribute[index][2], genericAttribute[index][3]);
}

} // namespace

// Sends the values that keyFor left out of the key. The program must already be in use, and p and
// key must belong together, because the key decides which groups are sent.
void setUniforms(const ContextState& s, const Program& p, const ProgramKey& key)
{
    const AttribGroups& a = s.attrib;
    if (key.vertexProgram)
        setProgramRegisters(s, p);
    if (p.viewportSize >= 0) {
        // The shader divides by this size, so an empty viewport counts as one pixel each way.
        es.Uniform2f(p.viewportSize, float(std::max(a.viewport.viewport[2], 1)), float(std::max(a.viewport.viewport[3], 1)));
        es.Uniform2f(p.viewportOrigin, float(a.viewport.viewport[0]), float(a.viewport.viewport[1]));
        es.Uniform1f(p.lineWidth, a.lineWidth);
    }
    if (key.textureShader && p.offsetMatrix >= 0)
        es.Uniform4fv(p.offsetMatrix, kTextureUnits, &offsetMatrices[0][0]);
    es.UniformMatrix4fv(p.modelview, 1, GL_FALSE, s.modelview.back().m);
    es.UniformMatrix4fv(p.projection, 1, GL_FALSE, s.projection.back().m);
    // The clip position through the product of the two, as the desktop's
    // fixed function transforms it: the same depths to the last bit, which
    // outlines drawn with GL_EQUAL over the faces depend on.
    es.UniformMatrix4fv(p.modelviewProjection, 1, GL_FALSE, (s.projection.back() * s.modelview.back()).m);
    es.Uniform1f(p.pointSize, a.pointSize);
    if (key.alphaFunc != GL_ALWAYS)
        es.Uniform1f(p.alphaRef, a.colour.alphaRef);
    if (key.fogMode) {
        es.Uniform4fv(p.fogColour, 1, a.fog.colour);
        float parameters[3] = {a.fog.start, a.fog.end, a.fog.density};
        es.Uniform3fv(p.fogParameters, 1, parameters);
    }
    if (key.lighting) {
        // Normals need the inverse transpose of the modelview to stay at right angles to a surface
        // under uneven scaling. A modelview without an inverse falls back to identity.
        Mat4f inverse;
        if (!invert(s.modelview.back(), inverse))
            inverse = Mat4f::identity();
        float normal[9];
        // Both arrays are column-major, so swapping the indices transposes: normal[1], row 1 of
        // column 0, takes inverse.m[4], row 0 of column 1.
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 3; ++r)
                normal[c * 3 + r] = inverse.m[r * 4 + c]; // transpose of the inverse
        es.UniformMatrix3fv(p.normalMatrix, 1, GL_FALSE, normal);
        const Material& m = a.lighting.material;
        es.Uniform4fv(p.matAmbient, 1, m.ambient.v);
        es.Uniform4fv(p.matDiffuse, 1, m.diffuse.v);
        es.Uniform4fv(p.matSpecular, 1, m.specular.v);
        es.Uniform4fv(p.matEmission, 1, m.emission.v);
        es.Uniform4fv(p.modelAmbient, 1, a.lighting.modelAmbient);
        es.Uniform1f(p.shininess, m.shininess);
        // All eight lights are sent, enabled or not, so that light i sits at index i, matching the
        // bits in the key.
        float position[kLights * 4], ambient[kLights * 4], diffuse[kLights * 4], specular[kLights * 4];
        float spot[kLights * 4], attenuation[kLights * 4];
        for (int i = 0; i < kLights; ++i) {
            const Light& l = a.lighting.light[i];
            std::memcpy(position + 4 * i, l.position.v, sizeof l.position.v);
            std::memcpy(ambient + 4 * i, l.ambient.v, sizeof l.ambient.v);
            std::memcpy(diffuse + 4 * i, l.diffuse.v, sizeof l.diffuse.v);
            std::memcpy(specular + 4 * i, l.specular.v, sizeof l.specular.v);
            std::memcpy(spot + 4 * i, l.spotDirection, sizeof l.spotDirection);
            // The fourth component, free beside a direction, carries the cosine of the cutoff: 60
            // degrees gives 0.5 and the default 180 gives -1. The spot exponent travels in the
            // same way behind the three attenuation factors.
            spot[4 * i + 3] = std::cos(l.spotCutoff * 3.14159265358979f / 180.0f);
            std::memcpy(attenuation + 4 * i, l.attenuation, sizeof l.attenuation);
            attenuation[4 * i + 3] = l.spotExponent;
        }
        es.Uniform4fv(p.lightPosition, kLights, position);
        es.Uniform4fv(p.lightAmbient, kLights, ambient);
        es.Uniform4fv(p.lightDiffuse, kLights, diffuse);
        es.Uniform4fv(p.lightSpecular, kLights, specular);
        es.Uniform4fv(p.lightSpot, kLights, spot);
        es.Uniform4fv(p.lightAttenuation, kLights, attenuation);
    }
    for (int i = 0; i < kTextureUnits; ++i) {
        const UnitKey& u = key.unit[i];
        if (!u.target)
            continue;
        es.UniformMatrix4fv(p.textureMatrix[i], 1, GL_FALSE, s.textureMatrix[i].back().m);
        es.Uniform4fv(p.envColour[i], 1, a.texture.env[i].colour.v);
        if (u.texGen) {
            // Four planes in the order S, T, R, Q. A coordinate that is not object linear gets its
            // eye plane, even if it is not generated at all.
            float planes[16];
            for (int c = 0; c < 4; ++c)
                std::memcpy(planes + 4 * c,
                            (u.texGenObject & (1 << c)) ? a.texture.gen[i].objectPlane[c].v
                                                         : a.texture.gen[i].eyePlane[c].v,
                            4 * sizeof(float));
            es.Uniform4fv(p.texGenPlane[i], 4, planes);
        }
        float scale[2] = {1, 1};
        unsigned char target = 0;
        // The key holds only the kind of target, so the texture's name is looked up again to find
        // its size.
        GLuint name = unitTexture(s, i, target);
        if (u.target == 2) {
            auto info = textures.find(name);
            if (info != textures.end() && info->second.width > 0 && info->second.height > 0) {
                // Rectangle textures are addressed in texels and ES samples from 0 to 1: for a
                // texture 256 wide, coordinate 128 becomes 0.5. If the size is not known, the
                // scale stays 1.
                scale[0] = 1.0f / float(info->second.width);
                scale[1] = 1.0f / float(info->second.height);
            }
        }
        es.Uniform2f(p.texelScale[i], scale[0], scale[1]);
    }
}

} // namespace detail

// Text that does not translate changes nothing: an earlier program under this id stays, with its
// cached variants.
bool loadVertexProgram(GLuint id, const std::string& text, std::string& error)
{
    GlslVertexProgram translated = translateVertexProgram(text);
    if (!translated.ok) {
        error = translated.error;
        return false;
    }
    touch();
    vertexPrograms[id] = translated.source;
    // The wide-line variant is derived from the old text, so it has to be made again on next use.
    wideLinePrograms.erase(id);
    for (auto& cache : programCaches) // programs made from the old text are stale
        for (auto it = cache.second.begin(); it != cache.second.end();)
            if (const std::string tag = "vp" + std::to_string(id);
                it->first.size() >= tag.size() && it->first.compare(it->first.size() - tag.size(), tag.size(), tag) == 0)
                it = cache.second.erase(it);
            else
                ++it;
    return true;
}

void deleteVertexProgram(GLuint id)
{
    touch();
    vertexPrograms.erase(id);
}

void bindVertexProgram(GLuint id)
{
    touch();
    boundVertexProgram = id;
}

// An address that is not a multiple of four, or lies beyond the 96 registers, is ignored without
// an error. GL_NONE is stored like any other matrix, and that is what stops the tracking.
void trackMatrix(GLuint address, GLenum matrix, GLenum transform, int textureUnit)
{
    if (address % 4 || address >= GLuint(kVpRegisters))
        return;
    touch();
    vpTracked[address / 4] = {matrix, transform, textureUnit};
}

// The value is kept even while a matrix is tracked over the register, but is not seen by the
// program until tracking stops.
void programParameter(GLuint index, const GLfloat v[4])
{
    if (index >= GLuint(kVpRegisters))
        return;
    touch();
    std::memcpy(vpParameters[index], v, 4 * sizeof(float));
}

// The number returned is the index plus one, which leaves zero for failure. Nothing is ever
// removed from the vector, so a number stays valid and can be part of a program key.
unsigned loadTextureShader(const std::string& text, std::string& error)
{
    GlslTextureShader translated = translateTextureShader(text);
    if (!translated.ok) {
        error = translated.error;
        return 0;
    }
    for (size_t i = 0; i < textureShaders.size(); ++i) // the same text is the same program
        if (textureShaders[i].fragmentBody == translated.fragmentBody &&
            textureShaders[i].declarations == translated.declarations) {
            // The stages were not part of the comparison, so the newest ones replace those kept,
            // and a later selection loads their matrices.
            std::memcpy(&textureShaders[i].stages, &translated.stages, sizeof translated.stages);
            return unsigned(i + 1);
        }
    textureShaders.push_back(translated);
    return unsigned(textureShaders.size());
}

void selectTextureShader(unsigned id)
{
    // The id is captured by value because a display list may run this long after the call. It is
    // checked when it runs, so a list can name a shader loaded after recording. Zero or an unknown
    // number leaves the current shader as it is.
    auto select = [id]() {
        if (id == 0 || id > textureShaders.size())
            return;
        touch();
        currentTextureShader = id;
        const GlslTextureShader& ts = textureShaders[id - 1];
        for (int i = 0; i < kTextureUnits; ++i)
            if (ts.stages[i].input >= 0)
                std::memcpy(offsetMatrices[i], ts.stages[i].matrix, sizeof offsetMatrices[i]);
    };
    if (compiling)
        record(select);
    else
        select();
}

void offsetTextureMatrix(int unit, const GLfloat matrix[4])
{
    if (unit < 0 || unit >= kTextureUnits)
        return;
    // The caller's array may be gone by the time a display list runs, so the recorded command
    // carries its own copy. The unit, unlike the id above, is checked at once.
    std::array<float, 4> m = {matrix[0], matrix[1], matrix[2], matrix[3]};
    auto set = [unit, m]() {
        touch();
        std::memcpy(offsetMatrices[unit], m.data(), sizeof offsetMatrices[unit]);
    };
    if (compiling)
        record(set);
    else
        set();
}

} // namespace gles
