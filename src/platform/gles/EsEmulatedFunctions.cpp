// EsEmulatedFunctions.cpp -- the table on the ES path: the functions ES 3.0
// has itself (framebuffers, read-back, syncs, errors), display lists, and
// the install of every emulated function into the table.
//
// A display list keeps each compiled call with its arguments and replays
// it through the table.
#include "platform/gles/EsInternal.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace gles {

using namespace detail;

namespace detail {
namespace {

// ---------------------------------------------------------------- display lists

// Each list's commands are shared with the calls replaying them: a list
// compiled again while it runs replaces them for later calls only.
using Commands = std::vector<std::function<void()>>;
// A null pointer marks a number that GenLists has reserved but no EndList has filled: IsList says
// yes to it and CallList replays nothing.
std::map<GLuint, std::shared_ptr<const Commands>> lists;
// Starts at 1 because 0 is no valid list name in GL; NewList refuses it too.
GLuint nextList = 1;
Commands compiled; // the list being compiled; it replaces the old one at glEndList, as in GL

} // namespace

// Zero while no list is open. NewList sets it and EndList needs it to find the entry to replace,
// so it is reset last.
GLuint compilingList = 0;

namespace {

// True for GL_COMPILE_AND_EXECUTE between NewList and EndList; record() then runs each command as
// well as keeping it.
bool executeWhileCompiling = false;

} // namespace

// Points at compiled between NewList and EndList and is null otherwise, so it doubles as the test
// for an open list.
std::vector<std::function<void()>>* compiling = nullptr;

namespace {

// Filled by NewList just before the recorders go into glTable. Recorded commands name this
// variable rather than capture it, so a replay uses the snapshot of the latest NewList and does
// not land in a recorder, even when a list is called while another is being compiled.
GlTable executing; // the table while no list is being compiled

} // namespace

void record(std::function<void()> command)
{
    // Running comes before keeping, since the move below leaves command without its callable.
    if (executeWhileCompiling)
        command();
    if (compiling)
        compiling->push_back(std::move(command));
}
// Framebuffers, read-back and the rest: ES 3.0 has them ---------------------

QX_ES_API(void, BindFramebuffer, (GLenum target, GLuint fb))
{
    touch();
    ContextState& s = S();
    // GL_FRAMEBUFFER sets both bindings, the other two targets one each: binding 5 to
    // GL_DRAW_FRAMEBUFFER leaves readFramebuffer as it was. ReadBuffer and DrawBuffer rely on
    // these copies to tell a framebuffer object from the default framebuffer, which is 0.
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
    // ES 3.0 takes sized formats for renderbuffer storage, so the unsized depth format of desktop
    // GL is given 24 bits here; other formats pass unchanged.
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
    // Targets that isTextureTarget() accepts are attached as GL_TEXTURE_2D; anything else goes to
    // ES as the caller gave it.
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
    // This pair needs no conversion, so ES writes straight into the caller's memory under the pack
    // settings in force.
    if (format == GL_RGBA && type == GL_UNSIGNED_BYTE) {
        es.ReadPixels(x, y, w, h, format, type, pixels);
        return;
    }
    // Other layouts from RGBA, as ES reads only that for sure.
    std::vector<unsigned char> rgba(size_t(w) * size_t(h) * 4);
    // The scratch buffer holds exactly w * 4 bytes a row. A row length left over from the caller
    // would spread the rows out and make ES write past its end.
    es.PixelStorei(GL_PACK_ALIGNMENT, 1);
    es.PixelStorei(GL_PACK_ROW_LENGTH, 0);
    es.ReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    applyPixelStore();
    if (type != GL_UNSIGNED_BYTE)
        return;
    int channels = channelsOf(format);
    size_t rowBytes = size_t(w) * size_t(channels);
    // The caller's alignment has to be applied by hand, as ES wrote to the scratch buffer and not
    // to pixels. The lower bound of 1 keeps the division below from dividing by zero.
    size_t align = size_t(std::max(S().client.pixels.packAlignment, 1));
    // Rounds a row up to the next multiple of the alignment: 5 pixels of 3 channels are 15 bytes,
    // and with alignment 4 that gives (15 + 3) / 4 * 4 = 16.
    rowBytes = (rowBytes + align - 1) / align * align;
    for (GLsizei row = 0; row < h; ++row)
        for (GLsizei col = 0; col < w; ++col) {
            // The source is tightly packed and the target padded, so the two offsets differ: with
            // w = 5, 3 channels and 16-byte rows, the pixel at row 1, column 2 is read from byte
            // 28 and written to byte 22.
            const unsigned char* s = &rgba[(size_t(row) * size_t(w) + size_t(col)) * 4];
            unsigned char* d = static_cast<unsigned char*>(pixels) + size_t(row) * rowBytes + size_t(col) * size_t(channels);
            // Alpha is the fourth byte of the source pixel, so GL_ALPHA has to pick it out; the
            // other formats take the leading bytes in order.
            for (int k = 0; k < channels; ++k)
                d[k] = format == GL_ALPHA ? s[3] : s[k];
        }
}
QX_ES_API(void, ReadBuffer, (GLenum mode))
{
    touch();
    ContextState& s = S();
    // A framebuffer object has no front or back buffer, so both names mean its first colour
    // attachment. On the default framebuffer GL_FRONT becomes GL_BACK, the one colour buffer ES
    // can read there. Other modes pass through.
    if (mode == GL_BACK || mode == GL_FRONT)
        mode = s.readFramebuffer ? GL_COLOR_ATTACHMENT0 : GL_BACK;
    es.ReadBuffer(mode);
}
QX_ES_API(void, DrawBuffer, (GLenum mode))
{
    touch();
    ContextState& s = S();
    // ES has glDrawBuffers but no glDrawBuffer, so the mode becomes a list of one. Apart from
    // GL_NONE the mode itself doesn't matter: the draw framebuffer decides between the first
    // attachment and GL_BACK.
    GLenum buffer = mode == GL_NONE ? GL_NONE : s.drawFramebuffer ? GL_COLOR_ATTACHMENT0 : GL_BACK;
    es.DrawBuffers(1, &buffer);
}
// Accepted without effect: nothing is drawn and no error is set.
QX_ES_API(void, DrawPixels, (GLsizei, GLsizei, GLenum, GLenum, const void*)) {}
QX_ES_API(void, WindowPos2i, (GLint, GLint)) {}
// In GL the result counts the hits or feedback values gathered in the mode being left; here it is
// zero whatever the mode.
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
    touch();
    ContextState& s = S();
    // Errors kept in the context state are reported before those of ES, one per call and cleared
    // as they are read. If both have one, the first call returns this one and the next call asks
    // ES.
    if (s.error != GL_NO_ERROR) {
        GLenum e = s.error;
        s.error = GL_NO_ERROR;
        return e;
    }
    return es.GetError();
}
QX_ES_API(const GLubyte*, GetString, (GLenum name)) { return es.GetString(name); }
QX_ES_API(const GLubyte*, GetStringi, (GLenum name, GLuint index)) { return es.GetStringi(name, index); }

