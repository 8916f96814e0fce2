/*
 * Builds small display trees by hand and reads back what the tree derives from them: parents,
 * stage events, bounds, bubbling order and timeline frames. Sprites get their area from a drawn
 * rectangle, and the same sprites serve as children of containers, of a stage or of a clip's
 * frames. The clip cases fill a Timeline first, since MovieClip::create builds the first frame's
 * children from it. Playback moves only when a test calls Stage::advance on a stage that holds the
 * clip.
 */
#include <gtest/gtest.h>

#include "platform/core/Clock.h"
#include "platform/display/MovieClip.h"
#include "platform/display/Shape.h"
#include "platform/display/Sprite.h"
#include "platform/display/Stage.h"
#include "platform/text/TextField.h"

using namespace zolkavra;
using namespace zolkavra::platform;

namespace {
// The rectangle starts at the sprite's own origin, so width, height and hit area all come from
// what is drawn here.
std::shared_ptr<Sprite> box(double w, double h, const std::string& name = "") {
    auto s = std::make_shared<Sprite>();
    s->graphics().beginFill(0xFF0000);
    s->graphics().drawRect(0, 0, w, h);
    s->setName(name);
    return s;
}
}  // namespace

TEST(DisplayTree, ParentsChildrenAndReparenting) {
    auto a = std::make_shared<Sprite>(), b = std::make_shared<Sprite>();
    auto c = box(10, 10, "c");
    a->addChild(c);
    EXPECT_EQ(c->parent(), a);
    EXPECT_EQ(a->getChildByName("c"), c);
    // A child has one parent at a time: adding c to b also takes it out of a, with no removeChild
    // call needed.
    b->addChild(c);
    EXPECT_EQ(a->numChildren(), 0);
    EXPECT_EQ(c->parent(), b);
    EXPECT_EQ(b->removeChild(c), c);
    EXPECT_EQ(c->parent(), nullptr);
    // Removing an object that is no longer a child gives null instead of throwing.
    EXPECT_EQ(b->removeChild(c), nullptr);
    // No cycles.
    a->addChild(b);
    // a already holds b, so this call would close a loop. It is refused and a stays without a
    // parent.
    b->addChild(a);
    EXPECT_EQ(a->parent(), nullptr);
    EXPECT_EQ(a->getChildAt(5), nullptr);
}

TEST(DisplayTree, StageEventsReachTheWholeSubtree) {
    auto stage = Stage::create(480, 800);
    auto outer = std::make_shared<Sprite>();
    auto inner = box(5, 5);
    outer->addChild(inner);
    std::vector<std::string> seen;
    // The listeners go on before the subtree joins the stage, because the event comes during
    // addChild.
    inner->addEventListener(Event::ADDED_TO_STAGE, [&](Event&) { seen.push_back("inner+"); });
    inner->addEventListener(Event::REMOVED_FROM_STAGE, [&](Event&) { seen.push_back("inner-"); });
    EXPECT_FALSE(inner->isOnStage());
    stage->addChild(outer);
    EXPECT_TRUE(inner->isOnStage());
    EXPECT_EQ(inner->stage(), stage.get());
    stage->removeChild(outer);
    // Only outer was added and removed, yet inner hears of both, once each.
    EXPECT_EQ(seen, (std::vector<std::string>{"inner+", "inner-"}));
    EXPECT_FALSE(inner->isOnStage());
}

TEST(DisplayTree, BoundsFollowTransforms) {
    auto parent = std::make_shared<Sprite>();
    auto child = box(100, 50);
    parent->addChild(child);
    child->setX(10);
    child->setY(20);
    child->setScaleX(2);
    // Width is the drawn size times the scale: 100 * 2 = 200. The height keeps scale 1.
    EXPECT_DOUBLE_EQ(child->width(), 200);
    EXPECT_DOUBLE_EQ(child->height(), 50);
    auto r = parent->getBounds(parent.get());
    EXPECT_EQ(r, (Rect{10, 20, 200, 50}));
    parent->setScaleY(2);
    // The content is 50 high in the parent, and scale 2 makes it 100. Measured from the origin it
    // would be (20 + 50) * 2 = 140.
    EXPECT_DOUBLE_EQ(parent->height(), 100);  // bounds hold the content only, not the origin
    child->setWidth(50);
    // Setting a width solves for the scale: 50 wanted over 100 drawn gives 0.5.
    EXPECT_DOUBLE_EQ(child->scaleX(), 0.5);
    child->setRotation(90);
    // The child now measures 50 by 50, so a quarter turn keeps the width. The tolerance takes up
    // rounding in the rotation.
    EXPECT_NEAR(child->width(), 50, 1e-9);
    auto p = child->localToGlobal({0, 0});
    // The child's origin sits at (10, 20) in the parent, whose vertical scale of 2 moves it to
    // (10, 40).
    EXPECT_NEAR(p.x, 10, 1e-9);
    EXPECT_NEAR(p.y, 40, 1e-9);
    auto back = child->globalToLocal(p);
    EXPECT_NEAR(back.x, 0, 1e-9);
    EXPECT_NEAR(back.y, 0, 1e-9);
}

TEST(DisplayTree, TextFieldSizeIsItsBox) {
    auto tf = std::make_shared<TextField>();
    tf->setWidth(200);
    tf->setHeight(30);
    // Unlike a sprite, a text field takes a new width as its box and leaves its scale at 1.
    EXPECT_DOUBLE_EQ(tf->width(), 200);
    EXPECT_DOUBLE_EQ(tf->scaleX(), 1);
    tf->setHtmlText("<b>Hi</b><br>there");
    EXPECT_EQ(tf->text(), "Hi\nthere");
    EXPECT_EQ(tf->htmlText(), "<b>Hi</b><br>there");
}

