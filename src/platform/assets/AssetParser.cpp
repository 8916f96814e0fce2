/*
 * Reads a JSON description into an AssetNode and throws an AssetError, with the path of the fault,
 * at the first thing it does not accept. Parser::node does the reading: it checks the field names
 * against the kind, reads size and properties, then the look or the text settings, and last the
 * children or the timeline; nested children come back to it through child. The order matters,
 * since look uses the size, and timeline moves the drawing that look made for a button onto one
 * child per state. No display object is made here: the timeline holds closures that call
 * AssetBuilder::buildChild when a frame needs its children.
 */
#include "platform/assets/AssetParser.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <list>
#include <set>
#include <sstream>
#include <unordered_map>

#include "platform/assets/AssetBuilder.h"
#include "platform/assets/AssetError.h"

namespace zolkavra::platform {

namespace {

using Kind = AssetNode::Kind;

// Which kinds take a field.
enum : unsigned { kClip = 1, kSprite = 2, kShape = 4, kText = 8, kButton = 16 };
constexpr unsigned kAll = kClip | kSprite | kShape | kText | kButton;
// Text fields are the one kind without a drawn look.
constexpr unsigned kLook = kClip | kSprite | kShape | kButton;
constexpr unsigned kContainer = kClip | kSprite | kButton;

struct Field {
    const char* name;
    unsigned kinds;
};

// The full vocabulary of a description. A new field needs a row here as well as the code that
// reads it, or checkFields refuses it as unknown. The kinds are a bit mask: frames has kClip |
// kButton, 1 + 16 = 17, so a sprite (2) giving it is refused.
constexpr Field kFields[] = {
    {"kind", kAll},          {"width", kAll},         {"height", kAll},       {"x", kAll},
    {"y", kAll},             {"scaleX", kAll},        {"scaleY", kAll},       {"rotation", kAll},
    {"alpha", kAll},         {"visible", kAll},       {"mouseEnabled", kAll}, {"fill", kLook},
    {"fillAlpha", kLook},    {"stroke", kLook},       {"strokeWidth", kLook}, {"strokeAlpha", kLook},
    {"radius", kLook},       {"shape", kLook},        {"origin", kLook},      {"originX", kLook},
    {"originY", kLook},      {"draw", kLook},         {"children", kContainer},
    {"mouseChildren", kContainer},                    {"buttonMode", kContainer},
    {"frames", kClip | kButton},                      {"totalFrames", kClip}, {"labels", kClip},
    {"play", kClip},
    {"font", kText},         {"size", kText},         {"color", kText},       {"bold", kText},
    {"italic", kText},       {"underline", kText},    {"align", kText},       {"leading", kText},
    {"text", kText},         {"html", kText},         {"multiline", kText},   {"wordWrap", kText},
    {"input", kText},        {"maxChars", kText},     {"selectable", kText},
};

// Fields of a child entry that names another asset.
const std::set<std::string> kOverrideFields = {"name",   "asset",   "x",       "y",
                                               "scaleX", "scaleY",  "rotation", "alpha",
                                               "width",  "height",  "visible", "mouseEnabled",
                                               "mouseChildren",     "frame"};

// One list for all drawn shapes; which of these fields a shape needs is decided in drawItem. The
// fill's opacity is called alpha here, but fillAlpha on a description, where alpha belongs to the
// whole object.
const std::set<std::string> kDrawFields = {"shape", "x",    "y",      "width",  "height",      "radius", "points",
                                           "closed", "fill", "alpha", "stroke", "strokeWidth", "strokeAlpha"};

unsigned bit(Kind k) {
    switch (k) {
        case Kind::Clip: return kClip;
        case Kind::Sprite: return kSprite;
        case Kind::Shape: return kShape;
        case Kind::Text: return kText;
        case Kind::Button: return kButton;
    }
    return 0;
}

// These spellings are part of the format: kind() compares the input with them, so changing one
// changes which files are accepted, not just the messages.
const char* kindName(Kind k) {
    switch (k) {
        case Kind::Clip: return "clip";
        case Kind::Sprite: return "sprite";
        case Kind::Shape: return "shape";
        case Kind::Text: return "text";
        case Kind::Button: return "button";
    }
    return "?";
}

// Being noreturn, it lets callers use a value straight after a failed check without a return of
// their own.
[[noreturn]] void fail(const std::string& path, const std::string& message) { throw AssetError(path, message); }

std::string at(const std::string& path, const std::string& key) { return path + "/" + key; }
std::string at(const std::string& path, std::size_t index) { return path + "/" + std::to_string(index); }

std::string got(const Value& v) { return std::string(", got ") + v.type_name(); }

double number(const Value& v, const std::string& path) {
    if (!v.is_number()) fail(path, "expected a number" + got(v));
    return v.get<double>();
}

// A stream prints 1 as "1" and 100000 as "100000", where std::to_string would add six decimals to
// a double.
std::string shown(double d) {
    std::ostringstream out;
    out << d;
    return out.str();
}

double between(const Value& v, const std::string& path, double min, double max) {
    double d = number(v, path);
    // Written as a negated range so that NaN, for which both comparisons are false, is refused
    // too.
    if (!(d >= min && d <= max)) fail(path, "expected a number from " + shown(min) + " to " + shown(max));
    return d;
}

// Far beyond any design screen: a value past these is a slip, and one of 1e50 would leave
// nothing the renderer could draw.
constexpr double MAX_COORDINATE = 100000;
// Applies to both signs, as a negative scale mirrors the object.
constexpr double MAX_SCALE = 1000;
constexpr double MAX_TEXT_SIZE = 1000;

// Positions, origins, points and leading.
double coordinate(const Value& v, const std::string& path) { return between(v, path, -MAX_COORDINATE, MAX_COORDINATE); }
// Widths, heights, radii and stroke widths.
double extent(const Value& v, const std::string& path) { return between(v, path, 0, MAX_COORDINATE); }
double scale(const Value& v, const std::string& path) { return between(v, path, -MAX_SCALE, MAX_SCALE); }

double unitInterval(const Value& v, const std::string& path) { return between(v, path, 0, 1); }

int integer(const Value& v, const std::string& path, int min, int max) {
    double d = number(v, path);
    // Goes through double, so 3.0 is taken as 3 and 2.5 is refused. The range is checked before
    // the cast, because converting a double that does not fit an int is undefined.
    if (d != std::floor(d) || d < min || d > max)
        fail(path, "expected a whole number from " + std::to_string(min) + " to " + std::to_string(max));
    return static_cast<int>(d);
}

bool boolean(const Value& v, const std::string& path) {
    if (!v.is_boolean()) fail(path, "expected true or false" + got(v));
    return v.get<bool>();
}

std::string text(const Value& v, const std::string& path) {
    if (!v.is_string()) fail(path, "expected a text" + got(v));
    return v.get<std::string>();
}

std::string nonEmptyText(const Value& v, const std::string& path) {
    auto s = text(v, path);
    if (s.empty()) fail(path, "expected a text that is not empty");
    return s;
}

std::uint32_t colour(const Value& v, const std::string& path) {
    if (!v.is_string()) fail(path, "expected a colour \"#rrggbb\"" + got(v));
    const auto& s = v.get_ref<const std::string&>();
    // The length is tested first, which makes s[0] and begin() + 1 valid for an empty string. The
    // unsigned char parameter keeps bytes above 127 from reaching isxdigit as negative values.
    bool ok = s.size() == 7 && s[0] == '#' &&
              std::all_of(s.begin() + 1, s.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
    if (!ok) fail(path, "bad colour \"" + s + "\"; expected \"#rrggbb\"");
    // Six hex digits are certain by now, so stoul can neither throw nor overflow: "#ff8000" gives
    // 0xFF8000.
    return static_cast<std::uint32_t>(std::stoul(s.substr(1), nullptr, 16));
}

// Calls f only if the key is there. A key holding null counts as there, so the reader then fails
// on its type instead of falling back to the default.
template <class F>
void ifHas(const Value& obj, const char* key, F&& f) {
    auto it = obj.find(key);
    if (it != obj.end()) f(*it);
}

void requireObject(const Value& v, const std::string& path) {
    if (!v.is_object()) fail(path, "expected an object" + got(v));
}

void requireArray(const Value& v, const std::string& path) {
    if (!v.is_array()) fail(path, "expected an array" + got(v));
}

// Equal as JSON data, whatever the order of the fields.
bool sameValue(const Value& a, const Value& b) {
    // Comes before the type check because the JSON library keeps integers and floating-point
    // numbers as different types, and 1 and 1.0 should count as equal.
    if (a.is_number() && b.is_number()) return a.get<double>() == b.get<double>();
    if (a.type() != b.type()) return false;
    if (a.is_object()) {
        // With equal sizes, finding each key of one in the other is enough to show that both have
        // the same keys.
        if (a.size() != b.size()) return false;
        for (auto& [k, v] : a.items()) {
            auto it = b.find(k);
            if (it == b.end() || !sameValue(v, *it)) return false;
        }
        return true;
    }
    if (a.is_array()) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!sameValue(a[i], b[i])) return false;
        return true;
    }
    return a == b;
}

std::uint32_t mix(std::uint32_t c, std::uint32_t to, double t) {
    auto ch = [&](int shift) {
        double a = (c >> shift) & 0xFF, b = (to >> shift) & 0xFF;
        return static_cast<std::uint32_t>(std::lround(a + (b - a) * t)) << shift;
    };
    return ch(16) | ch(8) | ch(0);
}

// A button's own look on its over and down frames: a little lighter, a little darker.
std::vector<AssetDraw> tinted(std::vector<AssetDraw> draw, std::uint32_t to, double t) {
    // Works on the by-value copy, so the caller's look keeps its colours. Opacities are left as
    // they are.
    for (auto& d : draw) {
        if (d.fill) d.fill = mix(*d.fill, to, t);
        if (d.stroke) d.stroke = mix(*d.stroke, to, t);
    }
    return draw;
}

// `raw` points into the JSON document being read, so a ChildSpec must not outlive the parse;
// `child` is owned and may.
struct ChildSpec {
    std::shared_ptr<const AssetChild> child;
    const Value* raw = nullptr;  // for telling the same child on consecutive frames
};

class Parser {
public:
    // Nested descriptions are read by recursion: a file nested thousands deep would
    // otherwise run out of stack.
    static constexpr int MAX_NESTING = 32;

