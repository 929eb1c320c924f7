// Scene3ds.cpp -- checking a scene and writing it with lib3ds.
//
// Relies on lib3ds 1.3: its file, mesh, camera and node objects, its track
// setup (tangents for its own interpolation) and lib3ds_file_write over a
// file I/O object. Two conventions of lib3ds shape what is written here:
// rotation keys are turns relative to the previous key, with the angle of
// the opposite sense to a right-handed turn; and the camera matrix takes its
// roll in radians.
#include "Scene3ds.h"

#include <lib3ds/camera.h>
#include <lib3ds/file.h>
#include <lib3ds/io.h>
#include <lib3ds/mesh.h>
#include <lib3ds/node.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>

namespace author3ds {

namespace {

constexpr float kDegreesToRadians = 3.14159265358979f / 180.0f;
constexpr size_t kLongestName = 63; // lib3ds keeps 64 bytes with the NUL
constexpr float kDefaultFov = 45.0f;

// Treats the matrix as column-major: elements 12 to 14 are the translation, and the bottom row is
// left out, so there is no perspective divide. With an identity matrix whose m[12] is 5, the point
// (1, 0, 0) becomes (6, 0, 0).
Point3 transform(const float m[16], Point3 p)
{
    return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12],
            m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
            m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
}

// Writes 64 bytes whatever the name's length, so `out` must have that much room. Clearing first
// supplies the closing NUL, since memcpy brings none.
void copyName(char* out, const std::string& name)
{
    std::memset(out, 0, kLongestName + 1);
    std::memcpy(out, name.data(), std::min(name.size(), kLongestName));
}

// The frames to write for a track: its keys as they are, or samples. Before
// a track's first key lib3ds gives its last value, so every track starts at
// the scene's first frame (holding its first value until its first key).
template <typename Track>
std::vector<int> framesOf(const Track& track, int bake, int sceneFirst)
{
    // With bake 0, keys at 10 and 30 and a scene starting at 0 give the frames 0, 10, 30. The
    // front key is taken as the earliest, so the order of keys() matters here.
    std::vector<int> keyFrames;
    for (const auto& key : track.keys())
        keyFrames.push_back(key.frame);
    const int first = std::min(track.firstFrame(), sceneFirst);
    // A track that has no keys to copy goes to sampleFrames even when bake is 0. The key frames
    // are passed along as well, so the sampler knows where they lie.
    if (bake > 0 || keyFrames.empty())
        return sampleFrames(first, track.lastFrame(), bake, keyFrames);
    if (first < keyFrames.front())
        keyFrames.insert(keyFrames.begin(), first);
    return keyFrames;
}

// An empty track still gets one key, at the scene's first frame, and `fallback` is what at() is
// given for it. The values come from evaluating the track at each chosen frame, not from copying
// its keys, so keyed and sampled frames take the same route.
void writeVectorTrack(Lib3dsLin3Track* out, const VectorTrack& track, Point3 fallback, int bake,
                      int sceneFirst)
{
    std::vector<int> frames =
        track.empty() ? std::vector<int>{sceneFirst} : framesOf(track, bake, sceneFirst);
    for (int frame : frames) {
        Point3 value = track.at(float(frame), fallback);
        Lib3dsLin3Key* key = lib3ds_lin3_key_new();
        key->tcb.frame = frame;
        key->value[0] = value.x;
        key->value[1] = value.y;
        key->value[2] = value.z;
        lib3ds_lin3_track_insert(out, key);
    }
    // Has to follow the last insertion, because the tangents of a key depend on its neighbours.
    lib3ds_lin3_track_setup(out);
}

// Works like writeVectorTrack, with `factor` converting the unit after evaluation. Roll passes
// degrees to radians, so 90 is stored as about 1.571, while the field of view passes 1 and stays
// in degrees. The fallback is multiplied too and must therefore be in the track's own unit.
void writeScalarTrack(Lib3dsLin1Track* out, const ScalarTrack& track, float fallback, float factor,
                      int bake, int sceneFirst)
{
    std::vector<int> frames = track.empty() ? std::vector<int>{sceneFirst}
                                            : framesOf(track.vectors(), bake, sceneFirst);
    for (int frame : frames) {
        Lib3dsLin1Key* key = lib3ds_lin1_key_new();
        key->tcb.frame = frame;
        key->value = track.at(float(frame), fallback) * factor;
        lib3ds_lin1_track_insert(out, key);
    }
    lib3ds_lin1_track_setup(out);
}

// A relative turn as lib3ds keeps it: axis and angle, the angle negated.
void setTurn(Lib3dsQuatKey* key, Orientation delta)
{
    // A quaternion and its negative are the same turn; choosing w >= 0 takes the shorter way
    // round. For w = -0.5 the angle would be 240 degrees; flipped to 0.5 it is 120 degrees about
    // the opposite axis.
    if (delta.w < 0)
        delta = {-delta.x, -delta.y, -delta.z, -delta.w};
    // Rounding can leave w slightly above 1, where acos gives NaN; the square root below is
    // guarded for the same reason.
    float w = std::min(1.0f, delta.w);
    float angle = 2 * std::acos(w), s = std::sqrt(std::max(0.0f, 1 - w * w));
    // With almost no turn the axis is undefined and dividing by s would blow up, so a zero angle
    // about Z is written instead.
    if (s < 1e-7f) {
        key->axis[0] = 0, key->axis[1] = 0, key->axis[2] = 1;
        key->angle = 0;
        return;
    }
    // For a unit quaternion s is the sine of half the angle, which is also the length of (x, y,
    // z), so the division yields a unit axis.
    key->axis[0] = delta.x / s;
    key->axis[1] = delta.y / s;
    key->axis[2] = delta.z / s;
    key->angle = -angle;
}

// Evaluates the absolute orientation at each frame and stores the difference from the one before.
// Differences go through setTurn, which keeps at most half a turn; between two baked samples a
// turn of 200 degrees is therefore stored as 160 degrees the other way.
void writeRotationTrack(Lib3dsQuatTrack* out, const RotationTrack& track, int bake, int sceneFirst)
{
    std::vector<int> frames =
        track.empty() ? std::vector<int>{sceneFirst} : framesOf(track, bake, sceneFirst);
    // Frames written before the track's own keys hold its first orientation.
    const size_t held = bake <= 0 && !track.empty() && frames.front() < track.firstFrame() ? 1 : 0;
    // lib3ds turns each key's rotation after the previous ones.
    Orientation previous; // the rest pose before the first key
    for (size_t i = 0; i < frames.size(); ++i) {
        Orientation current = track.at(float(frames[i]));
        Lib3dsQuatKey* key = lib3ds_quat_key_new();
        key->tcb.frame = frames[i];
        setTurn(key, multiply(current, conjugate(previous)));
        // Matches written frames to the track's keys. For keys at 10 and 20 in a scene starting at
        // 0, the frames are 0, 10, 20 and `held` is 1, so only i = 2 gets here and pairs keys 0
        // and 1. The track's first key has no predecessor and keeps the turn from setTurn.
        if (bake <= 0 && i > held) {
            // Keys about one axis keep their whole turn, spins included.
            const auto &a = track.keys()[i - held - 1], &b = track.keys()[i - held];
            // The comparison is exact: axes that differ in the last bit, or point opposite ways,
            // keep the shorter turn.
            if (a.axis.x == b.axis.x && a.axis.y == b.axis.y && a.axis.z == b.axis.z) {
                key->axis[0] = b.axis.x, key->axis[1] = b.axis.y, key->axis[2] = b.axis.z;
                // Going from 0 to 720 degrees, the two orientations are equal and setTurn stored
                // no turn at all; the difference of the degrees restores both spins, as about
                // -12.57 radians.
                key->angle = -(b.degrees - a.degrees) * kDegreesToRadians;
            }
        }
        lib3ds_quat_track_insert(out, key);
        // Continue from the turn the key really holds, so float rounding in
        // many small turns does not add up to drift.
        Orientation stored = turn({key->axis[0], key->axis[1], key->axis[2]},
                                  -key->angle / kDegreesToRadians);
        // The stored turn goes on the left because the difference was taken as current times the
        // inverse of previous; multiplying in this order gives current back.
        previous = multiply(stored, previous);
    }
    lib3ds_quat_track_setup(out);
}

// The upper limit matches copyName, which would cut a longer name, and two long names could then
// end up equal in the file.
bool badName(const std::string& name)
{
    return name.empty() || name.size() > kLongestName;
}

} // namespace