TEST(DisplayTree, EventsBubbleAndStop) {
    auto root = std::make_shared<Sprite>(), mid = std::make_shared<Sprite>(), leaf = box(1, 1);
    root->addChild(mid);
    mid->addChild(leaf);
    std::vector<std::string> order;
    root->addEventListener("ping", [&](Event& e) {
        order.push_back("root");
        // The target stays the leaf while currentTarget follows the object whose listener is
        // running.
        EXPECT_EQ(e.target(), leaf.get());
        EXPECT_EQ(e.currentTarget(), root.get());
    });
    mid->addEventListener("ping", [&](Event&) { order.push_back("mid"); });
    Event bubbling("ping", true);
    leaf->dispatchEvent(bubbling);
    EXPECT_EQ(order, (std::vector<std::string>{"mid", "root"}));

    order.clear();
    Fn<void(Event&)> stopper = [&](Event& e) {
        order.push_back("stop");
        e.stopPropagation();
    };
    mid->addEventListener("ping", stopper);
    Event again("ping", true);
    leaf->dispatchEvent(again);
    // Listeners on one object run in the order they were added, so "mid" still comes before the
    // one that stops the event on its way to root.
    EXPECT_EQ(order, (std::vector<std::string>{"mid", "stop"}));

    order.clear();
    Event flat("ping", false);
    leaf->dispatchEvent(flat);
    // Without bubbling only the leaf is visited, and it has no listener.
    EXPECT_TRUE(order.empty());
}

TEST(DisplayTree, ListenerRemovingItsTargetDuringDispatch) {
    auto stage = Stage::create(100, 100);
    auto holder = std::make_shared<Sprite>();
    auto b = box(50, 50);
    holder->addChild(b);
    stage->addChild(holder);
    int clicks = 0;
    b->addEventListener("click", [&, bb = std::weak_ptr<DisplayObject>(b)](Event&) {
        ++clicks;
        holder->removeChildren();
    });
    holder->addEventListener("click", [&](Event&) { ++clicks; });
    // With this reference gone, the tree holds the box, and its own listener takes it out of the
    // tree while the click is still under way.
    b.reset();
    EXPECT_NE(stage->tapAt(10, 10), nullptr);
    // The click still goes on to the holder after the child has left it: one count from each
    // listener.
    EXPECT_EQ(clicks, 2);
}

TEST(MovieClip, FramesLabelsAndPerFrameChildren) {
    auto tl = std::make_shared<Timeline>();
    tl->totalFrames = 3;
    tl->labels = {{"OFF", 1}, {"ON", 2}};
    int made = 0;
    // An entry gives the name, the first and last frame (both included, counted from 1) and a
    // factory. The counter shows how often the factories run.
    tl->children.push_back({"always", 1, 3, [&] { ++made; return box(10, 10); }});
    tl->children.push_back({"star", 2, 3, [&] { ++made; return box(5, 5); }});
    auto mc = MovieClip::create(tl);
    EXPECT_EQ(mc->currentFrame(), 1);
    EXPECT_NE(mc->getChildByName("always"), nullptr);
    EXPECT_EQ(mc->getChildByName("star"), nullptr);
    mc->gotoAndStop("ON");
    auto star = mc->getChildByName("star");
    ASSERT_NE(star, nullptr);
    // Children stack in timeline order, so the star comes above "always" even though it is built
    // later.
    EXPECT_EQ(mc->getChildIndex(star.get()), 1);
    mc->gotoAndStop(3);
    EXPECT_EQ(mc->getChildByName("star"), star);  // the same instance across its frames
    // The current label is the last one at or before the frame, here "ON" from frame 2. Frame 3
    // has no label of its own.
    EXPECT_EQ(mc->currentLabel(), "ON");
    EXPECT_EQ(mc->currentFrameLabel(), "");
    EXPECT_EQ(made, 2);
    mc->gotoAndStop("MISSING");
    // An unknown label leads to frame 1, which lies outside the star's range of 2 to 3, so the
    // star leaves.
    EXPECT_EQ(mc->currentFrame(), 1);
    EXPECT_EQ(mc->getChildByName("star"), nullptr);
    mc->gotoAndStop(99);
    // A frame past the end is clamped to the last one: 99 becomes 3.
    EXPECT_EQ(mc->currentFrame(), 3);
}

TEST(MovieClip, PlaysOnStageFramesAndRunsFrameScripts) {
    setClock(std::make_shared<ManualClock>());
    auto stage = Stage::create(100, 100);
    auto tl = std::make_shared<Timeline>();
    tl->totalFrames = 3;
    auto mc = MovieClip::create(tl);
    int ends = 0;
    // The script runs on reaching frame 3 and stops the clip there, so playback does not go on
    // from the last frame.
    mc->addFrameScript(3, [&] {
        ++ends;
        mc->stop();
    });
    mc->play();
    stage->advance(33);
    EXPECT_EQ(mc->currentFrame(), 1);  // off stage: no playback
    stage->addChild(mc);
    // Each advance of 33 ms moves the clip by one frame, 1 to 2 and then 2 to 3.
    stage->advance(33);
    stage->advance(33);
    EXPECT_EQ(mc->currentFrame(), 3);
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(mc->isPlaying());
    stage->advance(33);
    EXPECT_EQ(mc->currentFrame(), 3);
}
