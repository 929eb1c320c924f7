// EsDrawing.cpp -- the batch: vertices of glBegin/glEnd and of client arrays
// gathered on the CPU into one layout (StreamVertex), each once, with the
// triangles, lines or points as indices into them, and drawn (one upload of
// the vertices, packed with only the attributes the program reads, one of
// the indices, and one indexed draw) when any state changes,
// when the kind of primitive changes, and before anything reads or presents
// the picture. So consecutive primitives drawn with the same state are one
// draw, and a vertex shared by several of them (strips, fans, outlines) is
// transformed once. Quads, strips, fans and polygons become triangles;
// glPolygonMode(GL_LINE) gives their edges as lines; lines wider than one
// pixel become two triangles each over four corners, offset in window space
// along the minor axis by half the width as GL's non-antialiased wide lines
// are. Flat shading gives each primitive its own copies of its vertices,
// coloured as the provoking one.
//
// The program a batch is drawn with comes from EsProgramSelection.cpp.
#include "platform/gles/EsInternal.h"
#include "platform/gles/WideLineEnds.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>
#include <vector>

namespace gles {

using namespace detail;

namespace detail {
namespace {

// ---------------------------------------------------------------- drawing

// Where each attribute comes from in StreamVertex, in floats: its place and size.
struct Field {
    unsigned char offset = 0, size = 0; // size 0: not streamed
};
constexpr size_t kFloatsPerVertex = sizeof(StreamVertex) / sizeof(float);
static_assert(sizeof(StreamVertex) == 34 * sizeof(float), "StreamVertex is floats without padding");

constexpr unsigned char floatsTo(size_t bytes) { return static_cast<unsigned char>(bytes / sizeof(float)); }

// The fixed-function programs' locations (kAttrib*).
Field fixedFunctionField(int location)
{
    switch (location) {
    case kAttribPosition: return {floatsTo(offsetof(StreamVertex, position)), 4};
    case kAttribColour: return {floatsTo(offsetof(StreamVertex, colour)), 4};
    case kAttribSecondary: return {floatsTo(offsetof(StreamVertex, secondary)), 4};
    case kAttribNormal: return {floatsTo(offsetof(StreamVertex, normal)), 3};
    case kAttribFogCoord: return {floatsTo(offsetof(StreamVertex, fogCoord)), 1};
    case kAttribOffset: return {floatsTo(offsetof(StreamVertex, offset)), 2};
    default:
        if (location >= kAttribTexCoord0 && location < kAttribTexCoord0 + kTextureUnits)
            return {floatsTo(offsetof(StreamVertex, texCoord) + sizeof(float) * 4 * size_t(location - kAttribTexCoord0)), 4};
        return {};
    }
}

// The attribute numbers of NVIDIA vertex programs: v[0] position, v[2]
// normal, v[3] colour, v[4] secondary colour, v[5] fog coordinate, v[8 + u]
// texture coordinate u. The others are constant per draw (glVertexAttrib).
Field vertexProgramField(int n)
{
    switch (n) {
    case 0: return {floatsTo(offsetof(StreamVertex, position)), 4};
    case 2: return {floatsTo(offsetof(StreamVertex, normal)), 3};
    case 3: return {floatsTo(offsetof(StreamVertex, colour)), 4};
    case 4: return {floatsTo(offsetof(StreamVertex, secondary)), 4};
    case 5: return {floatsTo(offsetof(StreamVertex, fogCoord)), 1};
    default:
        if (n >= 8 && n < 8 + kTextureUnits)
            return {floatsTo(offsetof(StreamVertex, texCoord) + sizeof(float) * 4 * size_t(n - 8)), 4};
        return {};
    }
}

void ensureStream(ContextState& s)
{
    if (s.vertexArray)
        return;
    es.GenVertexArrays(1, &s.vertexArray);
    es.GenBuffers(1, &s.streamBuffer);
    es.GenBuffers(1, &s.indexBuffer);
}

// One attribute of the packed vertex: its location, where it is read from
// (the vertex itself or, for wide lines under a vertex program, the other
// end of its segment), and its place in the packed vertex (in floats).
struct Packed {
    GLuint location;
    Field from;
    bool otherEnd;
    unsigned char at;
};

// Scratch of drawBatch, kept to spare an allocation per draw.
std::vector<float> packedVertices;

bool batchIsWideLines = false;

void drawBatch(ContextState& s)
{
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
        for (int i = 0; i < kTextureUnits; ++i) {
            platform::TsStageOp op = ts.stages[i].op;
            if (op == platform::TsStageOp::TextureRectangle || op == platform::TsStageOp::OffsetRectangle)
                bindNative(i, s.attrib.texture.boundRect[i]);
            else if (op != platform::TsStageOp::Nop)
                bindNative(i, s.attrib.texture.bound2D[i]);
        }
    } else {
        for (int i = 0; i < kTextureUnits; ++i) {
            unsigned char target = 0;
            GLuint name = unitTexture(s, i, target);
            if (target)
                bindNative(i, name);
        }
    }
    // Each vertex packed with only what the program reads: less to upload
    // and for the driver to fetch than the whole StreamVertex.
    Packed layout[16];
    int attributes = 0;
    unsigned char stride = 0;
    const WideLineProgram* wide =
        key.vertexProgram && batchIsProgramWideLines ? &wideLineProgram(boundVertexProgram) : nullptr;
    for (int l = 0; l < 16; ++l) {
        if (!(p.attributes & (1u << l)))
            continue;
        Packed a{GLuint(l), {}, false, stride};
        if (!key.vertexProgram)
            a.from = fixedFunctionField(l);
        else {
            a.from = vertexProgramField(l);
            if (wide)
                for (const auto& other : wide->others)
                    if (other.second == l) {
                        a.from = vertexProgramField(other.first);
                        a.otherEnd = true;
                    }
        }
        if (!a.from.size)
            continue;
        layout[attributes++] = a;
        stride = static_cast<unsigned char>(stride + a.from.size);
    }
    const size_t count = s.batch.size();
    packedVertices.resize(count * stride);
    float* out = packedVertices.data();
    const float* self = reinterpret_cast<const float*>(s.batch.data());
    const float* others = reinterpret_cast<const float*>(otherEnds.data());
    for (size_t i = 0; i < count; ++i)
        for (int k = 0; k < attributes; ++k) {
            const Packed& a = layout[k];
            const float* from = (a.otherEnd ? others : self) + i * kFloatsPerVertex + a.from.offset;
            for (int c = 0; c < a.from.size; ++c)
                out[c] = from[c];
            out += a.from.size;
        }
    es.BindVertexArray(s.vertexArray);
    es.BindBuffer(GL_ARRAY_BUFFER, s.streamBuffer);
    // New storage of exactly the batch's size, filled in the same call: the
    // driver need not wait for the last draw from the old one, and clears
    // nothing (storage made without data is zero-filled first).
    es.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(packedVertices.size() * sizeof(float)), packedVertices.data(),
                  GL_STREAM_DRAW);
    // The arrays as this layout wants them; only what differs from the last one is set.
    unsigned enabled = 0;
    for (int k = 0; k < attributes; ++k) {
        const Packed& a = layout[k];
        enabled |= 1u << a.location;
        if (!(s.arraysEnabled & (1u << a.location)) || s.arrayStride != stride ||
            s.arraySize[a.location] != a.from.size || s.arrayOffset[a.location] != a.at) {
            es.VertexAttribPointer(a.location, a.from.size, GL_FLOAT, GL_FALSE, GLsizei(stride * sizeof(float)),
                                   reinterpret_cast<const void*>(size_t(a.at) * sizeof(float)));
            s.arraySize[a.location] = a.from.size;
            s.arrayOffset[a.location] = a.at;
        }
    }
    for (GLuint l = 0; l < 16; ++l) {
        unsigned bit = 1u << l;
        if ((enabled & bit) && !(s.arraysEnabled & bit))
            es.EnableVertexAttribArray(l);
        else if (!(enabled & bit) && (s.arraysEnabled & bit))
            es.DisableVertexAttribArray(l);
    }
    s.arraysEnabled = enabled;
    s.arrayStride = stride;
    es.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, s.indexBuffer);
    es.BufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(s.batchIndices.size() * sizeof(GLuint)), s.batchIndices.data(),
                  GL_STREAM_DRAW);
    GLenum mode = s.batchKind == Primitive::Points ? GL_POINTS
                  : s.batchKind == Primitive::Lines ? GL_LINES
                                                    : GL_TRIANGLES;
    // Wide lines drawn as triangles are never culled nor offset as polygons.
    bool liftCull = batchIsWideLines && s.attrib.enable.cullFace;
    bool liftOffset = batchIsWideLines && s.attrib.enable.polygonOffsetFill;
    if (liftCull)
        es.Disable(GL_CULL_FACE);
    if (liftOffset)
        es.Disable(GL_POLYGON_OFFSET_FILL);
    if (mode == GL_LINES || s.batchKind == Primitive::Points || s.attrib.enable.polygonOffsetLine) {
        // Offsets of lines and points are not in ES; GL applies them only
        // to filled polygons by default anyway.
    }
    es.DrawElements(mode, GLsizei(s.batchIndices.size()), GL_UNSIGNED_INT, nullptr);
    if (liftCull)
        es.Enable(GL_CULL_FACE);
    if (liftOffset)
        es.Enable(GL_POLYGON_OFFSET_FILL);
}

} // namespace
} // namespace detail

