// Tracks.cpp -- evaluating authored key-frame tracks and paths.
#include "Tracks.h"

#include <algorithm>
#include <cmath>

namespace author3ds {

namespace {

Point3 add(Point3 a, Point3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Point3 sub(Point3 a, Point3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Point3 scale(Point3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
// The comparison is exact, with no tolerance: two keys count as a hold only when all three
// components are equal, so values that differ by rounding are treated as motion.
bool same(Point3 a, Point3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// Cubic Hermite between p0 and p1 with end tangents m0 and m1 (per unit u).
Point3 hermite(Point3 p0, Point3 m0, Point3 p1, Point3 m1, float u)
{
    float u2 = u * u, u3 = u2 * u;
    // At u = 0 only h00 is 1 and at u = 1 only h01 is 1, so the curve meets p0 and p1 exactly
    // whatever the tangents are.
    float h00 = 2 * u3 - 3 * u2 + 1, h10 = u3 - 2 * u2 + u, h01 = -2 * u3 + 3 * u2,
          h11 = u3 - u2;
    return add(add(scale(p0, h00), scale(m0, h10)), add(scale(p1, h01), scale(m1, h11)));
}

// Uniform cubic B-spline segment of four control points at t in [0, 1].
Point3 bspline(Point3 a, Point3 b, Point3 c, Point3 d, float t)
{
    float s = 1 - t, t2 = t * t, t3 = t2 * t;
    // The four weights sum to 1. At t = 0 they are 1/6, 4/6, 1/6 and 0, so a segment starts near b
    // rather than on it, unless a, b and c are the same point.
    float w0 = s * s * s / 6, w1 = (3 * t3 - 6 * t2 + 4) / 6,
          w2 = (-3 * t3 + 3 * t2 + 3 * t + 1) / 6, w3 = t3 / 6;
    return add(add(scale(a, w0), scale(b, w1)), add(scale(c, w2), scale(d, w3)));
}

// Keeps the keys in ascending order with one key per frame. segmentOf relies on both: it walks the
// list in order and divides by the distance between neighbouring frames.
template <typename Key>
void insertSorted(std::vector<Key>& keys, const Key& key)
{
    auto at = std::lower_bound(keys.begin(), keys.end(), key.frame,
                               [](const Key& k, int frame) { return k.frame < frame; });
    if (at != keys.end() && at->frame == key.frame)
        *at = key;
    else
        keys.insert(at, key);
}

// The segment [k, k+1] holding `frame` and the eased parameter in it.
template <typename Key>
size_t segmentOf(const std::vector<Key>& keys, float frame, float& u)
{
    // Needs at least two keys. The loop stops at the last segment, and a frame exactly on an inner
    // key belongs to the segment that starts there: with keys at 0, 10 and 30, frame 10 gives k =
    // 1 and u = 0.
    size_t k = 0;
    while (k + 2 < keys.size() && frame >= float(keys[k + 1].frame))
        ++k;
    float span = float(keys[k + 1].frame - keys[k].frame);
    u = std::clamp((frame - float(keys[k].frame)) / span, 0.0f, 1.0f);
    // A segment is shaped by leaving its first key and arriving at its second, hence `from` of one
    // and `to` of the other.
    u = easeCurve(u, keys[k].ease.from, keys[k + 1].ease.to);
    return k;
}

Orientation slerp(Orientation a, Orientation b, float t)
{
    float c = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    if (c < 0) { // the shorter way round
        b = {-b.x, -b.y, -b.z, -b.w};
        c = -c;
    }
    float wa = 1 - t, wb = t;
    // For nearly equal orientations sin(omega) approaches 0 and the division would break down, so
    // the plain linear weights stay; the normalisation below restores unit length.
    if (c < 0.9999f) {
        float omega = std::acos(c), s = std::sin(omega);
        wa = std::sin((1 - t) * omega) / s;
        wb = std::sin(t * omega) / s;
    }
    Orientation r{wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z,
                  wa * a.w + wb * b.w};
    float length = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w);
    return {r.x / length, r.y / length, r.z / length, r.w / length};
}

} // namespace

float easeCurve(float u, float from, float to)
{
    // Hermite from (0, 0) to (1, 1) with end slopes 1 - from and 1 - to:
    // slopes in [0, 1] keep it monotonic, both 1 give the identity.
    float a = 1 - std::clamp(from, 0.0f, 1.0f), b = 1 - std::clamp(to, 0.0f, 1.0f);
    float u2 = u * u, u3 = u2 * u;
    // With from = to = 1 only the middle term remains: u = 0.25 gives 0.1875 - 0.03125 = 0.15625,
    // a slow start.
    return a * (u3 - 2 * u2 + u) + (-2 * u3 + 3 * u2) + b * (u3 - u2);
}

std::vector<int> sampleFrames(int first, int last, int step, const std::vector<int>& extra)
{
    std::vector<int> frames;
    // A step of 0 would never advance the loop below.
    if (step < 1)
        step = 1;
    for (int f = first; f < last; f += step)
        frames.push_back(f);
    // The loop stops short of `last`, so the end is included even when the step misses it: 0 to 10
    // by 4 with extras 5 and 20 gives 0, 4, 5, 8, 10.
    frames.push_back(last);
    for (int f : extra)
        if (f >= first && f <= last)
            frames.push_back(f);
    // std::unique drops only adjacent duplicates, so the sort has to come first.
    std::sort(frames.begin(), frames.end());
    frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
    return frames;
}

void VectorTrack::key(int frame, Point3 value, Ease ease)
{
    // Keys and path exclude each other, and isPath() looks only at points_, so adding a key
    // discards an earlier path.
    points_.clear();
    insertSorted(keys_, Key{frame, value, ease});
}

void VectorTrack::path(int first, int last, std::vector<Point3> points, PathShape shape,
                       bool closed, Ease ease)
{
    // An empty point list leaves the track empty, since the keys are gone too; at() then returns
    // its fallback.
    keys_.clear();
    points_ = std::move(points);
    pathFirst = first;
    pathLast = last;
    shape_ = shape;
    closed_ = closed;
    pathEase = ease;
}

int VectorTrack::firstFrame() const
{
    if (isPath())
        return pathFirst;
    return keys_.empty() ? 0 : keys_.front().frame;
}

int VectorTrack::lastFrame() const
{
    if (isPath())
        return pathLast;
    return keys_.empty() ? 0 : keys_.back().frame;
}

Point3 VectorTrack::at(float frame, Point3 fallback) const
{
    if (isPath())
        return pathAt(frame);
    if (keys_.empty())
        return fallback;
    return keysAt(frame);
}

Point3 VectorTrack::keysAt(float frame) const
{
    // These two early returns leave segmentOf with two or more keys and a frame strictly between
    // the first and the last.
    if (keys_.size() == 1 || frame <= float(keys_.front().frame))
        return keys_.front().value;
    if (frame >= float(keys_.back().frame))
        return keys_.back().value;
    float u;
    size_t k = segmentOf(keys_, frame, u);
    const Key &a = keys_[k], &b = keys_[k + 1];
    if (interpolation == Interpolation::Linear || same(a.value, b.value))
        return add(a.value, scale(sub(b.value, a.value), u));
    // Tangents in value per frame from the neighbours, scaled to the segment;
    // a key next to a hold (two equal keys) has none, so the hold stays put.
    auto tangent = [&](size_t i) {
        // At either end of the track the missing neighbour is replaced by the key itself, giving a
        // one-sided difference. For keys at 0, 10, 30 with values 0, 10, 50 the middle tangent is
        // 50 / 30, about 1.67 per frame.
        size_t lo = i > 0 ? i - 1 : i, hi = i + 1 < keys_.size() ? i + 1 : i;
        if ((lo != i && same(keys_[lo].value, keys_[i].value)) ||
            (hi != i && same(keys_[hi].value, keys_[i].value)))
            return Point3{};
        float frames = float(keys_[hi].frame - keys_[lo].frame);
        return scale(sub(keys_[hi].value, keys_[lo].value), 1.0f / frames);
    };
    float span = float(b.frame - a.frame);
    // hermite expects tangents per unit u, so the per-frame tangents are multiplied by the
    // segment's length. Without easing, the speed then matches on both sides of a key even when
    // the spacing differs.
    return hermite(a.value, scale(tangent(k), span), b.value, scale(tangent(k + 1), span), u);
}

Point3 VectorTrack::pathAt(float frame) const
{
    const int n = int(points_.size());
    // Also avoids dividing by an empty span below. points_ has at least one entry here because
    // at() calls this only for a path.
    if (n == 1 || pathLast <= pathFirst)
        return points_.front();
    float s = std::clamp((frame - float(pathFirst)) / float(pathLast - pathFirst), 0.0f, 1.0f);
    s = easeCurve(s, pathEase.from, pathEase.to);

    // The % operator keeps the sign of a negative operand, so n is added before the second one:
    // with n = 4, index -1 becomes 3.
    auto wrap = [n](int i) { return ((i % n) + n) % n; };
    auto clampIndex = [n](int i) { return std::clamp(i, 0, n - 1); };
    if (shape_ == PathShape::Through) {
        int segments = closed_ ? n : n - 1;
        float position = s * float(segments);
        // At s = 1 the position equals `segments`; the cap keeps the last segment with u = 1, so
        // the end is reached. Four open points make 3 segments, and s = 0.5 gives position 1.5,
        // halfway along the segment from point 1 to point 2.
        int j = std::min(int(position), segments - 1);
        float u = position - float(j);
        auto point = [&](int i) { return points_[closed_ ? wrap(i) : clampIndex(i)]; };
        Point3 m0 = scale(sub(point(j + 1), point(j - 1)), 0.5f);
        Point3 m1 = scale(sub(point(j + 2), point(j)), 0.5f);
        return hermite(point(j), m0, point(j + 1), m1, u);
    }
    // B-spline: closed loops wrap; open ones repeat their ends so the curve
    // starts on the first point and ends on the last.
    int segments = closed_ ? n : n + 1;
    float position = s * float(segments);
    int j = std::min(int(position), segments - 1);
    float t = position - float(j);
    // The shift by 2 makes the first open segment use points 0, 0, 0, 1 and the last n-2, n-1,
    // n-1, n-1. Three equal control points pull the curve exactly onto them, which pins both ends.
    auto point = [&](int i) { return closed_ ? points_[wrap(i)] : points_[clampIndex(i - 2)]; };
    return bspline(point(j), point(j + 1), point(j + 2), point(j + 3), t);
}

void ScalarTrack::path(int first, int last, const std::vector<float>& values, PathShape shape,
                       bool closed, Ease ease)
{
    std::vector<Point3> points;
    for (float v : values)
        points.push_back({v, 0, 0});
    track.path(first, last, points, shape, closed, ease);
}

Orientation turn(Point3 axis, float degrees)
{
    float length = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
    // A zero axis has no direction, so the result is the identity rather than a division by zero.
    if (length == 0)
        return {};
    // A quaternion holds half the angle, hence 360 instead of 180. Dividing by the length here
    // normalises the axis in the same step.
    float half = degrees * 3.14159265358979f / 360.0f, s = std::sin(half) / length;
    return {axis.x * s, axis.y * s, axis.z * s, std::cos(half)};
}

Orientation multiply(const Orientation& a, const Orientation& b)
{
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
            a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

Orientation conjugate(const Orientation& q)
{
    // For a unit quaternion this is the inverse rotation.
    return {-q.x, -q.y, -q.z, q.w};
}

void orientationMatrix(const Orientation& q, float m[16])
{
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    // Each row of this list is one matrix column, and q must have unit length. A 90 degree turn
    // about z has z = w = 0.7071, so the first column is (0, 1, 0): x goes to y.
    const float values[16] = {
        1 - 2 * y * y - 2 * z * z, 2 * x * y + 2 * z * w, 2 * x * z - 2 * y * w, 0,
        2 * x * y - 2 * z * w, 1 - 2 * x * x - 2 * z * z, 2 * y * z + 2 * x * w, 0,
        2 * x * z + 2 * y * w, 2 * y * z - 2 * x * w, 1 - 2 * x * x - 2 * y * y, 0,
        0, 0, 0, 1};
    std::copy(values, values + 16, m);
}

void RotationTrack::key(int frame, Point3 axis, float degrees, Ease ease)
{
    float length = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
    // Unit axes let at() compare directions with a fixed tolerance. A zero axis is stored as a
    // zero turn, the rest pose.
    if (length > 0)
        axis = scale(axis, 1.0f / length);
    else
        axis = {0, 0, 1}, degrees = 0;
    insertSorted(keys_, Key{frame, axis, degrees, ease});
}

Orientation RotationTrack::at(float frame) const
{
    if (keys_.empty())
        return {};
    const Key& front = keys_.front();
    if (keys_.size() == 1 || frame <= float(front.frame))
        return turn(front.axis, front.degrees);
    if (frame >= float(keys_.back().frame))
        return turn(keys_.back().axis, keys_.back().degrees);
    float u;
    size_t k = segmentOf(keys_, frame, u);
    const Key &a = keys_[k], &b = keys_[k + 1];
    bool sameAxis = std::fabs(a.axis.x - b.axis.x) < 1e-6f && std::fabs(a.axis.y - b.axis.y) < 1e-6f &&
                    std::fabs(a.axis.z - b.axis.z) < 1e-6f;
    if (sameAxis || a.degrees == 0 || b.degrees == 0) {
        // One axis (a zero turn has any axis): interpolate the angle, so
        // turns of any size spin through.
        Point3 axis = a.degrees == 0 && !sameAxis ? b.axis : a.axis;
        // The angle is not wrapped: from 0 to 720 degrees, u = 0.25 gives 180.
        float degrees = a.degrees + (b.degrees - a.degrees) * u;
        if (!sameAxis && a.degrees != 0) // b is the zero turn
            degrees = a.degrees * (1 - u);
        return turn(axis, degrees);
    }
    // Quaternions keep only the resulting orientation, so between different axes whole extra turns
    // are lost and slerp takes the shorter way.
    return slerp(turn(a.axis, a.degrees), turn(b.axis, b.degrees), u);
}

} // namespace author3ds