    explicit Parser(std::string asset) : asset_(std::move(asset)) {}

    std::shared_ptr<AssetNode> node(const Value& v, const std::string& path, bool nested) {
        requireObject(v, path);
        // Counts the node calls still open. The top description sees 0, so 32 levels are read and
        // the 33rd is refused.
        if (nesting_ >= MAX_NESTING)
            fail(path, "nested more than " + std::to_string(MAX_NESTING) + " levels deep");
        ++nesting_;
        // Steps back when the call ends, so siblings do not add up as if they were nested in each
        // other.
        struct Leave {
            int& n;
            ~Leave() { --n; }
        } leave{nesting_};
        auto n = std::make_shared<AssetNode>();
        // Nested descriptions carry the name of the top-level asset too, which is how the builder
        // knows whose part they are.
        n->asset = asset_;
        n->kind = kind(v, path);
        // Runs before any field is read, so the code below can look for play or buttonMode without
        // asking whether the kind takes them.
        checkFields(v, path, n->kind, nested);

        // Width and height are kept apart from props on purpose: they give the size to draw at or
        // the text box, and the builder does not scale the object to them. Only overrides on a
        // reference do that.
        ifHas(v, "width", [&](const Value& x) { n->width = extent(x, at(path, "width")); });
        ifHas(v, "height", [&](const Value& x) { n->height = extent(x, at(path, "height")); });
        props(v, path, n->props);

        if (n->kind == Kind::Text) textField(v, path, *n);
        else look(v, path, *n);

        ifHas(v, "buttonMode", [&](const Value& x) { n->buttonMode = boolean(x, at(path, "buttonMode")); });
        // A button acts as one unless the file says otherwise; an explicit false is kept.
        if (n->kind == Kind::Button && !v.contains("buttonMode")) n->buttonMode = true;
        ifHas(v, "play", [&](const Value& x) { n->play = boolean(x, at(path, "play")); });

        if (n->kind == Kind::Sprite) {
            std::set<std::string> names;
            for (auto& spec : childList(v, "children", path, names)) n->children.push_back(*spec.child);
        } else if (n->kind == Kind::Clip || n->kind == Kind::Button) {
            timeline(v, path, *n);
        }
        return n;
    }

private:
    Kind kind(const Value& v, const std::string& path) {
        auto it = v.find("kind");
        if (it == v.end()) return Kind::Clip;
        auto k = text(*it, at(path, "kind"));
        for (Kind c : {Kind::Clip, Kind::Sprite, Kind::Shape, Kind::Text, Kind::Button})
            if (k == kindName(c)) return c;
        fail(at(path, "kind"), "unknown kind \"" + k + "\"; expected clip, sprite, shape, text or button");
    }