void flushBatch()
{
    ContextState& s = S();
    if (s.batch.empty())
        return;
    if (!s.batchIndices.empty())
        drawBatch(s);
    s.batch.clear();
    s.batchIndices.clear();
    otherEnds.clear();
}

namespace detail {
namespace {

// The batch, ready for primitives of this kind: what waits is drawn first
// when it is of another.
ContextState& batchFor(Primitive kind, bool wideLines, bool programWide)
{
    ContextState& s = S();
    if (!s.batch.empty() && (s.batchKind != kind || batchIsWideLines != wideLines || batchIsProgramWideLines != programWide))
        flushBatch();
    s.batchKind = kind;
    batchIsWideLines = wideLines;
    batchIsProgramWideLines = programWide;
    return s;
}

void project(const Mat4f& mvp, const StreamVertex& v, float out[4])
{
    for (int r = 0; r < 4; ++r)
        out[r] = mvp.m[r] * v.position[0] + mvp.m[4 + r] * v.position[1] + mvp.m[8 + r] * v.position[2] +
                 mvp.m[12 + r] * v.position[3];
}

// The vertex at `t` of the way from `from` to `to`, every attribute alike.
StreamVertex mix(const StreamVertex& from, const StreamVertex& to, float t)
{
    StreamVertex out;
    const float* p = reinterpret_cast<const float*>(&from);
    const float* q = reinterpret_cast<const float*>(&to);
    float* o = reinterpret_cast<float*>(&out);
    for (size_t k = 0; k < sizeof(StreamVertex) / sizeof(float); ++k)
        o[k] = p[k] + (q[k] - p[k]) * t;
    return out;
}

// One end of the wide line from `from` to `to` (clip positions a and b), moved
// along the line where the desktop's rasteriser moves it (WideLineEnds.h):
// every attribute is taken at that place of the segment, so the line's
// colours, coordinates and depths stay where they are on the desktop.
StreamVertex endAlong(const StreamVertex& from, const StreamVertex& to, const float a[4], const float b[4],
                      const int* vp, bool atEnd)
{
    const StreamVertex& plain = atEnd ? to : from;
    if (!(a[3] > 0) || !(b[3] > 0))
        return plain;
    auto window = [vp](const float c[4], int axis) { return (c[axis] / c[3] + 1) * 0.5f * float(vp[2 + axis]) + float(vp[axis]); };
    const float ax = window(a, 0), ay = window(a, 1), bx = window(b, 0), by = window(b, 1);
    const LineEndShift shift = wideLineEnds(ax, ay, bx, by);
    const float dx = bx - ax, dy = by - ay, length2 = dx * dx + dy * dy;
    const float moveX = atEnd ? shift.endX : shift.startX, moveY = atEnd ? shift.endY : shift.startY;
    if (!(length2 > 0) || (moveX == 0 && moveY == 0))
        return plain;
    // The place on the screen, then the same place on the segment in clip
    // space (perspective: screen and clip fractions differ).
    const float screen = (atEnd ? 1.0f : 0.0f) + (moveX * dx + moveY * dy) / length2;
    const float clip = screen * a[3] / (screen * a[3] + (1 - screen) * b[3]);
    return mix(from, to, clip);
}

// Cuts the segment to the part between the near and far planes (the
// desktop clips a line before widening it; widened first, an end behind the
// eye would turn the parallelogram inside out). False when nothing is left.
bool clipToDepth(const Mat4f& mvp, StreamVertex& from, StreamVertex& to)
{
    for (float side : {1.0f, -1.0f}) { // near: z + w >= 0, far: w - z >= 0
        float a[4], b[4];
        project(mvp, from, a);
        project(mvp, to, b);
        const float da = a[3] + side * a[2], db = b[3] + side * b[2];
        if (da < 0 && db < 0)
            return false;
        if (da < 0)
            from = mix(from, to, da / (da - db));
        else if (db < 0)
            to = mix(from, to, da / (da - db));
    }
    return true;
}

// A segment or triangle of the primitive being assembled: its vertices'
// places in it, and the one whose colour flat shading gives it.
struct Segment {
    GLuint a, b, provoking;
};
struct Triangle {
    GLuint a, b, c, provoking;
};

// Scratch of assemble(), kept to spare an allocation per primitive.
std::vector<Segment> segments;
std::vector<Triangle> triangles;

StreamVertex flatCopy(const StreamVertex& v, const StreamVertex& provoking)
{
    StreamVertex out = v;
    std::memcpy(out.colour, provoking.colour, sizeof provoking.colour);
    std::memcpy(out.secondary, provoking.secondary, sizeof provoking.secondary);
    return out;
}

// A segment's four corners (two at each end) at the end of `to`, copied in
// place; with flat shading coloured as the provoking vertex.
void appendCorners(std::vector<StreamVertex>& to, const StreamVertex& a, const StreamVertex& b, const StreamVertex* provoking)
{
    to.push_back(a);
    to.push_back(a);
    to.push_back(b);
    to.push_back(b);
    if (provoking)
        for (StreamVertex* corner = &to[to.size() - 4]; corner != to.data() + to.size(); ++corner) {
            std::memcpy(corner->colour, provoking->colour, sizeof provoking->colour);
            std::memcpy(corner->secondary, provoking->secondary, sizeof provoking->secondary);
        }
}

// The primitive's vertices, once, at the end of the batch: the first one's index.
GLuint appendVertices(ContextState& s, const std::vector<StreamVertex>& v)
{
    GLuint base = GLuint(s.batch.size());
    s.batch.insert(s.batch.end(), v.begin(), v.end());
    return base;
}

// Line segments as GL draws them at the current width.
void emitLines(const std::vector<StreamVertex>& v, bool flat)
{
    if (segments.empty())
        return;
    ContextState& cs = S();
    float width = cs.attrib.lineWidth;
    if (width > 1.0f && drawsWithVertexProgram(cs) && wideLineProgram(boundVertexProgram).ok) {
        // Four corners a segment, two at each end (the odd ones on the
        // positive side), with the other end beside each.
        ContextState& s = batchFor(Primitive::Triangles, true, true);
        for (const Segment& g : segments) {
            const StreamVertex* provoking = flat ? &v[g.provoking] : nullptr;
            GLuint base = GLuint(s.batch.size());
            appendCorners(s.batch, v[g.a], v[g.b], provoking);
            appendCorners(otherEnds, v[g.b], v[g.a], provoking);
            for (GLuint k : {0u, 2u, 3u, 0u, 3u, 1u})
                s.batchIndices.push_back(base + k);
        }
        return;
    }
    if (width <= 1.0f || drawsWithVertexProgram(cs)) {
        ContextState& s = batchFor(Primitive::Lines, false, false);
        if (flat) {
            for (const Segment& g : segments) {
                GLuint base = GLuint(s.batch.size());
                s.batch.push_back(flatCopy(v[g.a], v[g.provoking]));
                s.batch.push_back(flatCopy(v[g.b], v[g.provoking]));
                s.batchIndices.push_back(base);
                s.batchIndices.push_back(base + 1);
            }
            return;
        }
        GLuint base = appendVertices(s, v);
        for (const Segment& g : segments) {
            s.batchIndices.push_back(base + g.a);
            s.batchIndices.push_back(base + g.b);
        }
        return;
    }
    ContextState& s = batchFor(Primitive::Triangles, true, false);
    const int* vp = s.attrib.viewport.viewport;
    float vw = float(std::max(vp[2], 1)), vh = float(std::max(vp[3], 1));
    const Mat4f mvp = s.projection.back() * s.modelview.back();
    for (const Segment& g : segments) {
        StreamVertex from = v[g.a], to = v[g.b];
        if (!clipToDepth(mvp, from, to))
            continue;
        float a[4], b[4];
        project(mvp, from, a);
        project(mvp, to, b);
        if (a[3] == 0 || b[3] == 0)
            continue;
        float dx = (b[0] / b[3] - a[0] / a[3]) * vw, dy = (b[1] / b[3] - a[1] / a[3]) * vh;
        float ox = 0, oy = 0;
        if (std::fabs(dx) >= std::fabs(dy))
            oy = width / vh; // half the width, in normalised device units
        else
            ox = width / vw;
        GLuint base = GLuint(s.batch.size());
        appendCorners(s.batch, endAlong(from, to, a, b, vp, false), endAlong(from, to, a, b, vp, true),
                      flat ? &v[g.provoking] : nullptr);
        StreamVertex* corner = &s.batch[base];
        corner[0].offset[0] = -ox, corner[0].offset[1] = -oy;
        corner[1].offset[0] = ox, corner[1].offset[1] = oy;
        corner[2].offset[0] = -ox, corner[2].offset[1] = -oy;
        corner[3].offset[0] = ox, corner[3].offset[1] = oy;
        // Both triangles end on the segment's last vertex, GL's provoking
        // vertex of a line (flat colours are taken from it).
        for (GLuint k : {0u, 2u, 3u, 1u, 0u, 3u})
            s.batchIndices.push_back(base + k);
    }
}

} // namespace

// One GL primitive (glBegin's mode) of vertices into the batch.
void assemble(GLenum mode, const std::vector<StreamVertex>& v)
{
    ContextState& cs = S();
    const bool flat = cs.attrib.lighting.shadeModel == GL_FLAT;
    const GLuint n = GLuint(v.size());
    if (mode == GL_POINTS) {
        if (n == 0)
            return;
        ContextState& s = batchFor(Primitive::Points, false, false);
        GLuint base = appendVertices(s, v);
        for (GLuint i = 0; i < n; ++i)
            s.batchIndices.push_back(base + i);
        return;
    }
    segments.clear();
    triangles.clear();
    if (mode == GL_LINES || mode == GL_LINE_STRIP || mode == GL_LINE_LOOP) {
        if (mode == GL_LINES)
            for (GLuint i = 0; i + 1 < n; i += 2)
                segments.push_back({i, i + 1, i + 1});
        else {
            for (GLuint i = 0; i + 1 < n; ++i)
                segments.push_back({i, i + 1, i + 1});
            if (mode == GL_LINE_LOOP && n > 2)
                segments.push_back({n - 1, 0, 0});
        }
        emitLines(v, flat);
        return;
    }
    // Polygons: triangles (a, b, c), and for outlines which of their edges
    // are the primitive's own (quads and polygons show no inner diagonals).
    // Each triangle ends on the primitive's provoking vertex (flat colours
    // are the last vertex's), and quads are split along the diagonal the
    // desktop's rasteriser splits them along: their pixels match.
    const GLenum polygonMode = cs.attrib.polygon.modeFront;
    auto triangle = [&](GLuint a, GLuint b, GLuint c, GLuint provoking, unsigned edges) {
        if (polygonMode == GL_LINE) {
            if (edges & 1)
                segments.push_back({a, b, provoking});
            if (edges & 2)
                segments.push_back({b, c, provoking});
            if (edges & 4)
                segments.push_back({c, a, provoking});
            return;
        }
        triangles.push_back({a, b, c, provoking});
    };
    switch (mode) {
    case GL_TRIANGLES:
        for (GLuint i = 0; i + 2 < n; i += 3)
            triangle(i, i + 1, i + 2, i + 2, 7);
        break;
    case GL_TRIANGLE_STRIP:
        for (GLuint i = 0; i + 2 < n; ++i)
            if (i % 2 == 0)
                triangle(i, i + 1, i + 2, i + 2, 7);
            else
                triangle(i + 1, i, i + 2, i + 2, 7);
        break;
    case GL_TRIANGLE_FAN:
        for (GLuint i = 1; i + 1 < n; ++i)
            triangle(0, i, i + 1, i + 1, 7);
        break;
    case GL_QUADS:
        for (GLuint i = 0; i + 3 < n; i += 4) {
            triangle(i, i + 1, i + 3, i + 3, 5);
            triangle(i + 1, i + 2, i + 3, i + 3, 3);
        }
        break;
    case GL_QUAD_STRIP:
        for (GLuint i = 0; i + 3 < n; i += 2) {
            triangle(i + 2, i, i + 3, i + 3, 5);
            triangle(i, i + 1, i + 3, i + 3, 3);
        }
        break;
    case GL_POLYGON:
        for (GLuint i = 1; i + 1 < n; ++i) {
            unsigned edges = 1;
            if (i + 2 == n)
                edges |= 2;
            if (i == 1)
                edges |= 4;
            triangle(i, i + 1, 0, 0, edges);
        }
        break;
    default:
        setError(GL_INVALID_ENUM);
        return;
    }
    if (polygonMode == GL_LINE) {
        emitLines(v, flat);
        return;
    }
    if (triangles.empty())
        return;
    if (polygonMode == GL_POINT) {
        // Each triangle's corners, as GL draws the points of each polygon.
        ContextState& s = batchFor(Primitive::Points, false, false);
        GLuint base = appendVertices(s, v);
        for (const Triangle& t : triangles)
            s.batchIndices.insert(s.batchIndices.end(), {base + t.a, base + t.b, base + t.c});
        return;
    }
    ContextState& s = batchFor(Primitive::Triangles, false, false);
    if (flat) {
        for (const Triangle& t : triangles) {
            GLuint base = GLuint(s.batch.size());
            for (GLuint k : {t.a, t.b, t.c})
                s.batch.push_back(flatCopy(v[k], v[t.provoking]));
            s.batchIndices.insert(s.batchIndices.end(), {base, base + 1, base + 2});
        }
        return;
    }
    GLuint base = appendVertices(s, v);
    for (const Triangle& t : triangles)
        s.batchIndices.insert(s.batchIndices.end(), {base + t.a, base + t.b, base + t.c});
}

namespace {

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
    if (!a.enabled || !a.pointer)
        return;
    int size = std::min<int>(a.size, count);
    size_t element = a.type == GL_DOUBLE ? 8 : (a.type == GL_FLOAT || a.type == GL_INT || a.type == GL_UNSIGNED_INT) ? 4
                     : (a.type == GL_SHORT || a.type == GL_UNSIGNED_SHORT) ? 2 : 1;
    size_t stride = a.stride ? size_t(a.stride) : element * size_t(a.size);
    const unsigned char* p = static_cast<const unsigned char*>(a.pointer) + stride * size_t(index);
    for (int k = 0; k < size; ++k) {
        const unsigned char* e = p + element * size_t(k);
        switch (a.type) {
        case GL_FLOAT: { float f; std::memcpy(&f, e, 4); out[k] = f; break; }
        case GL_DOUBLE: { double d; std::memcpy(&d, e, 8); out[k] = float(d); break; }
        case GL_UNSIGNED_BYTE: out[k] = float(*e) / 255.0f; break;
        case GL_BYTE: out[k] = float(*reinterpret_cast<const signed char*>(e)) / 127.0f; break;
        case GL_SHORT: { short v; std::memcpy(&v, e, 2); out[k] = float(v); break; }
        case GL_UNSIGNED_SHORT: { unsigned short v; std::memcpy(&v, e, 2); out[k] = float(v) / 65535.0f; break; }
        case GL_INT: { int v; std::memcpy(&v, e, 4); out[k] = float(v); break; }
        default: { unsigned v; std::memcpy(&v, e, 4); out[k] = float(v); break; }
        }
    }
}

} // namespace

