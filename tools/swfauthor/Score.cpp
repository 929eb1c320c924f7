// Score.cpp -- parsing a score and sampling its key-frames into place,
// remove and DoAction tags frame by frame.
#include "Score.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>

namespace swfauthor {

namespace {

// How a value travels over the stretch that ends at a key. The ease belongs to the later key of a
// pair, so the ease on a track's first key has no effect.
enum class Ease { linear, in, out, inout, hold };

struct Key {
    // Counted from 0. addKey keeps it below the timeline's frame count.
    int frame = 0;
    std::vector<double> values;
    Ease ease = Ease::linear; // how the value arrives at this key
};

// A property's key-frames in frame order; before the first key the first
// value holds, after the last the last.
struct Track {
    // Copied from properties() by addLayer. Besides standing in when there are no keys, its size
    // tells addKey how many values each key must have.
    std::vector<double> defaults;
    // addKey keeps these sorted with no two on one frame. at() relies on both, for its search and
    // for its division.
    std::vector<Key> keys;

    // Walks the keys to the first one later than the frame and blends from the key before it.
    // Nothing is cached, so frames may be asked for in any order.
    std::vector<double> at(int frame) const
    {
        if (keys.empty())
            return defaults;
        if (frame <= keys.front().frame)
            return keys.front().values;
        for (size_t i = 1; i < keys.size(); ++i) {
            const Key& a = keys[i - 1];
            const Key& b = keys[i];
            // A frame that falls exactly on b moves on to the next pair, or to the final return,
            // so a key's own frame gives its exact values whatever its ease.
            if (frame >= b.frame)
                continue;
            // The divisor is at least 1 because key frames are distinct and sorted, and u stays
            // within 0 and 1. With keys on frames 10 and 14, frame 11 gives u = 0.25, which
            // becomes 0.0625 with in, 0.4375 with out and 0.15625 with inout.
            double u = double(frame - a.frame) / double(b.frame - a.frame);
            switch (b.ease) {
            case Ease::linear: break;
            case Ease::in: u = u * u; break;
            case Ease::out: u = 1 - (1 - u) * (1 - u); break;
            case Ease::inout: u = u * u * (3 - 2 * u); break;
            // Keeps a's values right up to the frame before b. The jump then comes on b's own
            // frame, which this pair no longer handles.
            case Ease::hold: u = 0; break;
            }
            // Both keys have the same number of values, since addKey holds every key of a track to
            // the size of its defaults.
            std::vector<double> v(a.values.size());
            for (size_t k = 0; k < v.size(); ++k)
                v[k] = a.values[k] + (b.values[k] - a.values[k]) * u;
            return v;
        }
        // Reached on or after the last key's frame, including the case of a single key that has
        // already passed.
        return keys.back().values;
    }
};

// One depth of a timeline, showing one character from its first frame until it is removed. Its
// key-frames arrive after it, through addKey.
struct Layer {
    int depth = 1;
    int character = 1;
    int from = 0;
    int until = -1; // frame of the remove command; -1 for none
    // addLayer creates an entry for every property, keyed or not, so the at() lookups in matrixAt
    // and colorAt find theirs.
    std::map<std::string, Track> tracks;
};

struct Command {
    int frame = 0;
    std::string text;
    // Chooses between the two action forms in emitTimeline: true passes the whole text to
    // fscommand, false builds a getUrl with an "FSCommand:" address.
    bool fscommandForm = false;
};

// Used for the main movie and for each sprite alike. The frame count must be set before layers,
// keys and commands are added, because their frames are checked against it.
struct Timeline {
    int frames = 1;
    std::vector<Layer> layers;
    std::vector<Command> commands;
};

struct Sprite {
    int id = 0;
    Timeline timeline;
};

// Property name -> number of values and their defaults.
const std::map<std::string, std::vector<double>>& properties()
{
    // The names here also decide which statements count as key-frames. A name added here needs an
    // entry in addKey's limits and a use in matrixAt or colorAt.
    static const std::map<std::string, std::vector<double>> table = {
        {"alpha", {1}},          {"color", {1, 1, 1}},   {"offset", {0, 0, 0, 0}},
        {"position", {0, 0}},    {"scale", {1, 1}},      {"rotate", {0}},
    };
    return table;
}

// A mistake in the score. The message carries no position; compileScore catches this type and puts
// the line number in front.
struct Fault : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The whole word must be consumed, so "12px" is refused. A value too large for a double comes back
// from strtod as infinity and is refused too, which lets callers compare ranges without thinking
// of NaN.
double number(const std::string& word)
{
    char* end = nullptr;
    const double v = std::strtod(word.c_str(), &end);
    // An empty word needs its own test: strtod would leave end on the terminating zero, just as a
    // complete number does.
    if (word.empty() || *end != 0 || !std::isfinite(v))
        throw Fault("'" + word + "' is not a number");
    return v;
}

// Parses as a double first, so "16" and "1.6e1" are both 16 while "16.5" is refused. The range is
// checked before the cast, so the conversion to int cannot overflow.
int integer(const std::string& word, int lo, int hi, const char* what)
{
    const double v = number(word);
    if (v != std::floor(v) || v < lo || v > hi)
        throw Fault(std::string(what) + " must be a whole number from " + std::to_string(lo) +
                    " to " + std::to_string(hi) + ", not " + word);
    return int(v);
}

int twips(const std::string& word)
{
    const double v = number(word);
    if (std::fabs(v) > 50000)
        throw Fault("coordinate " + word + " is out of range (at most 50000 pixels)");
    return int(std::lround(v * 20));
}

Ease ease(const std::string& word)
{
    static const std::map<std::string, Ease> names = {
        {"linear", Ease::linear}, {"in", Ease::in}, {"out", Ease::out},
        {"inout", Ease::inout},   {"hold", Ease::hold}};
    auto found = names.find(word);
    if (found == names.end())
        throw Fault("unknown easing '" + word + "' (linear, in, out, inout, hold)");
    return found->second;
}

// Reads count components starting at word at. The caller makes sure those words exist and that
// count is at most 4; with 3, alpha keeps the value a fresh Rgba has.
Rgba colour(const std::vector<std::string>& w, size_t at, size_t count)
{
    Rgba c;
    unsigned char* parts[4] = {&c.r, &c.g, &c.b, &c.a};
    for (size_t k = 0; k < count; ++k)
        *parts[k] = (unsigned char)integer(w[at + k], 0, 255, "a colour component");
    return c;
}

// Reads the score line by line into definitions and timelines, and writes tags only once all of it
// has parsed. The state is never reset, so an instance serves for one score.
class Compiler {
public:
    Bytes compile(const std::string& text)
    {
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line)) {
            ++lineNumber;
            const size_t hash = line.find('#');
            // Only the comment is cut; the spacing stays, because addCommand takes its text from
            // this string rather than from the split words. A command text therefore cannot
            // contain '#'.
            const std::string code = hash == std::string::npos ? line : line.substr(0, hash);
            std::istringstream words(code);
            std::vector<std::string> w;
            for (std::string word; words >> word;)
                w.push_back(word);
            if (!w.empty())
                statement(w, code);
        }
        // Faults raised after the loop are reported with the number of the last line read.
        if (sprite)
            throw Fault("sprite " + std::to_string(sprite->id) + " has no 'end'");
        if (!haveMovie)
            throw Fault("no 'movie' line");
        return emit();
    }

