// TextScene.cpp -- "text" lines of a description, meshes and nodes for them.
#include "TextScene.h"

#include "Scene3ds.h"
#include "SceneText.h"

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace text3d {

namespace {

// Splits a scene description into word lines, handled here, and the rest, which goes to the
// authoring library. readTextScene parses all the "text" lines into WordPlacements first, so a
// syntax error in one leaves the scene untouched. addWord then builds each mesh and gives its mesh
// matrix and its object node the same placement, once as a matrix and once as an axis and angle.
// The library reads the remaining text last, into the same scene.
const char* kDefaultFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// Accepts a word only if strtod consumes it whole, so "12abc" fails. The empty check is needed
// because strtod would stop at once on the terminator and pass it as 0; isfinite turns away "inf",
// "nan" and overflows such as "1e999".
bool parseNumber(const std::string& word, double& value)
{
    char* end = nullptr;
    value = std::strtod(word.c_str(), &end);
    return !word.empty() && end && *end == 0 && std::isfinite(value);
}

// One "text" line, its words after "text".
bool parseWordLine(const std::vector<std::string>& w, WordPlacement& p, std::string& error)
{
    // w[0] is still the word "text", so the name is w[1], the word w[2], and options start at
    // index 3.
    if (w.size() < 3) {
        error = "text needs a name and a word";
        return false;
    }
    p.name = w[1];
    p.word = w[2];
    // Defaults go in before the loop so that later keys can replace them; a repeated key keeps its
    // last value.
    p.options.outline.fontPath = kDefaultFont;
    p.options.outline.flatness = 0.008;
    bool placed = false;
    for (size_t i = 3; i < w.size();) {
        const std::string& key = w[i];
        // Also covers a line that ends too early, since k may lie past the last word. The error
        // names the key, whichever of its numbers is wrong.
        auto number = [&](size_t k, double& v) {
            if (k >= w.size() || !parseNumber(w[k], v)) {
                error = "'" + key + "' needs a number";
                return false;
            }
            return true;
        };
        double a, b, c;
        if (key == "width" || key == "depth" || key == "yaw" || key == "flatness" ||
            key == "spacing") {
            if (!number(i + 1, a))
                return false;
            if (key == "width")
                p.options.width = a;
            else if (key == "depth")
                p.options.depth = a;
            else if (key == "yaw")
                p.yaw = float(a);
            else if (key == "flatness")
                p.options.outline.flatness = a;
            else
                p.options.outline.letterSpacing = a;
            i += 2;
        } else if (key == "at") {
            if (!number(i + 1, a) || !number(i + 2, b) || !number(i + 3, c))
                return false;
            p.at[0] = float(a);
            p.at[1] = float(b);
            p.at[2] = float(c);
            placed = true;
            i += 4;
        } else if (key == "font" && i + 1 < w.size()) {
            p.options.outline.fontPath = w[i + 1];
            i += 2;
        } else {
            error = "unknown word '" + key + "' in text";
            return false;
        }
    }
    if (!placed) {
        error = "text needs 'at X Y Z'";
        return false;
    }
    // Flatness must not be zero because the curve flattening divides by it; width and depth must
    // give the solid some extent.
    if (!(p.options.width > 0) || !(p.options.depth > 0) || !(p.options.outline.flatness > 0)) {
        error = "text needs a positive width, depth and flatness";
        return false;
    }
    return true;
}

} // namespace

// With yaw 0 the mesh's x stays x, its y becomes the world's z and its z becomes -y. With yaw 90,
// c = 0 and s = 1, so x goes to y and the front face looks along +x.
void placementMatrix(const WordPlacement& p, float m[16])
{
    const double yaw = p.yaw * 3.14159265358979323846 / 180;
    const float c = float(std::cos(yaw)), s = float(std::sin(yaw));
    // Columns: where the mesh's x, y and z axes go, then the origin.
    const float columns[16] = {c, s, 0, 0, 0, 0, 1, 0, s, -c, 0, 0, p.at[0], p.at[1], p.at[2], 1};
    for (int i = 0; i < 16; ++i)
        m[i] = columns[i];
}

bool addWord(const WordPlacement& p, author3ds::Scene& scene, std::string& error)
{
    TextMesh text;
    // Building the mesh before touching the scene means a failed word adds neither mesh nor node.
    if (!buildTextMesh(p.word, p.options, text, error))
        return false;

    author3ds::Mesh& mesh = scene.addMesh(p.name);
    placementMatrix(p, mesh.matrix);
    for (const Vec3f& v : text.points)
        mesh.points.push_back({v.x, v.y, v.z});
    for (const auto& f : text.faces)
        mesh.faces.push_back({int(f[0]), int(f[1]), int(f[2])});

    // The node rests where the mesh matrix puts the mesh: rotZ(yaw) · rotX(90)
    // as one turn, from its quaternion.
    const double half = p.yaw * 3.14159265358979323846 / 360, q45 = std::sqrt(0.5);
    // Product of the quaternions for half the yaw about z and 45 degrees about x. Yaw 0 gives x =
    // w = 0.707, a turn of 90 degrees about x; yaw 90 gives 0.5 four times, a turn of 120 degrees
    // about (1,1,1).
    const double qx = std::cos(half) * q45, qy = std::sin(half) * q45;
    const double qz = std::sin(half) * q45, qw = std::cos(half) * q45;
    // The square of this is (1 + sin² half) / 2, at least 0.5, so dividing by it below is valid
    // for every yaw.
    const double sine = std::sqrt(qx * qx + qy * qy + qz * qz);
    const double degrees = 2 * std::atan2(sine, qw) * 180 / 3.14159265358979323846;
    author3ds::ObjectNode& node = scene.addObject(p.name);
    node.position.key(0, {p.at[0], p.at[1], p.at[2]});
    node.rotation.key(0, {float(qx / sine), float(qy / sine), float(qz / sine)}, float(degrees));
    return true;
}

bool readTextScene(const std::string& text, const std::string& source, author3ds::Scene& scene,
                   std::string& error)
{
    // Our lines become blank lines, so the library's line numbers still match.
    std::istringstream in(text);
    std::ostringstream rest;
    std::vector<WordPlacement> words;
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        // Cuts the comment only for our own parsing; lines that are not ours are passed on whole.
        // A word therefore cannot contain '#' or spaces.
        std::string content = line.substr(0, line.find('#'));
        std::istringstream split(content);
        std::vector<std::string> w;
        for (std::string word; split >> word;)
            w.push_back(word);
        if (!w.empty() && w[0] == "text") {
            WordPlacement p;
            std::string problem;
            if (!parseWordLine(w, p, problem)) {
                error = source + ":" + std::to_string(number) + ": " + problem;
                return false;
            }
            words.push_back(p);
            rest << "\n";
        } else {
            rest << line << "\n";
        }
    }
    // An error from here carries the source name but no line number, since placements do not
    // record their line.
    for (const WordPlacement& p : words)
        if (!addWord(p, scene, error)) {
            error = source + ": " + error;
            return false;
        }
    return author3ds::readSceneText(rest.str(), source, scene, error);
}

} // namespace text3d
