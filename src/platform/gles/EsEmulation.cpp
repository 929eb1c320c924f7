// EsEmulation.cpp -- GL 1.x on OpenGL ES 3.0: the functions the table holds
// on the ES path.
//
// Vertices of glBegin/glEnd and of client arrays are gathered on the CPU
// into one stream layout (StreamVertex), as triangles, lines or points, and
// wait in a batch; the batch is drawn (one buffer upload, one draw) when any
// state changes, when the kind of primitive changes, and before anything
// reads or presents the picture. So consecutive primitives drawn with the
// same state are one draw. Quads, strips, fans and polygons become
// triangles; glPolygonMode(GL_LINE) gives their edges as lines; lines wider
// than one pixel become two triangles each, offset in window space along the
// minor axis by half the width as GL's non-antialiased wide lines are.
// Drawing state is turned into one GLSL ES program per combination
// (FixedFunctionProgram.h), cached.
//
// Every driver call goes through `es`, whose entry points are ES 3.0's only.
#include "platform/gles/EsEmulation.h"

#include "platform/gles/Dispatch.h"
#include "platform/gles/EsCalls.h"
#include "platform/gles/EsPrograms.h"
#include "platform/gles/FixedFunctionProgram.h"
#include "platform/gles/TextureShaderGlsl.h"
#include "platform/gles/VertexProgramGlsl.h"

#include <algorithm>
#include <cstddef>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <unordered_map>

namespace gles {

namespace {

// ---------------------------------------------------------------- contexts

std::map<void*, std::unique_ptr<ContextState>> contexts;
// The context that calls act on. It is null until selectContext or the first use of S(), and again
// after forgetContext has dropped the one in use; S() then falls back to the state kept under the
// null key.
ContextState* active = nullptr;

// Completes a new ContextState before its first use. matrixStack().back() is read without a check,
// so each texture stack must hold one matrix from the start, here the identity.
void initialiseState(ContextState& s)
{
    for (auto& stack : s.textureMatrix)
        stack.assign(1, Mat4f::identity());
    // In GL's initial state light 0 differs from the others: its diffuse and specular colours
    // start white, theirs black.
    s.attrib.lighting.light[0].diffuse = {{1, 1, 1, 1}};
    s.attrib.lighting.light[0].specular = {{1, 1, 1, 1}};
}

// The state of the active context, made on demand: a call that comes before selectContext gets a
// context filed under the null key, the same one selectContext(nullptr) would pick.
ContextState& S()
{
    if (!active) {
        // The map holds pointers, so a ContextState keeps its address while other contexts come
        // and go. Both `active` and the keys of programCaches rely on that.
        auto& slot = contexts[nullptr];
        if (!slot) {
            slot = std::make_unique<ContextState>();
            initialiseState(*slot);
        }
        active = slot.get();
    }
    return *active;
}

// Keeps the first error until emGetError hands it out and resets it, as GL's error flag does; a
// second error raised in between is dropped.
void setError(GLenum error)
{
    if (S().error == GL_NO_ERROR)
        S().error = error;
}

// ---------------------------------------------------------------- textures

// Textures are shared between the show's contexts: what is known of each
// lives outside the contexts.
struct TextureInfo {
    // The size last given for level 0, zero before that. Rectangle drawing divides by it to turn
    // texel coordinates into 0..1, and the level queries and read-back answer from it.
    int width = 0, height = 0;
    // The format as the caller named it, not the one the driver was given, so that a query returns
    // what was asked for.
    GLint internalFormat = GL_RGBA;
    // The channels the caller's format has. It decides how pixels are packed for the driver, in
    // later sub-image uploads too, and goes into the program key.
    TextureBase base = TextureBase::Rgba;
    // `rectangle` is set once, by prepareRectangle, and keeps the default filter and wrap from
    // being applied again over later settings. `generateMipmap` is looked at when level 0 is
    // uploaded.
    bool rectangle = false, generateMipmap = false;
    bool depth = false, compare = false; // a depth texture, compared (shadow maps)
};
// Keyed by the driver's texture name. A name can be absent, when it was generated but not yet
// given an image or a parameter, so readers use find() and have a fallback.
std::unordered_map<GLuint, TextureInfo> textures;

// The two targets the emulation keeps. Both live in the driver as GL_TEXTURE_2D, since ES has no
// rectangle target.
bool isTextureTarget(GLenum target)
{
    return target == GL_TEXTURE_2D || target == GL_TEXTURE_RECTANGLE_NV;
}

// Binds a texture in the driver, skipping calls that would change nothing. nativeBound and
// nativeActiveUnit mirror the driver, so a bind made around this function would leave them wrong
// and later binds could be skipped by mistake.
void bindNative(int unit, GLuint name)
{
    ContextState& s = S();
    // This return does not select the unit. That is enough for drawing, where the binding alone
    // counts, but an edit needs the unit active as well; bindForEdit sees to it.
    if (s.nativeBound[unit] == name)
        return;
    if (s.nativeActiveUnit != unit) {
        es.ActiveTexture(GL_TEXTURE0 + unit);
        s.nativeActiveUnit = unit;
    }
    es.BindTexture(GL_TEXTURE_2D, name);
    s.nativeBound[unit] = name;
}

// Binds the texture a call on `target` of the active unit edits; false for
// a target the emulation does not keep.
bool bindForEdit(GLenum target)
{
    ContextState& s = S();
    int unit = s.attrib.texture.activeUnit;
    if (target == GL_TEXTURE_2D)
        bindNative(unit, s.attrib.texture.bound2D[unit]);
    else if (target == GL_TEXTURE_RECTANGLE_NV)
        bindNative(unit, s.attrib.texture.boundRect[unit]);
    else
        return false;
    // bindNative may have returned early with another unit active. Say texture 7 is already bound
    // on unit 1 while unit 0 is active: without this step the edit that follows would go to the
    // texture of unit 0.
    if (s.nativeActiveUnit != unit) {
        es.ActiveTexture(GL_TEXTURE0 + unit);
        s.nativeActiveUnit = unit;
    }
    return true;
}

// The name bindForEdit binds for the same target. Any target other than the rectangle one is
// answered as 2D, so callers check the target first or separately. The result is 0 when nothing is
// bound.
GLuint editedTexture(GLenum target)
{
    ContextState& s = S();
    int unit = s.attrib.texture.activeUnit;
    return target == GL_TEXTURE_RECTANGLE_NV ? s.attrib.texture.boundRect[unit] : s.attrib.texture.bound2D[unit];
}

// ---------------------------------------------------------------- vertex programs

// NVIDIA vertex programs, shared by every context as GL shares them.
constexpr int kVpRegisters = 96;
// Keyed by program id; the value is the translated shader text, not a driver object. The driver's
// programs are made from it in programFor, per context and per drawing state.
std::unordered_map<GLuint, std::string> vertexPrograms; // GLSL ES vertex shaders
GLuint boundVertexProgram = 0;
// The parameter registers as programParameter set them. Tracked matrices are laid over a copy of
// this at each draw, so the values stored here survive while a matrix is tracked over them.
float vpParameters[kVpRegisters][4] = {};
// One block of four registers that follows a matrix. GL_NONE means the block is not tracked and
// the plain parameters show through.
struct Tracked {
    GLenum matrix = GL_NONE, transform = GL_IDENTITY_NV;
    int unit = 0;
};
// Slot n covers registers 4n to 4n + 3, so 96 registers make 24 slots.
Tracked vpTracked[kVpRegisters / 4];
float genericAttribute[16][4] = {}; // the generic attributes without a conventional twin

// Wide lines under a vertex program: the window positions are the program's,
// so its vertex shader runs twice per corner, on the other end of the
// segment first, and the corner is offset along the minor axis of the two
// positions. The other end's attributes come in at locations the program
// does not read (`otherLocation`).
struct WideLineProgram {
    // Stays false when no wide version could be made; lines under that program are then drawn one
    // pixel wide.
    bool ok = false;
    std::string source;
    // What drawBatch needs to connect the second buffer: for each streamed attribute the program
    // reads, the location that carries its value at the other end of the segment.
    std::vector<std::pair<int, int>> others; // (attribute v[N], location of its other-end copy)
};
std::unordered_map<GLuint, WideLineProgram> wideLinePrograms;

// Rewrites the text of a translated vertex program so that its body becomes a function run twice,
// and adds a main() that sets the inputs, calls it for each end and moves the corner sideways. The
// inputs turn into plain globals for this, because a shader cannot assign to its `in` variables.
WideLineProgram makeWideLineProgram(const std::string& vp)
{
    WideLineProgram w;
    // This pattern must match the declarations translateVertexProgram writes, character by
    // character. An input declared in any other form would not be seen as read and would stay in
    // the text as it is.
    std::regex input(R"(layout\(location = (\d+)\) in vec4 qx_v(\d+);)");
    bool reads[16] = {};
    for (auto it = std::sregex_iterator(vp.begin(), vp.end(), input); it != std::sregex_iterator(); ++it)
        reads[std::stoi((*it)[2])] = true;
    // Locations outside the vertex stream that this program leaves unused. The stream takes 0, 2
    // to 5 and 8 to 11, which leaves seven at most for the other end's attributes.
    std::vector<int> free;
    for (int location : {1, 6, 7, 12, 13, 14, 15})
        if (!reads[location])
            free.push_back(location);
    std::string declarations, fromOther, fromSelf;
    for (int n = 0; n < 16; ++n) {
        if (!reads[n])
            continue;
        std::string v = std::to_string(n);
        // The real input moves to qx_selfN at the same location, and qx_vN becomes a global of the
        // same name, so the program's own statements need no change.
        declarations += "layout(location = " + v + ") in vec4 qx_self" + v + ";\nvec4 qx_v" + v + ";\n";
        fromSelf += "    qx_v" + v + " = qx_self" + v + ";\n";
        // The attributes StreamVertex supplies: position, normal, the two colours, fog coordinate
        // and the four texture coordinates. The rest are constants set with glVertexAttrib4f.
        bool streamed = n == 0 || (n >= 2 && n <= 5) || (n >= 8 && n <= 11);
        if (!streamed) {
            fromOther += "    qx_v" + v + " = qx_self" + v + ";\n"; // constant: the same at both ends
            continue;
        }
        // `ok` is still false here. A program that reads eight streamed attributes needs eight
        // spare locations and there are at most seven.
        if (free.empty())
            return w; // no room for the other end: drawn one pixel wide
        // Taken from the end of the list. A program that reads v[0] and v[3], and none of the
        // constant attributes, gets {0, 15} and {3, 14}.
        int location = free.back();
        free.pop_back();
        w.others.push_back({n, location});
        declarations += "layout(location = " + std::to_string(location) + ") in vec4 qx_other" + v + ";\n";
        fromOther += "    qx_v" + v + " = qx_other" + v + ";\n";
    }
    // The old `in` declarations have to go, since the same names are declared again below as
    // globals.
    std::string body = std::regex_replace(vp, input, "");
    // Both places are looked up before anything is changed. The end of the first line matters
    // because GLSL ES wants its #version line first, so new declarations can be put in only after
    // it.
    size_t main = body.find("void main() {");
    size_t version = body.find('\n');
    if (main == std::string::npos || version == std::string::npos)
        return w;
    // 13 is the length of "void main() {". This is done before the insertion below, which would
    // shift the position found for it.
    body.replace(main, 13, "void qx_run() {");
    body.insert(version + 1, declarations + "uniform vec2 qx_viewportSize;\nuniform float qx_lineWidth;\n");
    // The other end is run first and its position saved, then this end is run, so that gl_Position
    // and the other outputs are left as this corner's. The offset is multiplied by w because the
    // division by w comes later. `sides` follows the corner order of emitLines and counts on each
    // segment being six vertices and on the draw starting at vertex 0.
    body += "void main() {\n" + fromOther +
            "    qx_run();\n    vec4 other = gl_Position;\n" + fromSelf +
            "    qx_run();\n"
            "    vec2 d = (other.xy / other.w - gl_Position.xy / gl_Position.w) * qx_viewportSize;\n"
            "    const float sides[6] = float[6](-1.0, -1.0, 1.0, -1.0, 1.0, 1.0);\n"
            "    vec2 offset = abs(d.x) >= abs(d.y) ? vec2(0.0, qx_lineWidth / qx_viewportSize.y)\n"
            "                                       : vec2(qx_lineWidth / qx_viewportSize.x, 0.0);\n"
            "    gl_Position.xy += sides[gl_VertexID % 6] * offset * gl_Position.w;\n"
            "}\n";
    w.source = body;
    w.ok = true;
    return w;
}

// Makes the wide version at the first request and keeps it, a failed one too, so an unsuitable
// program is not rewritten for each line. loadVertexProgram drops the entry when the text changes.
const WideLineProgram& wideLineProgram(GLuint id)
{
    auto found = wideLinePrograms.find(id);
    if (found == wideLinePrograms.end())
        found = wideLinePrograms.emplace(id, makeWideLineProgram(vertexPrograms[id])).first;
    return found->second;
}

// The batch's other ends, corner by corner, when it holds such wide lines.
bool batchIsProgramWideLines = false;
// Runs parallel to the batch: otherEnds[i] is the far end of the segment that batch[i] is a corner
// of. It is empty for other kinds of batch, and cleared together with the batch.
std::vector<StreamVertex> otherEnds;

// NVIDIA texture shaders: texture shader n is textureShaders[n - 1].
std::vector<GlslTextureShader> textureShaders;
// The number of the selected texture shader, counted from 1; 0 means none was selected yet. It
// takes part in drawing while fragment programs are enabled.
unsigned currentTextureShader = 0;
// One 2x2 matrix per unit, starting as the identity. It is a uniform, so changing it does not need
// another program.
float offsetMatrices[kTextureUnits][4] = {{1, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 1}};

// ---------------------------------------------------------------- programs

struct Program {
    // A linked driver program with the places of its uniforms. A uniform the generated text does
    // not use has location -1, and GL ignores a glUniform call on -1, so many values can be sent
    // without asking first.
    GLuint name = 0;
    GLint registers = -1; // qx_c of a vertex program
    GLint offsetMatrix = -1; // qx_offsetMatrix of a texture shader
    GLint viewportSize = -1, lineWidth = -1; // wide lines under a vertex program
    // These carry no initial value because programFor fills each of them before the struct is
    // stored.
    GLint modelview, projection, normalMatrix, pointSize, alphaRef, fogColour, fogParameters;
    GLint matAmbient, matDiffuse, matSpecular, matEmission, modelAmbient, shininess;
    GLint lightPosition, lightAmbient, lightDiffuse, lightSpecular, lightSpot, lightAttenuation;
    GLint textureMatrix[kTextureUnits], texGenPlane[kTextureUnits], sampler[kTextureUnits];
    GLint texelScale[kTextureUnits], envColour[kTextureUnits];
};

// Each context keeps its own programs: a pbuffer's context may share
// nothing with the window's.
std::map<const ContextState*, std::unordered_map<std::string, Program>> programCaches;

// Compiles one generated shader. On failure the driver's log is printed and the shader is returned
// all the same, so the trouble shows up again as a link failure rather than stopping the program.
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

// Finds or builds the driver program for a combination of drawing state. A new one is also made
// current and its samplers set, so the first draw with a new combination costs a compile and a
// link, and later ones a map lookup.
const Program& programFor(const ProgramKey& key)
{
    std::string bytes = key.bytes();
    // The key itself says only that some vertex program is used, so its id is added, with "wide"
    // for the rewritten version. The id must stay at the very end: loadVertexProgram recognises
    // stale entries by that ending, for example "vp7", which also fits "widevp7".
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
    // The shaders are attached, so this only marks them; the driver frees them when the program
    // goes.
    es.DeleteShader(vs);
    es.DeleteShader(fs);
    GLint ok = 0;
    es.GetProgramiv(p.name, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        es.GetProgramInfoLog(p.name, sizeof log, nullptr, log);
        std::printf("platform: a generated program does not link: %s\n", log);
    }
    auto at = [&p](const char* n) { return es.GetUniformLocation(p.name, n); };
    p.registers = at("qx_c");
    p.offsetMatrix = at("qx_offsetMatrix");
    p.viewportSize = at("qx_viewportSize");
    p.lineWidth = at("qx_lineWidth");
    p.modelview = at("qx_modelview");
    p.projection = at("qx_projection");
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
    // Unit numbers are part of the uniform names, for example qx_sampler0, because each unit has
    // uniforms of its own rather than an array.
    for (int i = 0; i < kTextureUnits; ++i) {
        std::string n = std::to_string(i);
        p.textureMatrix[i] = at(("qx_textureMatrix" + n).c_str());
        p.texGenPlane[i] = at(("qx_texGenPlane" + n).c_str());
        p.sampler[i] = at(("qx_sampler" + n).c_str());
        p.texelScale[i] = at(("qx_texelScale" + n).c_str());
        p.envColour[i] = at(("qx_envColour" + n).c_str());
    }
    // glUniform acts on the program in use, so it must be current before the samplers are set.
    // currentProgram is updated with it, which spares drawBatch a second call.
    es.UseProgram(p.name);
    S().currentProgram = p.name;
    // Sampler i reads unit i. Uniforms stay with their program, so once is enough.
    for (int i = 0; i < kTextureUnits; ++i)
        if (p.sampler[i] >= 0)
            es.Uniform1i(p.sampler[i], i);
    // References into an unordered_map stay valid while other entries are added, so the caller may
    // hold this one through its draw.
    return programs.emplace(bytes, p).first->second;
}

// The texture a unit draws with: rectangle before 2D, as GL ranks them.
GLuint unitTexture(const ContextState& s, int unit, unsigned char& target)
{
    const EnableGroup& e = s.attrib.enable;
    // `target` comes back as 2 for a rectangle texture, 1 for a 2D one and 0 for none. A unit that
    // is enabled with no texture bound counts as none, so it adds nothing to the drawing.
    target = 0;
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

// Enabling is not enough: a program must be bound and its text loaded. When one of the three is
// missing, drawing goes on with the fixed function.
bool drawsWithVertexProgram(const ContextState& s)
{
    return s.attrib.enable.vertexProgram && boundVertexProgram && vertexPrograms.count(boundVertexProgram);
}

// Boils the current state down to what changes the shader text. Values such as colours and
// matrices are left out and sent as uniforms, and settings that have no effect at the moment are
// not copied, since each difference in the key costs another program.
ProgramKey keyFor(const ContextState& s, Primitive kind)
{
    ProgramKey key;
    const AttribGroups& a = s.attrib;
    key.vertexProgram = drawsWithVertexProgram(s);
    // With a texture shader the units' own settings do not shape the program. Each unit is marked
    // as 2D so that setUniforms still sends its texture matrix and a texel scale of 1; drawBatch
    // chooses the real bindings from the shader's stages.
    if (a.enable.fragmentProgram && currentTextureShader) {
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
        // A texture nothing is known about is taken as RGBA.
        u.base = info != textures.end() ? info->second.base : TextureBase::Rgba;
        // Both are needed: a depth texture whose comparison is off is sampled like a plain one.
        u.shadow = info != textures.end() && info->second.depth && info->second.compare;
        const TexEnv& env = a.texture.env[i];
        u.envMode = env.mode;
        // The combiner settings matter in this mode alone. Left out otherwise, they cannot split
        // one program into several that do the same.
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
                // One bit per coordinate: S and T generated gives 1 | 2 = 3. Modes other than the
                // two linear ones leave the bit clear, and the coordinate then comes from the
                // vertex. texGenObject marks those of the set bits that use the object plane.
                u.texGen |= 1 << c;
                if (gen.mode[c] == GL_OBJECT_LINEAR)
                    u.texGenObject |= 1 << c;
            }
    }
    // A vertex program computes its own colours and texture coordinates, so lighting and
    // coordinate generation are taken out of the key.
    key.lighting = a.enable.lighting && !key.vertexProgram;
    if (key.vertexProgram)
        for (UnitKey& u : key.unit)
            u.texGen = u.texGenObject = 0;
    if (key.lighting) {
        for (int i = 0; i < kLights; ++i)
            if (a.enable.light[i]) {
                key.lights |= 1 << i;
                // By GL's rule w = 0 makes a light directional; any other w gives it a place.
                if (a.lighting.light[i].position.v[3] != 0)
                    key.lightPositional |= 1 << i;
                // 180 degrees is GL's value for a light that shines in all directions, so anything
                // else means a spotlight.
                if (a.lighting.light[i].spotCutoff != 180)
                    key.lightSpot |= 1 << i;
            }
        key.colourMaterial = a.enable.colourMaterial;
        key.colourMaterialMode = a.lighting.colourMaterialMode;
        key.twoSide = a.lighting.twoSide;
        key.normalize = a.enable.normalize;
        key.separateSpecular = a.lighting.separateSpecular;
        key.localViewer = a.lighting.localViewer;
    }
    if (a.enable.fog) {
        // fogMode is written only with fog on; setUniforms takes a zero there as no fog.
        key.fogMode = a.fog.mode;
        key.fogFromCoordinate = a.fog.coordinateSource == GL_FOG_COORDINATE;
    }
    // A disabled alpha test is the same as one that always passes, so both share a program.
    key.alphaFunc = a.enable.alphaTest ? a.colour.alphaFunc : GL_ALWAYS;
    key.colourSum = a.enable.colourSum;
    key.points = kind == Primitive::Points;
    return key;
}

// The matrix a tracked block follows, read when a draw is made. Kinds not named in the switch get
// projection times modelview.
Mat4f trackedMatrix(const ContextState& s, const Tracked& t)
{
    switch (t.matrix) {
    case GL_MODELVIEW: return s.modelview.back();
    case GL_PROJECTION: return s.projection.back();
    // The unit came from trackMatrix unchecked, so it is clamped here to a stack that exists.
    case GL_TEXTURE: return s.textureMatrix[std::min(std::max(t.unit, 0), kTextureUnits - 1)].back();
    default: return s.projection.back() * s.modelview.back(); // GL_MODELVIEW_PROJECTION_NV
    }
}

// Sends the inputs of a vertex program that are not in the vertex stream: the 96 registers and the
// constant attributes. The tracked matrices are worked out anew for each draw, so they follow the
// matrix stacks without being told of changes.
void setProgramRegisters(const ContextState& s, const Program& p)
{
    float registers[kVpRegisters][4];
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
        // Writes the four registers of the slot: slot 2 fills registers 8 to 11, covering what
        // programParameter put there, in the copy only.
        trackedMatrixRows(transform, m.m, &registers[slot * 4][0]);
    }
    es.Uniform4fv(p.registers, kVpRegisters, &registers[0][0]);
    // These locations have no array in the program's vertex array, so the driver reads the
    // constant value set here. The same seven numbers are the candidates in makeWideLineProgram.
    for (int index : {1, 6, 7, 12, 13, 14, 15})
        es.VertexAttrib4f(GLuint(index), genericAttribute[index][0], genericAttribute[index][1],
                          genericAttribute[index][2], genericAttribute[index][3]);
}

// Sends the values the key leaves out. It runs for each draw, with the program already in use, and
// follows the key so that values the program has no use for are mostly skipped.
void setUniforms(const ContextState& s, const Program& p, const ProgramKey& key)
{
    const AttribGroups& a = s.attrib;
    if (key.vertexProgram)
        setProgramRegisters(s, p);
    // Present in the wide-line version alone. The size is raised to at least 1 because the shader
    // divides by it.
    if (p.viewportSize >= 0) {
        es.Uniform2f(p.viewportSize, float(std::max(a.viewport.viewport[2], 1)), float(std::max(a.viewport.viewport[3], 1)));
        es.Uniform1f(p.lineWidth, a.lineWidth);
    }
    if (key.textureShader && p.offsetMatrix >= 0)
        es.Uniform4fv(p.offsetMatrix, kTextureUnits, &offsetMatrices[0][0]);
    es.UniformMatrix4fv(p.modelview, 1, GL_FALSE, s.modelview.back().m);
    es.UniformMatrix4fv(p.projection, 1, GL_FALSE, s.projection.back().m);
    es.Uniform1f(p.pointSize, a.pointSize);
    if (key.alphaFunc != GL_ALWAYS)
        es.Uniform1f(p.alphaRef, a.colour.alphaRef);
    if (key.fogMode) {
        es.Uniform4fv(p.fogColour, 1, a.fog.colour);
        float parameters[3] = {a.fog.start, a.fog.end, a.fog.density};
        es.Uniform3fv(p.fogParameters, 1, parameters);
    }
    if (key.lighting) {
        Mat4f inverse;
        // A modelview that cannot be inverted, such as one scaled to zero, gives the identity
        // here, so the normals pass unchanged.
        if (!invert(s.modelview.back(), inverse))
            inverse = Mat4f::identity();
        float normal[9];
        // Matrices are stored column by column: normal[1], column 0 and row 1, takes inverse.m[4],
        // which is column 1 and row 0 of the inverse. Normals need this transposed inverse to stay
        // perpendicular under uneven scaling.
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
        // All lights are sent, enabled or not, so the arrays keep their fixed size; the key's
        // light bits decide which ones the program uses.
        float position[kLights * 4], ambient[kLights * 4], diffuse[kLights * 4], specular[kLights * 4];
        float spot[kLights * 4], attenuation[kLights * 4];
        for (int i = 0; i < kLights; ++i) {
            const Light& l = a.lighting.light[i];
            std::memcpy(position + 4 * i, l.position.v, sizeof l.position.v);
            std::memcpy(ambient + 4 * i, l.ambient.v, sizeof l.ambient.v);
            std::memcpy(diffuse + 4 * i, l.diffuse.v, sizeof l.diffuse.v);
            std::memcpy(specular + 4 * i, l.specular.v, sizeof l.specular.v);
            std::memcpy(spot + 4 * i, l.spotDirection, sizeof l.spotDirection);
            // The shader can compare cosines directly: a cutoff of 60 degrees is sent as 0.5, and
            // 180, no spotlight, as -1. It travels in the fourth component, which the direction
            // leaves free.
            spot[4 * i + 3] = std::cos(l.spotCutoff * 3.14159265358979f / 180.0f);
            std::memcpy(attenuation + 4 * i, l.attenuation, sizeof l.attenuation);
            // The three attenuation factors leave the fourth component free for the spot exponent.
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
            // Four planes for S, T, R and Q in a row. Each is the object plane or the eye plane
            // according to its bit; the plane of a coordinate that is not generated is sent too
            // and does no harm.
            float planes[16];
            for (int c = 0; c < 4; ++c)
                std::memcpy(planes + 4 * c,
                            (u.texGenObject & (1 << c)) ? a.texture.gen[i].objectPlane[c].v
                                                         : a.texture.gen[i].eyePlane[c].v,
                            4 * sizeof(float));
            es.Uniform4fv(p.texGenPlane[i], 4, planes);
        }
        // Rectangle textures are addressed in texels and the driver's 2D textures in 0..1. With a
        // width of 640 the factor is 1/640, so texel 320 becomes 0.5. For 2D textures, and for a
        // size not known yet, the factor stays 1.
        float scale[2] = {1, 1};
        unsigned char target = 0;
        GLuint name = unitTexture(s, i, target);
        if (u.target == 2) {
            auto info = textures.find(name);
            if (info != textures.end() && info->second.width > 0 && info->second.height > 0) {
                scale[0] = 1.0f / float(info->second.width);
                scale[1] = 1.0f / float(info->second.height);
            }
        }
        es.Uniform2f(p.texelScale[i], scale[0], scale[1]);
    }
}

// ---------------------------------------------------------------- drawing

// The same stream under the attribute numbers of NVIDIA vertex programs:
// v[0] position, v[2] normal, v[3] colour, v[4] secondary colour, v[5] fog
// coordinate, v[8 + u] texture coordinate u.
void ensureProgramStream(ContextState& s)
{
    // Made once per context, at the first draw with a vertex program. It refers to streamBuffer,
    // so ensureStream must have run before.
    if (s.programVertexArray)
        return;
    es.GenVertexArrays(1, &s.programVertexArray);
    es.BindVertexArray(s.programVertexArray);
    es.BindBuffer(GL_ARRAY_BUFFER, s.streamBuffer);
    const GLsizei stride = sizeof(StreamVertex);
    // glVertexAttribPointer remembers the buffer bound at the time, in the vertex array. Later
    // draws therefore need only bind the array and refill the buffer.
    auto attribute = [stride](GLuint location, GLint size, size_t offset) {
        es.EnableVertexAttribArray(location);
        es.VertexAttribPointer(location, size, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offset));
    };
    attribute(0, 4, offsetof(StreamVertex, position));
    attribute(2, 3, offsetof(StreamVertex, normal));
    attribute(3, 4, offsetof(StreamVertex, colour));
    attribute(4, 4, offsetof(StreamVertex, secondary));
    attribute(5, 1, offsetof(StreamVertex, fogCoord));
    for (int i = 0; i < kTextureUnits; ++i)
        attribute(GLuint(8 + i), 4, offsetof(StreamVertex, texCoord) + size_t(i) * 4 * sizeof(float));
}

