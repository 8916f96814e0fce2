/*
 * Feeds the asset loader and builder faulty input and checks that the damage stays small: a bad
 * description costs one asset, a syntax error one file, and an unknown or circular reference
 * leaves an empty clip in the tree. Faults inside a description come out while loading, with file
 * and path; faults in references come out in create or when a later frame is entered, since names
 * are resolved there. The tests read the messages from the fixture's list of reports and clear it
 * between steps where they count anew. Limits on nesting, reference depth and object count are
 * tried at or just past their edge.
 */
#include <cctype>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "AssetsSupport.h"
#include "platform/display/MovieClip.h"

using namespace zolkavra::platform;

namespace {

// One row of the table: a faulty description and the start of the message it must bring. The place
// is searched for inside the report, so it may stop before the end of the message.
struct BadDescription {
    const char* description;  // of the asset mcBad
    const char* place;        // the path reported
};

// Each bad description sits in a file beside a good asset, which must still load.
const BadDescription kBadDescriptions[] = {
    {R"(5)", "mcBad: expected an object, got number"},
    {R"({"kind": "blob"})", "mcBad/kind: unknown kind \"blob\""},
    {R"({"kind": 3})", "mcBad/kind: expected a text"},
    {R"({"width": "wide"})", "mcBad/width: expected a number, got string"},
    {R"({"width": -1})", "mcBad/width: expected a number from 0 to 100000"},
    {R"({"heigth": 10})", "mcBad/heigth: unknown field"},
    {R"({"kind": "text", "fill": "#ffffff"})", "mcBad/fill: a text has no fill"},
    {R"({"kind": "shape", "children": []})", "mcBad/children: a shape has no children"},
    {R"({"width": 10, "height": 10, "fill": "#fff"})", "mcBad/fill: bad colour \"#fff\""},
    {R"({"width": 10, "height": 10, "fill": "#12345g"})", "mcBad/fill: bad colour \"#12345g\""},
    {R"({"fill": "#123456"})", "mcBad/fill: a fill or stroke needs a width and a height"},
    {R"({"alpha": 1.5})", "mcBad/alpha: expected a number from 0 to 1"},
    {R"({"visible": 1})", "mcBad/visible: expected true or false"},
    {R"({"children": {}})", "mcBad/children: expected an array, got object"},
    {R"({"children": [{"kind": "shape"}, {"name": "b"}, {"name": "c", "x": "5"}]})", "mcBad/children/0/name: a child needs a name"},
    {R"({"children": [{"name": "a"}, {"name": "b"}, {"name": "c", "x": "5"}]})", "mcBad/children/2/x: expected a number"},
    {R"({"children": [{"name": "a"}, {"name": "a"}]})", "mcBad/children/1/name: the name a is used twice"},
    {R"({"children": [{"name": "a", "asset": "mcGood", "fill": "#ffffff"}]})", "mcBad/children/0/fill: a child naming an asset"},
    {R"({"children": [{"name": "a", "asset": "mcGood", "frame": 0}]})", "mcBad/children/0/frame: expected a whole number from 1"},
    {R"({"children": [{"name": "p", "kind": "sprite", "children": [{"name": "q", "kind": "zz"}]}]})",
     "mcBad/children/0/children/0/kind: unknown kind \"zz\""},
    {R"({"draw": [{"shape": "rect", "width": 5, "height": 5, "fill": "#000000"}, {"shape": "circle", "radius": 3, "fill": "red"}]})",
     "mcBad/draw/1/fill: bad colour \"red\""},
    {R"({"draw": [{"shape": "star", "fill": "#000000"}]})", "mcBad/draw/0/shape: unknown shape \"star\""},
    {R"({"draw": [{"shape": "rect", "width": 5, "height": 5}]})", "mcBad/draw/0: a drawn shape needs a fill or a stroke"},
    {R"({"draw": [{"shape": "polygon", "points": [[0, 0], [1]], "fill": "#000000"}]})", "mcBad/draw/0/points/1: expected a point"},
    {R"({"frames": [{}, {"children": [{"name": "a", "y": null}]}]})", "mcBad/frames/1/children/0/y: expected a number, got null"},
    {R"({"frames": [{"label": "A"}, {"label": "A"}]})", "mcBad/frames/1/label: the label A is used twice"},
    {R"({"frames": [{"lable": "A"}]})", "mcBad/frames/0/lable: unknown field"},
    {R"({"children": [{"name": "a"}], "frames": [{"children": [{"name": "a"}]}]})",
     "mcBad/frames/0/children/0/name: the name a is used twice"},
    {R"({"totalFrames": 3, "labels": {"END": 4}})", "mcBad/labels/END: expected a whole number from 1 to 3"},
    {R"({"totalFrames": 1, "frames": [{}, {}]})", "mcBad/totalFrames: fewer frames than the frames list holds"},
    {R"({"kind": "sprite", "frames": []})", "mcBad/frames: a sprite has no frames"},
    {R"({"kind": "button", "frames": [{}, {"label": "HOVER"}]})", "mcBad/frames/1/label: a button's frame 2 is labelled OVER"},
    {R"({"kind": "button", "frames": [{}, {}, {}, {}]})", "mcBad/frames: a button has 3 frames"},
    {R"({"kind": "text", "align": "middle"})", "mcBad/align: unknown alignment \"middle\""},
    {R"({"kind": "text", "maxChars": 2.5})", "mcBad/maxChars: expected a whole number"},
    // Sizes, radii, scales and positions far beyond any screen.
    {R"({"width": 1e6})", "mcBad/width: expected a number from 0 to 100000"},
    {R"({"kind": "shape", "height": 1e300})", "mcBad/height: expected a number from 0 to 100000"},
    {R"({"x": -1e9})", "mcBad/x: expected a number from -100000 to 100000"},
    {R"({"kind": "text", "y": 1e12})", "mcBad/y: expected a number from -100000 to 100000"},
    {R"({"scaleX": 1e40})", "mcBad/scaleX: expected a number from -1000 to 1000"},
    {R"({"kind": "sprite", "scaleY": -5000})", "mcBad/scaleY: expected a number from -1000 to 1000"},
    {R"({"width": 10, "height": 10, "fill": "#000000", "radius": 1e50})", "mcBad/radius: expected a number from 0 to 100000"},
    {R"({"width": 10, "height": 10, "stroke": "#000000", "strokeWidth": 1e7})", "mcBad/strokeWidth: expected a number from 0"},
    {R"({"width": 10, "height": 10, "fill": "#000000", "originX": 1e9})", "mcBad/originX: expected a number from -100000"},
    {R"({"draw": [{"shape": "rect", "x": 1e300, "width": 5, "height": 5, "fill": "#000000"}]})",
     "mcBad/draw/0/x: expected a number from -100000 to 100000"},
    {R"({"draw": [{"shape": "roundRect", "width": 5, "height": 5, "radius": 1e50, "fill": "#000000"}]})",
     "mcBad/draw/0/radius: expected a number from 0 to 100000"},
    {R"({"draw": [{"shape": "circle", "radius": 1e6, "fill": "#000000"}]})", "mcBad/draw/0/radius: expected a number from 0"},
    {R"({"draw": [{"shape": "ellipse", "width": 5e5, "height": 5, "stroke": "#000000"}]})",
     "mcBad/draw/0/width: expected a number from 0 to 100000"},
    {R"({"draw": [{"shape": "polygon", "points": [[0, 0], [1e300, 5]], "fill": "#000000"}]})",
     "mcBad/draw/0/points/1/0: expected a number from -100000 to 100000"},
    {R"({"draw": [{"shape": "rect", "width": 5, "height": 5, "strokeWidth": 1e9, "stroke": "#000000"}]})",
     "mcBad/draw/0/strokeWidth: expected a number from 0 to 100000"},
    {R"({"kind": "text", "size": 1e30})", "mcBad/size: expected a number from 0 to 1000"},
    {R"({"kind": "text", "leading": -1e9})", "mcBad/leading: expected a number from -100000 to 100000"},
    {R"({"children": [{"name": "a", "asset": "mcGood", "scaleX": 1e40}]})", "mcBad/children/0/scaleX: expected a number from -1000"},
    {R"({"children": [{"name": "a", "asset": "mcGood", "width": 1e50}]})", "mcBad/children/0/width: expected a number from 0"},
    {R"({"children": [{"name": "a", "asset": "mcGood", "y": 1e12}]})", "mcBad/children/0/y: expected a number from -100000"},
    {R"({"frames": [{"children": [{"name": "a", "kind": "shape", "x": 2e5}]}]})",
     "mcBad/frames/0/children/0/x: expected a number from -100000 to 100000"},
};

// GoogleTest finds this through the namespace of the type and uses it to print the parameter;
// without it a failure would show the raw bytes of the struct.
void PrintTo(const BadDescription& b, std::ostream* os) { *os << b.place; }

// Joins the reports of the asset fixture with one table row per test, so each row runs on its own.
class AssetsBadDescription : public AssetsTest, public ::testing::WithParamInterface<BadDescription> {};

}  // namespace

// Wraps the row's description in a file with a good asset in front of it, then checks that the
// good one loads, the bad one does not, and the message names file, path and asset.
TEST_P(AssetsBadDescription, ReportsThePlaceAndSkipsOnlyThatAsset) {
    std::string file = std::string(R"({"mcGood": {"children": [{"name": "x", "kind": "shape"}]}, "mcBad": )") +
                       GetParam().description + "}";
    // Counts mcGood alone.
    EXPECT_EQ(Assets::loadText(file, "bad.json"), 1);
    EXPECT_TRUE(Assets::has("mcGood"));
    EXPECT_FALSE(Assets::has("mcBad"));
    // One report even if a description has two faults: where the first child has no name and the
    // third has a text for x, the path is that of children/0 and the second fault is not reported.
    ASSERT_EQ(reports.size(), 1u) << allReports();
    // rfind with position 0 can match only at the very start, so this asks whether the report
    // begins with the text.
    EXPECT_EQ(reports[0].rfind("Error: [Assets::load] bad.json: ", 0), 0u) << reports[0];
    EXPECT_NE(reports[0].find(GetParam().place), std::string::npos) << reports[0];
    EXPECT_NE(reports[0].find("(asset mcBad skipped)"), std::string::npos) << reports[0];
}

// Named after the reported path: "mcBad/children/2/x" runs as children_2_x_<row>.
std::string caseName(const ::testing::TestParamInfo<BadDescription>& info) {
    std::string place = info.param.place;
    // Keeps what comes before the first colon: "mcBad/kind: unknown kind" gives "mcBad/kind".
    std::string path = place.substr(0, place.find(':'));
    std::string name;
    // Six is the length of "mcBad/". The bare path "mcBad" has five characters, and substr would
    // throw for a start past the end, hence the min; the name is then empty and becomes "whole".
    // Other characters turn into underscores, since GoogleTest accepts only letters, digits and
    // underscores here.
    for (char c : path.substr(std::min<std::size_t>(path.size(), 6)))
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    // The row number keeps names unique, which GoogleTest demands: rows 3 and 4 both concern
    // mcBad/width and run as width_3 and width_4.
    return (name.empty() ? std::string("whole") : name) + "_" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(Table, AssetsBadDescription, ::testing::ValuesIn(kBadDescriptions), caseName);

TEST_F(AssetsTest, SyntaxErrorsGiveLineAndColumnAndSkipTheFile) {
    struct Case {
        std::string text, place;
    };
    const Case cases[] = {
        {"{\n  \"mcA\": {},\n  \"mcB\" {}\n}", "s.json:3:9:"},          // missing ':'
        {"{\n  \"mcA\": {\"x\": 1,}\n}", "s.json:2:18:"},                // trailing comma
        {"{\"mcA\": {\"children\": [\n", "s.json:2:1:"},                  // cut short
        {"", "s.json:1:1:"},                                             // empty file
        {"{\"mcA\": {}}}", "s.json:1:12:"},                              // text after the end
        {"{\n\t\"mcA\": tru\n}", "s.json:2:12:"},                        // bad literal
    };
    for (auto& c : cases) {
        // Each case must bring exactly one report, so those of the case before have to go.
        reports.clear();
        EXPECT_EQ(Assets::loadText(c.text, "s.json"), 0);
        // In the first case mcA is complete and stands before the fault, yet it is not kept: a
        // file that does not parse gives no assets at all.
        EXPECT_FALSE(Assets::has("mcA"));
        ASSERT_EQ(reports.size(), 1u) << c.text;
        EXPECT_NE(reports[0].find("[Assets::load] " + c.place), std::string::npos) << reports[0];
        EXPECT_NE(reports[0].find("(file skipped)"), std::string::npos) << reports[0];
        // The JSON library starts its own error texts with this mark; the report has to be in the
        // loader's words instead.
        EXPECT_EQ(reports[0].find("json.exception"), std::string::npos) << reports[0];
    }
    reports.clear();
    // Valid JSON, but the top level is a list, so this fails after parsing and the report gives no
    // line or column.
    EXPECT_EQ(Assets::loadText("[1, 2]", "list.json"), 0);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("list.json: expected an object of asset names, got array"), std::string::npos) << reports[0];
}

TEST_F(AssetsTest, UnknownNamesGiveEmptyClipsAndAreRecordedOnce) {
    ASSERT_EQ(Assets::loadText(R"({"mcHolder": {"children": [{"name": "gone", "asset": "mcMissing", "x": 4}]}})", "h.json"), 1);
    auto none = Assets::create("mcNope");
    auto clip = std::dynamic_pointer_cast<MovieClip>(none);
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->numChildren(), 0);
    EXPECT_EQ(clip->totalFrames(), 1);
    Assets::create("mcNope");
    // Both calls report mcNope. What happens once is the entry in the list of unknown names,
    // checked below.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0], "Error: [Assets::create] unknown asset mcNope");

    // A reference to an unknown asset keeps the child's name and place in the tree.
    auto holder = Assets::create<MovieClip>("mcHolder");
    auto gone = holder->getChild<MovieClip>("gone");
    ASSERT_TRUE(gone);
    EXPECT_DOUBLE_EQ(gone->x(), 4);
    EXPECT_EQ(reports.back(), "Error: [Assets::create] unknown asset mcMissing");
    // In the order of first request, with mcNope listed a single time.
    EXPECT_EQ(Assets::unknownRequested(), (std::vector<std::string>{"mcNope", "mcMissing"}));
    EXPECT_FALSE(Assets::has("mcNope"));
}

TEST_F(AssetsTest, CyclesAreReportedAndCut) {
    // Loading accepts all three: a cycle is not looked for until something is built.
    ASSERT_EQ(Assets::loadText(R"({
      "mcA": {"children": [{"name": "b", "asset": "mcB"}]},
      "mcB": {"children": [{"name": "a", "asset": "mcA"}, {"name": "dot", "kind": "shape"}]},
      "mcSelf": {"frames": [{}, {"children": [{"name": "inner", "asset": "mcSelf"}]}]}
    })", "cycle.json"), 3);

    auto a = Assets::create<MovieClip>("mcA");
    ASSERT_TRUE(a);
    auto b = a->getChild<MovieClip>("b");
    ASSERT_TRUE(b);
    // The cut affects the closing reference alone; its sibling dot in the same asset is still
    // made.
    EXPECT_TRUE(b->getChildByName("dot"));
    auto innerA = b->getChild<MovieClip>("a");
    ASSERT_TRUE(innerA);
    EXPECT_EQ(innerA->numChildren(), 0) << "the cycle is cut where it closes";
    ASSERT_EQ(reports.size(), 1u) << allReports();
    // The message spells out the chain of assets, from the outermost to the one that closes it.
    EXPECT_EQ(reports[0], "Error: [Assets::create] cycle mcA > mcB > mcA: the inner mcA is left empty");

    // Reported once, cut every time.
    Assets::create("mcA");
    EXPECT_EQ(reports.size(), 1u);

    // A frame entered later cannot hold its own asset either.
    auto self = Assets::create<MovieClip>("mcSelf");
    self->gotoAndStop(2);
    auto inner = self->getChild<MovieClip>("inner");
    ASSERT_TRUE(inner);
    // A real mcSelf has two frames, the empty clip standing in for it has one. The tests below
    // tell the two apart in the same way.
    EXPECT_EQ(inner->totalFrames(), 1);
    EXPECT_EQ(reports.back(), "Error: [Assets::create] cycle mcSelf > mcSelf: the inner mcSelf is left empty");
    // A name cut because of a cycle is known, so it must not appear among the missing ones.
    EXPECT_TRUE(Assets::unknownRequested().empty());
}

TEST_F(AssetsTest, DirectoryIsReadInNameOrder) {
    namespace fs = std::filesystem;
    // The process id keeps test runs that share a temporary directory out of each other's files.
    auto dir = fs::path(::testing::TempDir()) / ("assets-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // The stream is a temporary and closes at the end of the statement, so the text is on disk
    // before anything reads it.
    auto write = [&](const char* name, const std::string& text) { std::ofstream(dir / name) << text; };
    // Written before a.json, so the order of creation differs from the order of names that the
    // test asks for.
    write("b.json", R"({"mcShared": {"totalFrames": 2}, "mcB": {}})");
    write("a.json", R"({"mcShared": {"totalFrames": 1}, "mcA": {}})");
    write("c.json", R"({"mcC": {"kind": "sprite", "x": "oops"}})");
    write("notes.txt", "not an asset file");

    // The two assets of a.json and the two of b.json. mcShared counts each time it is loaded, mcC
    // is skipped for its bad x, and notes.txt is passed over without a report.
    EXPECT_EQ(Assets::loadDirectory(dir.string()), 4);
    // One name fewer than the count above, since the second mcShared took the place of the first.
    EXPECT_EQ(Assets::names(), (std::vector<std::string>{"mcA", "mcB", "mcShared"}));
    EXPECT_EQ(Assets::create<MovieClip>("mcShared")->totalFrames(), 2) << "the later file wins";
    ASSERT_EQ(reports.size(), 2u) << allReports();
    EXPECT_NE(reports[0].find("Warning: [Assets::load] " + (dir / "b.json").string() + ": mcShared replaces the one from"),
              std::string::npos)
        << reports[0];
    EXPECT_NE(reports[1].find((dir / "c.json").string() + ": mcC/x: expected a number"), std::string::npos) << reports[1];

    reports.clear();
    // A directory or file that is not there counts as nothing loaded and brings one report, not an
    // exception.
    EXPECT_EQ(Assets::loadDirectory((dir / "missing").string()), 0);
    EXPECT_EQ(Assets::loadFile((dir / "missing.json").string()), 0);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_NE(reports[0].find("[Assets::loadDirectory] cannot read"), std::string::npos);
    EXPECT_NE(reports[1].find("[Assets::loadFile] cannot read"), std::string::npos);
    fs::remove_all(dir);
}

namespace {

// An asset of `levels` nested descriptions, each the only child of the one around it.
std::string nested(int levels, const std::string& open, const std::string& close) {
    std::string text;
    // The leaf is a level itself, so there is one wrapper fewer than levels: 3 gives open, open,
    // leaf, close, close.
    for (int i = 1; i < levels; ++i) text += open;
    text += "{\"name\": \"leaf\", \"kind\": \"shape\"}";
    for (int i = 1; i < levels; ++i) text += close;
    return text;
}

// One way of putting a description inside another. Repeating open and then close as often must
// give valid JSON, so the two have to match bracket for bracket.
struct Nesting {
    const char* what;
    std::string open, close;  // a level around the next one, which is a child entry
};

// Covers the places where a child can sit: in "children" of a sprite or clip, in a later frame,
// and in a button's first frame. The limit has to hold for each of them, also on frames that are
// never entered.
const Nesting kNestings[] = {
    {"sprites", R"({"name": "c", "kind": "sprite", "children": [)", "]}"},
    {"clips", R"({"name": "c", "children": [)", "]}"},
    {"frames", R"({"name": "c", "frames": [{}, {"children": [)", "]}]}"},
    {"buttons", R"({"name": "c", "kind": "button", "frames": [{"children": [)", "]}]}"},
};

void PrintTo(const Nesting& n, std::ostream* os) { *os << n.what; }

// Counts an object and all it holds at this moment. For a clip that means the children of the
// current frame, so the result changes with gotoAndStop.
int objectsIn(const DisplayObject& o) {
    int n = 1;
    if (auto* c = dynamic_cast<const DisplayObjectContainer*>(&o))
        for (auto& child : c->children()) n += objectsIn(*child);
    return n;
}

}  // namespace

// Runs the nesting test once for each way of nesting in the table.
class AssetsNesting : public AssetsTest, public ::testing::WithParamInterface<Nesting> {};

TEST_P(AssetsNesting, DeepNestingIsReportedWithItsFileAndTheRunGoesOn) {
    const Nesting& n = GetParam();
    // The asset itself is the first level; its children go in "children" or a frame.
    auto asset = [&](int levels) {
        // The sprite is the first level and nested adds the others: asset(32) is the sprite, 30
        // wrappers and the leaf.
        return std::string(R"({"kind": "sprite", "children": [)") + nested(levels - 1, n.open, n.close) + "]}";
    };
    // Exactly 32 levels, the most that is accepted; it must load without a report and also build.
    ASSERT_EQ(Assets::loadText(std::string(R"({"mcDeep": )") + asset(32) + "}", "fine.json"), 1) << allReports();
    EXPECT_TRUE(reports.empty()) << allReports();
    EXPECT_TRUE(Assets::create("mcDeep"));

    // One level too many. The count of 1 is mcBeside, which comes after the faulty asset in the
    // file and must still be read.
    EXPECT_EQ(Assets::loadText(std::string(R"({"mcOver": )") + asset(33) + R"(, "mcBeside": {}})", "over.json"), 1);
    EXPECT_FALSE(Assets::has("mcOver"));
    EXPECT_TRUE(Assets::has("mcBeside"));
    ASSERT_EQ(reports.size(), 1u) << allReports();
    EXPECT_EQ(reports[0].rfind("Error: [Assets::load] over.json: mcOver/children/0/", 0), 0u) << reports[0];
    EXPECT_NE(reports[0].find(": nested more than 32 levels deep (asset mcOver skipped)"), std::string::npos) << reports[0];

    // Thousands deep ran the reader out of stack.
    reports.clear();
    EXPECT_EQ(Assets::loadText(std::string(R"({"mcAbyss": )") + asset(5000) + "}", "abyss.json"), 0);
    EXPECT_FALSE(Assets::has("mcAbyss"));
    // The text shown on failure is cut, since a report about thousands of levels may itself be
    // very long.
    ASSERT_EQ(reports.size(), 1u) << allReports().substr(0, 300);
    EXPECT_EQ(reports[0].rfind("Error: [Assets::load] abyss.json", 0), 0u) << reports[0].substr(0, 300);
    // A plain file right afterwards shows that the loader still works after giving up on the deep
    // one.
    EXPECT_EQ(Assets::loadText(R"({"mcAfter": {}})", "after.json"), 1);
}

INSTANTIATE_TEST_SUITE_P(Table, AssetsNesting, ::testing::ValuesIn(kNestings),
                         [](const ::testing::TestParamInfo<Nesting>& info) { return std::string(info.param.what); });

TEST_F(AssetsTest, ReferencesAreBoundedInObjectsAndDepth) {
    // A chain of 5000 assets, each holding the next.
    std::string chain = "{";
    // mcR0 to mcR4999 each refer to the next number, and mcR5000 ends the chain, which makes 5001.
    // Each description is flat by itself, so the nesting limit at load does not apply; the depth
    // arises through references when building.
    for (int i = 0; i < 5000; ++i)
        chain += "\"mcR" + std::to_string(i) + R"(": {"children": [{"name": "next", "asset": "mcR)" + std::to_string(i + 1) +
                 "\"}]},";
    chain += R"("mcR5000": {}})";
    ASSERT_EQ(Assets::loadText(chain, "chain.json"), 5001);
    auto top = Assets::create<MovieClip>("mcR0");
    ASSERT_TRUE(top);
    int depth = 0;
    // Walks down the chain and counts the top as well: mcR0 to mcR63 are built, and the clip in
    // place of mcR64 is the 65th.
    for (auto c = top; c; c = c->getChild<MovieClip>("next")) ++depth;
    EXPECT_EQ(depth, 1 + 64) << "64 levels built, then an empty clip";
    ASSERT_EQ(reports.size(), 1u) << allReports();
    EXPECT_EQ(reports[0], "Error: [Assets::create] mcR0: more than 64 levels deep in mcR64: the inner part is left empty");

    // Ten of the next at each of eight levels: a hundred million objects asked for in 2 KB.
    std::string fan = "{";
    // mcF0 to mcF7 hold ten references each to the next level, and mcF8 is a single shape: nine
    // assets, with 10 to the power of 8 shapes at the bottom if built in full.
    for (int level = 0; level < 8; ++level) {
        fan += "\"mcF" + std::to_string(level) + R"(": {"kind": "sprite", "children": [)";
        for (int k = 0; k < 10; ++k)
            fan += std::string(k ? ", " : "") + R"({"name": "c)" + std::to_string(k) + R"(", "asset": "mcF)" +
                   std::to_string(level + 1) + "\"}";
        fan += "]},";
    }
    fan += R"("mcF8": {"kind": "shape"}})";
    ASSERT_LT(fan.size(), 3000u);
    ASSERT_EQ(Assets::loadText(fan, "fan.json"), 9);
    // Drops the report left by the chain above, so the count below is about the fan alone.
    reports.clear();
    auto tree = Assets::create("mcF0");
    ASSERT_TRUE(tree);
    const int objects = objectsIn(*tree);
    EXPECT_GE(objects, 20000);
    // When the bound is reached, the containers still open lie on one branch. There are at most
    // eight, each with ten children to name, so up to 80 empty clips may come on top of the 20000.
    EXPECT_LE(objects, 20000 + 8 * 10) << "past the bound only the empty clips of one branch";
    ASSERT_EQ(reports.size(), 1u) << allReports();
    EXPECT_EQ(reports[0], "Error: [Assets::create] mcF0: more than 20000 objects in one tree: the rest is left empty");
    // The bound is for each build: the next one gets as far.
    EXPECT_EQ(objectsIn(*Assets::create("mcF0")), objects);
    EXPECT_EQ(reports.size(), 1u) << "reported once";

    // The children of a frame entered later share one bound.
    std::string later = R"({"mcLater": {"frames": [{}, {"children": [)";
    // Five children of mcF1, each of which would grow to millions of objects by itself. If each
    // had a bound of its own, the frame could hold five times 20000.
    for (int k = 0; k < 5; ++k) later += std::string(k ? ", " : "") + R"({"name": "f)" + std::to_string(k) + R"(", "asset": "mcF1"})";
    later += "]}]}}";
    ASSERT_EQ(Assets::loadText(later, "later.json"), 1);
    auto clip = Assets::create<MovieClip>("mcLater");
    clip->gotoAndStop(2);
    // The clip itself, the bound, the five children of the frame, and up to ten empty clips on
    // each of the seven levels from mcF1 to mcF7.
    EXPECT_LE(objectsIn(*clip), 1 + 20000 + 5 + 7 * 10);
    EXPECT_TRUE(clip->getChildByName("f4")) << "the children past the bound keep their names";
    // Leaving frame 2 drops its children, so entering it again builds them anew and starts with a
    // fresh bound.
    clip->gotoAndStop(1);
    clip->gotoAndStop(2);
    EXPECT_GE(objectsIn(*clip), 1 + 20000) << "the next entry gets as far";
}

TEST_F(AssetsTest, CyclesThroughFramesEnteredLaterAreCut) {
    // Every reference sits on frame 2, so create alone resolves none of them. Each step into a
    // cycle is taken by a gotoAndStop after the outer build has finished, so the chain of
    // enclosing assets must still be known then.
    ASSERT_EQ(Assets::loadText(R"({
      "mcA": {"frames": [{}, {"children": [{"name": "b", "asset": "mcB"}]}]},
      "mcB": {"frames": [{}, {"children": [{"name": "a", "asset": "mcA"}, {"name": "c", "asset": "mcC"}]}]},
      "mcC": {"frames": [{}, {"children": [{"name": "a", "asset": "mcA"}]}]}
    })", "later.json"), 3);
    auto a = Assets::create<MovieClip>("mcA");
    a->gotoAndStop(2);
    auto b = a->getChild<MovieClip>("b");
    ASSERT_TRUE(b);
    // Two frames mean that this is the real mcB and not an empty clip; nothing has closed a cycle
    // yet.
    EXPECT_EQ(b->totalFrames(), 2);
    EXPECT_TRUE(reports.empty()) << allReports();

    b->gotoAndStop(2);
    auto inner = b->getChild<MovieClip>("a");
    ASSERT_TRUE(inner);
    EXPECT_EQ(inner->totalFrames(), 1) << "the mcA around it is not built again inside";
    auto c = b->getChild<MovieClip>("c");
    ASSERT_TRUE(c);
    c->gotoAndStop(2);
    EXPECT_EQ(c->getChild<MovieClip>("a")->totalFrames(), 1);
    ASSERT_EQ(reports.size(), 2u) << allReports();
    EXPECT_EQ(reports[0], "Error: [Assets::create] cycle mcA > mcB > mcA: the inner mcA is left empty");
    // Goes through mcC, another route to the same mcA, and is therefore reported separately from
    // the shorter cycle.
    EXPECT_EQ(reports[1], "Error: [Assets::create] cycle mcA > mcB > mcC > mcA: the inner mcA is left empty");

    // Apart from the mcA, an mcB stands on its own.
    auto lone = Assets::create<MovieClip>("mcB");
    lone->gotoAndStop(2);
    // The same reference was cut above. What decides is whether an mcA encloses this mcB, not
    // whether a cycle through mcB was met before.
    EXPECT_EQ(lone->getChild<MovieClip>("a")->totalFrames(), 2);
}