// Display lists --------------------------------------------------------------

QX_ES_API(GLuint, GenLists, (GLsizei range))
{
    // Hands out a run of consecutive numbers: with nextList at 1 and a range of 3 the caller gets
    // 1, 2 and 3, and nextList becomes 4. The loop creates the entries with null contents, which
    // makes IsList true at once.
    GLuint first = nextList;
    nextList += GLuint(range);
    for (GLsizei i = 0; i < range; ++i)
        lists[first + GLuint(i)];
    return first;
}
QX_ES_API(GLboolean, IsList, (GLuint list)) { return lists.count(list) ? GL_TRUE : GL_FALSE; }
QX_ES_API(void, DeleteLists, (GLuint list, GLsizei range))
{
    // Numbers without a list are passed over, as erasing a missing key does nothing. nextList
    // isn't lowered, so GenLists carries on from higher numbers.
    for (GLsizei i = 0; i < range; ++i)
        lists.erase(list + GLuint(i));
}
// Unknown and still empty lists are ignored without an error. Called during compilation, this is
// recorded by number, so a nested list is looked up at replay and runs with the contents it has by
// then.
QX_ES_API(void, CallList, (GLuint list))
{
    auto found = lists.find(list);
    if (found == lists.end())
        return;
    if (!found->second)
        return;
    // The local copy holds a reference of its own. Looping over the map entry directly would leave
    // the loop on freed commands if one of them led to the list being replaced or erased.
    std::shared_ptr<const Commands> commands = found->second;
    for (const auto& command : *commands)
        command();
}

namespace {

void installRecording();

} // namespace

QX_ES_API(void, NewList, (GLuint list, GLenum mode))
{
    // Lists can't be compiled inside one another, and a refused call leaves the open list as it
    // was.
    if (compiling || list == 0) {
        setError(GL_INVALID_OPERATION);
        return;
    }
    touch();
    compilingList = list;
    executeWhileCompiling = mode == GL_COMPILE_AND_EXECUTE;
    compiled.clear();
    compiling = &compiled;
    // The snapshot must be taken before installRecording() overwrites the table. The other way
    // round, executing would hold the recorders, and a command run at once would call its own
    // recorder without end.
    executing = glTable;
    installRecording();
}
QX_ES_API(void, EndList, ())
{
    if (!compiling) {
        setError(GL_INVALID_OPERATION);
        return;
    }
    // Takes the recorders out again. The call gets here during compilation because EndList is in
    // kNotCompiled and so keeps its normal table entry.
    glTable = executing;
    // Up to this point the number still has its old contents, so calling it while it is being
    // compiled replays the earlier version. Commands already replaying keep their own reference to
    // it.
    lists[compilingList] = std::make_shared<const Commands>(std::move(compiled));
    // A moved-from vector has unspecified contents, so it is replaced with a fresh one.
    compiled = Commands();
    compiling = nullptr;
    compilingList = 0;
    executeWhileCompiling = false;
}

