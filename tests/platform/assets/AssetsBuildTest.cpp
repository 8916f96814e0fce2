/*
 * Loads asset descriptions from JSON text, builds display trees from them and checks the result:
 * kinds, names, drawing, frames, labels, bounds and the order of children. Loading comes first and
 * returns how many assets were accepted; create then builds a fresh tree by name and resolves
 * references at that moment. Much of the checking compares pointers before and after a frame
 * change, since whether a child stays the same instance is part of what is promised.
 */
#include "AssetsSupport.h"
#include "platform/display/MovieClip.h"
#include "platform/display/Shape.h"
#include "platform/display/Sprite.h"
#include "platform/text/TextField.h"

using namespace zolkavra::platform;

namespace {

// The shared library of most tests below. mcHost names mcDefinedLater, which is left out here on
// purpose: the reference test first builds without it and then loads it.
const char* kLibrary = R"({
  "mcPanel": {
    "kind": "sprite", "width": 200, "height": 100, "fill": "#2a1f66", "radius": 24,
    "children": [
      {"name": "title", "kind": "text", "x": 10, "y": 8, "width": 180, "height": 30, "text": "Hello",
       "font": "DejaVu Sans", "size": 22, "color": "#ffc83d", "bold": true, "align": "center"},
      {"name": "icon", "kind": "shape", "x": 150, "y": 50, "alpha": 0.5, "visible": false,
       "draw": [{"shape": "circle", "x": 0, "y": 0, "radius": 10, "fill": "#ffffff"}]}
    ]
  },
  "mcStates": {
    "kind": "clip",
    "children": [{"name": "base", "kind": "shape", "width": 50, "height": 50, "fill": "#000000"}],
    "frames": [
      {"label": "IDLE", "children": [
        {"name": "glow", "kind": "shape", "width": 10, "height": 10, "fill": "#ffffff"},
        {"name": "mark", "kind": "shape", "width": 5, "height": 5, "fill": "#ff0000"}]},
      {"children": [
        {"name": "glow", "kind": "shape", "width": 10, "height": 10, "fill": "#ffffff"},
        {"name": "mark", "kind": "shape", "width": 5, "height": 5, "fill": "#00ff00"}]},
      {"label": "ON", "children": [
        {"name": "badge", "kind": "shape", "width": 3, "height": 3, "fill": "#0000ff"},
        {"name": "glow", "kind": "shape", "width": 10, "height": 10, "fill": "#ffffff"}]},
      {"children": []},
      {"label": "BACK", "children": [
        {"name": "glow", "kind": "shape", "width": 10, "height": 10, "fill": "#ffffff"}]}
    ],
    "labels": {"SPARE": 2}
  },
  "mcAnim": {"totalFrames": 12, "labels": {"start": 1, "loop": 5, "end": 12}},
  "mcHost": {
    "children": [
      {"name": "panel", "asset": "mcPanel", "x": 30, "y": 40, "scaleX": 2, "alpha": 0.25},
      {"name": "states", "asset": "mcStates", "frame": 3},
      {"name": "late", "asset": "mcDefinedLater", "y": 7}
    ]
  },
  "btnOk": {
    "kind": "button", "width": 120, "height": 40, "fill": "#ffc83d", "radius": 20, "origin": "center",
    "children": [{"name": "tf", "kind": "text", "x": -60, "y": -12, "width": 120, "height": 24, "align": "center"}],
    "frames": [{}, {}, {"children": [{"name": "press", "kind": "shape", "width": 4, "height": 4, "fill": "#000000"}]}]
  }
})";

// Loads the library before each test. Tests that bring their own descriptions use AssetsTest
// directly and start without it.
class AssetsBuild : public AssetsTest {
protected:
    void SetUp() override {
        AssetsTest::SetUp();
        // Five top-level names: mcPanel, mcStates, mcAnim, mcHost and btnOk. The missing reference
        // in mcHost does not count against it. A failed ASSERT in SetUp keeps the test body from
        // running on a half-loaded library.
        ASSERT_EQ(Assets::loadText(kLibrary, "library.json"), 5) << allReports();
    }
};