StreamVertex arrayVertex(GLint index)
{
    const ClientGroups& c = S().client;
    StreamVertex v = currentVertex(0, 0, 0, 1);
    float position[4] = {0, 0, 0, 1};
    fetch(c.vertex, index, position, 4);
    std::memcpy(v.position, position, sizeof position);
    if (c.colour.enabled) {
        v.colour[3] = 1;
        fetch(c.colour, index, v.colour, 4);
    }
    fetch(c.secondary, index, v.secondary, 3);
    fetch(c.normal, index, v.normal, 3);
    fetch(c.fogCoord, index, &v.fogCoord, 1);
    for (int i = 0; i < kTextureUnits; ++i)
        if (c.texCoord[i].enabled) {
            float t[4] = {0, 0, 0, 1};
            fetch(c.texCoord[i], index, t, 4);
            std::memcpy(v.texCoord[i], t, sizeof t);
        }
    return v;
}

namespace {

// GL leaves the current colour, normal and so on as the last array element
// set them; the show never relies on it, so they stay as they were.
void drawIndexed(GLenum mode, GLsizei count, const std::function<GLint(GLsizei)>& index)
{
    if (!S().client.vertex.enabled || count <= 0)
        return;
    static std::vector<StreamVertex> v; // scratch, kept to spare an allocation per draw
    v.clear();
    for (GLsizei i = 0; i < count; ++i)
        v.push_back(arrayVertex(index(i)));
    assemble(mode, v);
}

} // namespace