    // Public so that compileScore can read it after a Fault. It is raised before a line is parsed,
    // so it counts from 1 and names the line at fault.
    int lineNumber = 0;

private:
    // Dispatches on the first word. 'movie' is handled ahead of the haveMovie test, so every other
    // statement can count on the header and the main frame count being set.
    void statement(const std::vector<std::string>& w, const std::string& code)
    {
        const std::string& what = w[0];
        if (what == "movie") {
            if (haveMovie || w.size() != 5)
                throw Fault("expected one 'movie WIDTH HEIGHT RATE FRAMES' line");
            header.width = number(w[1]);
            header.height = number(w[2]);
            header.frameRate = number(w[3]);
            if (header.width <= 0 || header.width > 3000 || header.height <= 0 || header.height > 3000)
                throw Fault("the movie size must be 1 to 3000 pixels each way");
            if (header.frameRate <= 0 || header.frameRate >= 256)
                throw Fault("the frame rate must be above 0 and below 256");
            header.frameCount = integer(w[4], 1, 65535, "the frame count");
            // The main timeline and the header must agree: this count bounds the frames in the
            // score and sets how many ShowFrame tags are written.
            main.frames = header.frameCount;
            haveMovie = true;
            return;
        }
        if (!haveMovie)
            throw Fault("the score must start with 'movie WIDTH HEIGHT RATE FRAMES'");
        if (what == "shape")
            return defineShape(w);
        if (what == "text")
            return defineText(w);
        if (what == "font")
            return defineFont(w);
        if (what == "sprite") {
            if (sprite)
                throw Fault("sprites cannot nest in a score");
            if (w.size() != 3)
                throw Fault("expected 'sprite ID FRAMES'");
            sprites.push_back(Sprite{});
            // This pointer into the vector stays valid because sprites grows only while no sprite
            // is open; the nesting test above guards that as well as the syntax.
            sprite = &sprites.back();
            sprite->id = newCharacter(w[1]);
            sprite->timeline.frames = integer(w[2], 1, 65535, "the sprite frame count");
            return;
        }
        if (what == "end") {
            if (!sprite || w.size() != 1)
                throw Fault("'end' closes a sprite");
            sprite = nullptr;
            return;
        }
        // Layers, keys and commands go to the open sprite, or to the main timeline outside one.
        // Shapes, texts and fonts are returned above this line, so they join the shared
        // definitions even when written inside a sprite.
        Timeline& timeline = sprite ? sprite->timeline : main;
        if (what == "layer")
            return addLayer(timeline, w);
        if (what == "command")
            return addCommand(timeline, w, code);
        if (properties().count(what))
            return addKey(timeline, w);
        throw Fault("unknown statement '" + what + "'");
    }