void ensureStream(ContextState& s)
{
    // The vertex array and buffer for fixed-function drawing, made at the context's first draw
    // rather than with the ContextState, when the driver may not be ready for calls.
    if (s.vertexArray)
        return;
    es.GenVertexArrays(1, &s.vertexArray);
    es.BindVertexArray(s.vertexArray);
    es.GenBuffers(1, &s.streamBuffer);
    es.BindBuffer(GL_ARRAY_BUFFER, s.streamBuffer);
    const GLsizei stride = sizeof(StreamVertex);
    auto attribute = [stride](GLuint location, GLint size, size_t offset) {
        es.EnableVertexAttribArray(location);
        es.VertexAttribPointer(location, size, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offset));
    };
    attribute(kAttribPosition, 4, offsetof(StreamVertex, position));
    attribute(kAttribColour, 4, offsetof(StreamVertex, colour));
    attribute(kAttribSecondary, 4, offsetof(StreamVertex, secondary));
    attribute(kAttribNormal, 3, offsetof(StreamVertex, normal));
    attribute(kAttribFogCoord, 1, offsetof(StreamVertex, fogCoord));
    attribute(kAttribOffset, 2, offsetof(StreamVertex, offset));
    for (int i = 0; i < kTextureUnits; ++i)
        attribute(kAttribTexCoord0 + i, 4, offsetof(StreamVertex, texCoord) + i * 4 * sizeof(float));
}

// Says that the triangles in the batch stand for lines. drawBatch then lifts the states that apply
// to polygons alone.
bool batchIsWideLines = false;