GLint elementAt(GLenum type, const void* indices, GLsizei i)
{
    switch (type) {
    case GL_UNSIGNED_BYTE: return static_cast<const GLubyte*>(indices)[i];
    case GL_UNSIGNED_SHORT: return static_cast<const GLushort*>(indices)[i];
    default: return GLint(static_cast<const GLuint*>(indices)[i]);
    }
}

// Immediate mode and current attributes ------------------------------------

QX_ES_API(void, Begin, (GLenum mode))
{
    ContextState& s = S();
    if (s.inBegin) {
        setError(GL_INVALID_OPERATION);
        return;
    }
    s.inBegin = true;
    s.beginMode = mode;
    s.primitive.clear();
}

QX_ES_API(void, End, ())
{
    ContextState& s = S();
    if (!s.inBegin) {
        setError(GL_INVALID_OPERATION);
        return;
    }
    s.inBegin = false;
    assemble(s.beginMode, s.primitive);
    s.primitive.clear();
}

namespace {

void vertex(float x, float y, float z, float w)
{
    ContextState& s = S();
    if (s.inBegin)
        s.primitive.push_back(currentVertex(x, y, z, w));
}

} // namespace

QX_ES_API(void, Vertex2f, (GLfloat x, GLfloat y)) { vertex(x, y, 0, 1); }
QX_ES_API(void, Vertex2fv, (const GLfloat* v)) { vertex(v[0], v[1], 0, 1); }
QX_ES_API(void, Vertex2i, (GLint x, GLint y)) { vertex(float(x), float(y), 0, 1); }
QX_ES_API(void, Vertex3f, (GLfloat x, GLfloat y, GLfloat z)) { vertex(x, y, z, 1); }
QX_ES_API(void, Vertex3fv, (const GLfloat* v)) { vertex(v[0], v[1], v[2], 1); }
QX_ES_API(void, Vertex4f, (GLfloat x, GLfloat y, GLfloat z, GLfloat w)) { vertex(x, y, z, w); }