// Names in child order, the lowest first, so one comparison covers both which children exist and
// how they are stacked.
std::vector<std::string> childNames(const DisplayObjectContainer& c) {
    std::vector<std::string> out;
    for (auto& k : c.children()) out.push_back(k->name());
    return out;
}

}  // namespace

TEST_F(AssetsBuild, BuildsKindsChildrenLooksAndTextStyle) {
    auto panel = Assets::create<Sprite>("mcPanel");
    ASSERT_TRUE(panel);
    EXPECT_EQ(std::string(panel->kind()), "Sprite");
    EXPECT_EQ(childNames(*panel), (std::vector<std::string>{"title", "icon"}));
    // Size, fill and radius together become a single drawing command; the children draw for
    // themselves.
    ASSERT_EQ(panel->graphics().commands().size(), 1u);
    auto& look = panel->graphics().commands()[0];
    EXPECT_EQ(look.op, Graphics::Op::RoundRect);
    EXPECT_EQ(look.fill, 0x2a1f66u);
    EXPECT_DOUBLE_EQ(look.r, 24);

    auto title = panel->getChild<TextField>("title");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), "Hello");
    EXPECT_DOUBLE_EQ(title->boxWidth(), 180);
    EXPECT_DOUBLE_EQ(title->boxHeight(), 30);
    EXPECT_DOUBLE_EQ(title->x(), 10);
    auto f = title->textFormat();
    EXPECT_EQ(f.font.value_or(""), "DejaVu Sans");
    EXPECT_DOUBLE_EQ(f.size.value_or(0), 22);
    EXPECT_EQ(f.color.value_or(0), 0xffc83du);
    EXPECT_TRUE(f.bold.value_or(false));
    EXPECT_EQ(f.align.value_or(""), "center");

    auto icon = panel->getChild<Shape>("icon");
    ASSERT_TRUE(icon);
    EXPECT_DOUBLE_EQ(icon->alpha(), 0.5);
    EXPECT_FALSE(icon->visible());
    // Bounds in the shape's own coordinates: radius 10 around 0,0 reaches from -10 to 10, and the
    // position 150,50 plays no part.
    EXPECT_EQ(icon->graphics().bounds(), (Rect{-10, -10, 20, 20}));

    // Every create gives a tree of its own.
    auto again = Assets::create<Sprite>("mcPanel");
    EXPECT_NE(again, panel);
    EXPECT_NE(again->getChildByName("title"), panel->getChildByName("title"));
    EXPECT_EQ(Assets::create<MovieClip>("mcPanel"), nullptr);  // a sprite is no clip
}