    void checkFields(const Value& v, const std::string& path, Kind kind, bool nested) {
        for (auto& [key, value] : v.items()) {
            // A nested description is also a child entry, so its name is allowed here and read by
            // childList. At the top level it is an unknown field.
            if (nested && key == "name") continue;
            auto f = std::find_if(std::begin(kFields), std::end(kFields), [&](const Field& f) { return key == f.name; });
            if (f == std::end(kFields)) fail(at(path, key), "unknown field");
            if (!(f->kinds & bit(kind))) fail(at(path, key), std::string("a ") + kindName(kind) + " has no " + key);
        }
    }

    // Reads just the properties given, leaving the others unset so that the built object keeps its
    // defaults. Width, height and frame are left to child, since they are display properties only
    // on a reference.
    void props(const Value& v, const std::string& path, AssetProps& p) {
        auto num = [&](const char* key, std::optional<double>& out, double (*read)(const Value&, const std::string&)) {
            ifHas(v, key, [&](const Value& x) { out = read(x, at(path, key)); });
        };
        auto flag = [&](const char* key, std::optional<bool>& out) {
            ifHas(v, key, [&](const Value& x) { out = boolean(x, at(path, key)); });
        };
        num("x", p.x, coordinate);
        num("y", p.y, coordinate);
        num("scaleX", p.scaleX, scale);
        num("scaleY", p.scaleY, scale);
        num("rotation", p.rotation, number);
        ifHas(v, "alpha", [&](const Value& x) { p.alpha = unitInterval(x, at(path, "alpha")); });
        flag("visible", p.visible);
        flag("mouseEnabled", p.mouseEnabled);
        flag("mouseChildren", p.mouseChildren);
    }