namespace {

void colour(float r, float g, float b, float a)
{
    float* c = S().attrib.current.colour;
    c[0] = r, c[1] = g, c[2] = b, c[3] = a;
    // With colour material on, the current colour is material state.
    if (S().attrib.enable.colourMaterial && S().attrib.enable.lighting && !S().inBegin)
        touch();
}

} // namespace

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

namespace {

void texCoord(int unit, float s, float t, float r, float q)
{
    if (unit < 0 || unit >= kTextureUnits)
        return;
    float* c = S().attrib.current.texCoord[unit];
    c[0] = s, c[1] = t, c[2] = r, c[3] = q;
}

} // namespace

QX_ES_API(void, TexCoord2f, (GLfloat s, GLfloat t)) { texCoord(0, s, t, 0, 1); }
QX_ES_API(void, TexCoord2fv, (const GLfloat* v)) { texCoord(0, v[0], v[1], 0, 1); }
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
    if (g[0] != x || g[1] != y || g[2] != z || g[3] != w) {
        if (!S().inBegin)
            touch();
        g[0] = x, g[1] = y, g[2] = z, g[3] = w;
    }
}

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

namespace {

void setPointer(ClientArray& a, GLint size, GLenum type, GLsizei stride, const void* pointer)
{
    a.size = size, a.type = type, a.stride = stride, a.pointer = pointer;
}

} // namespace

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
    for (GLsizei k = 0; k < drawcount; ++k)
        emDrawArrays(mode, first[k], count[k]);
}
QX_ES_API(void, MultiDrawElements, (GLenum mode, const GLsizei* count, GLenum type, const void* const* indices, GLsizei drawcount))
{
    for (GLsizei k = 0; k < drawcount; ++k)
        emDrawElements(mode, count[k], type, indices[k]);
}

} // namespace detail
} // namespace gles