// Draws the waiting vertices with the state as it is now, which is why flushBatch must run before
// a state change and not after. It leaves the batch in place; flushBatch empties it.
void drawBatch(ContextState& s)
{
    // First, because it creates the stream buffer that the other vertex arrays refer to.
    ensureStream(s);
    ProgramKey key = keyFor(s, s.batchKind);
    const Program& p = programFor(key);
    if (s.currentProgram != p.name) {
        es.UseProgram(p.name);
        s.currentProgram = p.name;
    }
    setUniforms(s, p, key);
    if (key.textureShader) {
        // Each stage samples its unit's 2D or rectangle texture, as its operation says.
        const GlslTextureShader& ts = textureShaders[key.textureShader - 1];
        // The stage's operation, not the unit's enables, says which of the two bindings is meant.
        // A stage that does nothing leaves its unit as it is.
        for (int i = 0; i < kTextureUnits; ++i) {
            platform::TsStageOp op = ts.stages[i].op;
            if (op == platform::TsStageOp::TextureRectangle || op == platform::TsStageOp::OffsetRectangle)
                bindNative(i, s.attrib.texture.boundRect[i]);
            else if (op != platform::TsStageOp::Nop)
                bindNative(i, s.attrib.texture.bound2D[i]);
        }
    } else {
        // A unit without a texture keeps its old binding; the program has no use for it, since its
        // target in the key is 0.
        for (int i = 0; i < kTextureUnits; ++i) {
            unsigned char target = 0;
            GLuint name = unitTexture(s, i, target);
            if (target)
                bindNative(i, name);
        }
    }
    if (key.vertexProgram && batchIsProgramWideLines) {
        // A vertex array of its own: the other ends' locations depend on the program.
        if (!s.wideLineVertexArray) {
            // Made together and used together, so one test covers both.
            es.GenVertexArrays(1, &s.wideLineVertexArray);
            es.GenBuffers(1, &s.otherEndBuffer);
        }
        es.BindVertexArray(s.wideLineVertexArray);
        const GLsizei stride = sizeof(StreamVertex);
        es.BindBuffer(GL_ARRAY_BUFFER, s.otherEndBuffer);
        // Bound to the array buffer target first, so that the pointers set next refer to the other
        // ends; the stream buffer is bound after them for the corner's own attributes.
        es.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(otherEnds.size() * sizeof(StreamVertex)), otherEnds.data(), GL_STREAM_DRAW);
        auto offsetOf = [](int n) -> size_t {
            switch (n) {
            case 0: return offsetof(StreamVertex, position);
            case 2: return offsetof(StreamVertex, normal);
            case 3: return offsetof(StreamVertex, colour);
            case 4: return offsetof(StreamVertex, secondary);
            case 5: return offsetof(StreamVertex, fogCoord);
            // The remaining numbers are 8 to 11, the texture coordinates. Attribute 10 is unit 2,
            // which lies 2 * 4 * 4 = 32 bytes into texCoord.
            default: return offsetof(StreamVertex, texCoord) + size_t(n - 8) * 4 * sizeof(float);
            }
        };
        // Numbers of floats: three for the normal, one for the fog coordinate, four for the
        // others, matching StreamVertex.
        auto sizeOf = [](int n) { return n == 2 ? 3 : n == 5 ? 1 : 4; };
        // The last program drawn through this array may have used other locations for its far
        // ends. Left enabled, they would override the constant attributes of this one.
        for (GLuint l = 0; l < 16; ++l)
            es.DisableVertexAttribArray(l);
        for (const auto& other : wideLineProgram(boundVertexProgram).others) {
            es.EnableVertexAttribArray(GLuint(other.second));
            es.VertexAttribPointer(GLuint(other.second), sizeOf(other.first), GL_FLOAT, GL_FALSE, stride,
                                   reinterpret_cast<const void*>(offsetOf(other.first)));
        }
        es.BindBuffer(GL_ARRAY_BUFFER, s.streamBuffer);
        // The corner's own attributes sit at the same locations as in ensureProgramStream. They
        // cannot collide with the far ends, which were given numbers outside this list.
        for (int n : {0, 2, 3, 4, 5, 8, 9, 10, 11}) {
            es.EnableVertexAttribArray(GLuint(n));
            es.VertexAttribPointer(GLuint(n), sizeOf(n), GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offsetOf(n)));
        }
    } else if (key.vertexProgram) {
        ensureProgramStream(s);
        es.BindVertexArray(s.programVertexArray);
    } else {
        es.BindVertexArray(s.vertexArray);
    }
    es.BindBuffer(GL_ARRAY_BUFFER, s.streamBuffer);
    // New storage of exactly the batch's size, filled in the same call: the
    // driver need not wait for the last draw from the old one, and clears
    // nothing (storage made without data is zero-filled first).
    size_t bytes = s.batch.size() * sizeof(StreamVertex);
    es.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(bytes), s.batch.data(), GL_STREAM_DRAW);
    GLenum mode = s.batchKind == Primitive::Points ? GL_POINTS
                  : s.batchKind == Primitive::Lines ? GL_LINES
                                                    : GL_TRIANGLES;
    // Wide lines drawn as triangles are never culled nor offset as polygons.
    bool liftCull = batchIsWideLines && s.attrib.enable.cullFace;
    bool liftOffset = batchIsWideLines && s.attrib.enable.polygonOffsetFill;
    // The switches are put back after the draw, so the driver again agrees with the mirror.
    if (liftCull)
        es.Disable(GL_CULL_FACE);
    if (liftOffset)
        es.Disable(GL_POLYGON_OFFSET_FILL);
    if (mode == GL_LINES || s.batchKind == Primitive::Points || s.attrib.enable.polygonOffsetLine) {
        // Offsets of lines and points are not in ES; GL applies them only
        // to filled polygons by default anyway.
    }
    es.DrawArrays(mode, 0, GLsizei(s.batch.size()));
    if (liftCull)
        es.Enable(GL_CULL_FACE);
    if (liftOffset)
        es.Enable(GL_POLYGON_OFFSET_FILL);
}

} // namespace

// Draws what waits, if anything, and empties the batch. otherEnds goes with it, since its entries
// belong to the batch's vertices one by one.
void flushBatch()
{
    ContextState& s = S();
    if (s.batch.empty())
        return;
    drawBatch(s);
    // Clearing keeps the vector's memory, so a steady picture soon stops allocating here.
    s.batch.clear();
    otherEnds.clear();
}

