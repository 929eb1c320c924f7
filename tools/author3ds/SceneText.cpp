// SceneText.cpp -- parsing scene descriptions (format: README.md).
//
// Line by line: '#' starts a comment, words are separated by blanks, blocks
// (mesh, camera, object, and paths inside them) end with "end".
#include "SceneText.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace author3ds {

namespace {

// Thrown by fail() from any depth of the parser and caught in run(), which adds the source name
// and line number. It does not leave the parser.
struct Failure {
    std::string what;
};

// The constructor splits the whole text into words, then run() walks the lines through the shared
// cursor `current`. Each block method reads up to its own "end" and leaves the cursor on that
// line, so the enclosing loop carries on with the line after it. word(), count() and the number
// readers all look at the current line.
class Parser {
public:
    Parser(const std::string& text, const std::string& source, Scene& scene)
        : source(source), scene(scene)
    {
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line)) {
            // The cut happens wherever '#' stands, even inside a word, so a name cannot contain
            // one.
            size_t hash = line.find('#');
            if (hash != std::string::npos)
                line.resize(hash);
            std::istringstream words(line);
            std::vector<std::string> list;
            for (std::string w; words >> w;)
                list.push_back(w);
            // Blank and comment lines are stored as empty lists, because the index in `lines` plus
            // one is the line number shown in messages.
            lines.push_back(list);
        }
    }

    // Fills the scene as it reads, so after a failure the scene holds whatever was parsed up to
    // there.
    bool run(std::string& error)
    {
        try {
            while (next()) {
                const std::string& head = word(0);
                if (head == "frames") {
                    expectCount(3);
                    // The order of the two frames is left to checkScene at the end. A repeated
                    // frames line replaces the earlier one.
                    scene.firstFrame = integer(1);
                    scene.lastFrame = integer(2);
                } else if (head == "mesh") {
                    expectCount(2);
                    // The reference from addMesh is used up within this block, before another mesh
                    // can move the vector's contents. The camera and object branches rely on the
                    // same.
                    meshBlock(scene.addMesh(word(1)));
                } else if (head == "camera") {
                    expectCount(2);
                    cameraBlock(scene.addCamera(word(1)));
                } else if (head == "object") {
                    expectCount(2);
                    objectBlock(scene.addObject(word(1)));
                } else {
                    fail("unknown word '" + head + "' (expected frames, mesh, camera or object)");
                }
            }
        } catch (const Failure& failure) {
            error = source + ":" + std::to_string(current + 1) + ": " + failure.what;
            return false;
        }
        std::string problem;
        // Runs once the whole text is read, since names, face corners and parents need the
        // complete scene. Its messages carry the source but no line number.
        if (!checkScene(scene, problem)) {
            error = source + ": " + problem;
            return false;
        }
        return true;
    }

