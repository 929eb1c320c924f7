// EsTextures.cpp -- textures on ES 3.0: what is known of each texture, the
// native bindings of the units, the uploads (GL 1.x formats turned into ES
// ones, rectangle textures as 2D ones) and the glTex* functions.
//
// The unpack state is the show's, mirrored (EsStateMirror.cpp); uploads
// that need their own send it again afterwards.
#include "platform/gles/Dxt1.h"
#include "platform/gles/EsInternal.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace gles {
namespace detail {

// ---------------------------------------------------------------- textures

std::unordered_map<GLuint, TextureInfo> textures;

// Both targets are native 2D textures underneath; the difference between them exists in the mirror
// alone.
bool isTextureTarget(GLenum target)
{
    return target == GL_TEXTURE_2D || target == GL_TEXTURE_RECTANGLE_NV;
}

// A unit has one native binding, shared by its 2D and its rectangle texture, as both are bound to
// GL_TEXTURE_2D. The cache is what saves repeated binds, so a bind made in the driver without
// updating nativeBound would make later calls skip binds they need.
void bindNative(int unit, GLuint name)
{
    ContextState& s = S();
    // Returns without selecting the unit, so after this call the driver's active unit may be
    // another one. Callers that go on to edit the texture must see to that themselves, as
    // bindForEdit() does.
    if (s.nativeBound[unit] == name)
        return;
    if (s.nativeActiveUnit != unit) {
        es.ActiveTexture(GL_TEXTURE0 + unit);
        s.nativeActiveUnit = unit;
    }
    es.BindTexture(GL_TEXTURE_2D, name);
    s.nativeBound[unit] = name;
}

namespace {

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
    // Needed when bindNative() found the texture already bound. If unit 1 holds the right texture
    // but unit 0 is active in the driver, the edit that follows would otherwise change the texture
    // of unit 0.
    if (s.nativeActiveUnit != unit) {
        es.ActiveTexture(GL_TEXTURE0 + unit);
        s.nativeActiveUnit = unit;
    }
    return true;
}

// Gives the name from the mirror and binds nothing. Any target other than the rectangle one is
// read as 2D, so a caller that must refuse other targets has to check them separately.
GLuint editedTexture(GLenum target)
{
    ContextState& s = S();
    int unit = s.attrib.texture.activeUnit;
    return target == GL_TEXTURE_RECTANGLE_NV ? s.attrib.texture.boundRect[unit] : s.attrib.texture.bound2D[unit];
}

// ---------------------------------------------------------------- textures: upload

TextureBase baseOf(GLint internalFormat)
{
    // The bare numbers 1, 2 and 3 are GL 1.0's component counts. A count of 4 goes to the default,
    // together with every format not listed.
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

} // namespace

// Also the bytes per pixel, since toRgba() and GetTexImage work with one byte per channel. Formats
// not listed, such as GL_LUMINANCE, GL_ALPHA and GL_RED, count as one channel.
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

namespace {

// Source pixels (unsigned bytes of `format`, laid out as the unpack state
// says) as RGBA.
std::vector<unsigned char> toRgba(GLsizei width, GLsizei height, GLenum format, const void* pixels)
{
    const PixelStore& p = S().client.pixels;
    int channels = channelsOf(format);
    // A row length of 0 means that rows are as long as the image is wide. A greater value lets a
    // small image be taken out of a larger one.
    size_t rowPixels = p.unpackRowLength > 0 ? size_t(p.unpackRowLength) : size_t(width);
    size_t rowBytes = rowPixels * size_t(channels);
    size_t align = size_t(std::max(p.unpackAlignment, 1));
    // Rounds the row up to the alignment: 5 GL_RGB pixels take 15 bytes, and with an alignment of
    // 4 the next row starts at (15 + 3) / 4 * 4 = 16. Without this each row would be read a little
    // further off than the one before.
    rowBytes = (rowBytes + align - 1) / align * align;
    // Skipped rows count with their padding, so the rounding above has to be done first.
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
            // GL gives a texture made from alpha alone black colour, whereas luminance fills all
            // three channels, as in the default.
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
    // These counts must agree with the formats nativeFormat() picks for the same base, because the
    // driver reads the result by that format. For a luminance base, 16 pixels shrink from 64 bytes
    // to 16.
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
        // Luminance is taken from red alone and not from a weighted sum; that is GL's rule for
        // turning RGBA into luminance.
        case TextureBase::Luminance: d[0] = s[0]; break;
        case TextureBase::LuminanceAlpha: d[0] = s[0], d[1] = s[3]; break;
        // Intensity has to read as the same value in colour and alpha. ES has no such format, so
        // the value is stored twice in a luminance-alpha texture, which gives that result when
        // sampled.
        case TextureBase::Intensity: d[0] = d[1] = s[0]; break;
        }
    }
    return out;
}