// Expects `low` to be no greater than `high` on each axis; swapping the bounds of one axis mirrors
// the box and turns its faces inwards. The bits of a corner's number select the high side of x, y
// and z, so corner 5 (binary 101) is high x, low y, high z.
void Mesh::addBox(Point3 low, Point3 high)
{
    // Face indices count from the start of the mesh, so they are shifted by the points already
    // there. A second box in an empty mesh uses points 8 to 15.
    const int base = int(points.size());
    for (int i = 0; i < 8; ++i)
        points.push_back({i & 1 ? high.x : low.x, i & 2 ? high.y : low.y, i & 4 ? high.z : low.z});
    // Two counter-clockwise triangles per side, seen from outside.
    const int sides[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                             {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    // Splits each side along the diagonal from its first to its third corner: {0, 2, 3, 1} becomes
    // 0, 2, 3 and 0, 3, 1, both keeping the winding.
    for (const auto& s : sides) {
        faces.push_back({base + s[0], base + s[1], base + s[2]});
        faces.push_back({base + s[0], base + s[2], base + s[3]});
    }
}

// Keys position and target with the same ease and leaves fov and roll alone, so those keep their
// own keys or their defaults.
void Camera::key(int frame, Point3 from, Point3 at, Ease ease)
{
    position.key(frame, from, ease);
    target.key(frame, at, ease);
}

// The reference points into a vector, so the next addMesh may invalidate it; finish with one mesh
// before adding another. addCamera and addObject work the same way.
Mesh& Scene::addMesh(const std::string& name)
{
    meshes.push_back({});
    meshes.back().name = name;
    return meshes.back();
}

Camera& Scene::addCamera(const std::string& name)
{
    cameras.push_back({});
    cameras.back().name = name;
    return cameras.back();
}

// Order matters here: checkScene accepts a parent only if it was added before its child.
ObjectNode& Scene::addObject(const std::string& name)
{
    objects.push_back({});
    objects.back().name = name;
    return objects.back();
}

// Stops at the first problem and leaves `error` untouched when the scene passes. Names are
// compared within one kind only, so an object can share the name of the mesh it moves.
bool checkScene(const Scene& scene, std::string& error)
{
    if (scene.lastFrame < scene.firstFrame) {
        error = "the last frame comes before the first";
        return false;
    }
    std::set<std::string> meshNames, cameraNames, objectNames;
    for (const Mesh& mesh : scene.meshes) {
        if (badName(mesh.name) || !meshNames.insert(mesh.name).second) {
            error = "mesh '" + mesh.name + "': name empty, too long or used twice";
            return false;
        }
        // 3DS keeps counts and point indices in 16 bits; this limit is what lets buildFile narrow
        // them without wrapping, where 65536 would become 0.
        if (mesh.points.size() > 65535 || mesh.faces.size() > 65535) {
            error = "mesh '" + mesh.name + "': more than 65535 points or faces";
            return false;
        }
        for (const auto& face : mesh.faces)
            for (int corner : face)
                if (corner < 0 || size_t(corner) >= mesh.points.size()) {
                    error = "mesh '" + mesh.name + "': face corner " + std::to_string(corner) +
                            " is not a point";
                    return false;
                }
    }
    for (const Camera& camera : scene.cameras) {
        if (badName(camera.name) || !cameraNames.insert(camera.name).second) {
            error = "camera '" + camera.name + "': name empty, too long or used twice";
            return false;
        }
        // Unlike an object's tracks these have no useful default: an empty pair would put the
        // camera and its target both at the origin, with no direction to look in.
        if (camera.position.empty() || camera.target.empty()) {
            error = "camera '" + camera.name + "': needs a position and a target";
            return false;
        }
    }
    for (const ObjectNode& node : scene.objects) {
        // Uses count, not insert, because the name is registered only after the parent check. An
        // object naming itself as parent is therefore refused, and so are cycles.
        if (badName(node.name) || objectNames.count(node.name)) {
            error = "object '" + node.name + "': name empty, too long or used twice";
            return false;
        }
        if (!node.parent.empty() && !objectNames.count(node.parent)) {
            error = "object '" + node.name + "': parent '" + node.parent +
                    "' is not an earlier object";
            return false;
        }
        objectNames.insert(node.name);
    }
    return true;
}

// Validates first, since the code below relies on checked names, counts, indices and parents. Then
// it adds meshes, cameras with two nodes each, and object nodes; what is inserted belongs to the
// file and is freed with it.
Lib3dsFile* buildFile(const Scene& scene, std::string& error)
{
    if (!checkScene(scene, error))
        return nullptr;
    Lib3dsFile* file = lib3ds_file_new();
    if (!file) {
        error = "lib3ds cannot make a file";
        return nullptr;
    }
    file->frames = scene.lastFrame;
    file->segment_from = scene.firstFrame;
    file->segment_to = scene.lastFrame;
    file->current_frame = scene.firstFrame;

    for (const Mesh& source : scene.meshes) {
        Lib3dsMesh* mesh = lib3ds_mesh_new(source.name.c_str());
        lib3ds_mesh_new_point_list(mesh, Lib3dsDword(source.points.size()));
        for (size_t i = 0; i < source.points.size(); ++i) {
            Point3 p = transform(source.matrix, source.points[i]);
            mesh->pointL[i].pos[0] = p.x;
            mesh->pointL[i].pos[1] = p.y;
            mesh->pointL[i].pos[2] = p.z;
        }
        lib3ds_mesh_new_face_list(mesh, Lib3dsDword(source.faces.size()));
        for (size_t i = 0; i < source.faces.size(); ++i) {
            for (int k = 0; k < 3; ++k)
                mesh->faceL[i].points[k] = Lib3dsWord(source.faces[i][k]);
            // Marks all three edges as visible, so no side of a triangle is hidden as an inner
            // diagonal.
            mesh->faceL[i].flags =
                LIB3DS_FACE_FLAG_VIS_AB | LIB3DS_FACE_FLAG_VIS_BC | LIB3DS_FACE_FLAG_VIS_AC;
        }
        // The flat copy works because lib3ds keeps the translation in matrix[3], which is where
        // elements 12 to 14 of a column-major array fall.
        std::memcpy(&mesh->matrix[0][0], source.matrix, sizeof source.matrix);
        lib3ds_file_insert_mesh(file, mesh);
    }

    // One counter serves camera, target and object nodes, which keeps ids unique over the whole
    // file. With two cameras the first object gets id 4.
    Lib3dsWord nextId = 0;
    for (const Camera& source : scene.cameras) {
        const int first = scene.firstFrame;
        Lib3dsCamera* camera = lib3ds_camera_new(source.name.c_str());
        // The camera record holds a single still pose, taken at the first frame; movement lives in
        // the node tracks written below.
        Point3 p = source.position.at(float(first)), t = source.target.at(float(first));
        camera->position[0] = p.x, camera->position[1] = p.y, camera->position[2] = p.z;
        camera->target[0] = t.x, camera->target[1] = t.y, camera->target[2] = t.z;
        camera->fov = source.fov.at(float(first), kDefaultFov);
        camera->roll = source.roll.at(float(first), 0);
        camera->near_range = 0.1f;
        camera->far_range = 300.0f;
        lib3ds_file_insert_camera(file, camera);

        Lib3dsNode* node = lib3ds_node_new_camera();
        copyName(node->name, source.name);
        node->node_id = nextId++;
        node->parent_id = LIB3DS_NO_PARENT;
        writeVectorTrack(&node->data.camera.pos_track, source.position, {}, source.bake, first);
        writeScalarTrack(&node->data.camera.fov_track, source.fov, kDefaultFov, 1, source.bake,
                         first);
        writeScalarTrack(&node->data.camera.roll_track, source.roll, 0, kDegreesToRadians,
                         source.bake, first);
        lib3ds_file_insert_node(file, node);

        Lib3dsNode* target = lib3ds_node_new_target();
        // lib3ds finds a camera's two nodes by name and node type, so the target carries the
        // camera's name too.
        copyName(target->name, source.name);
        target->node_id = nextId++;
        target->parent_id = LIB3DS_NO_PARENT;
        writeVectorTrack(&target->data.target.pos_track, source.target, {}, source.bake, first);
        lib3ds_file_insert_node(file, target);
    }

    std::map<std::string, Lib3dsWord> objectIds;
    for (const ObjectNode& source : scene.objects) {
        Lib3dsNode* node = lib3ds_node_new_object();
        copyName(node->name, source.name);
        node->node_id = nextId++;
        // The lookup relies on the parent having been registered in an earlier round, which
        // checkScene ensures. For an unknown name the map would quietly return id 0, which belongs
        // to the first node.
        node->parent_id = source.parent.empty() ? LIB3DS_NO_PARENT : objectIds[source.parent];
        objectIds[source.name] = node->node_id;
        Lib3dsObjectData& data = node->data.object;
        data.pivot[0] = source.pivot.x, data.pivot[1] = source.pivot.y, data.pivot[2] = source.pivot.z;
        const int first = scene.firstFrame;
        writeVectorTrack(&data.pos_track, source.position, {0, 0, 0}, source.bake, first);
        writeRotationTrack(&data.rot_track, source.rotation, source.bake, first);
        // The default scale has to be 1; with zeros an object without scale keys would collapse to
        // a point.
        writeVectorTrack(&data.scl_track, source.scale, {1, 1, 1}, source.bake, first);
        lib3ds_file_insert_node(file, node);
    }
    return file;
}

namespace {

// lib3ds_file_write seeks back to patch chunk sizes, so bytes are collected
// in a growable buffer with a cursor.
struct ByteSink {
    std::vector<unsigned char>* bytes;
    long position;
};

Lib3dsBool sinkError(void*) { return LIB3DS_FALSE; }

// Follows fseek: 0 on success, -1 for a position before the start, in which case the cursor stays
// put. Moving beyond the end is accepted, and the next write fills the gap with zeros.
long sinkSeek(void* self, long offset, Lib3dsIoSeek origin)
{
    auto* sink = static_cast<ByteSink*>(self);
    long base = origin == LIB3DS_SEEK_SET ? 0
                : origin == LIB3DS_SEEK_CUR ? sink->position
                                            : long(sink->bytes->size());
    if (base + offset < 0)
        return -1;
    sink->position = base + offset;
    return 0;
}

long sinkTell(void* self) { return static_cast<ByteSink*>(self)->position; }

size_t sinkRead(void*, void*, size_t) { return 0; }

// Overwrites at the cursor and grows the buffer only if the data runs past its end. With 100 bytes
// held, seeking to 2 and writing 4 replaces bytes 2 to 5 and the size remains 100.
size_t sinkWrite(void* self, const void* data, size_t size)
{
    auto* sink = static_cast<ByteSink*>(self);
    size_t end = size_t(sink->position) + size;
    if (sink->bytes->size() < end)
        sink->bytes->resize(end);
    std::memcpy(sink->bytes->data() + sink->position, data, size);
    sink->position = long(end);
    return size;
}

} // namespace

bool writeBytes(const Scene& scene, std::vector<unsigned char>& bytes, std::string& error)
{
    std::unique_ptr<Lib3dsFile, void (*)(Lib3dsFile*)> file(buildFile(scene, error),
                                                            lib3ds_file_free);
    // A null file ends the expression early, which keeps buildFile's message and leaves `bytes` as
    // it was.
    return file && writeLib3dsBytes(file.get(), bytes, error);
}

// Clears `bytes` at the start, so after a failure it may hold part of a file. The file object
// stays with the caller.
bool writeLib3dsBytes(Lib3dsFile* file, std::vector<unsigned char>& bytes, std::string& error)
{
    bytes.clear();
    ByteSink sink{&bytes, 0};
    Lib3dsIo* io = lib3ds_io_new(&sink, sinkError, sinkSeek, sinkTell, sinkRead, sinkWrite);
    bool written = io && lib3ds_file_write(file, io);
    if (io)
        lib3ds_io_free(io);
    if (!written)
        error = "lib3ds could not write the scene";
    return written;
}

namespace {

Lib3dsBool fileError(void* self) { return std::ferror(static_cast<FILE*>(self)) ? LIB3DS_TRUE : LIB3DS_FALSE; }

long fileSeek(void* self, long offset, Lib3dsIoSeek origin)
{
    int whence = origin == LIB3DS_SEEK_SET ? SEEK_SET : origin == LIB3DS_SEEK_CUR ? SEEK_CUR : SEEK_END;
    return std::fseek(static_cast<FILE*>(self), offset, whence);
}

long fileTell(void* self) { return std::ftell(static_cast<FILE*>(self)); }

size_t fileRead(void* self, void* data, size_t size)
{
    // An item size of 1 makes the result a number of bytes, also after a short read; fileWrite
    // does the same.
    return std::fread(data, 1, size, static_cast<FILE*>(self));
}

size_t fileWrite(void* self, const void* data, size_t size)
{
    return std::fwrite(data, 1, size, static_cast<FILE*>(self));
}

} // namespace

bool writeFile(const Scene& scene, const std::string& path, std::string& error)
{
    // Building comes before opening, so a scene that fails its checks does not truncate an
    // existing file at `path`.
    std::unique_ptr<Lib3dsFile, void (*)(Lib3dsFile*)> file(buildFile(scene, error),
                                                            lib3ds_file_free);
    if (!file)
        return false;
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) {
        error = "cannot write " + path;
        return false;
    }
    Lib3dsIo* io = lib3ds_io_new(out, fileError, fileSeek, fileTell, fileRead, fileWrite);
    // ferror also catches a failed write that lib3ds itself did not report.
    bool written = io && lib3ds_file_write(file.get(), io) && !std::ferror(out);
    if (io)
        lib3ds_io_free(io);
    // fclose stands first so that it runs even after a failed write. Its result counts because
    // buffered bytes may reach the disk only here.
    written = std::fclose(out) == 0 && written;
    if (!written) {
        error = "cannot write " + path;
        // Removes the partial file; whatever stood at `path` before was already truncated by the
        // opening.
        std::remove(path.c_str());
    }
    return written;
}

} // namespace author3ds