TEST_F(AssetsBuild, FramesLabelsAndPerFrameChildren) {
    auto mc = Assets::create<MovieClip>("mcStates");
    ASSERT_TRUE(mc);
    // The count comes from the five entries in "frames", as the description gives no totalFrames.
    // SPARE comes from the separate "labels" map, the other labels from the frame entries, and
    // both kinds are found in the same way.
    EXPECT_EQ(mc->totalFrames(), 5);
    EXPECT_EQ(mc->frameOfLabel("IDLE"), 1);
    EXPECT_EQ(mc->frameOfLabel("SPARE"), 2);
    EXPECT_EQ(mc->frameOfLabel("ON"), 3);
    EXPECT_EQ(mc->frameOfLabel("BACK"), 5);
    EXPECT_EQ(mc->currentLabel(), "IDLE");

    // A clip shows its first frame as soon as it is built: first the child from "children", then
    // those of frame 1.
    EXPECT_EQ(childNames(*mc), (std::vector<std::string>{"base", "glow", "mark"}));
    auto base = mc->getChildByName("base");
    auto glow = mc->getChildByName("glow");
    auto mark = mc->getChildByName("mark");

    // Same name and description on the next frame: the same instance stays.
    mc->gotoAndStop(2);
    EXPECT_EQ(mc->getChildByName("glow"), glow);
    // The fill of mark goes from red to green between frames 1 and 2, so the name alone is not
    // enough to carry an instance over.
    EXPECT_NE(mc->getChildByName("mark"), mark) << "a changed description makes a new instance";
    EXPECT_EQ(childNames(*mc), (std::vector<std::string>{"base", "glow", "mark"}));

    // A child new on a frame keeps its place below those that carry on.
    mc->gotoAndStop("ON");
    EXPECT_EQ(mc->getChildByName("glow"), glow);
    EXPECT_EQ(mc->getChildByName("mark"), nullptr);
    EXPECT_EQ(childNames(*mc), (std::vector<std::string>{"base", "badge", "glow"}));

    // This frame lists no children, so glow is dropped here and cannot carry on to frame 5.
    mc->gotoAndStop(4);
    EXPECT_EQ(childNames(*mc), (std::vector<std::string>{"base"}));
    mc->gotoAndStop("BACK");
    ASSERT_TRUE(mc->getChildByName("glow"));
    // The variable still holds the old glow, so the new one cannot happen to get the same address
    // and the comparison is meaningful.
    EXPECT_NE(mc->getChildByName("glow"), glow) << "after a gap the child is made anew";
    EXPECT_EQ(mc->getChildByName("base"), base) << "the always-present children stay throughout";

    // Described by a frame count and labels alone; without a "kind" an asset is built as a clip.
    auto anim = Assets::create<MovieClip>("mcAnim");
    ASSERT_TRUE(anim);
    EXPECT_EQ(anim->totalFrames(), 12);
    anim->gotoAndStop("loop");
    EXPECT_EQ(anim->currentFrame(), 5);
    EXPECT_EQ(anim->frameOfLabel("end"), 12);
}

TEST_F(AssetsBuild, ReferencesWithOverridesResolvedWhenBuilt) {
    auto host = Assets::create<MovieClip>("mcHost");
    ASSERT_TRUE(host);
    auto panel = host->getChild<Sprite>("panel");
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->getChildByName("title"));
    EXPECT_DOUBLE_EQ(panel->x(), 30);
    EXPECT_DOUBLE_EQ(panel->y(), 40);
    EXPECT_DOUBLE_EQ(panel->scaleX(), 2);
    EXPECT_DOUBLE_EQ(panel->alpha(), 0.25);
    // The panel is 200 wide and its reference sets scaleX to 2, which gives 400.
    EXPECT_DOUBLE_EQ(panel->width(), 400);

    auto states = host->getChild<MovieClip>("states");
    ASSERT_TRUE(states);
    // "frame" on a reference picks the frame the child starts on; badge exists on frame 3 alone,
    // so its presence shows that the frame was really entered.
    EXPECT_EQ(states->currentFrame(), 3);
    EXPECT_TRUE(states->getChildByName("badge"));

    // Not defined yet: an empty clip stands in under the child's name.
    auto late = host->getChild<MovieClip>("late");
    ASSERT_TRUE(late);
    EXPECT_EQ(late->numChildren(), 0);
    // The name is recorded, so a caller can ask later which assets were wanted but not found.
    EXPECT_EQ(Assets::unknownRequested(), (std::vector<std::string>{"mcDefinedLater"}));

    // Defined afterwards, it is found by the next build.
    ASSERT_EQ(Assets::loadText(R"({"mcDefinedLater": {"children": [{"name": "dot", "kind": "shape"}]}})", "more.json"), 1);
    // The host's description was not loaded again. It holds the name of its child's asset, which
    // is looked up at each create, so a fresh build is enough to pick up the new definition.
    auto host2 = Assets::create<MovieClip>("mcHost");
    auto late2 = host2->getChild<MovieClip>("late");
    ASSERT_TRUE(late2);
    EXPECT_TRUE(late2->getChildByName("dot"));
    EXPECT_DOUBLE_EQ(late2->y(), 7);
}