// Alpha and luminance use unsized formats, as ES 3.0 has no sized ones for them. The default
// covers both two-channel bases, LuminanceAlpha and Intensity.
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

bool isDepthFormat(GLint internalFormat)
{
    return internalFormat == GL_DEPTH_COMPONENT || internalFormat == GL_DEPTH_COMPONENT16 ||
           internalFormat == GL_DEPTH_COMPONENT24 || internalFormat == GL_DEPTH_COMPONENT32;
}

// Uploads tightly packed pixels, whatever the show's unpack state is.
void uploadPacked(GLint level, GLint internal, GLsizei width, GLsizei height, GLenum format, GLenum type,
                  const void* pixels)
{
    // Acts on the texture bound to the driver's active unit, so bindForEdit() has to come first.
    // With an alignment of 4, rows of 15 bytes would be read as 16 and the image would slant. Null
    // pixels allocate the storage without filling it.
    es.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    es.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    es.PixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    es.PixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    es.TexImage2D(GL_TEXTURE_2D, level, internal, width, height, 0, format, type, pixels);
    // The four values above went to the driver and not to the mirror, so the mirror still knows
    // what to put back.
    applyPixelStore();
}

// A new rectangle texture filters linearly and clamps, as GL makes them.
void prepareRectangle(GLuint name)
{
    // The texture must already be bound, since the parameters go to whatever the active unit
    // holds. The flag lets the defaults be set once per texture, so a later call does not undo
    // filters the program has chosen. They are needed because a 2D texture starts with repeat and
    // a mipmapped filter, with which a single-level one is incomplete.
    TextureInfo& info = textures[name];
    if (info.rectangle)
        return;
    info.rectangle = true;
    es.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    es.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    es.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

// The texture a definition (glTexImage2D, glCopyTexImage2D) gives its
// storage: bound for editing, a rectangle one made ready. Null when the
// target cannot be bound.
TextureInfo* textureToDefine(GLenum target)
{
    if (!bindForEdit(target))
        return nullptr;
    const GLuint name = editedTexture(target);
    // Creates the entry on first use. prepareRectangle() looks the name up again, but references
    // into an unordered_map stay valid through insertions, so the address returned is good until
    // the entry is erased.
    TextureInfo& info = textures[name];
    if (target == GL_TEXTURE_RECTANGLE_NV)
        prepareRectangle(name);
    return &info;
}

} // namespace

// Textures -------------------------------------------------------------------