    // Fill and stroke of one drawn shape; `alphaKey` names the fill's opacity.
    void paint(const Value& v, const std::string& path, AssetDraw& d, const char* alphaKey) {
        ifHas(v, "fill", [&](const Value& x) { d.fill = colour(x, at(path, "fill")); });
        // Without a fill the opacity is still checked and stored, but nothing is painted with it:
        // the builder looks at fill and stroke to decide what to draw.
        ifHas(v, alphaKey, [&](const Value& x) { d.fillAlpha = unitInterval(x, at(path, alphaKey)); });
        ifHas(v, "stroke", [&](const Value& x) { d.stroke = colour(x, at(path, "stroke")); });
        ifHas(v, "strokeWidth", [&](const Value& x) { d.strokeWidth = extent(x, at(path, "strokeWidth")); });
        ifHas(v, "strokeAlpha", [&](const Value& x) { d.strokeAlpha = unitInterval(x, at(path, "strokeAlpha")); });
    }

    void look(const Value& v, const std::string& path, AssetNode& n) {
        // The origin is the point of the design that becomes 0, 0 of the object. A 200 by 80 look
        // with origin center has ox = 100 and oy = 40, so its base shape starts at -100, -40.
        double ox = 0, oy = 0;
        ifHas(v, "origin", [&](const Value& x) {
            auto o = text(x, at(path, "origin"));
            if (o == "center") ox = n.width / 2, oy = n.height / 2;
            else if (o != "topLeft") fail(at(path, "origin"), "unknown origin \"" + o + "\"; expected topLeft or center");
        });
        // Read after origin, so that originX or originY can replace one axis of a centred origin
        // and leave the other.
        ifHas(v, "originX", [&](const Value& x) { ox = coordinate(x, at(path, "originX")); });
        ifHas(v, "originY", [&](const Value& x) { oy = coordinate(x, at(path, "originY")); });

        AssetDraw base;
        paint(v, path, base, "fillAlpha");
        ifHas(v, "radius", [&](const Value& x) { base.radius = extent(x, at(path, "radius")); });
        // A radius alone is enough to get round corners; a shape named in the file replaces this
        // choice.
        base.shape = base.radius > 0 ? AssetDraw::Shape::RoundRect : AssetDraw::Shape::Rect;
        ifHas(v, "shape", [&](const Value& x) {
            auto s = text(x, at(path, "shape"));
            if (s == "rect") base.shape = AssetDraw::Shape::Rect;
            else if (s == "roundRect") base.shape = AssetDraw::Shape::RoundRect;
            else if (s == "ellipse") base.shape = AssetDraw::Shape::Ellipse;
            else fail(at(path, "shape"), "unknown shape \"" + s + "\"; expected rect, roundRect or ellipse");
        });
        // With neither fill nor stroke there is no base shape and the size may stay 0. When there
        // is one, it goes in first and so lies beneath the items of draw.
        if (base.fill || base.stroke) {
            if (n.width <= 0 || n.height <= 0)
                fail(at(path, base.fill ? "fill" : "stroke"), "a fill or stroke needs a width and a height above 0");
            base.x = -ox, base.y = -oy, base.width = n.width, base.height = n.height;
            n.draw.push_back(base);
        }

        ifHas(v, "draw", [&](const Value& list) {
            auto lp = at(path, "draw");
            requireArray(list, lp);
            for (std::size_t i = 0; i < list.size(); ++i) {
                auto d = drawItem(list[i], at(lp, i));
                // Items are written in the same coordinates as the base shape, so they shift by
                // the same origin. Polygons are placed by their points alone, which is why those
                // are moved as well.
                d.x -= ox, d.y -= oy;
                for (auto& p : d.points) p.x -= ox, p.y -= oy;
                n.draw.push_back(std::move(d));
            }
        });
    }

