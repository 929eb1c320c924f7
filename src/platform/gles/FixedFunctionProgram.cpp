// FixedFunctionProgram.cpp -- the program texts for one state combination.
//
// The lighting follows GL 1.x's equation per vertex (ambient, diffuse,
// specular with the infinite viewer unless asked otherwise, attenuation and
// spot lights), the fog its linear, exp and exp2 factors on the absolute eye
// depth (or the fog coordinate), the texture environments their tables for
// each base format.
#include "platform/gles/FixedFunctionProgram.h"

#include <sstream>

namespace gles {

// Flattens the key into a byte string in which fields that cannot affect the program text are left
// out, so keys differing only in those compare equal. Each optional group follows the value that
// decides whether it is present (target, envMode, lighting), which keeps differing layouts from
// reading alike.
std::string ProgramKey::bytes() const
{
    std::string out;
    // Appends the value in the machine's own byte order, so the string suits comparison within one
    // process rather than storage or exchange.
    auto put = [&out](unsigned value) { out.append(reinterpret_cast<const char*>(&value), sizeof value); };
    for (const UnitKey& u : unit) {
        put(u.target);
        // An inactive unit leaves just its zero target, whatever its other fields still hold.
        if (!u.target)
            continue;
        put(unsigned(u.base));
        put(u.envMode);
        if (u.envMode == GL_COMBINE) {
            put(u.combineRgb);
            put(u.combineAlpha);
            for (int i = 0; i < 3; ++i) {
                put(u.sourceRgb[i]);
                put(u.sourceAlpha[i]);
                put(u.operandRgb[i]);
                put(u.operandAlpha[i]);
            }
        }
        // Three fields share one word, so texGen and texGenObject must each stay below 256. With
        // texGen 3, texGenObject 1 and shadow 1 the word is 3 + 256 + 65536 = 65795.
        put(u.texGen | (u.texGenObject << 8) | (u.shadow << 16));
    }
    put(lighting);
    if (lighting) {
        // One bit per light in each mask; a mask wider than eight bits would run into its
        // neighbour.
        put(lights | (lightPositional << 8) | (lightSpot << 16));
        put(colourMaterial ? colourMaterialMode : 0);
        put(twoSide | (normalize << 1) | (separateSpecular << 2) | (localViewer << 3) | (flatLighting << 4));
    }
    put(fogMode);
    // Written even with fog off, because the vertex text chooses the source of qx_fogDistance
    // without looking at fogMode.
    put(fogFromCoordinate);
    put(alphaFunc);
    put(colourSum | (points << 1) | (vertexProgram << 2));
    put(textureShader);
    return out;
}

namespace {

// Component letters by index: bit c of texGen and texGenObject refers to letter c, so bit 0 is s
// and bit 3 is q.
const char* kCoordinate = "stpq";

// Appends one lit side as a braced GLSL block, so a second call for the back can reuse the same
// local names. The text before it must already define eye and whatever the normal expression
// names; side is the prefix of the two outputs it assigns.
void lightingCode(std::ostringstream& s, const ProgramKey& key, const char* side, const char* normal)
{
    // A tracked material property reads the vertex colour in place of its uniform.
    // GL_AMBIENT_AND_DIFFUSE switches two of them at once, and tracking diffuse also makes the
    // vertex alpha the lit alpha.
    bool cmAmbient = key.colourMaterial &&
                     (key.colourMaterialMode == GL_AMBIENT || key.colourMaterialMode == GL_AMBIENT_AND_DIFFUSE);
    bool cmDiffuse = key.colourMaterial &&
                     (key.colourMaterialMode == GL_DIFFUSE || key.colourMaterialMode == GL_AMBIENT_AND_DIFFUSE);
    bool cmSpecular = key.colourMaterial && key.colourMaterialMode == GL_SPECULAR;
    bool cmEmission = key.colourMaterial && key.colourMaterialMode == GL_EMISSION;
    s << "    {\n";
    s << "        vec4 matAmbient = " << (cmAmbient ? "qx_colour" : "qx_matAmbient") << ";\n";
    s << "        vec4 matDiffuse = " << (cmDiffuse ? "qx_colour" : "qx_matDiffuse") << ";\n";
    s << "        vec4 matSpecular = " << (cmSpecular ? "qx_colour" : "qx_matSpecular") << ";\n";
    s << "        vec4 matEmission = " << (cmEmission ? "qx_colour" : "qx_matEmission") << ";\n";
    s << "        vec3 n = " << normal << ";\n";
    s << "        vec3 c = matEmission.rgb + matAmbient.rgb * qx_modelAmbient.rgb;\n";
    s << "        vec3 specular = vec3(0.0);\n";
    for (int i = 0; i < kLights; ++i) {
        // The masks are resolved here, not in the shader, so a disabled light costs no GLSL and
        // changing a mask needs another program.
        if (!(key.lights & (1 << i)))
            continue;
        bool positional = key.lightPositional & (1 << i);
        bool spot = key.lightSpot & (1 << i);
        s << "        {\n";
        if (positional) {
            // The light's xyz is used as it stands, with no division by w, so the uniform must
            // hold an eye space point already divided.
            s << "            vec3 d = qx_lightPosition[" << i << "].xyz - eye.xyz;\n";
            s << "            float dist = length(d);\n";
            // The floor avoids dividing by zero when the vertex sits on the light; l is then the
            // zero vector and the diffuse term vanishes.
            s << "            vec3 l = d / max(dist, 1e-20);\n";
            // Coefficients x, y, z are constant, linear and quadratic. With 1, 0, 0.25 and a
            // distance of 2, att is 1 / (1 + 0 + 1) = 0.5.
            s << "            float att = 1.0 / (qx_lightAttenuation[" << i << "].x + qx_lightAttenuation[" << i
              << "].y * dist + qx_lightAttenuation[" << i << "].z * dist * dist);\n";
        } else {
            s << "            vec3 l = normalize(qx_lightPosition[" << i << "].xyz);\n";
            s << "            float att = 1.0;\n";
        }
        if (spot) {
            // sd is the cosine between the spot axis and the ray from light to vertex, so larger
            // means nearer the axis. With w at 0.5 and exponent 2, sd 0.8 gives 0.64 and sd 0.4
            // gives 0. The max matters for cutoffs beyond 90 degrees, where a negative sd passes
            // the test and pow is undefined for it.
            s << "            float sd = dot(-l, normalize(qx_lightSpotDirection[" << i << "].xyz));\n";
            s << "            att *= sd >= qx_lightSpotDirection[" << i << "].w ? pow(max(sd, 0.0), qx_lightAttenuation["
              << i << "].w) : 0.0;\n";
        }
        s << "            float nl = max(dot(n, l), 0.0);\n";
        // The ambient part does not depend on nl, so a surface turned away from the light still
        // receives it, scaled by attenuation and spot.
        s << "            c += att * (matAmbient.rgb * qx_lightAmbient[" << i << "].rgb + nl * matDiffuse.rgb * qx_lightDiffuse["
          << i << "].rgb);\n";
        // The eye is at the origin of eye space, so minus the normalized position points to the
        // viewer; otherwise the viewer is taken as infinitely far along +z.
        if (key.localViewer)
            s << "            vec3 h = normalize(l - normalize(eye.xyz));\n";
        else
            s << "            vec3 h = normalize(l + vec3(0.0, 0.0, 1.0));\n";
        s << "            float nh = max(dot(n, h), 0.0);\n";
        // A surface facing away gets no highlight even where nh is positive. Zero shininess has
        // its own branch because pow(0, 0) is undefined in GLSL.
        s << "            float sf = nl > 0.0 ? (qx_shininess > 0.0 ? pow(nh, qx_shininess) : 1.0) : 0.0;\n";
        s << "            specular += att * sf * matSpecular.rgb * qx_lightSpecular[" << i << "].rgb;\n";
        s << "        }\n";
    }
    // Keeping specular apart lets the fragment stage add it after texturing. With c 0.9, specular
    // 0.4 and a modulating texel of 0.5, the separate form gives 0.45 + 0.4 = 0.85, while the
    // joined form clamps to 1.0 first and gives 0.5.
    if (key.separateSpecular) {
        s << "        " << side << "Colour = vec4(clamp(c, 0.0, 1.0), matDiffuse.a);\n";
        s << "        " << side << "Secondary = vec4(clamp(specular, 0.0, 1.0), 1.0);\n";
    } else {
        s << "        " << side << "Colour = vec4(clamp(c + specular, 0.0, 1.0), matDiffuse.a);\n";
        s << "        " << side << "Secondary = vec4(0.0, 0.0, 0.0, 1.0);\n";
    }
    s << "    }\n";
}

} // namespace

// Builds the vertex stage for fixed-function transform. Its outputs are declared under the same
// key conditions as the inputs in fragmentShaderSource, so both must be given the same key; when
// vertexProgram is set, that function reads differently named inputs instead.
std::string vertexShaderSource(const ProgramKey& key)
{
    std::ostringstream s;
    // GLSL ES requires the version directive before anything else, so nothing may be written to
    // the stream ahead of it.
    s << "#version 300 es\n";
    s << "layout(location = " << kAttribPosition << ") in vec4 qx_position;\n";
    s << "layout(location = " << kAttribColour << ") in vec4 qx_colour;\n";
    s << "layout(location = " << kAttribSecondary << ") in vec4 qx_secondary;\n";
    s << "layout(location = " << kAttribNormal << ") in vec3 qx_normal;\n";
    s << "layout(location = " << kAttribFogCoord << ") in float qx_fogCoordIn;\n";
    s << "layout(location = " << kAttribOffset << ") in vec2 qx_offset;\n";
    for (int i = 0; i < kTextureUnits; ++i)
        if (key.unit[i].target)
            s << "layout(location = " << kAttribTexCoord0 + i << ") in vec4 qx_texCoordIn" << i << ";\n";
    s << "uniform mat4 qx_modelview;\nuniform mat4 qx_modelviewProjection;\nuniform float qx_pointSize;\n";
    // The flat qualifier must agree between the stages, so fragmentShaderSource repeats this exact
    // condition.
    const char* colourOut = key.lighting && key.flatLighting ? "flat out" : "out";
    s << colourOut << " vec4 qx_frontColour;\n" << colourOut << " vec4 qx_frontSecondary;\n";
    if (key.lighting && key.twoSide)
        s << colourOut << " vec4 qx_backColour;\n" << colourOut << " vec4 qx_backSecondary;\n";
    s << "out float qx_fogDistance;\n";
    for (int i = 0; i < kTextureUnits; ++i)
        if (key.unit[i].target) {
            s << "uniform mat4 qx_textureMatrix" << i << ";\n";
            if (key.unit[i].texGen)
                s << "uniform vec4 qx_texGenPlane" << i << "[4];\n";
            s << "out vec4 qx_texCoord" << i << ";\n";
        }
    if (key.lighting) {
        s << "uniform mat3 qx_normalMatrix;\n";
        s << "uniform vec4 qx_matAmbient, qx_matDiffuse, qx_matSpecular, qx_matEmission, qx_modelAmbient;\n";
        s << "uniform float qx_shininess;\n";
        // The array size is a literal, while lightingCode indexes up to kLights - 1, so kLights
        // must not exceed 8 unless these declarations grow too.
        s << "uniform vec4 qx_lightPosition[8], qx_lightAmbient[8], qx_lightDiffuse[8], qx_lightSpecular[8];\n";
        s << "uniform vec4 qx_lightSpotDirection[8]; // w: cosine of the cutoff\n";
        s << "uniform vec4 qx_lightAttenuation[8];   // w: spot exponent\n";
    }
    s << "void main()\n{\n";
    // Lighting, fog distance and eye-linear coordinates all read eye, so it has to come before
    // them.
    s << "    vec4 eye = qx_modelview * qx_position;\n";
    s << "    gl_Position = qx_modelviewProjection * qx_position;\n";
    // Multiplying by w cancels the later perspective division, giving the same screen shift at
    // every depth: with offset 0.01 and w 4, x grows by 0.04 and ends 0.01 further on.
    s << "    gl_Position.xy += qx_offset * gl_Position.w;\n";
    s << "    gl_PointSize = qx_pointSize;\n";
    if (key.lighting) {
        s << "    vec3 normal = qx_normalMatrix * qx_normal;\n";
        // The normal matrix can change the normal's length; without this step a scaled modelview
        // brightens or dims the lighting.
        if (key.normalize)
            s << "    normal = normalize(normal);\n";
        lightingCode(s, key, "qx_front", "normal");
        // The back side repeats the whole computation with the normal reversed, and the fragment
        // stage picks one result by facing.
        if (key.twoSide)
            lightingCode(s, key, "qx_back", "-normal");
    } else {
        // Only the unlit path uses the incoming secondary colour; with lighting on, the secondary
        // output carries specular or black.
        s << "    qx_frontColour = qx_colour;\n    qx_frontSecondary = qx_secondary;\n";
    }
    // Points ahead of the viewer have negative eye z, so -5 becomes a distance of 5.
    s << "    qx_fogDistance = " << (key.fogFromCoordinate ? "abs(qx_fogCoordIn)" : "abs(eye.z)") << ";\n";
    for (int i = 0; i < kTextureUnits; ++i) {
        const UnitKey& u = key.unit[i];
        if (!u.target)
            continue;
        // Generation overwrites selected components of a copy, and the rest keep the incoming
        // values. With texGen 3, s and t come from planes 0 and 1 while p and q stay. The texture
        // matrix comes last, so it also transforms generated coordinates.
        s << "    vec4 t" << i << " = qx_texCoordIn" << i << ";\n";
        for (int c = 0; c < 4; ++c)
            if (u.texGen & (1 << c))
                s << "    t" << i << "." << kCoordinate[c] << " = dot(qx_texGenPlane" << i << "[" << c << "], "
                  << ((u.texGenObject & (1 << c)) ? "qx_position" : "eye") << ");\n";
        s << "    qx_texCoord" << i << " = qx_textureMatrix" << i << " * t" << i << ";\n";
    }
    s << "}\n";
    return s.str();
}

namespace {

// The expression of one combine argument.
std::string combineArgument(int unit, GLenum source, GLenum operand, bool alpha)
{
    // The result is a vec3 expression for the colour half and a float for the alpha half, so each
    // fits its slot in the vec4 that environmentCode builds.
    std::string v;
    switch (source) {
    case GL_TEXTURE: v = "tex" + std::to_string(unit); break;
    case GL_CONSTANT: v = "qx_envColour" + std::to_string(unit); break;
    case GL_PRIMARY_COLOR: v = "primary"; break;
    default: v = "previous"; break; // GL_PREVIOUS
    }
    // A source naming a particular unit first falls into the default above and is replaced here.
    // That unit must have a target, or the text refers to a texture variable that was not
    // declared.
    if (source >= GL_TEXTURE0 && source < GL_TEXTURE0 + kTextureUnits)
        v = "tex" + std::to_string(source - GL_TEXTURE0);
    // In the alpha half the colour operands read alpha too, since a scalar is needed. Complements
    // are wrapped in parentheses or a constructor, so combineFunction can put an operator before
    // them.
    switch (operand) {
    case GL_SRC_COLOR: return alpha ? v + ".a" : v + ".rgb";
    case GL_ONE_MINUS_SRC_COLOR: return alpha ? "(1.0 - " + v + ".a)" : "(vec3(1.0) - " + v + ".rgb)";
    case GL_SRC_ALPHA: return alpha ? v + ".a" : "vec3(" + v + ".a)";
    default: return alpha ? "(1.0 - " + v + ".a)" : "vec3(1.0 - " + v + ".a)"; // GL_ONE_MINUS_SRC_ALPHA
    }
}

// Joins argument texts without clamping; the caller clamps. GL_ADD_SIGNED turns 0.7 and 0.6 into
// 0.8. GL_INTERPOLATE swaps the first two arguments because mix weights its second one: values 1
// and 0 with weight 0.25 give 0.25. Only that case reads a[2].
std::string combineFunction(GLenum function, const std::string a[3])
{
    switch (function) {
    case GL_REPLACE: return a[0];
    case GL_ADD: return a[0] + " + " + a[1];
    case GL_ADD_SIGNED: return a[0] + " + " + a[1] + " - 0.5";
    case GL_SUBTRACT: return a[0] + " - " + a[1];
    case GL_INTERPOLATE: return "mix(" + a[1] + ", " + a[0] + ", " + a[2] + ")";
    default: return a[0] + " * " + a[1]; // GL_MODULATE
    }
}

// Emits one texture stage that updates c, the running colour. Calls must follow unit order, since
// each stage starts from what the previous one left in c and previous.
void environmentCode(std::ostringstream& s, int i, const UnitKey& u)
{
    std::string t = "tex" + std::to_string(i);
    // A base format without colour leaves c.rgb alone, and one without alpha leaves c.a alone; the
    // modes below rely on these two flags, except decal and combine.
    bool colour = u.base != TextureBase::Alpha;
    bool alpha = u.base != TextureBase::Rgb && u.base != TextureBase::Luminance;
    std::string env = "qx_envColour" + std::to_string(i);
    switch (u.envMode) {
    case GL_REPLACE:
        if (colour)
            s << "    c.rgb = " << t << ".rgb;\n";
        if (alpha)
            s << "    c.a = " << t << ".a;\n";
        break;
    // Alpha is kept in every case, and bases other than Rgb and Rgba emit no change at all.
    case GL_DECAL:
        if (u.base == TextureBase::Rgb)
            s << "    c.rgb = " << t << ".rgb;\n";
        else if (u.base == TextureBase::Rgba)
            s << "    c.rgb = mix(c.rgb, " << t << ".rgb, " << t << ".a);\n";
        break;
    case GL_BLEND:
        if (colour)
            s << "    c.rgb = mix(c.rgb, " << env << ".rgb, " << t << ".rgb);\n";
        // Intensity treats alpha like a colour channel. With c.a 0.2, environment alpha 1 and
        // texel 0.5 it gives 0.6, while the other formats multiply to 0.1.
        if (alpha)
            s << "    c.a = " << (u.base == TextureBase::Intensity ? "mix(c.a, " + env + ".a, " + t + ".a)" : "c.a * " + t + ".a") << ";\n";
        break;
    case GL_ADD:
        if (colour)
            s << "    c.rgb = min(c.rgb + " << t << ".rgb, vec3(1.0));\n";
        if (alpha)
            s << "    c.a = " << (u.base == TextureBase::Intensity ? "min(c.a + " + t + ".a, 1.0)" : "c.a * " + t + ".a") << ";\n";
        break;
    case GL_COMBINE: {
        std::string rgb[3], a[3];
        for (int k = 0; k < 3; ++k) {
            rgb[k] = combineArgument(i, u.sourceRgb[k], u.operandRgb[k], false);
            a[k] = combineArgument(i, u.sourceAlpha[k], u.operandAlpha[k], true);
        }
        // The clamp is needed because sums can pass 1 and differences can fall below 0: 0.2 - 0.6
        // becomes 0. Both halves are evaluated before c is assigned, so neither sees the other's
        // result.
        s << "    c = clamp(vec4(" << combineFunction(u.combineRgb, rgb) << ", "
          << combineFunction(u.combineAlpha, a) << "), 0.0, 1.0);\n";
        break;
    }
    default: // GL_MODULATE
        if (colour)
            s << "    c.rgb *= " << t << ".rgb;\n";
        if (alpha)
            s << "    c.a *= " << t << ".a;\n";
        break;
    }
    // Hands this stage's result to the next combine stage. Units without a target emit nothing, so
    // previous skips over them.
    s << "    previous = c;\n";
}

// Gives the condition for keeping a fragment; the caller negates it to discard.
const char* alphaComparison(GLenum func)
{
    switch (func) {
    case GL_NEVER: return "false";
    case GL_LESS: return "c.a < qx_alphaRef";
    case GL_EQUAL: return "c.a == qx_alphaRef";
    case GL_LEQUAL: return "c.a <= qx_alphaRef";
    case GL_GREATER: return "c.a > qx_alphaRef";
    case GL_NOTEQUAL: return "c.a != qx_alphaRef";
    case GL_GEQUAL: return "c.a >= qx_alphaRef";
    default: return "true";
    }
}

} // namespace

// Builds the fragment stage in fixed order: choose the side's colours, texture, add secondary,
// fog, alpha test. With textureShader set, the supplied texts replace the sampling and environment
// stages, and the later steps still apply.
std::string fragmentShaderSource(const ProgramKey& key, const std::string& textureShaderDeclarations,
                                 const std::string& textureShaderBody)
{
    std::ostringstream s;
    s << "#version 300 es\nprecision highp float;\n";
    if (key.vertexProgram) {
        // The program's outputs under the names the stage below reads.
        s << "in vec4 qx_col0;\nin vec4 qx_col1;\nin float qx_fog;\n";
        for (int i = 0; i < kTextureUnits; ++i)
            if (key.unit[i].target)
                s << "in vec4 qx_tex" << i << ";\n";
        // These macros let the rest of the text use one set of input names, whichever vertex stage
        // feeds it.
        s << "#define qx_frontColour qx_col0\n#define qx_frontSecondary qx_col1\n";
        s << "#define qx_fogDistance qx_fog\n";
        for (int i = 0; i < kTextureUnits; ++i)
            if (key.unit[i].target)
                s << "#define qx_texCoord" << i << " qx_tex" << i << "\n";
    }
    const char* colourIn = key.lighting && key.flatLighting ? "flat in" : "in";
    if (!key.vertexProgram) {
        s << colourIn << " vec4 qx_frontColour;\n" << colourIn << " vec4 qx_frontSecondary;\n";
        s << "in float qx_fogDistance;\n";
    }
    if (key.lighting && key.twoSide)
        s << colourIn << " vec4 qx_backColour;\n" << colourIn << " vec4 qx_backSecondary;\n";
    for (int i = 0; i < kTextureUnits; ++i)
        if (key.unit[i].target) {
            if (!key.vertexProgram)
                s << "in vec4 qx_texCoord" << i << ";\n";
            // With a texture shader no environment stage is emitted, so the uniforms those stages
            // read are not declared here.
            if (key.textureShader)
                continue;
            // GLSL ES 3.00 has no default precision for sampler2DShadow, so it must be spelled
            // out; the float precision line does not cover it.
            s << "uniform " << (key.unit[i].shadow ? "highp sampler2DShadow" : "sampler2D") << " qx_sampler" << i << ";\n";
            s << "uniform vec2 qx_texelScale" << i << "; // 1/size for rectangle textures, else 1\n";
            s << "uniform vec4 qx_envColour" << i << ";\n";
        }
    if (key.textureShader) {
        // The opposite mapping: the supplied text can use qx_col0 and qx_tex names with either
        // vertex stage. The macros must precede that text to take effect in it.
        if (!key.vertexProgram) {
            s << "#define qx_col0 qx_frontColour\n";
            for (int i = 0; i < kTextureUnits; ++i)
                s << "#define qx_tex" << i << " qx_texCoord" << i << "\n";
        }
        s << textureShaderDeclarations << "\n";
    }
    s << "uniform float qx_alphaRef;\nuniform vec4 qx_fogColour;\nuniform vec3 qx_fogParameters; // start, end, density\n";
    s << "out vec4 qx_fragColour;\n";
    s << "void main()\n{\n";
    if (key.lighting && key.twoSide) {
        s << "    vec4 primary = gl_FrontFacing ? qx_frontColour : qx_backColour;\n";
        s << "    vec4 secondary = gl_FrontFacing ? qx_frontSecondary : qx_backSecondary;\n";
    } else {
        s << "    vec4 primary = qx_frontColour;\n    vec4 secondary = qx_frontSecondary;\n";
    }
    // Starting previous at the primary colour gives the first active unit its GL_PREVIOUS value.
    s << "    vec4 c = primary;\n    vec4 previous = c;\n";
    // The supplied body must leave its result in qx_textureShaderColour, which then becomes the
    // running colour.
    if (key.textureShader)
        s << textureShaderBody << "\n    c = qx_textureShaderColour;\n";
    // All units are sampled before any environment stage, because a combine stage may name a later
    // unit's texture. Dividing by q makes the lookup projective, and the scale then brings
    // rectangle coordinates to 0..1: s 64 with q 1 on a width of 256 gives 0.25.
    for (int i = 0; i < kTextureUnits && !key.textureShader; ++i)
        if (key.unit[i].shadow)
            // The comparison's result as a luminance texture, as GL gives it.
            s << "    vec4 tex" << i << " = vec4(vec3(texture(qx_sampler" << i << ", qx_texCoord" << i
              << ".stp / qx_texCoord" << i << ".q)), 1.0);\n";
        else if (key.unit[i].target)
            s << "    vec4 tex" << i << " = texture(qx_sampler" << i << ", qx_texCoord" << i << ".st / qx_texCoord" << i
              << ".q * qx_texelScale" << i << ");\n";
    for (int i = 0; i < kTextureUnits && !key.textureShader; ++i)
        if (key.unit[i].target)
            environmentCode(s, i, key.unit[i]);
    // Added after texturing, so the texture does not tint the highlight; alpha is left as it was.
    if (key.colourSum || (key.lighting && key.separateSpecular))
        s << "    c.rgb = min(c.rgb + secondary.rgb, vec3(1.0));\n";
    // f is the share of the fragment's own colour that remains. Linear fog from 10 to 50 at
    // distance 20 gives 30 / 40 = 0.75; density 0.1 at distance 5 gives about 0.61 for GL_EXP and
    // 0.78 for the squared form. The clamp handles distances outside the linear range, and alpha
    // is not fogged.
    if (key.fogMode) {
        if (key.fogMode == GL_LINEAR)
            s << "    float f = (qx_fogParameters.y - qx_fogDistance) / (qx_fogParameters.y - qx_fogParameters.x);\n";
        else if (key.fogMode == GL_EXP)
            s << "    float f = exp(-qx_fogParameters.z * qx_fogDistance);\n";
        else
            s << "    float f = exp(-pow(qx_fogParameters.z * qx_fogDistance, 2.0));\n";
        s << "    c.rgb = mix(qx_fogColour.rgb, c.rgb, clamp(f, 0.0, 1.0));\n";
    }
    // GL_ALWAYS emits no test, so such programs contain no discard from here. With GL_GREATER and
    // a reference of 0.5, an alpha of exactly 0.5 is dropped.
    if (key.alphaFunc != GL_ALWAYS)
        s << "    if (!(" << alphaComparison(key.alphaFunc) << ")) discard;\n";
    s << "    qx_fragColour = c;\n}\n";
    return s.str();
}

} // namespace gles