namespace {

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

// Returned by value so that a lambda can own the numbers; the caller may reuse or free its array
// straight afterwards. p must point to at least N floats.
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

// This and the functions below stand in for the generated recorders, which would keep the bare
// pointer and read it at replay, when the caller's array may be gone. Here the lambda owns the
// array, and the replayed call gets a pointer into that copy.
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
// A matrix is 16 floats in the caller's order; nothing is transposed or multiplied until replay.
void keepMultMatrixf(const GLfloat* v) { auto c = copyOf<16>(v); record([c]() { executing.MultMatrixf(c.data()); }); }
void keepLoadMatrixf(const GLfloat* v) { auto c = copyOf<16>(v); record([c]() { executing.LoadMatrixf(c.data()); }); }
void keepMultMatrixd(const GLdouble* v)
{
    // copyOf() deals in floats, so the doubles are copied here by hand and keep their full
    // precision.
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
    // Without an enabled vertex array there are no positions to read, so no command is recorded.
    if (!S().client.vertex.enabled || count <= 0)
        return;
    std::vector<StreamVertex> v;
    // index turns the running count into an array element. Elements 4, 7, 4 give three stored
    // vertices, the repeated one stored twice, so replay needs neither the index array nor the
    // vertex arrays.
    for (GLsizei i = 0; i < count; ++i)
        v.push_back(arrayVertex(index(i)));
    // The lambda carries its own copy of the vertices and hands them to assemble() directly, not
    // through a draw call of the table, which would read the client arrays as they are at replay.
    record([mode, v]() { assemble(mode, v); });
}
void keepDrawArrays(GLenum mode, GLint first, GLsizei count)
{
    // With first = 10 and count = 3 the elements 10, 11 and 12 are read.
    recordVertices(mode, count, [first](GLsizei i) { return first + i; });
}
void keepDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices)
{
    // Null indices record nothing. Otherwise the index array is read during this call and may
    // change afterwards.
    if (indices)
        recordVertices(mode, count, [type, indices](GLsizei i) { return elementAt(type, indices, i); });
}
void keepMultiDrawArrays(GLenum mode, const GLint* first, const GLsizei* count, GLsizei drawcount)
{
    // Each range becomes a command of its own, so a strip or fan doesn't run on from one range
    // into the next.
    for (GLsizei k = 0; k < drawcount; ++k)
        keepDrawArrays(mode, first[k], count[k]);
}
void keepMultiDrawElements(GLenum mode, const GLsizei* count, GLenum type, const void* const* indices, GLsizei drawcount)
{
    // Goes through keepDrawElements() one by one, so a null entry in indices skips that draw and
    // the rest are still recorded.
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

bool notCompiled(const char* name)
{
    // The null entry at the end of the array stops the loop, so new names belong before it. Names
    // are compared exactly, in the spelling of the function list without a gl prefix.
    for (const char* const* n = kNotCompiled; *n; ++n)
        if (std::strcmp(*n, name) == 0)
            return true;
    return false;
}

// Must run after executing has been saved. Functions named in kNotCompiled keep their current
// entry and so take effect at once; the others return zero from their generated recorder, whatever
// the real call would return.
void installRecording()
{
#define QX_GL_FUNCTION(ret, name, params, args) \
    if (!notCompiled(#name))                    \
        glTable.name = rec##name;
#include "platform/gles/GlFunctionList.inc"
#undef QX_GL_FUNCTION
    // These assignments have to follow the generated ones above, which would otherwise put the
    // recorders that keep bare pointers back in place.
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
    // Array draws get their own versions as well, since the arrays they depend on are client state
    // that may have changed by the time of replay.
    glTable.DrawArrays = keepDrawArrays;
    glTable.DrawElements = keepDrawElements;
    glTable.MultiDrawArrays = keepMultiDrawArrays;
    glTable.MultiDrawElements = keepMultiDrawElements;
}

} // namespace
} // namespace detail

// Fills one table slot for each entry of the function list, so every name in it needs an em
// function or the build fails. NewList later copies this table, and EndList puts that copy back.
void installEmulation()
{
#define QX_GL_FUNCTION(ret, name, params, args) glTable.name = em##name;
#include "platform/gles/GlFunctionList.inc"
#undef QX_GL_FUNCTION
}

} // namespace gles