private:
    // Moves to the next line with words; false at the end of the text.
    bool next()
    {
        // The cursor starts at size_t(-1), so the first increment wraps to 0. Empty lines are
        // skipped here, which is why word(0) exists whenever next() has returned true.
        while (++current < lines.size())
            if (!lines[current].empty())
                return true;
        return false;
    }
    // Used inside blocks, where running out of text is an error and not a normal end.
    void nextInBlock(const char* block)
    {
        if (!next()) {
            // next() has moved the cursor past the last line; it is put back so that the message
            // names a line that exists.
            current = lines.size() - 1;
            fail(std::string("the ") + block + " block has no 'end'");
        }
    }
    [[noreturn]] void fail(const std::string& what) { throw Failure{what}; }

    size_t count() const { return lines[current].size(); }
    const std::string& word(size_t i)
    {
        // Optional parts of a line are read without a count check, so this test catches a value
        // missing at its end: "easeto" with nothing after it gives "missing value after 'easeto'".
        if (i >= count())
            fail("missing value after '" + lines[current].back() + "'");
        return lines[current][i];
    }
    // `n` includes the keyword, while the message counts only the values: "frames 0 100" needs 3
    // here and is reported as taking 2.
    void expectCount(size_t n)
    {
        if (count() != n)
            fail("'" + word(0) + "' takes " + std::to_string(n - 1) + " value(s)");
    }
    float number(size_t i)
    {
        const std::string& w = word(i);
        char* end = nullptr;
        float value = std::strtof(w.c_str(), &end);
        // The whole word has to be consumed, so "1.5x" is refused instead of being read as 1.5.
        if (end == w.c_str() || *end != '\0')
            fail("'" + w + "' is not a number");
        return value;
    }
    int integer(size_t i)
    {
        const std::string& w = word(i);
        char* end = nullptr;
        long value = std::strtol(w.c_str(), &end, 10);
        // The limits keep the value inside a 32-bit int. They also catch overflow, where strtol
        // returns the largest or smallest long. "7.5" fails because reading stops at the dot.
        if (end == w.c_str() || *end != '\0' || value < -2000000000L || value > 2000000000L)
            fail("'" + w + "' is not a whole number");
        return int(value);
    }
    // Reads words i to i + 2 and ignores what follows; callers check the rest with expectCount or
    // ease().
    Point3 point(size_t i) { return {number(i), number(i + 1), number(i + 2)}; }

    // Trailing "easeto A" / "easefrom B" words from position i on.
    Ease ease(size_t i)
    {
        // Reads word and value in pairs up to the end of the line. With no words left it returns
        // the default Ease, and a repeated word replaces the earlier value.
        Ease e;
        while (i < count()) {
            if (word(i) == "easeto")
                e.to = number(i + 1);
            else if (word(i) == "easefrom")
                e.from = number(i + 1);
            else
                fail("unexpected '" + word(i) + "' (expected easeto or easefrom)");
            i += 2;
        }
        return e;
    }

    // "<track> path FIRST LAST [closed] [bspline] [easefrom A] [easeto B]",
    // then `width` numbers a line up to "end".
    template <typename Store>
    void pathBlock(size_t width, Store store)
    {
        // Everything on the header line has to be read before the first nextInBlock, which moves
        // the cursor and with it what word() returns.
        int first = integer(2), last = integer(3);
        if (last <= first)
            fail("a path needs its last frame after its first");
        bool closed = false;
        PathShape shape = PathShape::Through;
        Ease e;
        // The options may come in any order; each branch advances by the words it used, one for a
        // flag and two for an ease.
        for (size_t i = 4; i < count();) {
            if (word(i) == "closed")
                closed = true, ++i;
            else if (word(i) == "bspline")
                shape = PathShape::BSpline, ++i;
            else if (word(i) == "easeto")
                e.to = number(i + 1), i += 2;
            else if (word(i) == "easefrom")
                e.from = number(i + 1), i += 2;
            else
                fail("unexpected '" + word(i) + "' in a path line");
        }
        std::vector<Point3> points;
        for (nextInBlock("path"); word(0) != "end"; nextInBlock("path")) {
            expectCount(width);
            // A scalar path puts its single number in x and leaves y and z at 0, so both kinds of
            // track share this reader.
            points.push_back(width == 3 ? point(0) : Point3{number(0), 0, 0});
        }
        if (points.empty())
            fail("a path needs at least one point");
        // The track is touched only after the path's "end" has been found and at least one point
        // read.
        store(first, last, points, shape, closed, e);
    }

    void vectorTrack(VectorTrack& track)
    {
        if (word(1) == "key") {
            // In "pos key 10 1 2 3 easeto 5" the frame is word 2, the point words 3 to 5, and the
            // easing starts at word 6.
            track.key(integer(2), point(3), ease(6));
        } else if (word(1) == "path") {
            pathBlock(3, [&](int f, int l, const std::vector<Point3>& p, PathShape s, bool c, Ease e) {
                track.path(f, l, p, s, c, e);
            });
        } else {
            fail("'" + word(0) + "' is followed by key or path");
        }
    }

    void scalarTrack(ScalarTrack& track)
    {
        if (word(1) == "key") {
            // One value instead of three moves the easing to word 4, as in "fov key 10 45 easeto
            // 5".
            track.key(integer(2), number(3), ease(4));
        } else if (word(1) == "path") {
            pathBlock(1, [&](int f, int l, const std::vector<Point3>& p, PathShape s, bool c, Ease e) {
                // Paths go straight to the vector track behind the scalar one, as pathBlock
                // delivers points with the value in x.
                track.vectors().path(f, l, p, s, c, e);
            });
        } else {
            fail("'" + word(0) + "' is followed by key or path");
        }
    }

    Interpolation interpolation()
    {
        expectCount(2);
        if (word(1) == "smooth")
            return Interpolation::Smooth;
        if (word(1) == "linear")
            return Interpolation::Linear;
        // fail() never returns, so no return statement is needed after it.
        fail("interpolate takes smooth or linear");
    }

    int bake()
    {
        expectCount(2);
        int step = integer(1);
        if (step < 0)
            fail("bake takes 0 (keys as they are) or a step in frames");
        return step;
    }

    // Face corners count from 0 over all points of the mesh, including the 8 that each box adds.
    // They may refer to points given further down, since the range check waits until the text is
    // complete.
    void meshBlock(Mesh& mesh)
    {
        for (nextInBlock("mesh"); word(0) != "end"; nextInBlock("mesh")) {
            const std::string& head = word(0);
            if (head == "point") {
                expectCount(4);
                mesh.points.push_back(point(1));
            } else if (head == "face") {
                expectCount(4);
                mesh.faces.push_back({integer(1), integer(2), integer(3)});
            } else if (head == "box") {
                expectCount(7);
                mesh.addBox(point(1), point(4));
            } else if (head == "matrix") {
                // Twelve numbers, column by column with three rows each; the bottom row keeps its
                // initial 0 0 0 1. Word 10 belongs to column 3, row 0 and lands in matrix[12], the
                // x of the translation.
                expectCount(13);
                for (int column = 0; column < 4; ++column)
                    for (int row = 0; row < 3; ++row)
                        mesh.matrix[column * 4 + row] = number(1 + column * 3 + row);
            } else if (head == "origin") {
                expectCount(4);
                Point3 o = point(1);
                // Replaces just the translation and keeps the rest of the matrix. A matrix line
                // further down overwrites it again.
                mesh.matrix[12] = o.x, mesh.matrix[13] = o.y, mesh.matrix[14] = o.z;
            } else {
                fail("unknown word '" + head + "' in a mesh (point, face, box, matrix, origin)");
            }
        }
    }

    void cameraBlock(Camera& camera)
    {
        for (nextInBlock("camera"); word(0) != "end"; nextInBlock("camera")) {
            const std::string& head = word(0);
            if (head == "key")
                cameraKey(camera);
            else if (head == "pos")
                vectorTrack(camera.position);
            else if (head == "target")
                vectorTrack(camera.target);
            else if (head == "fov")
                scalarTrack(camera.fov);
            else if (head == "roll")
                scalarTrack(camera.roll);
            else if (head == "bake")
                camera.bake = bake();
            else if (head == "interpolate") {
                Interpolation how = interpolation();
                // One setting covers all four tracks of the camera, so a block cannot mix smooth
                // and linear tracks.
                camera.position.interpolation = camera.target.interpolation = how;
                camera.fov.vectors().interpolation = camera.roll.vectors().interpolation = how;
            } else
                fail("unknown word '" + head +
                     "' in a camera (key, pos, target, fov, roll, bake, interpolate)");
        }
    }

    // "key FRAME [pos X Y Z] [target X Y Z] [fov D] [roll D] [easeto A] [easefrom B]"
    void cameraKey(Camera& camera)
    {
        int frame = integer(1);
        // The flags tell a value that was given from the zero it starts with, so "fov 0" still
        // counts as given and an absent fov adds no key.
        bool hasPos = false, hasTarget = false, hasFov = false, hasRoll = false;
        Point3 pos, target;
        float fov = 0, roll = 0;
        Ease e;
        // Collects first and sets keys afterwards, so easing at the end of the line applies to the
        // values before it. In "key 40 pos 0 0 5 fov 30 easeto 10" i goes 2, 6, 8, 10, and
        // position and fov both get the ease.
        for (size_t i = 2; i < count();) {
            const std::string& w = word(i);
            if (w == "pos")
                pos = point(i + 1), hasPos = true, i += 4;
            else if (w == "target")
                target = point(i + 1), hasTarget = true, i += 4;
            else if (w == "fov")
                fov = number(i + 1), hasFov = true, i += 2;
            else if (w == "roll")
                roll = number(i + 1), hasRoll = true, i += 2;
            else if (w == "easeto")
                e.to = number(i + 1), i += 2;
            else if (w == "easefrom")
                e.from = number(i + 1), i += 2;
            else
                fail("unexpected '" + w + "' in a camera key");
        }
        // A line with only a frame and easing would change nothing, so it is reported.
        if (!hasPos && !hasTarget && !hasFov && !hasRoll)
            fail("a camera key sets at least one of pos, target, fov, roll");
        if (hasPos)
            camera.position.key(frame, pos, e);
        if (hasTarget)
            camera.target.key(frame, target, e);
        if (hasFov)
            camera.fov.key(frame, fov, e);
        if (hasRoll)
            camera.roll.key(frame, roll, e);
    }

    void objectBlock(ObjectNode& node)
    {
        for (nextInBlock("object"); word(0) != "end"; nextInBlock("object")) {
            const std::string& head = word(0);
            if (head == "parent") {
                expectCount(2);
                // Only the name is stored; whether it is an earlier object is decided by
                // checkScene.
                node.parent = word(1);
            } else if (head == "pivot") {
                expectCount(4);
                node.pivot = point(1);
            } else if (head == "pos") {
                vectorTrack(node.position);
            } else if (head == "scale") {
                vectorTrack(node.scale);
            } else if (head == "rot") {
                if (word(1) != "key")
                    fail("rot is followed by key");
                // In "rot key 10 0 0 1 90" words 3 to 5 are the axis and word 6 the degrees, which
                // leaves easing to start at word 7.
                node.rotation.key(integer(2), point(3), number(6), ease(7));
            } else if (head == "bake") {
                node.bake = bake();
            } else if (head == "interpolate") {
                // Applies to position and scale; the rotation track is not affected.
                node.position.interpolation = node.scale.interpolation = interpolation();
            } else {
                fail("unknown word '" + head +
                     "' in an object (parent, pivot, pos, rot, scale, bake, interpolate)");
            }
        }
    }

    std::string source;
    // Held by reference, so the caller's scene has to outlive the parser.
    Scene& scene;
    std::vector<std::vector<std::string>> lines;
    size_t current = size_t(-1);
};

} // namespace

// Adds to the scene without clearing it, so several texts can fill one scene as long as names
// within each kind stay unique.
bool readSceneText(const std::string& text, const std::string& source, Scene& scene,
                   std::string& error)
{
    return Parser(text, source, scene).run(error);
}

bool readSceneFile(const std::string& path, Scene& scene, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    // The path doubles as the source name, so messages read like "path:12: ...". Carriage returns
    // kept by the binary read count as blanks when lines are split into words.
    return readSceneText(text.str(), path, scene, error);
}

} // namespace author3ds