TEST_F(AssetsBuild, ButtonHasStateFramesAndItsLookPerState) {
    auto btn = Assets::create<MovieClip>("btnOk");
    ASSERT_TRUE(btn);
    EXPECT_TRUE(btn->buttonMode());
    EXPECT_EQ(btn->totalFrames(), 3);
    // The description gives these frames no labels; a button gets UP, OVER and DOWN by position.
    EXPECT_EQ(btn->frameOfLabel("UP"), 1);
    EXPECT_EQ(btn->frameOfLabel("OVER"), 2);
    EXPECT_EQ(btn->frameOfLabel("DOWN"), 3);
    // "face" is not in the description: the button's own fill and size become a shape of that
    // name, below the listed children.
    EXPECT_EQ(childNames(*btn), (std::vector<std::string>{"face", "tf"}));
    auto tf = btn->getChildByName("tf");

    // Looks the face up anew on each call, because a change of state may put another instance in
    // its place.
    auto faceFill = [&] {
        auto face = btn->getChild<Shape>("face");
        return face ? face->graphics().commands().at(0).fill : 0u;
    };
    EXPECT_EQ(faceFill(), 0xffc83du);
    btn->gotoAndStop("OVER");
    auto over = faceFill();
    btn->gotoAndStop("DOWN");
    auto down = faceFill();
    // The base colour is ffc83d. Red is already at its highest, so lightening has to show in the
    // blue byte, 3d; darkening is read from red, which can only fall from ff.
    EXPECT_GT(over & 0xFF, 0x3du) << "over is lighter";
    EXPECT_LT((down >> 16) & 0xFF, 0xffu) << "down is darker";
    EXPECT_EQ(childNames(*btn), (std::vector<std::string>{"face", "tf", "press"}));
    EXPECT_EQ(btn->getChildByName("tf"), tf) << "the label stays the same field";

    // Its own look, centred on its origin, gives its size.
    EXPECT_EQ(btn->getBounds(btn.get()), (Rect{-60, -20, 120, 40}));
}

TEST_F(AssetsTest, BoundsAndSizes) {
    ASSERT_EQ(Assets::loadText(R"({
      "shpBox": {"kind": "shape", "width": 100, "height": 40, "fill": "#ffffff"},
      "shpRing": {"kind": "shape", "width": 60, "height": 60, "shape": "ellipse", "stroke": "#ffffff",
                  "strokeWidth": 4, "origin": "center"},
      "shpFigure": {"kind": "shape", "draw": [
          {"shape": "ellipse", "x": 10, "y": 0, "width": 30, "height": 30, "fill": "#ffc83d"},
          {"shape": "rect", "x": 0, "y": 30, "width": 50, "height": 40, "fill": "#5230a3"},
          {"shape": "polygon", "points": [[0, 70], [50, 70], [25, 90]], "fill": "#ff6b8b"}]},
      "mcFrame": {"width": 480, "height": 800, "children": [{"name": "box", "asset": "shpBox", "width": 50}]}
    })", "sizes.json"), 4) << allReports();

    auto box = Assets::create("shpBox");
    EXPECT_DOUBLE_EQ(box->width(), 100);
    EXPECT_DOUBLE_EQ(box->height(), 40);
    EXPECT_EQ(box->getBounds(box.get()), (Rect{0, 0, 100, 40}));

    auto ring = Assets::create("shpRing");
    // The ellipse reaches from -30 to 30; half of the stroke width 4 adds 2 on each side, which
    // gives -32 and a size of 64.
    EXPECT_EQ(ring->getBounds(ring.get()), (Rect{-32, -32, 64, 64})) << "a stroke reaches half its width out";

    auto figure = Assets::create<Shape>("shpFigure");
    ASSERT_TRUE(figure);
    EXPECT_EQ(figure->graphics().commands().size(), 2u + 4u);  // ellipse, rect, polygon path of 4
    // An ellipse is placed by the corner of its box, unlike a circle, which is placed by its
    // centre. It covers 10 to 40 across and 0 to 30 down, the rect goes on to 50 and 70, and the
    // tip of the polygon ends at 90.
    EXPECT_EQ(figure->getBounds(figure.get()), (Rect{0, 0, 50, 90}));

    // A size alone draws nothing; a size given on a reference scales the child.
    auto frame = Assets::create<MovieClip>("mcFrame");
    auto child = frame->getChildByName("box");
    EXPECT_DOUBLE_EQ(child->width(), 50);
    // The box is 100 wide in its own asset, and the reference asks for 50.
    EXPECT_DOUBLE_EQ(child->scaleX(), 0.5);
    // The 480 by 800 of mcFrame leaves no trace in its width, which is that of the scaled child.
    EXPECT_DOUBLE_EQ(frame->width(), 50);
    EXPECT_TRUE(reports.empty()) << allReports();
}