    AssetDraw drawItem(const Value& v, const std::string& path) {
        requireObject(v, path);
        for (auto& [key, value] : v.items())
            if (!kDrawFields.count(key)) fail(at(path, key), "unknown field");
        AssetDraw d;
        auto it = v.find("shape");
        if (it == v.end()) fail(at(path, "shape"), "a drawn shape needs a shape");
        auto shape = text(*it, at(path, "shape"));
        ifHas(v, "x", [&](const Value& x) { d.x = coordinate(x, at(path, "x")); });
        ifHas(v, "y", [&](const Value& x) { d.y = coordinate(x, at(path, "y")); });
        ifHas(v, "radius", [&](const Value& x) { d.radius = extent(x, at(path, "radius")); });
        // Called only for the shapes that fill a box; a circle gets its box from the radius, and a
        // polygon has none.
        auto sized = [&] {
            ifHas(v, "width", [&](const Value& x) { d.width = extent(x, at(path, "width")); });
            ifHas(v, "height", [&](const Value& x) { d.height = extent(x, at(path, "height")); });
            if (d.width <= 0 || d.height <= 0) fail(path, "a " + shape + " needs a width and a height above 0");
        };
        if (shape == "rect") {
            d.shape = AssetDraw::Shape::Rect;
            sized();
        } else if (shape == "roundRect") {
            d.shape = AssetDraw::Shape::RoundRect;
            sized();
        } else if (shape == "ellipse") {
            d.shape = AssetDraw::Shape::Ellipse;
            sized();
        } else if (shape == "circle") {
            // x and y give the centre.
            if (d.radius <= 0) fail(at(path, "radius"), "a circle needs a radius above 0");
            d.shape = AssetDraw::Shape::Ellipse;
            // Turns centre and radius into the ellipse's box: centre 50, 40 with radius 10 becomes
            // x 40, y 30, 20 wide and 20 high.
            d.x -= d.radius, d.y -= d.radius;
            d.width = d.height = 2 * d.radius;
        } else if (shape == "polygon") {
            d.shape = AssetDraw::Shape::Polygon;
            auto pit = v.find("points");
            auto pp = at(path, "points");
            if (pit == v.end()) fail(pp, "a polygon needs points");
            requireArray(*pit, pp);
            // Two points make a single line. The builder takes the first point without checking,
            // so an empty list must not pass.
            if (pit->size() < 2) fail(pp, "a polygon needs 2 points or more");
            for (std::size_t i = 0; i < pit->size(); ++i) {
                auto& p = (*pit)[i];
                // The array's size is checked before its elements are touched, and the numbers'
                // ranges only afterwards, so a badly formed point gets one plain message.
                if (!p.is_array() || p.size() != 2 || !p[0].is_number() || !p[1].is_number())
                    fail(at(pp, i), "expected a point [x, y]");
                // A polygon's x and y are an offset for its points: with x = 10 the point [5, 0]
                // is stored as 15, 0.
                d.points.push_back({coordinate(p[0], at(at(pp, i), 0)) + d.x, coordinate(p[1], at(at(pp, i), 1)) + d.y});
            }
            ifHas(v, "closed", [&](const Value& x) { d.closed = boolean(x, at(path, "closed")); });
            // The offset is already in the points, so it is cleared to keep it from being counted
            // again.
            d.x = d.y = 0;
        } else {
            fail(at(path, "shape"), "unknown shape \"" + shape + "\"; expected rect, roundRect, ellipse, circle or polygon");
        }
        paint(v, path, d, "alpha");
        if (!d.fill && !d.stroke) fail(path, "a drawn shape needs a fill or a stroke");
        return d;
    }

