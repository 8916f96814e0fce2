#include <cctype>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "AssetsSupport.h"
#include "platform/display/MovieClip.h"

using namespace zolkavra::platform;

namespace {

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
    {R"({"width": -1})", "mcBad/width: expected a number of 0 or more"},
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
};

void PrintTo(const BadDescription& b, std::ostream* os) { *os << b.place; }

class AssetsBadDescription : public AssetsTest, public ::testing::WithParamInterface<BadDescription> {};

}  // namespace

TEST_P(AssetsBadDescription, ReportsThePlaceAndSkipsOnlyThatAsset) {
    std::string file = std::string(R"({"mcGood": {"children": [{"name": "x", "kind": "shape"}]}, "mcBad": )") +
                       GetParam().description + "}";
    EXPECT_EQ(Assets::loadText(file, "bad.json"), 1);
    EXPECT_TRUE(Assets::has("mcGood"));
    EXPECT_FALSE(Assets::has("mcBad"));
    ASSERT_EQ(reports.size(), 1u) << allReports();
    EXPECT_EQ(reports[0].rfind("Error: [Assets::load] bad.json: ", 0), 0u) << reports[0];
    EXPECT_NE(reports[0].find(GetParam().place), std::string::npos) << reports[0];
    EXPECT_NE(reports[0].find("(asset mcBad skipped)"), std::string::npos) << reports[0];
}

// Named after the reported path: "mcBad/children/2/x" runs as children_2_x_<row>.
std::string caseName(const ::testing::TestParamInfo<BadDescription>& info) {
    std::string place = info.param.place;
    std::string path = place.substr(0, place.find(':'));
    std::string name;
    for (char c : path.substr(std::min<std::size_t>(path.size(), 6)))
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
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
        reports.clear();
        EXPECT_EQ(Assets::loadText(c.text, "s.json"), 0);
        EXPECT_FALSE(Assets::has("mcA"));
        ASSERT_EQ(reports.size(), 1u) << c.text;
        EXPECT_NE(reports[0].find("[Assets::load] " + c.place), std::string::npos) << reports[0];
        EXPECT_NE(reports[0].find("(file skipped)"), std::string::npos) << reports[0];
        EXPECT_EQ(reports[0].find("json.exception"), std::string::npos) << reports[0];
    }
    reports.clear();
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
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0], "Error: [Assets::create] unknown asset mcNope");

    // A reference to an unknown asset keeps the child's name and place in the tree.
    auto holder = Assets::create<MovieClip>("mcHolder");
    auto gone = holder->getChild<MovieClip>("gone");
    ASSERT_TRUE(gone);
    EXPECT_DOUBLE_EQ(gone->x(), 4);
    EXPECT_EQ(reports.back(), "Error: [Assets::create] unknown asset mcMissing");
    EXPECT_EQ(Assets::unknownRequested(), (std::vector<std::string>{"mcNope", "mcMissing"}));
    EXPECT_FALSE(Assets::has("mcNope"));
}

TEST_F(AssetsTest, CyclesAreReportedAndCut) {
    ASSERT_EQ(Assets::loadText(R"({
      "mcA": {"children": [{"name": "b", "asset": "mcB"}]},
      "mcB": {"children": [{"name": "a", "asset": "mcA"}, {"name": "dot", "kind": "shape"}]},
      "mcSelf": {"frames": [{}, {"children": [{"name": "inner", "asset": "mcSelf"}]}]}
    })", "cycle.json"), 3);

    auto a = Assets::create<MovieClip>("mcA");
    ASSERT_TRUE(a);
    auto b = a->getChild<MovieClip>("b");
    ASSERT_TRUE(b);
    EXPECT_TRUE(b->getChildByName("dot"));
    auto innerA = b->getChild<MovieClip>("a");
    ASSERT_TRUE(innerA);
    EXPECT_EQ(innerA->numChildren(), 0) << "the cycle is cut where it closes";
    ASSERT_EQ(reports.size(), 1u) << allReports();
    EXPECT_EQ(reports[0], "Error: [Assets::create] cycle mcA > mcB > mcA: the inner mcA is left empty");

    // Reported once, cut every time.
    Assets::create("mcA");
    EXPECT_EQ(reports.size(), 1u);

    // A frame entered later cannot hold its own asset either.
    auto self = Assets::create<MovieClip>("mcSelf");
    self->gotoAndStop(2);
    auto inner = self->getChild<MovieClip>("inner");
    ASSERT_TRUE(inner);
    EXPECT_EQ(inner->totalFrames(), 1);
    EXPECT_EQ(reports.back(), "Error: [Assets::create] cycle mcSelf > mcSelf: the inner mcSelf is left empty");
    EXPECT_TRUE(Assets::unknownRequested().empty());
}

TEST_F(AssetsTest, DirectoryIsReadInNameOrder) {
    namespace fs = std::filesystem;
    auto dir = fs::path(::testing::TempDir()) / ("assets-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    auto write = [&](const char* name, const std::string& text) { std::ofstream(dir / name) << text; };
    write("b.json", R"({"mcShared": {"totalFrames": 2}, "mcB": {}})");
    write("a.json", R"({"mcShared": {"totalFrames": 1}, "mcA": {}})");
    write("c.json", R"({"mcC": {"kind": "sprite", "x": "oops"}})");
    write("notes.txt", "not an asset file");

    EXPECT_EQ(Assets::loadDirectory(dir.string()), 4);
    EXPECT_EQ(Assets::names(), (std::vector<std::string>{"mcA", "mcB", "mcShared"}));
    EXPECT_EQ(Assets::create<MovieClip>("mcShared")->totalFrames(), 2) << "the later file wins";
    ASSERT_EQ(reports.size(), 2u) << allReports();
    EXPECT_NE(reports[0].find("Warning: [Assets::load] " + (dir / "b.json").string() + ": mcShared replaces the one from"),
              std::string::npos)
        << reports[0];
    EXPECT_NE(reports[1].find((dir / "c.json").string() + ": mcC/x: expected a number"), std::string::npos) << reports[1];

    reports.clear();
    EXPECT_EQ(Assets::loadDirectory((dir / "missing").string()), 0);
    EXPECT_EQ(Assets::loadFile((dir / "missing.json").string()), 0);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_NE(reports[0].find("[Assets::loadDirectory] cannot read"), std::string::npos);
    EXPECT_NE(reports[1].find("[Assets::loadFile] cannot read"), std::string::npos);
    fs::remove_all(dir);
}