TEST_F(AssetsTest, AClipOfThousandsOfChildrenBuildsAndKeepsTheirOrder) {
    // Each child's place was looked up among all those before it: 19,000 took minutes.
    constexpr int N = 19000;
    // Builds one clip with children s0 to s18999 on every frame, x and y on frame 1, and x, z and
    // y on frame 2. Frames 3 to 5000 have a label but no children of their own.
    std::string text = R"({"mcMany": {"totalFrames": 5000, "children": [)";
    for (int i = 0; i < N; ++i) text += std::string(i ? "," : "") + R"({"name": "s)" + std::to_string(i) + R"(", "kind": "shape"})";
    text += R"(], "frames": [
        {"children": [{"name": "x", "kind": "shape"}, {"name": "y", "kind": "shape"}]},
        {"children": [{"name": "x", "kind": "shape"}, {"name": "z", "kind": "shape"}, {"name": "y", "kind": "shape"}]}],
      "labels": {)";
    for (int f = 3; f <= 5000; ++f) text += std::string(f > 3 ? "," : "") + "\"L" + std::to_string(f) + "\": " + std::to_string(f);
    text += "}}}";
    ASSERT_EQ(Assets::loadText(text, "many.json"), 1) << allReports();

    auto mc = Assets::create<MovieClip>("mcMany");
    ASSERT_TRUE(mc);
    // The always-present children plus x and y of frame 1.
    ASSERT_EQ(mc->numChildren(), N + 2);
    for (int i : {0, 1, N / 2, N - 1}) EXPECT_EQ(mc->getChildAt(i)->name(), "s" + std::to_string(i));
    auto x = mc->getChildByName("x"), y = mc->getChildByName("y");
    // Indexes start at 0, so s18999 sits at N - 1 and x directly above it.
    EXPECT_EQ(mc->getChildIndex(x.get()), N);
    auto extra = std::make_shared<Shape>();
    mc->addChild(extra);

    // A child new on a frame goes just above the timeline children before it.
    mc->gotoAndStop(2);
    // Three children of frame 2 and the one added in code; z has to slip in between x and y
    // without disturbing extra.
    ASSERT_EQ(mc->numChildren(), N + 4);
    EXPECT_EQ(mc->getChildAt(N), x);
    EXPECT_EQ(mc->getChildAt(N + 1)->name(), "z");
    EXPECT_EQ(mc->getChildAt(N + 2), y);
    EXPECT_EQ(mc->getChildAt(N + 3), extra) << "a child added in code stays on top";

    // Moved in code, a timeline child keeps its place; the next one goes above it.
    mc->setChildIndex(x, N + 3);
    mc->gotoAndStop(1);
    EXPECT_EQ(mc->numChildren(), N + 3);
    EXPECT_EQ(mc->getChildAt(N), y);
    EXPECT_EQ(mc->getChildAt(N + 1), extra);
    EXPECT_EQ(mc->getChildAt(N + 2), x);

    // Frame 4999 has no children of its own, so x and y go, even though x was moved in code; extra
    // does not belong to the timeline and stays.
    mc->gotoAndStop("L4999");
    EXPECT_EQ(mc->currentFrame(), 4999);
    EXPECT_EQ(mc->numChildren(), N + 1);
    EXPECT_EQ(mc->getChildAt(N), extra);
    // One label for each frame from 3 to 5000: 5000 - 2 = 4998.
    EXPECT_EQ(mc->currentLabels().size(), 4998u);
    EXPECT_TRUE(reports.empty()) << allReports();
}
