// Tracks.h -- animated values of an authored 3DS scene, evaluated by the
// authoring tool itself.
//
// A track is either a list of keys (frame, value, easing) or a path: a few
// control points spread evenly over a frame span. The tool samples tracks
// at whole frames and writes the samples as the 3DS keys (see Scene3ds.h),
// so what the engine evaluates is what the track says, easing included.
#pragma once

#include <vector>

namespace author3ds {

struct Point3 {
    float x = 0, y = 0, z = 0;
};

// How much the motion slows next to a key, each 0 (not at all) .. 1 (comes
// to rest): `to` while arriving at the key, `from` while leaving it. On a
// path, `from` slows the start and `to` the end.
struct Ease {
    float to = 0, from = 0;
};

enum class Interpolation {
    Smooth, // a curve through the keys (Catmull-Rom tangents, frame-weighted)
    Linear, // straight from key to key
};

enum class PathShape {
    Through, // passes through every control point
    BSpline, // uniform cubic B-spline: smoother, passes near the points
};

// A vector (position, target, scale) over key-frames.
class VectorTrack {
public:
    struct Key {
        int frame;
        Point3 value;
        Ease ease;
    };

    // Adds a key; a key at the same frame replaces the earlier one.
    void key(int frame, Point3 value, Ease ease = {});
    // Replaces the keys with a path over [first, last]. A closed path comes
    // back to its start; a B-spline path still starts and ends on its first
    // and last points unless closed.
    void path(int first, int last, std::vector<Point3> points, PathShape shape = PathShape::Through,
              bool closed = false, Ease ease = {});

    bool empty() const { return keys_.empty() && points_.empty(); }
    bool isPath() const { return !points_.empty(); }
    int firstFrame() const;
    int lastFrame() const;
    // The value at `frame`; before the first and after the last frame the
    // track holds its end values. An empty track gives `fallback`.
    Point3 at(float frame, Point3 fallback = {}) const;
    const std::vector<Key>& keys() const { return keys_; }

    Interpolation interpolation = Interpolation::Smooth;

private:
    Point3 keysAt(float frame) const;
    Point3 pathAt(float frame) const;

    std::vector<Key> keys_; // sorted by frame
    std::vector<Point3> points_;
    int pathFirst = 0, pathLast = 0;
    PathShape shape_ = PathShape::Through;
    bool closed_ = false;
    Ease pathEase;
};

// A number (field of view, roll) over key-frames: a vector track's x.
class ScalarTrack {
public:
    void key(int frame, float value, Ease ease = {}) { track.key(frame, {value, 0, 0}, ease); }
    void path(int first, int last, const std::vector<float>& values,
              PathShape shape = PathShape::Through, bool closed = false, Ease ease = {});
    bool empty() const { return track.empty(); }
    bool isPath() const { return track.isPath(); }
    int firstFrame() const { return track.firstFrame(); }
    int lastFrame() const { return track.lastFrame(); }
    float at(float frame, float fallback = 0) const { return track.at(frame, {fallback, 0, 0}).x; }
    const VectorTrack& vectors() const { return track; }
    VectorTrack& vectors() { return track; }

private:
    VectorTrack track;
};

// A unit quaternion, (x, y, z) the vector part.
struct Orientation {
    float x = 0, y = 0, z = 0, w = 1;
};

// A right-handed turn of `degrees` about `axis` (counter-clockwise when the
// axis points at the viewer).
Orientation turn(Point3 axis, float degrees);
// The Hamilton product a·b: as matrices, b acts first.
Orientation multiply(const Orientation& a, const Orientation& b);
Orientation conjugate(const Orientation& q);
// The rotation matrix of q, column-major.
void orientationMatrix(const Orientation& q, float m[16]);

// Absolute orientations over key-frames, each a turn about an axis from the
// rest pose. Between two keys about the same axis the angle is interpolated,
// so one key at 0 and one at 720 degrees spin twice; between keys about
// different axes the orientation slerps. Turns run at a steady rate between
// keys unless eased.
class RotationTrack {
public:
    struct Key {
        int frame;
        Point3 axis; // unit length
        float degrees;
        Ease ease;
    };

    void key(int frame, Point3 axis, float degrees, Ease ease = {});
    bool empty() const { return keys_.empty(); }
    int firstFrame() const { return keys_.empty() ? 0 : keys_.front().frame; }
    int lastFrame() const { return keys_.empty() ? 0 : keys_.back().frame; }
    Orientation at(float frame) const;
    const std::vector<Key>& keys() const { return keys_; }

private:
    std::vector<Key> keys_; // sorted by frame
};

// The eased parameter of a segment: u in [0, 1] to [0, 1], monotonic, slowed
// near 0 by `from` and near 1 by `to` (both 0 gives u itself).
float easeCurve(float u, float from, float to);

// Whole frames to sample over [first, last] every `step` frames, always
// including both ends and every frame in `extra` that lies inside.
std::vector<int> sampleFrames(int first, int last, int step, const std::vector<int>& extra);

} // namespace author3ds