    void textField(const Value& v, const std::string& path, AssetNode& n) {
        auto& f = n.format;
        // Defaults go in first, and the fields that are present replace them.
        f.font = "DejaVu Sans";
        f.size = 20;
        f.color = 0xFFFFFF;
        ifHas(v, "font", [&](const Value& x) { f.font = nonEmptyText(x, at(path, "font")); });
        ifHas(v, "size", [&](const Value& x) {
            f.size = between(x, at(path, "size"), 0, MAX_TEXT_SIZE);
            // The range check lets 0 through, so it is refused here on its own.
            if (*f.size <= 0) fail(at(path, "size"), "expected a size above 0");
        });
        ifHas(v, "color", [&](const Value& x) { f.color = colour(x, at(path, "color")); });
        ifHas(v, "bold", [&](const Value& x) { f.bold = boolean(x, at(path, "bold")); });
        ifHas(v, "italic", [&](const Value& x) { f.italic = boolean(x, at(path, "italic")); });
        ifHas(v, "underline", [&](const Value& x) { f.underline = boolean(x, at(path, "underline")); });
        ifHas(v, "leading", [&](const Value& x) { f.leading = coordinate(x, at(path, "leading")); });
        ifHas(v, "align", [&](const Value& x) {
            auto a = text(x, at(path, "align"));
            if (a != "left" && a != "center" && a != "right" && a != "justify")
                fail(at(path, "align"), "unknown alignment \"" + a + "\"; expected left, center, right or justify");
            f.align = a;
        });
        ifHas(v, "text", [&](const Value& x) { n.text = text(x, at(path, "text")); });
        ifHas(v, "html", [&](const Value& x) { n.html = boolean(x, at(path, "html")); });
        ifHas(v, "multiline", [&](const Value& x) { n.multiline = boolean(x, at(path, "multiline")); });
        ifHas(v, "wordWrap", [&](const Value& x) { n.wordWrap = boolean(x, at(path, "wordWrap")); });
        ifHas(v, "input", [&](const Value& x) { n.input = boolean(x, at(path, "input")); });
        ifHas(v, "selectable", [&](const Value& x) { n.selectable = boolean(x, at(path, "selectable")); });
        ifHas(v, "maxChars", [&](const Value& x) { n.maxChars = integer(x, at(path, "maxChars"), 0, 1 << 20); });
        // An unsized box fits one line of its font.
        if (!v.contains("width")) n.width = 100;
        // Uses the size just read, so it has to follow it: 20 gives 28, and 21 gives 29.4, rounded
        // up to 30. The test is for the key and not the value, so an explicit 0 stays.
        if (!v.contains("height")) n.height = std::ceil(*f.size * 1.4);
    }

    // The entries of children lists; `names` holds the names already in use on the same frame.
    std::vector<ChildSpec> childList(const Value& owner, const char* key, const std::string& path,
                                     std::set<std::string>& names) {
        std::vector<ChildSpec> out;
        auto it = owner.find(key);
        if (it == owner.end()) return out;
        auto lp = at(path, key);
        requireArray(*it, lp);
        for (std::size_t i = 0; i < it->size(); ++i) {
            auto& entry = (*it)[i];
            auto ep = at(lp, i);
            requireObject(entry, ep);
            auto nit = entry.find("name");
            if (nit == entry.end()) fail(at(ep, "name"), "a child needs a name");
            auto name = nonEmptyText(*nit, at(ep, "name"));
            // The set belongs to the caller and grows here. A caller that passes a filled one
            // therefore also bars clashes with the names already in it.
            if (!names.insert(name).second) fail(at(ep, "name"), "the name " + name + " is used twice on one frame");
            out.push_back({child(entry, ep, name), &entry});
        }
        return out;
    }