    // Shapes, texts and sprites share one set of ids. Since addLayer looks ids up in it, a
    // character must be defined before the layer that shows it.
    int newCharacter(const std::string& word)
    {
        const int id = integer(word, 1, 65535, "a character id");
        if (!characters.insert(id).second)
            throw Fault("character " + word + " is defined twice");
        return id;
    }

    void defineShape(const std::vector<std::string>& w)
    {
        // shape ID box X0 Y0 X1 Y1 fill R G B [A] [define 1|2|3]
        // shape ID polygon X Y X Y ... fill R G B [A] [define 1|2|3]
        if (w.size() < 3)
            throw Fault("expected 'shape ID box ...' or 'shape ID polygon ...'");
        const int id = newCharacter(w[1]);
        const auto fill = std::find(w.begin(), w.end(), "fill");
        if (fill == w.end())
            throw Fault("a shape needs 'fill R G B [A]'");
        // The position of 'fill' shows how many coordinate words there are: they run from word 3
        // up to it. A box has four, hence 7; a polygon has at least six, hence 9, and always an
        // even number.
        const size_t fillAt = size_t(fill - w.begin());
        std::vector<std::pair<int, int>> points;
        if (w[2] == "box") {
            if (fillAt != 7)
                throw Fault("expected 'box X0 Y0 X1 Y1'");
            const int x0 = twips(w[3]), y0 = twips(w[4]), x1 = twips(w[5]), y1 = twips(w[6]);
            // The corners go round the edge in turn, so the outline does not cross itself.
            points = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
        } else if (w[2] == "polygon") {
            if (fillAt < 9 || (fillAt - 3) % 2 != 0)
                throw Fault("a polygon needs at least three X Y points");
            for (size_t i = 3; i < fillAt; i += 2)
                points.emplace_back(twips(w[i]), twips(w[i + 1]));
        } else {
            throw Fault("unknown shape form '" + w[2] + "' (box, polygon)");
        }
        size_t rest = fillAt + 1;
        size_t components = 0;
        // Takes up to four words and stops at 'define'. In "fill 255 0 0 define 1" that leaves
        // three components; a fifth number is left over and refused below as not being 'define'.
        while (rest + components < w.size() && components < 4 && w[rest + components] != "define")
            ++components;
        if (components < 3)
            throw Fault("'fill' needs R G B or R G B A (0 to 255)");
        const Rgba c = colour(w, rest, components);
        rest += components;
        // DefineShape3 is the default; its fill colours carry alpha.
        int version = 3;
        if (rest < w.size()) {
            if (w[rest] != "define" || rest + 2 != w.size())
                throw Fault("expected 'define 1', 'define 2' or 'define 3' at the end");
            version = integer(w[rest + 1], 1, 3, "the DefineShape version");
        }
        definitions.defineShape(version, Shape::polygon(id, points, c));
    }