QX_ES_API(void, ActiveTexture, (GLenum unit))
{
    touch();
    // A value below GL_TEXTURE0 wraps in the unsigned subtraction and turns negative in the cast,
    // so the range check catches both sides.
    int u = int(unit - GL_TEXTURE0);
    if (u < 0 || u >= kTextureUnits) {
        setError(GL_INVALID_ENUM);
        return;
    }
    // Moves the mirror's unit only. The driver's unit is switched when a bind or an edit needs it.
    S().attrib.texture.activeUnit = u;
}
QX_ES_API(void, BindTexture, (GLenum target, GLuint name))
{
    touch();
    // Binding is recorded here and sent later. The unit remembers a 2D and a rectangle name side
    // by side, and binding one leaves the other alone.
    TextureGroup& t = S().attrib.texture;
    if (target == GL_TEXTURE_2D)
        t.bound2D[t.activeUnit] = name;
    else if (target == GL_TEXTURE_RECTANGLE_NV) {
        t.boundRect[t.activeUnit] = name;
        // A rectangle texture seen for the first time is the exception and is bound at once,
        // because its defaults can only be set on a bound texture. Name 0 is no texture of the
        // program's and is left out.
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
    // The waiting batch may still use one of these textures, so it must be drawn before they go.
    touch();
    ContextState& s = S();
    for (GLsizei i = 0; i < n; ++i) {
        // The driver may hand the same name out again. A leftover entry would make the new texture
        // look already prepared, and a rectangle one would miss its defaults.
        textures.erase(names[i]);
        // GL puts a deleted texture's bindings back to 0, in the driver as well, and the mirror
        // and the cache must follow. A stale nativeBound would make bindNative() skip the bind of
        // a new texture that got the old name.
        for (int u = 0; u < kTextureUnits; ++u) {
            if (s.attrib.texture.bound2D[u] == names[i])
                s.attrib.texture.bound2D[u] = 0;
            if (s.attrib.texture.boundRect[u] == names[i])
                s.attrib.texture.boundRect[u] = 0;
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
        // ES 3.0 has neither of these two modes; clamping to the edge is the nearest it offers.
        // Other modes, such as GL_REPEAT, pass unchanged.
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
        // ES has no such parameter, so the wish is kept here and TexImage2D carries it out after
        // an upload to level 0.
        textures[editedTexture(target)].generateMipmap = value != 0;
        break;
    default: break; // borders, priorities, SGIX shadow enums: nothing ES has
    }
}
// Filter and wrap values are enums, which a float holds exactly, so they come through the cast
// unchanged.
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
    TextureInfo* defined = textureToDefine(target);
    if (!defined)
        return;
    TextureInfo& info = *defined;
    // Level 0 alone describes the texture; storing a smaller level's size would give wrong answers
    // in GetTexLevelParameteriv and GetTexImage.
    if (level == 0) {
        info.width = width, info.height = height, info.internalFormat = internalFormat;
        info.base = baseOf(internalFormat);
    }
    if (isDepthFormat(internalFormat)) {
        // A 16-bit depth format is kept; the other depth formats become 24-bit.
        GLint internal = internalFormat == GL_DEPTH_COMPONENT16 ? GL_DEPTH_COMPONENT16 : GL_DEPTH_COMPONENT24;
        // Depth textures get storage only, and `pixels` is not looked at. Their content comes from
        // CopyTexSubImage2D.
        uploadPacked(level, internal, width, height, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
        info.base = TextureBase::Luminance;
        // Makes CopyTexSubImage2D take the blit instead of the plain copy.
        info.depth = true;
        return;
    }
    if (type == GL_FLOAT && pixels) {
        // Float maps (the offset textures): half floats, which ES 3.0
        // filters linearly without an extension. A texture defined without
        // data (a screen copy's) keeps the fixed-point format GL gives its
        // internal format: ES copies a fixed-point framebuffer into no float
        // texture (WebGL refuses it, Mesa lets it pass).
        GLint internal = format == GL_RG ? GL_RG16F : format == GL_RGB ? GL_RGB16F : GL_RGBA16F;
        // Chosen by the same tests as the internal format above, because ES accepts only matching
        // pairs of the two.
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
        std::vector<unsigned char> rgba = toRgba(width, height, format, pixels);
        if (internalFormat == GL_COMPRESSED_RGB_S3TC_DXT1_EXT && width > 0 && height > 0)
            // Stored as the desktop driver stores it: compressed to DXT1
            // (the same blocks), here decoded again, as ES 3.0 has no S3TC.
            rgba = decodeDxt1(compressDxt1(rgba.data(), width, height), width, height);
        // Uses the same base as nativeFormat() above, so the packed bytes match the format given
        // to the driver.
        std::vector<unsigned char> packed = fromRgba(rgba, baseOf(internalFormat));
        uploadPacked(level, internal, width, height, nativeFmt, GL_UNSIGNED_BYTE, packed.data());
    }
    // Builds the smaller levels from the one just stored. The texture is still bound from
    // textureToDefine().
    if (level == 0 && info.generateMipmap)
        es.GenerateMipmap(GL_TEXTURE_2D);
}

QX_ES_API(void, TexSubImage2D, (GLenum target, GLint level, GLint x, GLint y, GLsizei width, GLsizei height, GLenum format,
                                GLenum type, const void* pixels))
{
    touch();
    // Updates that are not made of unsigned bytes, or have no data, are ignored without an error.
    if (!bindForEdit(target) || type != GL_UNSIGNED_BYTE || !pixels)
        return;
    // ES wants the format that the texture was defined with, so the pixels are converted to the
    // recorded base and not simply to the caller's format.
    TextureBase base = textures[editedTexture(target)].base;
    GLint internal;
    GLenum nativeFmt;
    nativeFormat(base, internal, nativeFmt);
    std::vector<unsigned char> packed = fromRgba(toRgba(width, height, format, pixels), base);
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
    // Colour textures, and names that were never defined here, take the driver's own copy.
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
    GLenum none = GL_NONE;
    // The framebuffer has a depth attachment and no colour one, so drawing to colour is turned
    // off.
    es.DrawBuffers(1, &none);
    // The scissor test would clip the blit. It is turned off in the driver alone and the mirror
    // keeps the program's setting, so it must be turned on again below.
    bool scissor = s.attrib.enable.scissorTest;
    if (scissor)
        es.Disable(GL_SCISSOR_TEST);
    // Takes corners, not sizes: x = 10 and w = 64 cover 10 to 74. The source is the read
    // framebuffer bound at the moment. Both rectangles have the same size, and ES allows no filter
    // but GL_NEAREST for depth.
    es.BlitFramebuffer(x, y, x + w, y + h, xo, yo, xo + w, yo + h, GL_DEPTH_BUFFER_BIT, GL_NEAREST);
    if (scissor)
        es.Enable(GL_SCISSOR_TEST);
    // Bound again before the delete, since deleting a bound framebuffer would leave the binding at
    // 0.
    es.BindFramebuffer(GL_DRAW_FRAMEBUFFER, s.drawFramebuffer);
    es.DeleteFramebuffers(1, &framebuffer);
}
QX_ES_API(void, CopyTexImage2D, (GLenum target, GLint level, GLenum internalFormat, GLint x, GLint y, GLsizei w, GLsizei h, GLint))
{
    touch();
    TextureInfo* defined = textureToDefine(target);
    if (!defined)
        return;
    TextureInfo& info = *defined;
    info.width = w, info.height = h, info.internalFormat = GLint(internalFormat), info.base = baseOf(GLint(internalFormat));
    GLint internal;
    GLenum nativeFmt;
    nativeFormat(info.base, internal, nativeFmt);
    // Passes the unsized format, with which ES derives the component sizes from the framebuffer it
    // copies.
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
    // Answered from the table, as ES 3.0 has no such query. Nothing is bound or drawn. The
    // internal format is the one the program gave, not the native one chosen for it.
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
    // Requests that cannot be served leave `pixels` unwritten. The target is tested here because
    // editedTexture() would take an unknown one for 2D.
    if (info == textures.end() || level != 0 || type != GL_UNSIGNED_BYTE || !isTextureTarget(target))
        return;
    ContextState& s = S();
    int w = info->second.width, h = info->second.height;
    GLuint framebuffer = 0;
    es.GenFramebuffers(1, &framebuffer);
    // Only the read binding changes, so drawing still goes to the same framebuffer.
    es.BindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    es.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, info->first, 0);
    std::vector<unsigned char> rgba(size_t(w) * size_t(h) * 4);
    // The buffer has exactly w * h * 4 bytes. A mirrored row length greater than w would make the
    // driver write past its end.
    es.PixelStorei(GL_PACK_ALIGNMENT, 1);
    es.PixelStorei(GL_PACK_ROW_LENGTH, 0);
    es.ReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    es.BindFramebuffer(GL_READ_FRAMEBUFFER, s.readFramebuffer);
    es.DeleteFramebuffers(1, &framebuffer);
    // Luminance textures read back as their red channel, as GL gives them.
    int channels = channelsOf(format);
    const PixelStore& p = s.client.pixels;
    // The caller's rows are padded to the mirrored pack alignment: 6 luminance pixels with an
    // alignment of 4 take 8 bytes, and the 2 at the end are not written.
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
    // The values are kept as well as sent because toRgba() and GetTexImage lay out pixels on the
    // CPU with them, and applyPixelStore() restores the driver from them.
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
    // Reached only by the names stored above, so the driver is not given one that it would answer
    // with an error.
    es.PixelStorei(pname, value);
}

} // namespace detail
} // namespace gles