    std::shared_ptr<const AssetChild> child(const Value& v, const std::string& path, const std::string& name) {
        auto c = std::make_shared<AssetChild>();
        c->name = name;
        auto ait = v.find("asset");
        // Without an asset field the entry itself is the nested description, and goes back through
        // node one level deeper.
        if (ait == v.end()) {
            c->node = node(v, path, true);
            return c;
        }
        // The name is not checked against the known assets, since it is looked up at each build;
        // two assets may thus name each other whatever the order they are read in.
        c->ref = nonEmptyText(*ait, at(path, "asset"));
        for (auto& [key, value] : v.items())
            if (!kOverrideFields.count(key))
                fail(at(path, key), "a child naming an asset takes only name, asset and display properties");
        auto& o = c->overrides;
        props(v, path, o);
        ifHas(v, "width", [&](const Value& x) { o.width = extent(x, at(path, "width")); });
        ifHas(v, "height", [&](const Value& x) { o.height = extent(x, at(path, "height")); });
        // The frame count of the asset named is not known here, so the upper limit is only a
        // general one.
        ifHas(v, "frame", [&](const Value& x) { o.frame = integer(x, at(path, "frame"), 1, 1 << 20); });
        return c;
    }

    void timeline(const Value& v, const std::string& path, AssetNode& n) {
        const bool button = n.kind == Kind::Button;
        const Value* frames = nullptr;
        ifHas(v, "frames", [&](const Value& x) {
            requireArray(x, at(path, "frames"));
            frames = &x;
        });
        const int given = frames ? static_cast<int>(frames->size()) : 0;
        // A button has three frames even if it lists fewer, and a clip without a frames list has
        // one.
        int total = button ? 3 : std::max(1, given);
        if (button && given > 3) fail(at(path, "frames"), "a button has 3 frames: UP, OVER and DOWN");
        ifHas(v, "totalFrames", [&](const Value& x) {
            // Clips may run on past their list; the extra frames show only the children present on
            // all frames. Buttons do not get here with this field, as checkFields refuses it for
            // them.
            total = integer(x, at(path, "totalFrames"), 1, 100000);
            if (total < given) fail(at(path, "totalFrames"), "fewer frames than the frames list holds");
        });

        auto tl = std::make_shared<Timeline>();
        tl->asset = asset_;
        tl->totalFrames = total;
        std::set<std::string> labelNames;
        // Shared by the frames list and the labels object, so a label is unique across both.
        auto addLabel = [&](const std::string& label, int frame, const std::string& where) {
            if (!labelNames.insert(label).second) fail(where, "the label " + label + " is used twice");
            tl->labels.push_back({label, frame});
        };
        // The labels of a button are fixed and added up front. One written on a frame is only
        // compared with them below, as adding it again would count as a duplicate.
        if (button)
            for (int f = 0; f < 3; ++f) addLabel(AssetParser::kButtonLabels[f], f + 1, at(path, "frames"));

        std::set<std::string> always;
        auto base = childList(v, "children", path, always);
        // A button's own look is drawn by a child per state, beneath everything else.
        bool face = button && !n.draw.empty();
        // The look becomes a child named face further down, so no child from the file may have
        // that name too.
        if (face && always.count("face")) fail(at(path, "children"), "a button with a look of its own keeps the name face");

        // Index 0 is frame 1. Frames past the given list keep an empty entry.
        std::vector<std::vector<ChildSpec>> perFrame(static_cast<std::size_t>(total));
        for (int f = 0; f < given; ++f) {
            auto& fv = (*frames)[static_cast<std::size_t>(f)];
            auto fp = at(at(path, "frames"), static_cast<std::size_t>(f));
            requireObject(fv, fp);
            for (auto& [key, value] : fv.items())
                if (key != "label" && key != "children") fail(at(fp, key), "unknown field");
            ifHas(fv, "label", [&](const Value& x) {
                auto label = nonEmptyText(x, at(fp, "label"));
                if (button) {
                    if (label != AssetParser::kButtonLabels[f])
                        fail(at(fp, "label"), std::string("a button's frame ") + std::to_string(f + 1) + " is labelled " +
                                                  AssetParser::kButtonLabels[f]);
                } else {
                    addLabel(label, f + 1, at(fp, "label"));
                }
            });
            // A fresh copy for each frame: a child may not share a name with an ever-present one,
            // but two frames may use the same name.
            auto names = always;
            if (face) names.insert("face");
            perFrame[static_cast<std::size_t>(f)] = childList(fv, "children", fp, names);
        }
        ifHas(v, "labels", [&](const Value& x) {
            auto lp = at(path, "labels");
            requireObject(x, lp);
            for (auto& [label, frame] : x.items()) {
                if (label.empty()) fail(lp, "a label needs a name");
                addLabel(label, integer(frame, at(lp, label), 1, total), at(lp, label));
            }
        });
        // Stable, so labels on the same frame stay in the order they were added, those of the
        // frames list before those of labels.
        std::stable_sort(tl->labels.begin(), tl->labels.end(),
                         [](const FrameLabel& a, const FrameLabel& b) { return a.frame < b.frame; });

        // One stretch of consecutive frames on which the same child stands, so that it is one
        // timeline entry and not one per frame.
        struct Run {
            ChildSpec spec;
            int first, last;
        };
        // The frames' own children, in stacking order above the ever-present ones. The runs
        // that reach frame f - 1 stand in the list in their order on that frame, so that
        // order tells whether one lies above the last child placed; each frame then costs
        // in proportion to its children.
        std::list<Run> runs;
        // Where a child stands on a frame. The iterator can be kept because inserting into a
        // std::list leaves those to other elements valid.
        struct Placed {
            std::list<Run>::iterator run;
            int order;  // on its frame
        };
        std::unordered_map<std::string, Placed> previous, current;
        for (int f = 1; f <= total; ++f) {
            const auto& specs = perFrame[static_cast<std::size_t>(f - 1)];
            // A frame without children of its own ends all open runs. A child that comes back
            // later starts a new run, even if its description is the same.
            if (specs.empty()) {
                if (!previous.empty()) previous.clear();
                continue;
            }
            current.clear();
            // The frame's children keep their order among themselves.
            auto next = runs.begin();  // where a new run goes: just above the last placed
            int lastOrder = -1;        // the order on frame f - 1 of the last run carried on
            for (auto& spec : specs) {
                auto it = previous.find(spec.child->name);
                std::list<Run>::iterator placed;
                // A run is carried on only if the child was on the frame before, above the last
                // one carried on, and with equal JSON. Take frame 1 with A, B and frame 2 with B,
                // A: B goes on with order 1, then A with order 0 is not above it and starts a new
                // run, leaving the list as A(1-1), B(1-2), A(2-2).
                if (it != previous.end() && it->second.order > lastOrder && sameValue(*it->second.run->spec.raw, *spec.raw)) {
                    placed = it->second.run;
                    placed->last = f;
                    lastOrder = it->second.order;
                    next = std::next(placed);
                } else {
                    // Inserting before `next` without moving it puts several new runs in a row in
                    // their own order, all of them below the next older run.
                    placed = runs.insert(next, Run{spec, f, f});
                }
                const int order = static_cast<int>(current.size());
                // Names are unique on a frame, as childList has made sure, so this always inserts.
                current.emplace(spec.child->name, Placed{placed, order});
            }
            std::swap(previous, current);
        }

        // Each closure owns its child description and a copy of the asset's name, so it goes on
        // working after the Parser and the JSON are gone.
        auto maker = [owner = asset_](std::shared_ptr<const AssetChild> c) {
            return [c = std::move(c), owner](const MovieClip& in) { return AssetBuilder::buildChild(*c, owner, &in); };
        };
        if (face) {
            // In the order of the button's frames: the look as drawn, then lighter, then darker.
            const std::vector<AssetDraw> looks[3] = {n.draw, tinted(n.draw, 0xFFFFFF, 0.18), tinted(n.draw, 0x000000, 0.22)};
            for (int f = 0; f < 3; ++f) {
                auto c = std::make_shared<AssetChild>();
                c->name = "face";
                auto fn = std::make_shared<AssetNode>();
                fn->kind = Kind::Shape;
                fn->asset = asset_;
                fn->draw = looks[f];
                c->node = fn;
                // Each face lasts exactly one frame, so changing state swaps one for another.
                tl->children.push_back({"face", f + 1, f + 1, nullptr, maker(c)});
            }
            // Left in place, the look would also be drawn on the button itself and show beneath
            // the face on each frame.
            n.draw.clear();
        }
        // Entries are added from the bottom up: faces, then the children on all frames, then the
        // runs in the order worked out above.
        for (auto& spec : base) tl->children.push_back({spec.child->name, 1, total, nullptr, maker(spec.child)});
        for (auto& r : runs) tl->children.push_back({r.spec.child->name, r.first, r.last, nullptr, maker(r.spec.child)});
        n.timeline = std::move(tl);
    }

    std::string asset_;
    int nesting_ = 0;
};

}  // namespace

// The name serves both as the root of the paths in error messages and as the asset that all nested
// parts belong to.
std::shared_ptr<const AssetNode> AssetParser::parse(const std::string& name, const Value& description) {
    return Parser(name).node(description, name, false);
}

}  // namespace zolkavra::platform