    void defineText(const std::vector<std::string>& w)
    {
        // text ID box X0 Y0 X1 Y1 [at X Y] [font F HEIGHT] [color R G B] [glyphs G...]
        if (w.size() < 7 || w[2] != "box")
            throw Fault("expected 'text ID box X0 Y0 X1 Y1 ...'");
        Text t;
        t.id = newCharacter(w[1]);
        // The score gives corners as X Y pairs, while Rect takes both x values and then both y
        // values, hence the order 3, 5, 4, 6.
        t.bounds = Rect{twips(w[3]), twips(w[5]), twips(w[4]), twips(w[6])};
        std::vector<int> glyphs;
        // The header has no step: each branch moves i past its own field, and an unknown word
        // throws, so the loop always advances or stops.
        for (size_t i = 7; i < w.size();) {
            // Checks that n words follow the field name at i. It captures i by reference, so it
            // must be called before i moves.
            const auto need = [&](size_t n) {
                if (i + n >= w.size())
                    throw Fault("'" + w[i] + "' needs " + std::to_string(n) + " values");
            };
            if (w[i] == "at") {
                need(2);
                t.matrix.translateX = twips(w[i + 1]);
                t.matrix.translateY = twips(w[i + 2]);
                i += 3;
            } else if (w[i] == "font") {
                need(2);
                t.fontId = integer(w[i + 1], 0, 65535, "a font id");
                t.textHeight = twips(w[i + 2]);
                i += 3;
            } else if (w[i] == "color") {
                need(3);
                t.color = colour(w, i + 1, 3);
                i += 4;
            } else if (w[i] == "glyphs") {
                // Takes every remaining word, so 'glyphs' has to be the last field; an 'at' after
                // it fails as not being a number.
                for (++i; i < w.size(); ++i)
                    glyphs.push_back(integer(w[i], 0, 65535, "a glyph index"));
                if (glyphs.empty() || glyphs.size() > 100)
                    throw Fault("'glyphs' needs 1 to 100 glyph indices");
            } else {
                throw Fault("unknown text field '" + w[i] + "' (at, font, color, glyphs)");
            }
        }
        if (!glyphs.empty())
            t.glyphRecords.push_back(glyphs);
        definitions.defineText(t);
    }

    // Font ids are not entered in characters, so a font may share a number with a shape, and
    // addLayer does not accept a font on the strength of its id.
    void defineFont(const std::vector<std::string>& w)
    {
        // font ID NAME CODES: one glyph per character of CODES
        if (w.size() != 4)
            throw Fault("expected 'font ID NAME CODES'");
        const int id = integer(w[1], 0, 264, "a font id");
        if (w[2].size() > 255 || w[3].size() > 255)
            throw Fault("font names and code lists are at most 255 characters");
        std::vector<int> codes(w[3].begin(), w[3].end());
        // The glyph count comes from the same list as the codes, so the font and its info always
        // describe equally many glyphs.
        definitions.defineFont(id, int(codes.size()));
        definitions.defineFontInfo(id, w[2], codes, false);
    }