namespace {

// Every call that changes or reads state draws what waits first.
inline void touch()
{
    // Asks `active` directly, since S() would create a context just to find its batch empty.
    // Callers place this before they write to the mirror: the waiting vertices must be drawn with
    // the old values.
    if (active && !active->batch.empty())
        flushBatch();
}

// Appends vertices that are already triangles, lines or points. `others`, if given, must hold n
// vertices too, each the far end belonging to the same place in v.
void addToBatch(Primitive kind, bool wideLines, const StreamVertex* v, size_t n, const StreamVertex* others = nullptr)
{
    ContextState& s = S();
    bool programWide = others != nullptr;
    // A batch can be drawn in one call only if it is of one kind throughout. The draw comes before
    // the flags below are overwritten, because drawBatch and programFor read them.
    if (!s.batch.empty() && (s.batchKind != kind || batchIsWideLines != wideLines || batchIsProgramWideLines != programWide))
        flushBatch();
    s.batchKind = kind;
    batchIsWideLines = wideLines;
    batchIsProgramWideLines = programWide;
    s.batch.insert(s.batch.end(), v, v + n);
    if (programWide)
        otherEnds.insert(otherEnds.end(), others, others + n);
}

// The clip position the fixed function gives a vertex, without the offset. emitLines needs it on
// the CPU to find which way a segment runs on the screen.
void project(const ContextState& s, const StreamVertex& v, float out[4])
{
    Mat4f mvp = s.projection.back() * s.modelview.back();
    for (int r = 0; r < 4; ++r)
        out[r] = mvp.m[r] * v.position[0] + mvp.m[4 + r] * v.position[1] + mvp.m[8 + r] * v.position[2] +
                 mvp.m[12 + r] * v.position[3];
}

// Line segments (pairs of vertices) as GL draws them at the current width.
void emitLines(std::vector<StreamVertex>& pairs)
{
    // There are three ways: wide lines under a vertex program go out with their far ends for the
    // shader to widen, thin lines go out as lines, and other wide lines are widened here. An odd
    // vertex at the end forms no segment and is left out of the wide forms.
    ContextState& s = S();
    float width = s.attrib.lineWidth;
    if (width > 1.0f && drawsWithVertexProgram(s) && wideLineProgram(boundVertexProgram).ok) {
        std::vector<StreamVertex> corners, others;
        // Corners 0 and 1 belong to the start of the segment, 2 and 3 to its end. The two
        // triangles are 0, 2, 3 and 0, 3, 1, and the shader's `sides` gives 0 and 2 one side and 1
        // and 3 the other.
        const int order[6] = {0, 2, 3, 0, 3, 1};
        for (size_t i = 0; i + 1 < pairs.size(); i += 2)
            for (int k : order) {
                bool atStart = k < 2;
                corners.push_back(pairs[atStart ? i : i + 1]);
                others.push_back(pairs[atStart ? i + 1 : i]);
            }
        addToBatch(Primitive::Triangles, true, corners.data(), corners.size(), others.data());
        return;
    }
    // The second case is a vertex program with no wide version. Its positions are known to the
    // program alone, so they cannot be offset here.
    if (width <= 1.0f || drawsWithVertexProgram(s)) {
        addToBatch(Primitive::Lines, false, pairs.data(), pairs.size());
        return;
    }
    const int* vp = s.attrib.viewport.viewport;
    // Raised to at least 1, since both are divided by below.
    float vw = float(std::max(vp[2], 1)), vh = float(std::max(vp[3], 1));
    std::vector<StreamVertex> quads;
    // Two vertices become six corners, hence three times the count.
    quads.reserve(pairs.size() * 3);
    for (size_t i = 0; i + 1 < pairs.size(); i += 2) {
        float a[4], b[4];
        project(s, pairs[i], a);
        project(s, pairs[i + 1], b);
        // No direction can be found without dividing by w, so such a segment is skipped.
        if (a[3] == 0 || b[3] == 0)
            continue;
        // The difference in normalised units times the viewport gives twice the distance in
        // pixels. The factor 2 is on both axes, so it does not affect which is longer.
        float dx = (b[0] / b[3] - a[0] / a[3]) * vw, dy = (b[1] / b[3] - a[1] / a[3]) * vh;
        float ox = 0, oy = 0;
        // A mostly horizontal line is widened vertically and the other way round. Normalised units
        // span 2 across the viewport, so half of a width of 4 in a height of 600 is 2 pixels, or 2
        // * 2 / 600 = 4 / 600, which is width / vh.
        if (std::fabs(dx) >= std::fabs(dy))
            oy = width / vh; // half the width, in normalised device units
        else
            ox = width / vw;
        // Each end appears twice with opposite offsets. The position stays as given, and the
        // offset travels beside it in the vertex.
        StreamVertex corner[4] = {pairs[i], pairs[i], pairs[i + 1], pairs[i + 1]};
        corner[0].offset[0] = -ox, corner[0].offset[1] = -oy;
        corner[1].offset[0] = ox, corner[1].offset[1] = oy;
        corner[2].offset[0] = -ox, corner[2].offset[1] = -oy;
        corner[3].offset[0] = ox, corner[3].offset[1] = oy;
        const int order[6] = {0, 2, 3, 0, 3, 1};
        for (int k : order)
            quads.push_back(corner[k]);
    }
    addToBatch(Primitive::Triangles, true, quads.data(), quads.size());
}

// Flat shading without a `flat` qualifier: the provoking vertex's colours are copied to the whole
// primitive, so interpolating between equal values gives one colour. The vertices in v are copies,
// so a neighbour that shares a corner is not affected.
void flatten(std::vector<StreamVertex>& v, size_t first, size_t count, const StreamVertex& provoking)
{
    for (size_t i = first; i < first + count && i < v.size(); ++i) {
        std::memcpy(v[i].colour, provoking.colour, sizeof provoking.colour);
        std::memcpy(v[i].secondary, provoking.secondary, sizeof provoking.secondary);
    }
}

// One GL primitive (glBegin's mode) of vertices into the batch.
void assemble(GLenum mode, const std::vector<StreamVertex>& v)
{
    // Shade mode, polygon mode and line width are applied here, when the primitive is added and
    // not when the batch is drawn. Their setters still flush, like the other state calls. Vertices
    // left over at the end of an incomplete primitive are dropped.
    ContextState& s = S();
    const bool flat = s.attrib.lighting.shadeModel == GL_FLAT;
    const size_t n = v.size();
    if (mode == GL_POINTS) {
        addToBatch(Primitive::Points, false, v.data(), n);
        return;
    }
    std::vector<StreamVertex> out;
    // Appends one line. Flat lines take the colour of `provoking`, which for polygon outlines is
    // the polygon's vertex and need not be one of the two ends.
    auto segment = [&](size_t a, size_t b, size_t provoking) {
        out.push_back(v[a]);
        out.push_back(v[b]);
        if (flat)
            flatten(out, out.size() - 2, 2, v[provoking]);
    };
    if (mode == GL_LINES || mode == GL_LINE_STRIP || mode == GL_LINE_LOOP) {
        if (mode == GL_LINES)
            for (size_t i = 0; i + 1 < n; i += 2)
                segment(i, i + 1, i + 1);
        else {
            for (size_t i = 0; i + 1 < n; ++i)
                segment(i, i + 1, i + 1);
            // Closes the loop back to the first vertex, which also gives the flat colour. With two
            // vertices the closing line would lie on the first one, so it is left out.
            if (mode == GL_LINE_LOOP && n > 2)
                segment(n - 1, 0, 0);
        }
        emitLines(out);
        return;
    }
    // Polygons: triangles (a, b, c), and for outlines which of their edges
    // are the primitive's own (quads and polygons show no inner diagonals).
    const GLenum polygonMode = s.attrib.polygon.modeFront;
    std::vector<StreamVertex> points;
    // The bits of `edges` are 1 for a-b, 2 for b-c and 4 for c-a. Depending on the polygon mode,
    // one call adds a filled triangle, the marked edges as lines, or three points; `out` holds
    // lines in the one case and triangles in the other.
    auto triangle = [&](size_t a, size_t b, size_t c, size_t provoking, unsigned edges) {
        if (polygonMode == GL_LINE) {
            if (edges & 1)
                segment(a, b, provoking);
            if (edges & 2)
                segment(b, c, provoking);
            if (edges & 4)
                segment(c, a, provoking);
            return;
        }
        if (polygonMode == GL_POINT) {
            points.push_back(v[a]);
            points.push_back(v[b]);
            points.push_back(v[c]);
            return;
        }
        out.push_back(v[a]);
        out.push_back(v[b]);
        out.push_back(v[c]);
        if (flat)
            flatten(out, out.size() - 3, 3, v[provoking]);
    };
    switch (mode) {
    case GL_TRIANGLES:
        for (size_t i = 0; i + 2 < n; i += 3)
            triangle(i, i + 1, i + 2, i + 2, 7);
        break;
    case GL_TRIANGLE_STRIP:
        // In a strip each second triangle runs the other way round. Swapping its first two corners
        // keeps the facing equal along the strip, which culling and two-sided lighting depend on.
        for (size_t i = 0; i + 2 < n; ++i)
            if (i % 2 == 0)
                triangle(i, i + 1, i + 2, i + 2, 7);
            else
                triangle(i + 1, i, i + 2, i + 2, 7);
        break;
    case GL_TRIANGLE_FAN:
        for (size_t i = 1; i + 1 < n; ++i)
            triangle(0, i, i + 1, i + 1, 7);
        break;
    case GL_QUADS:
        // Split along the diagonal from the first to the third corner. Edges 3 draws 0-1 and 1-2,
        // edges 6 draws 2-3 and 3-0, so the diagonal does not show in outlines. The fourth corner
        // gives the flat colour.
        for (size_t i = 0; i + 3 < n; i += 4) {
            triangle(i, i + 1, i + 2, i + 3, 3);
            triangle(i, i + 2, i + 3, i + 3, 6);
        }
        break;
    case GL_QUAD_STRIP:
        // Corners come in pairs, so the outline runs i, i + 1, i + 3, i + 2. Each quad takes two
        // new vertices and shares two with the one before.
        for (size_t i = 0; i + 3 < n; i += 2) {
            triangle(i, i + 1, i + 3, i + 3, 3);
            triangle(i, i + 3, i + 2, i + 3, 6);
        }
        break;
    case GL_POLYGON:
        // A fan from vertex 0, which by GL's rule is also the provoking vertex of a polygon. With
        // five vertices the triangles get edges 3, 2 and 6: the outer edges, without the two
        // diagonals. A polygon of three gets all of 7.
        for (size_t i = 1; i + 1 < n; ++i) {
            unsigned edges = 2;
            if (i == 1)
                edges |= 1;
            if (i + 2 == n)
                edges |= 4;
            triangle(0, i, i + 1, 0, edges);
        }
        break;
    default:
        setError(GL_INVALID_ENUM);
        return;
    }
    // Outlines pass through emitLines so that the line width applies to them too.
    if (polygonMode == GL_LINE)
        emitLines(out);
    else if (polygonMode == GL_POINT)
        addToBatch(Primitive::Points, false, points.data(), points.size());
    else
        addToBatch(Primitive::Triangles, false, out.data(), out.size());
}

// Freezes the current attributes into a vertex. Since each vertex carries its own copy, changing
// the current colour, normal or texture coordinate does not force a draw.
StreamVertex currentVertex(float x, float y, float z, float w)
{
    const CurrentGroup& c = S().attrib.current;
    StreamVertex v;
    v.position[0] = x, v.position[1] = y, v.position[2] = z, v.position[3] = w;
    std::memcpy(v.colour, c.colour, sizeof v.colour);
    std::memcpy(v.secondary, c.secondary, sizeof v.secondary);
    std::memcpy(v.normal, c.normal, sizeof v.normal);
    v.fogCoord = c.fogCoord;
    std::memcpy(v.texCoord, c.texCoord, sizeof v.texCoord);
    v.offset[0] = v.offset[1] = 0;
    return v;
}

// ---------------------------------------------------------------- client arrays

void fetch(const ClientArray& a, GLint index, float* out, int count)
{
    // Leaves `out` as it was for a disabled or missing array, so callers fill in the default
    // beforehand.
    if (!a.enabled || !a.pointer)
        return;
    // Components the array does not have also keep the caller's default, for example z = 0 and w =
    // 1 for two-component positions.
    int size = std::min<int>(a.size, count);
    size_t element = a.type == GL_DOUBLE ? 8 : (a.type == GL_FLOAT || a.type == GL_INT || a.type == GL_UNSIGNED_INT) ? 4
                     : (a.type == GL_SHORT || a.type == GL_UNSIGNED_SHORT) ? 2 : 1;
    // A stride of 0 means tightly packed. Two shorts per vertex give 2 * 2 = 4 bytes, so element 3
    // starts at byte 12.
    size_t stride = a.stride ? size_t(a.stride) : element * size_t(a.size);
    const unsigned char* p = static_cast<const unsigned char*>(a.pointer) + stride * size_t(index);
    for (int k = 0; k < size; ++k) {
        const unsigned char* e = p + element * size_t(k);
        switch (a.type) {
        // The values are copied out byte by byte because client data need not be aligned for its
        // type.
        case GL_FLOAT: { float f; std::memcpy(&f, e, 4); out[k] = f; break; }
        case GL_DOUBLE: { double d; std::memcpy(&d, e, 8); out[k] = float(d); break; }
        // Unsigned bytes become 0..1, so 255 gives 1.0, as colours need. Shorts and ints below
        // keep their plain value, as positions and texture coordinates need.
        case GL_UNSIGNED_BYTE: out[k] = float(*e) / 255.0f; break;
        case GL_BYTE: out[k] = float(*reinterpret_cast<const signed char*>(e)) / 127.0f; break;
        case GL_SHORT: { short v; std::memcpy(&v, e, 2); out[k] = float(v); break; }
        case GL_UNSIGNED_SHORT: { unsigned short v; std::memcpy(&v, e, 2); out[k] = float(v) / 65535.0f; break; }
        case GL_INT: { int v; std::memcpy(&v, e, 4); out[k] = float(v); break; }
        default: { unsigned v; std::memcpy(&v, e, 4); out[k] = float(v); break; }
        }
    }
}

// Gathers one vertex from the client arrays. It starts from the current attributes, so a disabled
// array gives the current value for each vertex, as GL has it.
StreamVertex arrayVertex(GLint index)
{
    const ClientGroups& c = S().client;
    StreamVertex v = currentVertex(0, 0, 0, 1);
    float position[4] = {0, 0, 0, 1};
    fetch(c.vertex, index, position, 4);
    std::memcpy(v.position, position, sizeof position);
    if (c.colour.enabled) {
        // A three-component colour array must be opaque rather than take the current colour's
        // alpha.
        v.colour[3] = 1;
        fetch(c.colour, index, v.colour, 4);
    }
    fetch(c.secondary, index, v.secondary, 3);
    fetch(c.normal, index, v.normal, 3);
    fetch(c.fogCoord, index, &v.fogCoord, 1);
    for (int i = 0; i < kTextureUnits; ++i)
        if (c.texCoord[i].enabled) {
            // Missing components become 0, 0, 0, 1 instead of what the current texture coordinate
            // holds.
            float t[4] = {0, 0, 0, 1};
            fetch(c.texCoord[i], index, t, 4);
            std::memcpy(v.texCoord[i], t, sizeof t);
        }
    return v;
}

// GL leaves the current colour, normal and so on as the last array element
// set them; the show never relies on it, so they stay as they were.
void drawIndexed(GLenum mode, GLsizei count, const std::function<GLint(GLsizei)>& index)
{
    // The common path of array drawing: `index` turns a running number into an array index.
    // Without an enabled position array nothing is drawn. The client memory is read here, so the
    // caller may change it as soon as the call returns, although the draw may come later.
    if (!S().client.vertex.enabled || count <= 0)
        return;
    std::vector<StreamVertex> v;
    v.reserve(size_t(count));
    for (GLsizei i = 0; i < count; ++i)
        v.push_back(arrayVertex(index(i)));
    assemble(mode, v);
}

// Widens an index of the given type. Types other than byte and short are read as unsigned int.
GLint elementAt(GLenum type, const void* indices, GLsizei i)
{
    switch (type) {
    case GL_UNSIGNED_BYTE: return static_cast<const GLubyte*>(indices)[i];
    case GL_UNSIGNED_SHORT: return static_cast<const GLushort*>(indices)[i];
    default: return GLint(static_cast<const GLuint*>(indices)[i]);
    }
}

// ---------------------------------------------------------------- display lists

std::map<GLuint, std::vector<std::function<void()>>> lists;
// Where the next glGenLists starts. Numbers of deleted lists are not given out again.
GLuint nextList = 1;
// The list being compiled, 0 outside glNewList and glEndList; kept so that it can be queried.
GLuint compilingList = 0;
bool executeWhileCompiling = false;
// Points into `lists`. A std::map does not move its entries, so making other lists in the meantime
// leaves it valid.
std::vector<std::function<void()>>* compiling = nullptr;
// Recorded commands call through this copy. glTable holds the recording functions during
// compilation, and a command run through that would be recorded again.
GlTable executing; // the table while no list is being compiled

// Adds a command to the list being compiled and, for GL_COMPILE_AND_EXECUTE, runs it too. Whatever
// the command refers to must be captured by value, since it runs long after the call that made it.
void record(std::function<void()> command)
{
    if (compiling)
        compiling->push_back(command);
    if (executeWhileCompiling)
        command();
}

// ---------------------------------------------------------------- matrices

std::vector<Mat4f>& matrixStack()
{
    // The stack that matrix calls act on. In texture mode it is that of the active unit, so
    // glActiveTexture changes the target of matrix calls as well.
    ContextState& s = S();
    switch (s.attrib.matrixMode) {
    case GL_PROJECTION: return s.projection;
    case GL_TEXTURE: return s.textureMatrix[s.attrib.texture.activeUnit];
    default: return s.modelview;
    }
}

// The new matrix goes on the right, so the one given last is the first applied to a vertex.
// Waiting vertices are drawn first, because they were given under the old matrix and are
// transformed only when drawn.
void multiply(const Mat4f& m)
{
    touch();
    Mat4f& top = matrixStack().back();
    top = top * m;
}

// ---------------------------------------------------------------- state mirror

void applyEnable(GLenum cap, bool on)
{
    if (on)
        es.Enable(cap);
    else
        es.Disable(cap);
}

// Sends the mirrored native state to the driver again (after glPopAttrib).
void applyNativeState()
{
    // Sends everything rather than what differs, so the driver is right whatever bits were
    // restored. Textures are not among it; drawing binds them from the mirror.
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

// Brings the driver's pixel storage back to the caller's settings, after an upload or read-back
// set its own and after glPopClientAttrib.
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

// The mirror's place for a capability, or null for one it does not keep. Texture and coordinate
// generation flags are those of the active unit. Setting and asking both go through here, so they
// agree on what is known.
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
    // Both share one flag: the key has a single `normalize`, and rescaling is covered by
    // normalising in full.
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
    // Lights are numbered in sequence from GL_LIGHT0, and the four coordinate generation enums
    // below are consecutive too, so the difference is the index.
    if (cap >= GL_LIGHT0 && cap < GL_LIGHT0 + kLights)
        return &e.light[cap - GL_LIGHT0];
    if (cap >= GL_TEXTURE_GEN_S && cap <= GL_TEXTURE_GEN_Q)
        return &a.texture.gen[unit].enabled[cap - GL_TEXTURE_GEN_S];
    return nullptr;
}

// The capabilities ES itself has. The others exist in the mirror alone and take effect through the
// generated programs or the CPU side; passing them on would raise an error in the driver.
bool isNativeCap(GLenum cap)
{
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
    // Must come before the flag changes, since drawing reads it.
    touch();
    bool* flag = enableFlag(cap);
    if (!flag)
        return; // a capability ES does not have and the show's pictures do not need
    *flag = on;
    if (isNativeCap(cap))
        applyEnable(cap, on);
}

// ---------------------------------------------------------------- textures: upload

TextureBase baseOf(GLint internalFormat)
{
    // The numbers 1, 2 and 3 are the old way of giving a component count as the internal format.
    // What is not listed, the float and depth formats among it, counts as RGBA.
    switch (internalFormat) {
    case 1:
    case GL_LUMINANCE:
    case GL_LUMINANCE8:
    case GL_LUMINANCE16: return TextureBase::Luminance;
    case 2:
    case GL_LUMINANCE_ALPHA:
    case GL_LUMINANCE8_ALPHA8: return TextureBase::LuminanceAlpha;
    case GL_ALPHA:
    case GL_ALPHA8: return TextureBase::Alpha;
    case GL_INTENSITY:
    case GL_INTENSITY8: return TextureBase::Intensity;
    case 3:
    case GL_RGB:
    case GL_RGB8:
    case GL_RGB5:
    case GL_R3_G3_B2:
    case GL_COMPRESSED_RGB:
    case GL_COMPRESSED_RGB_S3TC_DXT1_EXT: return TextureBase::Rgb;
    default: return TextureBase::Rgba;
    }
}

// Bytes per pixel for unsigned byte data. Single-channel formats are covered by the default.
int channelsOf(GLenum format)
{
    switch (format) {
    case GL_RGB:
    case GL_BGR: return 3;
    case GL_RGBA:
    case GL_BGRA: return 4;
    case GL_LUMINANCE_ALPHA:
    case GL_RG: return 2;
    default: return 1;
    }
}

// Source pixels (unsigned bytes of `format`, laid out as the unpack state
// says) as RGBA.
std::vector<unsigned char> toRgba(GLsizei width, GLsizei height, GLenum format, const void* pixels)
{
    // The first half of a conversion through RGBA: toRgba reads any of the caller's layouts and
    // fromRgba writes any of the driver's, so no pair needs code of its own. It applies the
    // caller's unpack settings itself, since the driver gets tightly packed data.
    const PixelStore& p = S().client.pixels;
    int channels = channelsOf(format);
    size_t rowPixels = p.unpackRowLength > 0 ? size_t(p.unpackRowLength) : size_t(width);
    size_t rowBytes = rowPixels * size_t(channels);
    size_t align = size_t(std::max(p.unpackAlignment, 1));
    // Rounds a row up to the alignment: 5 RGB pixels are 15 bytes, and with an alignment of 4 rows
    // lie (15 + 3) / 4 * 4 = 16 bytes apart.
    rowBytes = (rowBytes + align - 1) / align * align;
    // Skipped rows count with their padding, skipped pixels without.
    const unsigned char* src = static_cast<const unsigned char*>(pixels) + size_t(p.unpackSkipRows) * rowBytes +
                               size_t(p.unpackSkipPixels) * size_t(channels);
    std::vector<unsigned char> out(size_t(width) * size_t(height) * 4);
    for (GLsizei y = 0; y < height; ++y)
        for (GLsizei x = 0; x < width; ++x) {
            const unsigned char* s = src + size_t(y) * rowBytes + size_t(x) * size_t(channels);
            unsigned char* d = &out[(size_t(y) * size_t(width) + size_t(x)) * 4];
            switch (format) {
            case GL_RGB: d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = 255; break;
            case GL_BGR: d[0] = s[2], d[1] = s[1], d[2] = s[0], d[3] = 255; break;
            case GL_RGBA: d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = s[3]; break;
            case GL_BGRA: d[0] = s[2], d[1] = s[1], d[2] = s[0], d[3] = s[3]; break;
            case GL_LUMINANCE_ALPHA: d[0] = d[1] = d[2] = s[0], d[3] = s[1]; break;
            case GL_ALPHA: d[0] = d[1] = d[2] = 0, d[3] = s[0]; break;
            case GL_RED: d[0] = s[0], d[1] = d[2] = 0, d[3] = 255; break;
            case GL_GREEN: d[1] = s[0], d[0] = d[2] = 0, d[3] = 255; break;
            case GL_BLUE: d[2] = s[0], d[0] = d[1] = 0, d[3] = 255; break;
            default: d[0] = d[1] = d[2] = s[0], d[3] = 255; break; // GL_LUMINANCE, GL_INTENSITY
            }
        }
    return out;
}

// RGBA pixels in the layout of one base format, tightly packed.
std::vector<unsigned char> fromRgba(const std::vector<unsigned char>& rgba, TextureBase base)
{
    // Intensity takes two channels because it is stored as luminance and alpha with the same value
    // in both; sampling then gives that value in all four components, which is what intensity
    // means.
    int channels = base == TextureBase::Rgba ? 4 : base == TextureBase::Rgb ? 3
                   : base == TextureBase::LuminanceAlpha || base == TextureBase::Intensity ? 2 : 1;
    size_t n = rgba.size() / 4;
    std::vector<unsigned char> out(n * size_t(channels));
    for (size_t i = 0; i < n; ++i) {
        const unsigned char* s = &rgba[i * 4];
        unsigned char* d = &out[i * size_t(channels)];
        switch (base) {
        case TextureBase::Rgba: std::memcpy(d, s, 4); break;
        case TextureBase::Rgb: std::memcpy(d, s, 3); break;
        case TextureBase::Alpha: d[0] = s[3]; break;
        // Luminance is taken from red, as GL does on upload, and not from a weighted sum.
        case TextureBase::Luminance: d[0] = s[0]; break;
        case TextureBase::LuminanceAlpha: d[0] = s[0], d[1] = s[3]; break;
        case TextureBase::Intensity: d[0] = d[1] = s[0]; break;
        }
    }
    return out;
}

// The driver format that matches what fromRgba writes for the same base; the two must be changed
// together. The default covers luminance with alpha as well as intensity.
void nativeFormat(TextureBase base, GLint& internal, GLenum& format)
{
    switch (base) {
    case TextureBase::Rgba: internal = GL_RGBA8, format = GL_RGBA; break;
    case TextureBase::Rgb: internal = GL_RGB8, format = GL_RGB; break;
    case TextureBase::Alpha: internal = GL_ALPHA, format = GL_ALPHA; break;
    case TextureBase::Luminance: internal = GL_LUMINANCE, format = GL_LUMINANCE; break;
    default: internal = GL_LUMINANCE_ALPHA, format = GL_LUMINANCE_ALPHA; break;
    }
}

// Depth textures take another path at upload, where neither the colour conversion nor baseOf fits
// them.
bool isDepthFormat(GLint internalFormat)
{
    return internalFormat == GL_DEPTH_COMPONENT || internalFormat == GL_DEPTH_COMPONENT16 ||
           internalFormat == GL_DEPTH_COMPONENT24 || internalFormat == GL_DEPTH_COMPONENT32;
}

// Uploads tightly packed pixels, whatever the show's unpack state is.
void uploadPacked(GLint level, GLint internal, GLsizei width, GLsizei height, GLenum format, GLenum type,
                  const void* pixels)
{
    // Rows here have no padding, so an RGB row of 5 pixels is 15 bytes; with the usual alignment
    // of 4 the driver would read each row a byte further on. The caller's settings come back at
    // the end.
    es.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    es.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    es.PixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    es.PixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    es.TexImage2D(GL_TEXTURE_2D, level, internal, width, height, 0, format, type, pixels);
    applyPixelStore();
}

// A new rectangle texture filters linearly and clamps, as GL makes them.
void prepareRectangle(GLuint name)
{
    // Acts on the texture bound in the driver, so bindForEdit must have been called for `name`.
    // The flag makes it happen once; otherwise it would undo what the caller set since.
    TextureInfo& info = textures[name];
    if (info.rectangle)
        return;
    info.rectangle = true;
    es.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    es.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    es.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

// ---------------------------------------------------------------- the emulated functions

#define QX_ES_API(ret, name, params) ret GLAPIENTRY em##name params

// Immediate mode and current attributes ------------------------------------

QX_ES_API(void, Begin, (GLenum mode))
{
    ContextState& s = S();
    // Nested glBegin is an error and leaves the primitive in progress untouched. The mode is not
    // checked here; assemble reports one it does not know.
    if (s.inBegin) {
        setError(GL_INVALID_OPERATION);
        return;
    }
    s.inBegin = true;
    s.beginMode = mode;
    s.primitive.clear();
}

// Hands the gathered vertices to assemble, which may only add them to the batch; the driver need
// not see a draw yet.
QX_ES_API(void, End, ())
{
    ContextState& s = S();
    if (!s.inBegin) {
        setError(GL_INVALID_OPERATION);
        return;
    }
    // Cleared before assemble, which can flush and so run drawing code.
    s.inBegin = false;
    assemble(s.beginMode, s.primitive);
    s.primitive.clear();
}

// The common end of the glVertex calls. It takes the current attributes along, so these must be
// set before the vertex. Outside glBegin the vertex is dropped.
void vertex(float x, float y, float z, float w)
{
    ContextState& s = S();
    if (s.inBegin)
        s.primitive.push_back(currentVertex(x, y, z, w));
}

QX_ES_API(void, Vertex2f, (GLfloat x, GLfloat y)) { vertex(x, y, 0, 1); }
QX_ES_API(void, Vertex2fv, (const GLfloat* v)) { vertex(v[0], v[1], 0, 1); }
QX_ES_API(void, Vertex2i, (GLint x, GLint y)) { vertex(float(x), float(y), 0, 1); }
QX_ES_API(void, Vertex3f, (GLfloat x, GLfloat y, GLfloat z)) { vertex(x, y, z, 1); }
QX_ES_API(void, Vertex3fv, (const GLfloat* v)) { vertex(v[0], v[1], v[2], 1); }
QX_ES_API(void, Vertex4f, (GLfloat x, GLfloat y, GLfloat z, GLfloat w)) { vertex(x, y, z, w); }

// Sets the current colour for the vertices that follow; those already gathered have their own
// copy.
void colour(float r, float g, float b, float a)
{
    float* c = S().attrib.current.colour;
    c[0] = r, c[1] = g, c[2] = b, c[3] = a;
    // With colour material on, the current colour is material state.
    if (S().attrib.enable.colourMaterial && S().attrib.enable.lighting && !S().inBegin)
        touch();
}

QX_ES_API(void, Color3f, (GLfloat r, GLfloat g, GLfloat b)) { colour(r, g, b, 1); }
QX_ES_API(void, Color3fv, (const GLfloat* v)) { colour(v[0], v[1], v[2], 1); }
QX_ES_API(void, Color4f, (GLfloat r, GLfloat g, GLfloat b, GLfloat a)) { colour(r, g, b, a); }
QX_ES_API(void, Color4fv, (const GLfloat* v)) { colour(v[0], v[1], v[2], v[3]); }
QX_ES_API(void, Color4ub, (GLubyte r, GLubyte g, GLubyte b, GLubyte a))
{
    colour(r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f);
}
QX_ES_API(void, SecondaryColor3f, (GLfloat r, GLfloat g, GLfloat b))
{
    float* c = S().attrib.current.secondary;
    c[0] = r, c[1] = g, c[2] = b;
}
QX_ES_API(void, SecondaryColor3fv, (const GLfloat* v)) { emSecondaryColor3f(v[0], v[1], v[2]); }
QX_ES_API(void, Normal3f, (GLfloat x, GLfloat y, GLfloat z))
{
    float* n = S().attrib.current.normal;
    n[0] = x, n[1] = y, n[2] = z;
}
QX_ES_API(void, Normal3fv, (const GLfloat* v)) { emNormal3f(v[0], v[1], v[2]); }
QX_ES_API(void, FogCoordf, (GLfloat f)) { S().attrib.current.fogCoord = f; }

// Common to the texture coordinate calls. Missing components are filled by the callers as r = 0
// and q = 1. A unit beyond those kept is ignored.
void texCoord(int unit, float s, float t, float r, float q)
{
    if (unit < 0 || unit >= kTextureUnits)
        return;
    float* c = S().attrib.current.texCoord[unit];
    c[0] = s, c[1] = t, c[2] = r, c[3] = q;
}

QX_ES_API(void, TexCoord2f, (GLfloat s, GLfloat t)) { texCoord(0, s, t, 0, 1); }
QX_ES_API(void, TexCoord2fv, (const GLfloat* v)) { texCoord(0, v[0], v[1], 0, 1); }
// An enum below GL_TEXTURE0 wraps around in the subtraction and turns negative as an int, so
// texCoord rejects it with its range check.
QX_ES_API(void, MultiTexCoord1f, (GLenum u, GLfloat s)) { texCoord(int(u - GL_TEXTURE0), s, 0, 0, 1); }
QX_ES_API(void, MultiTexCoord2f, (GLenum u, GLfloat s, GLfloat t)) { texCoord(int(u - GL_TEXTURE0), s, t, 0, 1); }
QX_ES_API(void, MultiTexCoord2fv, (GLenum u, const GLfloat* v)) { texCoord(int(u - GL_TEXTURE0), v[0], v[1], 0, 1); }
QX_ES_API(void, MultiTexCoord3f, (GLenum u, GLfloat s, GLfloat t, GLfloat r))
{
    texCoord(int(u - GL_TEXTURE0), s, t, r, 1);
}
QX_ES_API(void, MultiTexCoord3fv, (GLenum u, const GLfloat* v)) { texCoord(int(u - GL_TEXTURE0), v[0], v[1], v[2], 1); }
QX_ES_API(void, MultiTexCoord4f, (GLenum u, GLfloat s, GLfloat t, GLfloat r, GLfloat q))
{
    texCoord(int(u - GL_TEXTURE0), s, t, r, q);
}
QX_ES_API(void, MultiTexCoord4fv, (GLenum u, const GLfloat* v))
{
    texCoord(int(u - GL_TEXTURE0), v[0], v[1], v[2], v[3]);
}
// Generic attributes of vertex programs: the NVIDIA layer gives the
// conventional ones to their twins, the rest are constant per draw.
QX_ES_API(void, VertexAttrib4f, (GLuint index, GLfloat x, GLfloat y, GLfloat z, GLfloat w))
{
    if (index >= 16)
        return;
    float* g = genericAttribute[index];
    // These attributes are constant for a whole draw, so a change has to draw what waits first.
    // Comparing beforehand keeps a program that repeats the same value from breaking up the batch.
    if (g[0] != x || g[1] != y || g[2] != z || g[3] != w) {
        if (!S().inBegin)
            touch();
        g[0] = x, g[1] = y, g[2] = z, g[3] = w;
    }
}

// Drawn as a polygon of four vertices through the usual path, so polygon mode and flat shading
// apply. The corners run counterclockwise when x1 < x2 and y1 < y2.
QX_ES_API(void, Rectf, (GLfloat x1, GLfloat y1, GLfloat x2, GLfloat y2))
{
    emBegin(GL_POLYGON);
    vertex(x1, y1, 0, 1);
    vertex(x2, y1, 0, 1);
    vertex(x2, y2, 0, 1);
    vertex(x1, y2, 0, 1);
    emEnd();
}
QX_ES_API(void, Recti, (GLint x1, GLint y1, GLint x2, GLint y2)) { emRectf(float(x1), float(y1), float(x2), float(y2)); }

// Client arrays ------------------------------------------------------------

ClientArray* clientArray(GLenum array)
{
    // The array behind an enum, or null for one that is not kept. Texture coordinates belong to
    // the client's active unit, which is separate from the unit glActiveTexture selects.
    ClientGroups& c = S().client;
    switch (array) {
    case GL_VERTEX_ARRAY: return &c.vertex;
    case GL_COLOR_ARRAY: return &c.colour;
    case GL_SECONDARY_COLOR_ARRAY: return &c.secondary;
    case GL_NORMAL_ARRAY: return &c.normal;
    case GL_FOG_COORDINATE_ARRAY: return &c.fogCoord;
    case GL_TEXTURE_COORD_ARRAY: return &c.texCoord[c.clientActiveUnit];
    default: return nullptr;
    }
}

QX_ES_API(void, EnableClientState, (GLenum array))
{
    if (ClientArray* a = clientArray(array))
        a->enabled = true;
}
QX_ES_API(void, DisableClientState, (GLenum array))
{
    if (ClientArray* a = clientArray(array))
        a->enabled = false;
}
QX_ES_API(void, ClientActiveTexture, (GLenum unit))
{
    int u = int(unit - GL_TEXTURE0);
    if (u >= 0 && u < kTextureUnits)
        S().client.clientActiveUnit = u;
}

// Keeps the address alone; the data is read when a draw call is made or compiled into a list. No
// flush is needed, because waiting vertices have already been copied out.
void setPointer(ClientArray& a, GLint size, GLenum type, GLsizei stride, const void* pointer)
{
    a.size = size, a.type = type, a.stride = stride, a.pointer = pointer;
}
QX_ES_API(void, VertexPointer, (GLint size, GLenum type, GLsizei stride, const void* p)) { setPointer(S().client.vertex, size, type, stride, p); }
QX_ES_API(void, ColorPointer, (GLint size, GLenum type, GLsizei stride, const void* p)) { setPointer(S().client.colour, size, type, stride, p); }
QX_ES_API(void, SecondaryColorPointer, (GLint size, GLenum type, GLsizei stride, const void* p))
{
    setPointer(S().client.secondary, size, type, stride, p);
}
QX_ES_API(void, NormalPointer, (GLenum type, GLsizei stride, const void* p)) { setPointer(S().client.normal, 3, type, stride, p); }
QX_ES_API(void, TexCoordPointer, (GLint size, GLenum type, GLsizei stride, const void* p))
{
    ClientGroups& c = S().client;
    setPointer(c.texCoord[c.clientActiveUnit], size, type, stride, p);
}

QX_ES_API(void, DrawArrays, (GLenum mode, GLint first, GLsizei count))
{
    // A range is drawn as indexed with consecutive indices, so both kinds of call share one path.
    drawIndexed(mode, count, [first](GLsizei i) { return first + i; });
}
QX_ES_API(void, DrawElements, (GLenum mode, GLsizei count, GLenum type, const void* indices))
{
    if (!indices)
        return; // element buffers are never bound by the show
    drawIndexed(mode, count, [type, indices](GLsizei i) { return elementAt(type, indices, i); });
}
QX_ES_API(void, MultiDrawArrays, (GLenum mode, const GLint* first, const GLsizei* count, GLsizei drawcount))
{
    // One call per range. The primitives still end up in the same batch when their kind agrees, so
    // this costs no extra draws.
    for (GLsizei k = 0; k < drawcount; ++k)
        emDrawArrays(mode, first[k], count[k]);
}
QX_ES_API(void, MultiDrawElements, (GLenum mode, const GLsizei* count, GLenum type, const void* const* indices, GLsizei drawcount))
{
    for (GLsizei k = 0; k < drawcount; ++k)
        emDrawElements(mode, count[k], type, indices[k]);
}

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
    // The matrix is taken as it lies in memory, column by column, the same order as Mat4f and the
    // driver's uniforms use.
    std::memcpy(matrixStack().back().m, m, 16 * sizeof(float));
}
QX_ES_API(void, LoadMatrixd, (const GLdouble* m))
{
    touch();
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
QX_ES_API(void, PushMatrix, ())
{
    std::vector<Mat4f>& stack = matrixStack();
    // The modelview stack holds up to 32 matrices, the projection and texture stacks up to 4. A
    // push beyond that reports an error and changes nothing.
    if (stack.size() >= (&stack == &S().modelview ? 32u : 4u)) {
        setError(GL_STACK_OVERFLOW);
        return;
    }
    // The new top equals the old one, so nothing about the drawing changes and the batch can go on
    // waiting.
    stack.push_back(stack.back());
}
QX_ES_API(void, PopMatrix, ())
{
    std::vector<Mat4f>& stack = matrixStack();
    // The last matrix has to stay, because other code reads back() without asking.
    if (stack.size() <= 1) {
        setError(GL_STACK_UNDERFLOW);
        return;
    }
    touch();
    stack.pop_back();
}
QX_ES_API(void, Translatef, (GLfloat x, GLfloat y, GLfloat z))
{
    Mat4f m = Mat4f::identity();
    // Elements 12 to 14 are the fourth column, which holds the translation in column order.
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
    // An axis of length zero has no direction and could not be normalised, so the matrix is left
    // as it is.
    if (length == 0)
        return;
    x /= length, y /= length, z /= length;
    float radians = angle * 3.14159265358979323846f / 180.0f;
    float c = std::cos(radians), s = std::sin(radians), t = 1 - c;
    Mat4f m = Mat4f::identity();
    // The usual rotation about a unit axis, with t = 1 - cos. For 90 degrees about z it gives m[0]
    // = 0, m[1] = 1, m[4] = -1 and m[5] = 0, which turns the x axis into the y axis:
    // counterclockwise.
    m.m[0] = x * x * t + c, m.m[4] = x * y * t - z * s, m.m[8] = x * z * t + y * s;
    m.m[1] = y * x * t + z * s, m.m[5] = y * y * t + c, m.m[9] = y * z * t - x * s;
    m.m[2] = z * x * t - y * s, m.m[6] = z * y * t + x * s, m.m[10] = z * z * t + c;
    multiply(m);
}
QX_ES_API(void, Ortho, (GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f))
{
    Mat4f m = Mat4f::identity();
    // Maps the box to -1..1. With l = 0 and r = 640, m[0] is 2/640 and m[12] is -1, so x = 0 goes
    // to -1 and 640 to 1. Equal limits would divide by zero; they are not checked.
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
    Mat4f m{};
    m.m[0] = float(2 * n / (r - l));
    m.m[5] = float(2 * n / (t - b));
    m.m[8] = float((r + l) / (r - l));
    m.m[9] = float((t + b) / (t - b));
    m.m[10] = float(-(f + n) / (f - n));
    // Puts the negated eye z into w, so that the division by w makes distant things smaller. The
    // camera looks along negative z, which makes w positive in front of it.
    m.m[11] = -1;
    m.m[14] = float(-2 * f * n / (f - n));
    multiply(m);
}

// Enables, attributes --------------------------------------------------------

QX_ES_API(void, Enable, (GLenum cap)) { setEnable(cap, true); }
QX_ES_API(void, Disable, (GLenum cap)) { setEnable(cap, false); }

QX_ES_API(GLboolean, IsEnabled, (GLenum cap))
{
    bool* flag = enableFlag(cap);
    if (flag)
        return *flag;
    // Client arrays are asked about through the same call in GL. A capability known to neither
    // table reads as off.
    if (ClientArray* a = clientArray(cap))
        return a->enabled;
    return GL_FALSE;
}

QX_ES_API(void, PushAttrib, (GLbitfield mask))
{
    ContextState& s = S();
    if (s.attribStack.size() >= 16) {
        setError(GL_STACK_OVERFLOW);
        return;
    }
    // The whole state is saved whatever the mask says; the mask is kept beside it and applied by
    // glPopAttrib. The two stacks must therefore grow and shrink together.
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
    // Draws first, while the state to be replaced is still in force.
    touch();
    // A copy, since pop_back destroys the stack's entry.
    const AttribGroups saved = s.attribStack.back();
    GLbitfield mask = s.attribMasks.back();
    s.attribStack.pop_back();
    s.attribMasks.pop_back();
    AttribGroups& a = s.attrib;
    // Groups overlap: many enables belong both to GL_ENABLE_BIT and to the group of their subject.
    // Each branch assigns the same saved values, so restoring one twice does no harm.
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
    if (mask & GL_TEXTURE_BIT) {
        // This brings back the bindings and the active unit in the mirror only. The driver's
        // bindings follow at the next draw or edit, when bindNative compares them.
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
    if (mask & GL_LINE_BIT)
        a.lineWidth = saved.lineWidth, a.enable.lineSmooth = saved.enable.lineSmooth;
    if (mask & GL_POINT_BIT)
        a.pointSize = saved.pointSize, a.enable.pointSmooth = saved.enable.pointSmooth;
    if (mask & GL_TRANSFORM_BIT)
        a.matrixMode = saved.matrixMode, a.enable.normalize = saved.enable.normalize;
    // The branches above changed the mirror alone, so the driver has to be told.
    applyNativeState();
}

QX_ES_API(void, PushClientAttrib, (GLbitfield mask))
{
    (void)mask;
    // The client state is saved whole, pixel storage included.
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
    // Array settings live on the CPU side alone, but pixel storage has a copy in the driver that
    // must follow.
    applyPixelStore();
}

// Colour, depth, polygon, stencil: mirrored, then sent ---------------------

QX_ES_API(void, BlendFunc, (GLenum src, GLenum dst))
{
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
    // Clamped to 0..1 as GL does. ES has no alpha test, so nothing is sent; the comparison is part
    // of the generated fragment shader and this value is its uniform.
    S().attrib.colour.alphaRef = std::min(std::max(ref, 0.0f), 1.0f);
}
QX_ES_API(void, ColorMask, (GLboolean r, GLboolean g, GLboolean b, GLboolean a))
{
    touch();
    bool* m = S().attrib.colour.colourMask;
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
    // Waiting vertices belong to the picture before the clear and must be drawn first. Bits for
    // buffers ES does not have are masked out, because the driver would refuse the whole call for
    // them.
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
    S().attrib.viewport.depthRange[0] = float(n), S().attrib.viewport.depthRange[1] = float(f);
    es.DepthRangef(float(n), float(f));
}
QX_ES_API(void, Viewport, (GLint x, GLint y, GLsizei w, GLsizei h))
{
    touch();
    // The mirror is also read for wide lines, which need the size in pixels, so it must agree with
    // what the driver got.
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
    if (face == GL_FRONT || face == GL_FRONT_AND_BACK)
        p.modeFront = mode;
    if (face == GL_BACK || face == GL_FRONT_AND_BACK)
        p.modeBack = mode;
}
QX_ES_API(void, ShadeModel, (GLenum mode))
{
    touch();
    S().attrib.lighting.shadeModel = mode;
}
QX_ES_API(void, LineWidth, (GLfloat width))
{
    touch();
    // Not passed on to the driver: emitLines builds wide lines itself.
    S().attrib.lineWidth = width;
}
QX_ES_API(void, LineStipple, (GLint, GLushort)) {}
QX_ES_API(void, PointSize, (GLfloat size))
{
    touch();
    // ES has no glPointSize; the value reaches the vertex shader as a uniform.
    S().attrib.pointSize = size;
}
QX_ES_API(void, StencilFunc, (GLenum func, GLint ref, GLuint mask))
{
    touch();
    StencilGroup& s = S().attrib.stencil;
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
QX_ES_API(void, Hint, (GLenum, GLenum)) {}

// Lighting and fog -----------------------------------------------------------

void transformByModelview(const float in[4], float out[4])
{
    // Column order: element [4 * column + row]. With w = 1 the translation in the fourth column
    // counts, with w = 0 it does not.
    const Mat4f& m = S().modelview.back();
    for (int r = 0; r < 4; ++r)
        out[r] = m.m[r] * in[0] + m.m[4 + r] * in[1] + m.m[8 + r] * in[2] + m.m[12 + r] * in[3];
}

QX_ES_API(void, Lightfv, (GLenum light, GLenum pname, const GLfloat* p))
{
    touch();
    if (light < GL_LIGHT0 || light >= GL_LIGHT0 + kLights)
        return;
    Light& l = S().attrib.lighting.light[light - GL_LIGHT0];
    switch (pname) {
    case GL_AMBIENT: std::memcpy(l.ambient.v, p, 16); break;
    case GL_DIFFUSE: std::memcpy(l.diffuse.v, p, 16); break;
    case GL_SPECULAR: std::memcpy(l.specular.v, p, 16); break;
    // By GL's rule a light's position is fixed in eye space by the modelview at the time of this
    // call. Under a translation by (0, 0, -5) the position (1, 2, 3, 1) is kept as (1, 2, -2, 1),
    // and later matrix changes do not move it.
    case GL_POSITION: transformByModelview(p, l.position.v); break;
    case GL_SPOT_DIRECTION: {
        // A direction, so w is 0 and a translation of the modelview does not bend it. Three floats
        // are kept; the fourth place carries the cutoff in setUniforms.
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
    // Padded to four values, because the vector form copies 16 bytes for the colour parameters.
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
    // Enums arrive as floats in this form. Their values are far below 2^24, so a float holds them
    // exactly and the comparison can be plain.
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
    // Part of the program key, so a change selects another program and not just another uniform.
    S().attrib.lighting.colourMaterialMode = mode;
}

QX_ES_API(void, Fogfv, (GLenum pname, const GLfloat* p))
{
    touch();
    FogGroup& f = S().attrib.fog;
    switch (pname) {
    // The mode comes as a float and is turned back into the enum it was.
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
    TexEnv& e = S().attrib.texture.env[S().attrib.texture.activeUnit];
    // Most parameters are enums, so the first value is converted once for all of them. The colour
    // and the scales read p itself.
    GLenum v = GLenum(p[0]);
    switch (pname) {
    case GL_TEXTURE_ENV_MODE: e.mode = v; break;
    case GL_TEXTURE_ENV_COLOR: std::memcpy(e.colour.v, p, 16); break;
    case GL_COMBINE_RGB: e.combineRgb = v; break;
    case GL_COMBINE_ALPHA: e.combineAlpha = v; break;
    // The three enums of each group are consecutive, so the difference to the first is the index:
    // GL_SOURCE2_RGB goes to entry 2.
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
    if (coord < GL_S || coord > GL_Q || pname != GL_TEXTURE_GEN_MODE)
        return;
    // The four coordinates follow each other from GL_S to GL_Q, which the range check above makes
    // certain.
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
        // Object planes apply to the vertex before the modelview, so they are stored as given.
        std::memcpy(g.objectPlane[c].v, p, 16);
    } else if (pname == GL_EYE_PLANE) {
        // Stored as given times the inverse of the modelview of the moment.
        Mat4f inverse;
        if (!invert(S().modelview.back(), inverse))
            inverse = Mat4f::identity();
        // The plane is a row vector multiplied by the inverse from the left. An eye plane is
        // thereby fixed in eye space at the time of this call, like a light's position; later
        // modelview changes leave it alone.
        for (int k = 0; k < 4; ++k)
            g.eyePlane[c].v[k] = p[0] * inverse.m[k * 4] + p[1] * inverse.m[k * 4 + 1] + p[2] * inverse.m[k * 4 + 2] +
                                 p[3] * inverse.m[k * 4 + 3];
    } else if (pname == GL_TEXTURE_GEN_MODE) {
        g.mode[c] = GLenum(p[0]);
    }
}

// Textures -------------------------------------------------------------------

QX_ES_API(void, ActiveTexture, (GLenum unit))
{
    touch();
    int u = int(unit - GL_TEXTURE0);
    if (u < 0 || u >= kTextureUnits) {
        setError(GL_INVALID_ENUM);
        return;
    }
    // The mirror alone changes. The driver's active unit is switched when something is bound or
    // edited.
    S().attrib.texture.activeUnit = u;
}
QX_ES_API(void, BindTexture, (GLenum target, GLuint name))
{
    touch();
    TextureGroup& t = S().attrib.texture;
    if (target == GL_TEXTURE_2D)
        t.bound2D[t.activeUnit] = name;
    else if (target == GL_TEXTURE_RECTANGLE_NV) {
        t.boundRect[t.activeUnit] = name;
        // At the first use as a rectangle the texture gets its own defaults. The binding is
        // entered in the mirror beforehand, because bindForEdit takes the name from there. In
        // other cases the driver's bind waits until the texture is drawn with or edited.
        if (name && !textures[name].rectangle) {
            bindForEdit(target);
            prepareRectangle(name);
        }
    }
}
QX_ES_API(void, GenTextures, (GLsizei n, GLuint* names))
{
    es.GenTextures(n, names);
}
QX_ES_API(void, DeleteTextures, (GLsizei n, const GLuint* names))
{
    touch();
    ContextState& s = S();
    for (GLsizei i = 0; i < n; ++i) {
        // Forgotten here so that a texture that gets the same name later does not inherit this
        // one's size, format or rectangle flag.
        textures.erase(names[i]);
        for (int u = 0; u < kTextureUnits; ++u) {
            if (s.attrib.texture.bound2D[u] == names[i])
                s.attrib.texture.bound2D[u] = 0;
            if (s.attrib.texture.boundRect[u] == names[i])
                s.attrib.texture.boundRect[u] = 0;
            // Deleting a bound texture makes the driver fall back to 0 on that unit. The mirror
            // has to follow, or binding a new texture of the same name would be skipped as already
            // done.
            if (s.nativeBound[u] == names[i])
                s.nativeBound[u] = 0;
        }
    }
    es.DeleteTextures(n, names);
}
QX_ES_API(GLboolean, IsTexture, (GLuint name)) { return es.IsTexture(name); }

QX_ES_API(void, TexParameteri, (GLenum target, GLenum pname, GLint value))
{
    touch();
    if (!bindForEdit(target))
        return;
    switch (pname) {
    case GL_TEXTURE_WRAP_S:
    case GL_TEXTURE_WRAP_T:
    case GL_TEXTURE_WRAP_R:
        // ES 3.0 has neither GL_CLAMP nor a border colour; clamping to the edge is the nearest it
        // offers.
        es.TexParameteri(GL_TEXTURE_2D, pname, value == GL_CLAMP || value == GL_CLAMP_TO_BORDER ? GL_CLAMP_TO_EDGE : value);
        break;
    case GL_TEXTURE_MIN_FILTER:
    case GL_TEXTURE_MAG_FILTER:
    case GL_TEXTURE_BASE_LEVEL:
    case GL_TEXTURE_MAX_LEVEL:
    case GL_TEXTURE_COMPARE_MODE:
        textures[editedTexture(target)].compare = value != GL_NONE;
        es.TexParameteri(GL_TEXTURE_2D, pname, value);
        break;
    case GL_TEXTURE_COMPARE_FUNC:
        es.TexParameteri(GL_TEXTURE_2D, pname, value);
        break;
    case GL_GENERATE_MIPMAP:
        // ES has no such texture parameter. It is remembered, and emTexImage2D makes the mipmaps
        // after each upload of level 0.
        textures[editedTexture(target)].generateMipmap = value != 0;
        break;
    default: break; // borders, priorities, SGIX shadow enums: nothing ES has
    }
}
QX_ES_API(void, TexParameterf, (GLenum target, GLenum pname, GLfloat value)) { emTexParameteri(target, pname, GLint(value)); }
QX_ES_API(void, TexParameterfv, (GLenum target, GLenum pname, const GLfloat* p)) { emTexParameterf(target, pname, p[0]); }
QX_ES_API(void, GetTexParameteriv, (GLenum target, GLenum pname, GLint* out))
{
    touch();
    if (bindForEdit(target))
        es.GetTexParameteriv(GL_TEXTURE_2D, pname, out);
}

QX_ES_API(void, TexImage2D, (GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height, GLint border,
                             GLenum format, GLenum type, const void* pixels))
{
    touch();
    (void)border;
    if (!bindForEdit(target))
        return;
    GLuint name = editedTexture(target);
    // This reference stays valid through prepareRectangle, which looks up the same entry; entries
    // of an unordered_map do not move.
    TextureInfo& info = textures[name];
    if (target == GL_TEXTURE_RECTANGLE_NV)
        prepareRectangle(name);
    // Size and format describe the texture as a whole, so the smaller levels of a mipmap leave
    // them alone.
    if (level == 0) {
        info.width = width, info.height = height, info.internalFormat = internalFormat;
        info.base = baseOf(internalFormat);
    }
    if (isDepthFormat(internalFormat)) {
        // The storage is made without contents; emCopyTexSubImage2D fills it. Other depth formats
        // become 24 bits, the depth that emRenderbufferStorage also picks, because blitting depth
        // needs equal formats on both sides.
        GLint internal = internalFormat == GL_DEPTH_COMPONENT16 ? GL_DEPTH_COMPONENT16 : GL_DEPTH_COMPONENT24;
        uploadPacked(level, internal, width, height, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
        // baseOf takes depth formats for RGBA, so the base is corrected here: a depth texture
        // reads as one grey value.
        info.base = TextureBase::Luminance;
        info.depth = true;
        return;
    }
    if (type == GL_FLOAT) {
        // Float maps (the offset textures): half floats, which ES 3.0
        // filters linearly without an extension.
        GLint internal = format == GL_RG ? GL_RG16F : format == GL_RGB ? GL_RGB16F : GL_RGBA16F;
        GLenum f = format == GL_RG ? GL_RG : format == GL_RGB ? GL_RGB : GL_RGBA;
        uploadPacked(level, internal, width, height, f, GL_FLOAT, pixels);
        return;
    }
    GLint internal;
    GLenum nativeFmt;
    nativeFormat(baseOf(internalFormat), internal, nativeFmt);
    if (!pixels) {
        uploadPacked(level, internal, width, height, nativeFmt, GL_UNSIGNED_BYTE, nullptr);
    } else {
        // The caller's format and the internal format are independent: RGBA pixels given for a
        // luminance texture keep their red channel alone.
        std::vector<unsigned char> packed = fromRgba(toRgba(width, height, format, pixels), baseOf(internalFormat));
        uploadPacked(level, internal, width, height, nativeFmt, GL_UNSIGNED_BYTE, packed.data());
    }
    // The texture is still bound from above, so this acts on the right one.
    if (level == 0 && info.generateMipmap)
        es.GenerateMipmap(GL_TEXTURE_2D);
}

QX_ES_API(void, TexSubImage2D, (GLenum target, GLint level, GLint x, GLint y, GLsizei width, GLsizei height, GLenum format,
                                GLenum type, const void* pixels))
{
    touch();
    if (!bindForEdit(target) || type != GL_UNSIGNED_BYTE || !pixels)
        return;
    // The base recorded when the image was made decides, not the format of this call, because the
    // driver needs the layout the storage was made with.
    TextureBase base = textures[editedTexture(target)].base;
    GLint internal;
    GLenum nativeFmt;
    nativeFormat(base, internal, nativeFmt);
    std::vector<unsigned char> packed = fromRgba(toRgba(width, height, format, pixels), base);
    // The packed rows have no padding, as in uploadPacked; the caller's settings return after the
    // call.
    es.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    es.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    es.PixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    es.PixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    es.TexSubImage2D(GL_TEXTURE_2D, level, x, y, width, height, nativeFmt, GL_UNSIGNED_BYTE, packed.data());
    applyPixelStore();
}

QX_ES_API(void, CopyTexSubImage2D, (GLenum target, GLint level, GLint xo, GLint yo, GLint x, GLint y, GLsizei w, GLsizei h))
{
    touch();
    if (!bindForEdit(target))
        return;
    auto info = textures.find(editedTexture(target));
    // Colour is copied by the driver directly. A texture nothing is known about is treated as
    // colour.
    if (info == textures.end() || !info->second.depth) {
        es.CopyTexSubImage2D(GL_TEXTURE_2D, level, xo, yo, x, y, w, h);
        return;
    }
    // ES copies no depth into textures: the depth buffer is blitted into a
    // framebuffer holding the texture (both 24-bit depth, as GL's copy was).
    ContextState& s = S();
    GLuint framebuffer = 0;
    es.GenFramebuffers(1, &framebuffer);
    es.BindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
    es.FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, info->first, level);
    // This framebuffer has no colour attachment, so its colour output is switched off.
    GLenum none = GL_NONE;
    es.DrawBuffers(1, &none);
    // The scissor would cut the blit too, and glCopyTexSubImage2D is not subject to it.
    bool scissor = s.attrib.enable.scissorTest;
    if (scissor)
        es.Disable(GL_SCISSOR_TEST);
    // The source is the caller's read framebuffer, which was left bound. Blits take corners and
    // not sizes, hence x + w and y + h; depth can be copied with GL_NEAREST only.
    es.BlitFramebuffer(x, y, x + w, y + h, xo, yo, xo + w, yo + h, GL_DEPTH_BUFFER_BIT, GL_NEAREST);
    if (scissor)
        es.Enable(GL_SCISSOR_TEST);
    // Back to the framebuffer the caller has bound, as emBindFramebuffer noted it, before the
    // temporary one is deleted.
    es.BindFramebuffer(GL_DRAW_FRAMEBUFFER, s.drawFramebuffer);
    es.DeleteFramebuffers(1, &framebuffer);
}
QX_ES_API(void, CopyTexImage2D, (GLenum target, GLint level, GLenum internalFormat, GLint x, GLint y, GLsizei w, GLsizei h, GLint))
{
    touch();
    if (!bindForEdit(target))
        return;
    GLuint name = editedTexture(target);
    TextureInfo& info = textures[name];
    if (target == GL_TEXTURE_RECTANGLE_NV)
        prepareRectangle(name);
    info.width = w, info.height = h, info.internalFormat = GLint(internalFormat), info.base = baseOf(GLint(internalFormat));
    GLint internal;
    GLenum nativeFmt;
    nativeFormat(info.base, internal, nativeFmt);
    // The driver gets the unsized format here, not the sized one nativeFormat puts into
    // `internal`.
    es.CopyTexImage2D(GL_TEXTURE_2D, level, GLenum(nativeFmt), x, y, w, h, 0);
}
QX_ES_API(void, GenerateMipmap, (GLenum target))
{
    touch();
    if (bindForEdit(target))
        es.GenerateMipmap(GL_TEXTURE_2D);
}

QX_ES_API(void, GetTexLevelParameteriv, (GLenum target, GLint level, GLenum pname, GLint* out))
{
    // Answered from what was noted at upload, since ES 3.0 has no such query. Levels other than 0
    // and unknown textures give 0. Nothing waiting can change the answer, so no draw is forced.
    auto info = textures.find(editedTexture(target));
    if (info == textures.end() || level != 0) {
        *out = 0;
        return;
    }
    switch (pname) {
    case GL_TEXTURE_WIDTH: *out = info->second.width; break;
    case GL_TEXTURE_HEIGHT: *out = info->second.height; break;
    case GL_TEXTURE_INTERNAL_FORMAT: *out = info->second.internalFormat; break;
    default: *out = 0; break;
    }
}

// Reads level 0 back through a framebuffer of its own (ES has no glGetTexImage).
QX_ES_API(void, GetTexImage, (GLenum target, GLint level, GLenum format, GLenum type, void* pixels))
{
    touch();
    auto info = textures.find(editedTexture(target));
    if (info == textures.end() || level != 0 || type != GL_UNSIGNED_BYTE || !isTextureTarget(target))
        return;
    ContextState& s = S();
    int w = info->second.width, h = info->second.height;
    GLuint framebuffer = 0;
    es.GenFramebuffers(1, &framebuffer);
    es.BindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    es.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, info->first, 0);
    // Read as RGBA first, the one layout ES can be counted on to deliver for these textures, and
    // rearranged below into the caller's format.
    std::vector<unsigned char> rgba(size_t(w) * size_t(h) * 4);
    es.PixelStorei(GL_PACK_ALIGNMENT, 1);
    es.PixelStorei(GL_PACK_ROW_LENGTH, 0);
    es.ReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    es.BindFramebuffer(GL_READ_FRAMEBUFFER, s.readFramebuffer);
    es.DeleteFramebuffers(1, &framebuffer);
    // Luminance textures read back as their red channel, as GL gives them.
    int channels = channelsOf(format);
    const PixelStore& p = s.client.pixels;
    // Rows in the caller's memory follow the pack alignment: 5 RGB pixels are 15 bytes and lie 16
    // apart with an alignment of 4.
    size_t rowBytes = size_t(w) * size_t(channels);
    size_t align = size_t(std::max(p.packAlignment, 1));
    rowBytes = (rowBytes + align - 1) / align * align;
    unsigned char* out = static_cast<unsigned char*>(pixels);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const unsigned char* src = &rgba[(size_t(y) * size_t(w) + size_t(x)) * 4];
            unsigned char* d = out + size_t(y) * rowBytes + size_t(x) * size_t(channels);
            switch (format) {
            case GL_RGBA: std::memcpy(d, src, 4); break;
            case GL_RGB: std::memcpy(d, src, 3); break;
            case GL_BGRA: d[0] = src[2], d[1] = src[1], d[2] = src[0], d[3] = src[3]; break;
            case GL_BGR: d[0] = src[2], d[1] = src[1], d[2] = src[0]; break;
            case GL_ALPHA: d[0] = src[3]; break;
            case GL_LUMINANCE_ALPHA: d[0] = src[0], d[1] = src[3]; break;
            default: d[0] = src[0]; break;
            }
        }
    applyPixelStore();
}

QX_ES_API(void, PixelStorei, (GLenum pname, GLint value))
{
    // Kept in the mirror because uploads and conversions change the driver's values for a moment
    // and because toRgba reads the layout from here. The batch holds no pixels, so nothing needs
    // to be drawn first.
    PixelStore& p = S().client.pixels;
    switch (pname) {
    case GL_PACK_ALIGNMENT: p.packAlignment = value; break;
    case GL_UNPACK_ALIGNMENT: p.unpackAlignment = value; break;
    case GL_PACK_ROW_LENGTH: p.packRowLength = value; break;
    case GL_UNPACK_ROW_LENGTH: p.unpackRowLength = value; break;
    case GL_PACK_SKIP_ROWS: p.packSkipRows = value; break;
    case GL_PACK_SKIP_PIXELS: p.packSkipPixels = value; break;
    case GL_UNPACK_SKIP_ROWS: p.unpackSkipRows = value; break;
    case GL_UNPACK_SKIP_PIXELS: p.unpackSkipPixels = value; break;
    default: return; // byte swapping and the like: ES has none
    }
    es.PixelStorei(pname, value);
}

// Framebuffers, read-back and the rest: ES 3.0 has them ---------------------

QX_ES_API(void, BindFramebuffer, (GLenum target, GLuint fb))
{
    touch();
    ContextState& s = S();
    // GL_FRAMEBUFFER stands for both reading and drawing. The two names are what the copying
    // functions restore and what the buffer selection below asks.
    if (target == GL_FRAMEBUFFER || target == GL_READ_FRAMEBUFFER)
        s.readFramebuffer = fb;
    if (target == GL_FRAMEBUFFER || target == GL_DRAW_FRAMEBUFFER)
        s.drawFramebuffer = fb;
    es.BindFramebuffer(target, fb);
}
QX_ES_API(void, GenFramebuffers, (GLsizei n, GLuint* fb)) { es.GenFramebuffers(n, fb); }
QX_ES_API(void, DeleteFramebuffers, (GLsizei n, const GLuint* fb))
{
    touch();
    es.DeleteFramebuffers(n, fb);
}
QX_ES_API(void, GenRenderbuffers, (GLsizei n, GLuint* rb)) { es.GenRenderbuffers(n, rb); }
QX_ES_API(void, DeleteRenderbuffers, (GLsizei n, const GLuint* rb)) { es.DeleteRenderbuffers(n, rb); }
QX_ES_API(void, BindRenderbuffer, (GLenum target, GLuint rb)) { es.BindRenderbuffer(target, rb); }
QX_ES_API(void, RenderbufferStorage, (GLenum target, GLenum format, GLsizei w, GLsizei h))
{
    // ES wants a sized format for a renderbuffer; 24 bits match the depth textures made here, so
    // depth can be blitted between them.
    es.RenderbufferStorage(target, format == GL_DEPTH_COMPONENT ? GL_DEPTH_COMPONENT24 : format, w, h);
}
QX_ES_API(void, FramebufferRenderbuffer, (GLenum target, GLenum attachment, GLenum rbTarget, GLuint rb))
{
    touch();
    es.FramebufferRenderbuffer(target, attachment, rbTarget, rb);
}
QX_ES_API(void, FramebufferTexture2D, (GLenum target, GLenum attachment, GLenum texTarget, GLuint tex, GLint level))
{
    touch();
    // Rectangle textures are 2D textures to the driver, so their target is translated; others,
    // such as cube faces, pass as they are.
    es.FramebufferTexture2D(target, attachment, isTextureTarget(texTarget) ? GL_TEXTURE_2D : texTarget, tex, level);
}
QX_ES_API(GLenum, CheckFramebufferStatus, (GLenum target)) { return es.CheckFramebufferStatus(target); }
QX_ES_API(void, BlitFramebuffer, (GLint a, GLint b, GLint c, GLint d, GLint e, GLint f, GLint g, GLint h, GLbitfield mask, GLenum filter))
{
    touch();
    es.BlitFramebuffer(a, b, c, d, e, f, g, h, mask, filter);
}
QX_ES_API(void, ReadPixels, (GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type, void* pixels))
{
    touch();
    // This combination needs no conversion, and the driver honours the pack settings itself.
    if (format == GL_RGBA && type == GL_UNSIGNED_BYTE) {
        es.ReadPixels(x, y, w, h, format, type, pixels);
        return;
    }
    // Other layouts from RGBA, as ES reads only that for sure.
    std::vector<unsigned char> rgba(size_t(w) * size_t(h) * 4);
    es.PixelStorei(GL_PACK_ALIGNMENT, 1);
    es.PixelStorei(GL_PACK_ROW_LENGTH, 0);
    es.ReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    applyPixelStore();
    if (type != GL_UNSIGNED_BYTE)
        return;
    int channels = channelsOf(format);
    // The row padding follows the caller's pack alignment, which was set to 1 for the read into
    // the temporary buffer and is applied here by hand.
    size_t rowBytes = size_t(w) * size_t(channels);
    size_t align = size_t(std::max(S().client.pixels.packAlignment, 1));
    rowBytes = (rowBytes + align - 1) / align * align;
    for (GLsizei row = 0; row < h; ++row)
        for (GLsizei col = 0; col < w; ++col) {
            const unsigned char* s = &rgba[(size_t(row) * size_t(w) + size_t(col)) * 4];
            unsigned char* d = static_cast<unsigned char*>(pixels) + size_t(row) * rowBytes + size_t(col) * size_t(channels);
            for (int k = 0; k < channels; ++k)
                d[k] = format == GL_ALPHA ? s[3] : s[k];
        }
}
QX_ES_API(void, ReadBuffer, (GLenum mode))
{
    touch();
    ContextState& s = S();
    // A framebuffer made by the caller has no front or back buffer, just attachments, and ES has
    // no front buffer to read from in a window either.
    if (mode == GL_BACK || mode == GL_FRONT)
        mode = s.readFramebuffer ? GL_COLOR_ATTACHMENT0 : GL_BACK;
    es.ReadBuffer(mode);
}
QX_ES_API(void, DrawBuffer, (GLenum mode))
{
    touch();
    ContextState& s = S();
    // ES takes GL_BACK alone for the window and attachments alone for other framebuffers, so the
    // mode is replaced by whichever fits what is bound. GL_NONE is passed on, as depth-only
    // drawing needs it.
    GLenum buffer = mode == GL_NONE ? GL_NONE : s.drawFramebuffer ? GL_COLOR_ATTACHMENT0 : GL_BACK;
    es.DrawBuffers(1, &buffer);
}
QX_ES_API(void, DrawPixels, (GLsizei, GLsizei, GLenum, GLenum, const void*)) {}
QX_ES_API(void, WindowPos2i, (GLint, GLint)) {}
QX_ES_API(GLint, RenderMode, (GLenum)) { return 0; }
QX_ES_API(void, FeedbackBuffer, (GLsizei, GLenum, GLfloat*)) {}

QX_ES_API(void, Finish, ())
{
    touch();
    es.Finish();
}
QX_ES_API(void, Flush, ())
{
    touch();
    es.Flush();
}
QX_ES_API(GLsync, FenceSync, (GLenum condition, GLbitfield flags))
{
    // The waiting batch has to reach the driver before the fence, or the fence would signal
    // without covering it.
    touch();
    return es.FenceSync(condition, flags);
}
QX_ES_API(GLenum, ClientWaitSync, (GLsync sync, GLbitfield flags, GLuint64 timeout))
{
    touch();
    return es.ClientWaitSync(sync, flags, timeout);
}
QX_ES_API(void, DeleteSync, (GLsync sync)) { es.DeleteSync(sync); }

QX_ES_API(GLenum, GetError, ())
{
    // Drawing first lets an error of the waiting draw show up in this call. The emulation's own
    // error is given before the driver's, which stays for the next call.
    touch();
    ContextState& s = S();
    if (s.error != GL_NO_ERROR) {
        GLenum e = s.error;
        s.error = GL_NO_ERROR;
        return e;
    }
    return es.GetError();
}
QX_ES_API(const GLubyte*, GetString, (GLenum name)) { return es.GetString(name); }
QX_ES_API(const GLubyte*, GetStringi, (GLenum name, GLuint index)) { return es.GetStringi(name, index); }

// glGet: the emulated state from the mirror, the rest from the driver -------

// True when the mirror answers; `out` gets up to 16 values.
bool mirrored(GLenum pname, float* out, int& count)
{
    // The values go through floats for all kinds of query. Enums, names and counts are exact in a
    // float up to 2^24. `count` tells the caller how many to copy.
    ContextState& s = S();
    const AttribGroups& a = s.attrib;
    count = 1;
    switch (pname) {
    // 64 bytes are the 16 floats of a matrix, the largest answer and the reason callers give room
    // for 16.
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

QX_ES_API(void, GetFloatv, (GLenum pname, GLfloat* out))
{
    touch();
    // Filled by mirrored() first rather than writing to `out` directly, so that the same code
    // serves the double, integer and boolean forms.
    float values[16];
    int count = 0;
    if (mirrored(pname, values, count)) {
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
    // The one boolean query with four answers in the mirror; it is handled here and not in
    // mirrored(), so the other forms leave it to the driver.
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

// Display lists --------------------------------------------------------------

QX_ES_API(GLuint, GenLists, (GLsizei range))
{
    // Gives out consecutive numbers. The entries are created empty at once, so glIsList knows them
    // before they are compiled. Lists are shared by the contexts, like textures.
    GLuint first = nextList;
    nextList += GLuint(range);
    for (GLsizei i = 0; i < range; ++i)
        lists[first + GLuint(i)];
    return first;
}
QX_ES_API(GLboolean, IsList, (GLuint list)) { return lists.count(list) ? GL_TRUE : GL_FALSE; }
QX_ES_API(void, DeleteLists, (GLuint list, GLsizei range))
{
    for (GLsizei i = 0; i < range; ++i)
        lists.erase(list + GLuint(i));
}
QX_ES_API(void, CallList, (GLuint list))
{
    // An unknown list is passed over without an error, as GL does. While another list is compiled
    // this call is recorded itself, so the inner list is looked up at replay and a later new
    // version of it is used.
    auto found = lists.find(list);
    if (found == lists.end())
        return;
    // Copied: a list may be compiled again while it runs.
    std::vector<std::function<void()>> commands = found->second;
    for (auto& command : commands)
        command();
}

void installRecording();

QX_ES_API(void, NewList, (GLuint list, GLenum mode))
{
    // Lists cannot be nested in their making, and 0 is not a list name.
    if (compiling || list == 0) {
        setError(GL_INVALID_OPERATION);
        return;
    }
    touch();
    compilingList = list;
    executeWhileCompiling = mode == GL_COMPILE_AND_EXECUTE;
    lists[list].clear();
    // Taken after the entry exists. Recording changes the global table, so from here on the calls
    // of any context are compiled until glEndList.
    compiling = &lists[list];
    // Saved before installRecording overwrites the table: emEndList restores from this copy, and
    // the recorded commands call through it.
    executing = glTable;
    installRecording();
}
QX_ES_API(void, EndList, ())
{
    if (!compiling) {
        setError(GL_INVALID_OPERATION);
        return;
    }
    // Puts the direct functions back in one assignment. `executing` keeps its contents, which the
    // compiled lists go on using.
    glTable = executing;
    compiling = nullptr;
    compilingList = 0;
    executeWhileCompiling = false;
}

// Recording: each compiled call is kept with its arguments and replayed
// through the table; calls that pass pointers keep a copy of what they point to.
#define QX_GL_FUNCTION(ret, name, params, args)                   \
    ret GLAPIENTRY rec##name params                               \
    {                                                             \
        record([=]() { executing.name args; });                   \
        return (ret)0;                                            \
    }
#include "platform/gles/GlFunctionList.inc"
#undef QX_GL_FUNCTION

// A copy by value that a lambda can capture. p must point to at least N floats.
template <size_t N>
std::array<float, N> copyOf(const GLfloat* p)
{
    std::array<float, N> a{};
    std::copy(p, p + N, a.begin());
    return a;
}

size_t parameterCount(GLenum pname)
{
    switch (pname) {
    case GL_AMBIENT: case GL_DIFFUSE: case GL_SPECULAR: case GL_EMISSION: case GL_POSITION:
    case GL_AMBIENT_AND_DIFFUSE: case GL_FOG_COLOR: case GL_TEXTURE_ENV_COLOR: case GL_EYE_PLANE:
    case GL_OBJECT_PLANE: case GL_LIGHT_MODEL_AMBIENT: case GL_TEXTURE_BORDER_COLOR: return 4;
    case GL_SPOT_DIRECTION: return 3;
    default: return 1;
    }
}

// These replace the generated recorders for calls that take pointers. A generated one would keep
// the address, and by the time the list runs the caller's array may hold something else or be
// gone.
void keepColor3fv(const GLfloat* v) { auto c = copyOf<3>(v); record([c]() { executing.Color3fv(c.data()); }); }
void keepColor4fv(const GLfloat* v) { auto c = copyOf<4>(v); record([c]() { executing.Color4fv(c.data()); }); }
void keepNormal3fv(const GLfloat* v) { auto c = copyOf<3>(v); record([c]() { executing.Normal3fv(c.data()); }); }
void keepVertex2fv(const GLfloat* v) { auto c = copyOf<2>(v); record([c]() { executing.Vertex2fv(c.data()); }); }
void keepVertex3fv(const GLfloat* v) { auto c = copyOf<3>(v); record([c]() { executing.Vertex3fv(c.data()); }); }
void keepTexCoord2fv(const GLfloat* v) { auto c = copyOf<2>(v); record([c]() { executing.TexCoord2fv(c.data()); }); }
void keepSecondaryColor3fv(const GLfloat* v) { auto c = copyOf<3>(v); record([c]() { executing.SecondaryColor3fv(c.data()); }); }
void keepMultiTexCoord2fv(GLenum u, const GLfloat* v) { auto c = copyOf<2>(v); record([u, c]() { executing.MultiTexCoord2fv(u, c.data()); }); }
void keepMultiTexCoord3fv(GLenum u, const GLfloat* v) { auto c = copyOf<3>(v); record([u, c]() { executing.MultiTexCoord3fv(u, c.data()); }); }
void keepMultiTexCoord4fv(GLenum u, const GLfloat* v) { auto c = copyOf<4>(v); record([u, c]() { executing.MultiTexCoord4fv(u, c.data()); }); }
void keepMultMatrixf(const GLfloat* v) { auto c = copyOf<16>(v); record([c]() { executing.MultMatrixf(c.data()); }); }
void keepLoadMatrixf(const GLfloat* v) { auto c = copyOf<16>(v); record([c]() { executing.LoadMatrixf(c.data()); }); }
void keepMultMatrixd(const GLdouble* v)
{
    // Matrices are copied whole in double precision; the narrowing to float happens at replay, in
    // the function for direct calls.
    std::array<double, 16> c;
    std::copy(v, v + 16, c.begin());
    record([c]() { executing.MultMatrixd(c.data()); });
}
void keepLoadMatrixd(const GLdouble* v)
{
    std::array<double, 16> c;
    std::copy(v, v + 16, c.begin());
    record([c]() { executing.LoadMatrixd(c.data()); });
}
void keepLightfv(GLenum l, GLenum p, const GLfloat* v) { auto c = copyOf<4>(v); record([l, p, c]() { executing.Lightfv(l, p, c.data()); }); (void)parameterCount; }
void keepMaterialfv(GLenum f, GLenum p, const GLfloat* v) { auto c = copyOf<4>(v); record([f, p, c]() { executing.Materialfv(f, p, c.data()); }); }
void keepLightModelfv(GLenum p, const GLfloat* v) { auto c = copyOf<4>(v); record([p, c]() { executing.LightModelfv(p, c.data()); }); }
void keepFogfv(GLenum p, const GLfloat* v) { auto c = copyOf<4>(v); record([p, c]() { executing.Fogfv(p, c.data()); }); }
void keepTexEnvfv(GLenum t, GLenum p, const GLfloat* v) { auto c = copyOf<4>(v); record([t, p, c]() { executing.TexEnvfv(t, p, c.data()); }); }
void keepTexGenfv(GLenum t, GLenum p, const GLfloat* v) { auto c = copyOf<4>(v); record([t, p, c]() { executing.TexGenfv(t, p, c.data()); }); }
void keepTexParameterfv(GLenum t, GLenum p, const GLfloat* v) { auto c = copyOf<4>(v); record([t, p, c]() { executing.TexParameterfv(t, p, c.data()); }); }

// Arrays are read when the list is compiled, as GL does: the vertices are
// kept and drawn again as one glBegin/glEnd.
void recordVertices(GLenum mode, GLsizei count, const std::function<GLint(GLsizei)>& index)
{
    // The array's enables and pointers are looked at now, while the list is compiled, because
    // glEnableClientState and the pointer calls are not recorded.
    if (!S().client.vertex.enabled || count <= 0)
        return;
    std::vector<StreamVertex> v;
    for (GLsizei i = 0; i < count; ++i)
        v.push_back(arrayVertex(index(i)));
    // Attributes without an array were filled from the current values at compile time, but shade
    // model, polygon mode and line width are those in force when the list runs, since assemble
    // reads them.
    record([mode, v]() { assemble(mode, v); });
}
void keepDrawArrays(GLenum mode, GLint first, GLsizei count)
{
    recordVertices(mode, count, [first](GLsizei i) { return first + i; });
}
void keepDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices)
{
    // As in direct drawing, a null index pointer draws nothing.
    if (indices)
        recordVertices(mode, count, [type, indices](GLsizei i) { return elementAt(type, indices, i); });
}
void keepMultiDrawArrays(GLenum mode, const GLint* first, const GLsizei* count, GLsizei drawcount)
{
    for (GLsizei k = 0; k < drawcount; ++k)
        keepDrawArrays(mode, first[k], count[k]);
}
void keepMultiDrawElements(GLenum mode, const GLsizei* count, GLenum type, const void* const* indices, GLsizei drawcount)
{
    for (GLsizei k = 0; k < drawcount; ++k)
        keepDrawElements(mode, count[k], type, indices[k]);
}

// Calls that are carried out at once even while a list is compiled (GL's
// own list, plus the texture uploads, which the show makes outside lists).
const char* const kNotCompiled[] = {
    "GenLists", "DeleteLists", "IsList", "NewList", "EndList", "GenTextures", "DeleteTextures", "IsTexture",
    "GetBooleanv", "GetDoublev", "GetError", "GetFloatv", "GetIntegerv", "GetString", "GetStringi",
    "GetTexImage", "GetTexLevelParameteriv", "GetTexParameteriv", "IsEnabled", "ReadPixels", "PixelStorei",
    "Finish", "Flush", "FenceSync", "ClientWaitSync", "DeleteSync", "EnableClientState", "DisableClientState",
    "ClientActiveTexture", "VertexPointer", "ColorPointer", "NormalPointer", "TexCoordPointer",
    "SecondaryColorPointer", "PushClientAttrib", "PopClientAttrib", "RenderMode", "FeedbackBuffer",
    "GenFramebuffers", "GenRenderbuffers", "DeleteFramebuffers", "DeleteRenderbuffers", "CheckFramebufferStatus",
    "BindFramebuffer", "BindRenderbuffer", "RenderbufferStorage", "FramebufferRenderbuffer",
    "FramebufferTexture2D", "BlitFramebuffer", "TexImage2D", "TexSubImage2D", "GenerateMipmap", nullptr};

// Compares the name against the list up to its null end. It runs once per function at each
// glNewList, not at each call.
bool notCompiled(const char* name)
{
    for (const char* const* n = kNotCompiled; *n; ++n)
        if (std::strcmp(*n, name) == 0)
            return true;
    return false;
}

void installRecording()
{
// Functions that are not to be compiled keep their direct entry in glTable. The others get the
// generated recorder, which copies the arguments as they are.
#define QX_GL_FUNCTION(ret, name, params, args) \
    if (!notCompiled(#name))                    \
        glTable.name = rec##name;
#include "platform/gles/GlFunctionList.inc"
#undef QX_GL_FUNCTION
    // After the loop above, which had put the generated recorders into these entries too.
    glTable.Color3fv = keepColor3fv;
    glTable.Color4fv = keepColor4fv;
    glTable.Normal3fv = keepNormal3fv;
    glTable.Vertex2fv = keepVertex2fv;
    glTable.Vertex3fv = keepVertex3fv;
    glTable.TexCoord2fv = keepTexCoord2fv;
    glTable.SecondaryColor3fv = keepSecondaryColor3fv;
    glTable.MultiTexCoord2fv = keepMultiTexCoord2fv;
    glTable.MultiTexCoord3fv = keepMultiTexCoord3fv;
    glTable.MultiTexCoord4fv = keepMultiTexCoord4fv;
    glTable.MultMatrixf = keepMultMatrixf;
    glTable.LoadMatrixf = keepLoadMatrixf;
    glTable.MultMatrixd = keepMultMatrixd;
    glTable.LoadMatrixd = keepLoadMatrixd;
    glTable.Lightfv = keepLightfv;
    glTable.Materialfv = keepMaterialfv;
    glTable.LightModelfv = keepLightModelfv;
    glTable.Fogfv = keepFogfv;
    glTable.TexEnvfv = keepTexEnvfv;
    glTable.TexGenfv = keepTexGenfv;
    glTable.TexParameterfv = keepTexParameterfv;
    glTable.DrawArrays = keepDrawArrays;
    glTable.DrawElements = keepDrawElements;
    glTable.MultiDrawArrays = keepMultiDrawArrays;
    glTable.MultiDrawElements = keepMultiDrawElements;
}

} // namespace

bool loadVertexProgram(GLuint id, const std::string& text, std::string& error)
{
    // Translated before anything is touched, so a program with an error leaves the one loaded
    // earlier under this id in working order. `error` is written on failure only.
    GlslVertexProgram translated = translateVertexProgram(text);
    if (!translated.ok) {
        error = translated.error;
        return false;
    }
    // The waiting vertices were given under the old text and are drawn with it.
    touch();
    vertexPrograms[id] = translated.source;
    // The wide version was made from the old text as well and is made anew when it is needed.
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
    // Waiting vertices may still need the text. Once it is gone, drawsWithVertexProgram says no
    // for this id and drawing falls back to the fixed function, even while the id stays bound.
    touch();
    vertexPrograms.erase(id);
}

void bindVertexProgram(GLuint id)
{
    touch();
    // An id without a loaded text may be bound; drawing then uses the fixed function until the
    // text is there.
    boundVertexProgram = id;
}

void trackMatrix(GLuint address, GLenum matrix, GLenum transform, int textureUnit)
{
    // Tracking works in blocks of four registers, so the address must be a multiple of 4: address
    // 8 is slot 2. Others are ignored. Passing GL_NONE as the matrix ends the tracking.
    if (address % 4 || address >= GLuint(kVpRegisters))
        return;
    touch();
    vpTracked[address / 4] = {matrix, transform, textureUnit};
}

void programParameter(GLuint index, const GLfloat v[4])
{
    if (index >= GLuint(kVpRegisters))
        return;
    // Parameters are sent at draw time, so what waits must go out with the old value.
    touch();
    std::memcpy(vpParameters[index], v, 4 * sizeof(float));
}

// Returns the number to select the shader by, counted from 1, or 0 with `error` filled in when the
// text cannot be translated.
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
            // Matrices of the stages are not part of the generated text, since they are uniforms.
            // Two shaders can share their text and differ there, so the stages of the latest load
            // are taken over.
            std::memcpy(&textureShaders[i].stages, &translated.stages, sizeof translated.stages);
            return unsigned(i + 1);
        }
    // Added at the end and not removed again, so numbers handed out earlier stay valid.
    textureShaders.push_back(translated);
    return unsigned(textureShaders.size());
}

void selectTextureShader(unsigned id)
{
    // These functions are not in glTable, so they must see to recording themselves. The work is
    // put into a lambda that either runs now or is kept in the list; an unknown number is ignored
    // when it runs.
    auto select = [id]() {
        if (id == 0 || id > textureShaders.size())
            return;
        touch();
        currentTextureShader = id;
        const GlslTextureShader& ts = textureShaders[id - 1];
        // Selecting a shader loads its own offset matrices. Stages without an input leave the
        // unit's matrix alone; a later offsetTextureMatrix can change either kind.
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
    // Copied now, because the lambda may run from a display list after the caller's array is gone.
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

void installEmulation()
{
// Each name in the function list needs an em function above, or this does not compile. The table
// then holds the direct functions; glNewList swaps in the recorders.
#define QX_GL_FUNCTION(ret, name, params, args) glTable.name = em##name;
#include "platform/gles/GlFunctionList.inc"
#undef QX_GL_FUNCTION
}

ContextState& current()
{
    return S();
}

// Makes a context's state the active one, creating it at its first selection. It changes the
// emulation's side only; making the context current in the driver is the caller's part.
void selectContext(void* context)
{
    auto& slot = contexts[context];
    if (!slot) {
        slot = std::make_unique<ContextState>();
        initialiseState(*slot);
    }
    active = slot.get();
}

void forgetContext(void* context)
{
    auto found = contexts.find(context);
    if (found == contexts.end())
        return;
    // `active` must not point to the state that is about to be freed; the next call gets the
    // fallback of S().
    if (active == found->second.get())
        active = nullptr;
    // The cache is keyed by the state's address. A context made later could get the same address
    // and would then find programs of the one that is gone.
    programCaches.erase(found->second.get());
    contexts.erase(found);
}

} // namespace gles