    void addLayer(Timeline& timeline, const std::vector<std::string>& w)
    {
        // layer DEPTH CHARACTER [from F] [until F]
        if (w.size() < 3)
            throw Fault("expected 'layer DEPTH CHARACTER [from F] [until F]'");
        Layer layer;
        layer.depth = integer(w[1], 0, 19, "a layer depth (the player has layers 0 to 19)");
        layer.character = integer(w[2], 1, 65535, "a character id");
        // Sprite ids are in characters as well, so they have to be ruled out separately.
        if (!characters.count(layer.character) || isSprite(layer.character))
            throw Fault("character " + w[2] + " is not a shape or text defined above");
        // Depths are unique within one timeline only; a sprite may reuse those of the main movie.
        // emitTimeline depends on this, as it remembers what is shown by depth.
        for (const Layer& other : timeline.layers)
            if (other.depth == layer.depth)
                throw Fault("layer " + w[1] + " is used twice");
        for (size_t i = 3; i < w.size(); i += 2) {
            if (i + 1 >= w.size())
                throw Fault("'" + w[i] + "' needs a frame");
            const int frame = integer(w[i + 1], 0, timeline.frames - 1, "a frame");
            if (w[i] == "from")
                layer.from = frame;
            else if (w[i] == "until")
                layer.until = frame;
            else
                throw Fault("unknown layer field '" + w[i] + "' (from, until)");
        }
        // Tested after the loop because 'from' and 'until' may come in either order. If the two
        // were equal, emitTimeline would take the removal branch on that frame and the layer would
        // never be placed.
        if (layer.until >= 0 && layer.until <= layer.from)
            throw Fault("a layer must be removed after the frame it is placed in");
        for (const auto& p : properties())
            layer.tracks[p.first].defaults = p.second;
        timeline.layers.push_back(layer);
    }

    // Adds a key to the layer most recently declared in this timeline, so the order of statements
    // decides which layer a key belongs to.
    void addKey(Timeline& timeline, const std::vector<std::string>& w)
    {
        // PROPERTY FRAME VALUE... [EASE]
        if (timeline.layers.empty())
            throw Fault("'" + w[0] + "' key-frames belong to a layer; none above");
        Track& track = timeline.layers.back().tracks[w[0]];
        const size_t count = track.defaults.size();
        // The two extra words are the property name and the frame, the third an ease: "position 16
        // 40 240 out" has five words for two values.
        if (w.size() != count + 2 && w.size() != count + 3)
            throw Fault("'" + w[0] + "' takes FRAME and " + std::to_string(count) +
                        " value(s), then an optional easing");
        Key key;
        key.frame = integer(w[1], 0, timeline.frames - 1, "a frame");
        // Limits of the file's fields: colour terms are 8.8 in at most 15
        // bits, scales 16.16 in 32 bits, translations twips in 32 bits.
        static const std::map<std::string, double> limits = {
            {"alpha", 63}, {"color", 63}, {"offset", 63},
            {"position", 50000}, {"scale", 30000}, {"rotate", 1e6}};
        // Throws std::out_of_range, which compileScore does not catch, if a property has no limit
        // in the table.
        const double limit = limits.at(w[0]);
        for (size_t k = 0; k < count; ++k) {
            const double v = number(w[2 + k]);
            if (std::fabs(v) > limit)
                throw Fault("'" + w[0] + "' values lie within -" +
                            std::to_string(int(limit)) + " to " + std::to_string(int(limit)));
            key.values.push_back(v);
        }
        if (w.size() == count + 3)
            key.ease = ease(w.back());
        for (const Key& other : track.keys)
            if (other.frame == key.frame)
                throw Fault("two '" + w[0] + "' keys on frame " + w[1]);
        track.keys.push_back(key);
        // Keys may be written in any order in the score; sorting after each one keeps the track
        // ready for at().
        std::sort(track.keys.begin(), track.keys.end(),
                  [](const Key& a, const Key& b) { return a.frame < b.frame; });
    }

    // Uses w for the checks and the raw line for the text, so that runs of spaces inside the text
    // survive.
    void addCommand(Timeline& timeline, const std::vector<std::string>& w, const std::string& code)
    {
        // command FRAME [geturl|fscommand] TEXT (the rest of the line)
        if (w.size() < 2)
            throw Fault("expected 'command FRAME [geturl|fscommand] TEXT'");
        Command c;
        c.frame = integer(w[1], 0, timeline.frames - 1, "a frame");
        // The text is the rest of the line after the frame and the form.
        std::istringstream words(code);
        std::string skip;
        // Passes over 'command' and the frame number.
        words >> skip >> skip;
        // Naming 'geturl' selects the default form, but also allows a text that starts with a form
        // word: "command 5 geturl fscommand x" gives the text "fscommand x".
        if (w.size() > 2 && (w[2] == "geturl" || w[2] == "fscommand")) {
            c.fscommandForm = w[2] == "fscommand";
            words >> skip;
        }
        std::getline(words, c.text);
        const size_t first = c.text.find_first_not_of(" \t\r");
        c.text = first == std::string::npos ? "" : c.text.substr(first);
        // Also drops the carriage return of a CRLF line. For an empty text find_last_not_of gives
        // npos, and npos + 1 wraps to 0, so the erase does nothing.
        c.text.erase(c.text.find_last_not_of(" \t\r") + 1);
        if (c.fscommandForm && c.text.empty())
            throw Fault("an fscommand needs a text");
        timeline.commands.push_back(c);
    }

    bool isSprite(int id) const
    {
        for (const Sprite& s : sprites)
            if (s.id == id)
                return true;
        return false;
    }

    // Samples the three geometry tracks at one frame. Position is passed on in pixels and rotation
    // as written in the score.
    static Matrix matrixAt(const Layer& layer, int frame)
    {
        const auto p = layer.tracks.at("position").at(frame);
        const auto s = layer.tracks.at("scale").at(frame);
        const auto r = layer.tracks.at("rotate").at(frame);
        return Matrix::make(s[0], s[1], r[0], p[0], p[1]);
    }

    // The score keeps alpha apart from the colour, so it is joined here as the fourth multiplier;
    // 'offset' supplies all four added terms.
    static ColorTransform colorAt(const Layer& layer, int frame)
    {
        const auto c = layer.tracks.at("color").at(frame);
        const auto a = layer.tracks.at("alpha").at(frame);
        const auto o = layer.tracks.at("offset").at(frame);
        const double multiply[4] = {c[0], c[1], c[2], a[0]};
        const double add[4] = {o[0], o[1], o[2], o[3]};
        return ColorTransform::make(multiply, add);
    }

    // An exact comparison of what Matrix::make produced, with no tolerance; emitTimeline uses it
    // to leave out parts that did not change.
    static bool same(const Matrix& a, const Matrix& b)
    {
        return a.scaleX == b.scaleX && a.rotateSkew0 == b.rotateSkew0 && a.rotateSkew1 == b.rotateSkew1 &&
               a.scaleY == b.scaleY && a.translateX == b.translateX && a.translateY == b.translateY;
    }

    static bool same(const ColorTransform& a, const ColorTransform& b)
    {
        return std::equal(a.multiply, a.multiply + 4, b.multiply) && std::equal(a.add, a.add + 4, b.add);
    }

    // The frames of one timeline; frame 0 of the main one first carries the
    // definitions and the sprites.
    void emitTimeline(TagStream& out, Timeline timeline, bool isMain)
    {
        // The timeline is passed by value, so these sorts leave the parsed one alone.
        std::sort(timeline.layers.begin(), timeline.layers.end(),
                  [](const Layer& a, const Layer& b) { return a.depth < b.depth; });
        // Stable, so that commands on the same frame run in the order the score gives them.
        std::stable_sort(timeline.commands.begin(), timeline.commands.end(),
                         [](const Command& a, const Command& b) { return a.frame < b.frame; });
        // The matrix and colour last sampled for each depth. It is filled on a layer's first
        // frame, so later frames have something to compare with.
        std::map<int, std::pair<Matrix, ColorTransform>> shown;
        size_t nextCommand = 0;
        for (int f = 0; f < timeline.frames; ++f) {
            if (isMain && f == 0) {
                // Definitions come before the sprites and both before any placement, since a tag
                // can refer only to characters already defined.
                out.raw(definitions.bytes());
                for (const Sprite& s : sprites) {
                    TagStream body;
                    // Each sprite is built as a complete stream, end tag included, before being
                    // wrapped. The false stops it from writing the definitions again.
                    emitTimeline(body, s.timeline, false);
                    out.defineSprite(s.id, s.timeline.frames, body);
                }
            }
            for (const Layer& layer : timeline.layers) {
                // Tested ahead of placement; an until of -1 never equals a frame, so such a layer
                // stays to the end.
                if (f == layer.until) {
                    out.removeObject2(layer.depth);
                    continue;
                }
                if (f < layer.from || (layer.until >= 0 && f > layer.until))
                    continue;
                const Matrix m = matrixAt(layer, f);
                const ColorTransform c = colorAt(layer, f);
                if (f == layer.from) {
                    // The player does not clear layers when it loops: it
                    // replays the frames on top of what is there. Emptying
                    // the depth first keeps one object on it, pass after pass.
                    out.removeObject2(layer.depth);
                    out.placeObject2(layer.depth, layer.character, m, c);
                } else {
                    // Without a character id, PlaceObject2 changes the object already on the
                    // depth. Only the parts that differ are sent, and a still layer costs no tag.
                    const auto& last = shown[layer.depth];
                    const bool moved = !same(m, last.first), tinted = !same(c, last.second);
                    if (moved || tinted)
                        out.placeObject2(layer.depth, std::nullopt, moved ? std::optional<Matrix>(m) : std::nullopt,
                                         tinted ? std::optional<ColorTransform>(c) : std::nullopt, true);
                }
                shown[layer.depth] = {m, c};
            }
            // One DoAction per command: a DoAction yields at most one pushed
            // command.
            for (; nextCommand < timeline.commands.size() && timeline.commands[nextCommand].frame == f;
                 ++nextCommand) {
                const Command& c = timeline.commands[nextCommand];
                Actions actions;
                if (c.fscommandForm) {
                    actions.fscommand(c.text);
                } else {
                    // The name is the text up to the first comma: "white,1" gives the address
                    // "FSCommand:white" with "white,1" as the second argument. Without a comma the
                    // whole text is the name.
                    const std::string name = c.text.substr(0, c.text.find(','));
                    actions.getUrl("FSCommand:" + name, c.text);
                }
                out.doAction(actions);
            }
            // Written on every frame, even one where nothing changed, so that the stream holds as
            // many frames as the header or DefineSprite declares.
            out.showFrame();
        }
        out.end();
    }

    Bytes emit()
    {
        TagStream tags;
        emitTimeline(tags, main, true);
        return makeSwf(header, tags);
    }

    bool haveMovie = false;
    Header header;
    // Filled in score order while parsing and copied out whole on the main timeline's first frame.
    TagStream definitions;
    std::set<int> characters;
    Timeline main;
    std::vector<Sprite> sprites;
    // Points into sprites, and is null while statements go to the main timeline.
    Sprite* sprite = nullptr; // the sprite block being read
};

} // namespace

bool compileScore(const std::string& score, Bytes& swf, std::string& error)
{
    Compiler compiler;
    try {
        swf = compiler.compile(score);
        return true;
    } catch (const Fault& fault) {
        error = "line " + std::to_string(compiler.lineNumber) + ": " + fault.what();
        return false;
    }
}

} // namespace swfauthor
