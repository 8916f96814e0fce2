/*
 * Drives popups through their whole life on a manual clock: show, opening animation, close,
 * closing animation, callback. The fixture puts the app on a stage; a test shows a RecordingPopup,
 * steps time with run and compares the popup's state before, at and after the moments its
 * animations end. The popup's log and the Answers' calls record what happened and in which order.
 * Popup's functions are static and look at one shared layer, so the counts and topmost lookups
 * depend on what the same test has shown before.
 */
#include <gtest/gtest.h>

#include "app/classes/PopupFixture.h"
#include "classes/SoundLoader.h"
#include "foundation/ui/Screen.h"
#include "foundation/utils/MemoryTracker.h"
#include "platform/sound/SoundManager.h"
#include "platform/tween/Tween.h"

using namespace zolkavra;
using namespace zolkavra::platform;
using namespace zolkavra::test;

namespace {
using Log = std::vector<std::string>;
}

TEST_F(PopupApp, ShowsInADimmedContainerAtTheScreenCentreAndOpensItsInput) {
    // Read before the popup is shown, so that the difference checked further down is what showing
    // one popup adds.
    auto before = MemoryTracker::count();
    auto p = show("popup_test");
    auto c = containerOf(p);
    ASSERT_TRUE(c);
    ASSERT_EQ(c->parent(), layer());
    EXPECT_EQ(c->name(), "popup_test");
    EXPECT_EQ(p->name(), "popup_test");
    ASSERT_EQ(c->numChildren(), 2);
    auto modal = c->getChildAt(0);
    EXPECT_EQ(modal->name(), "modal");
    EXPECT_EQ(c->getChildAt(1), p);
    EXPECT_DOUBLE_EQ(modal->alpha(), 0.4);
    EXPECT_NEAR(modal->width(), Screen::screenWidth(), 1e-6);
    EXPECT_GE(modal->height(), Screen::screenHeight());  // covers the screen
    EXPECT_NEAR(c->x(), Screen::screenWidth() / 2, 1e-9);
    EXPECT_NEAR(c->y(), Screen::screenHeight() / 2, 1e-9);
    EXPECT_EQ(MemoryTracker::count(), before + 1);

    // Opening: from y -200 at half scale, without input.
    EXPECT_EQ(*p->log, (Log{"onOpening"}));
    // Input stays off for the whole opening. The tap on the inner sprite misses here and hits
    // after the opening, which proves that the miss comes from the disabled input and not from a
    // wrong spot.
    EXPECT_FALSE(p->mouseEnabled());
    EXPECT_FALSE(p->mouseChildren());
    EXPECT_FALSE(stage->tap(p->inner));
    // Half of the 300 ms opening, stepped as four frames of 33 ms and one of 18 ms. The upper
    // bound of 1.2 rather than 1 lets the scale overshoot before it settles at exactly 1.
    run(150);
    EXPECT_LT(p->scaleX(), 1.2);
    EXPECT_GT(p->scaleX(), 0.5);
    EXPECT_FALSE(p->mouseEnabled());
    run(150);
    EXPECT_DOUBLE_EQ(p->scaleX(), 1);
    EXPECT_DOUBLE_EQ(p->scaleY(), 1);
    EXPECT_DOUBLE_EQ(p->y(), 0);
    EXPECT_TRUE(p->mouseEnabled());
    EXPECT_TRUE(p->mouseChildren());
    EXPECT_TRUE(stage->tap(p->inner));
    EXPECT_EQ(*p->log, (Log{"onOpening", "onOpened"}));
}

TEST_F(PopupApp, CloseValuesReachTheCallbackAfterTheAnimationTheBackKeyGivesNone) {
    Answers a;
    auto p = show("", a.callback());
    // The callback reads a.log when it is called, so setting it after show still works, as long as
    // it happens before the close ends. The callback also holds the address of the Answers, which
    // must therefore outlive the popup's closing.
    a.log = p->log;
    run(300);
    // From anything inside the popup: the event bubbles to the container.
    PopupEvent::close(*p->inner, {true, 3});
    // Held in a variable because the container is checked again after it has left the layer.
    auto c = containerOf(p);
    // Closing puts "X-" before the popup's own name, so "_popup_4" becomes "X-_popup_4". Searching
    // backwards from position 0 can match only at the start, which makes these prefix tests; the
    // number depends on earlier popups and is left open.
    EXPECT_EQ(p->name().rfind("X-_popup_", 0), 0u) << p->name();
    EXPECT_EQ(c->name().rfind("_popup_", 0), 0u);  // the container keeps its name
    EXPECT_FALSE(c->getChildByName("modal")->visible());
    EXPECT_TRUE(p->mouseEnabled());  // its buttons may still fire while it closes
    EXPECT_TRUE(a.calls.empty());
    // The closing lasts 200 ms: halfway the container is still on the layer, at the end it is gone
    // and the callback has run.
    run(100);
    EXPECT_EQ(c->parent(), layer());
    run(100);
    EXPECT_EQ(c->parent(), nullptr);
    ASSERT_EQ(a.calls.size(), 1u);
    EXPECT_EQ(a.calls[0], (std::vector<Value>{true, 3}));
    EXPECT_EQ(*p->log, (Log{"onOpening", "onOpened", "onClosing", "onClosed", "callback"}));
    EXPECT_EQ(Popup::numPopups(), 0);

    Answers b;
    show("", b.callback());
    run(300);
    EXPECT_TRUE(stage->pressBack());
    run(200);
    ASSERT_EQ(b.calls.size(), 1u);
    EXPECT_TRUE(b.calls[0].empty());
}

TEST_F(PopupApp, ASecondCloseDuringTheClosingAnimationIsIgnored) {
    Answers a;
    auto p = show("", a.callback());
    run(300);
    PopupEvent::close(*p, {"first"});
    // Halfway through the closing, so the second close meets a popup that is still on the layer.
    // The 300 ms that follow run past the end, where a second callback would show.
    run(100);
    PopupEvent::close(*p, {"second"});
    EXPECT_FALSE(Popup::closePopup());  // closing already
    run(300);
    EXPECT_EQ(p->countOf("onClosing"), 1);
    EXPECT_EQ(p->countOf("onClosed"), 1);
    ASSERT_EQ(a.calls.size(), 1u);
    EXPECT_EQ(a.calls[0], (std::vector<Value>{"first"}));
}

TEST_F(PopupApp, BackKeyDuringTheOpeningClosesItAndOnOpenedNeverRuns) {
    Answers a;
    auto p = show("", a.callback());
    // A third of the opening. The 400 ms after the close cover both the 200 ms closing and what
    // was left of the opening, so an onOpened still pending would have been logged.
    run(100);
    EXPECT_TRUE(Popup::closePopup());
    run(400);
    EXPECT_EQ(*p->log, (Log{"onOpening", "onClosing", "onClosed"}));
    ASSERT_EQ(a.calls.size(), 1u);
    EXPECT_TRUE(a.calls[0].empty());
    EXPECT_EQ(Popup::numPopups(), 0);
}

TEST_F(PopupApp, PreventCloseKeepsItOpenYetClosePopupSaysFound) {
    Answers a;
    auto p = RecordingPopup::make();
    p->prevent = true;
    Popup::show(p, a.callback(), "popup_rate_app");
    run(300);
    // True means that a popup was found and asked, not that it closes: the name gets no "X-" and
    // the container stays. A popup that is already closing gives false instead.
    EXPECT_TRUE(Popup::closePopup("popup_rate_app"));
    EXPECT_TRUE(Popup::closePopup());
    run(500);
    EXPECT_EQ(p->name(), "popup_rate_app");
    EXPECT_EQ(containerOf(p)->parent(), layer());
    EXPECT_TRUE(a.calls.empty());
    // The popup's own close still works.
    PopupEvent::close(*p, {1});
    run(200);
    ASSERT_EQ(a.calls.size(), 1u);
}

TEST_F(PopupApp, CloseAllClosesEveryPopupWithNoResultsEvenWhenNamesAreShared) {
    Answers a;
    std::vector<std::shared_ptr<RecordingPopup>> popups;
    // Two share a name: looked up by name, the second would never close.
    for (const char* name : {"popup_same", "popup_same", "popup_other"}) popups.push_back(show(name, a.callback()));
    run(300);
    Popup::closeAll();
    // Checked before any frame has passed: the closing mark is set inside closeAll itself, not by
    // the animation.
    for (auto& p : popups) EXPECT_EQ(p->name().rfind("X-", 0), 0u) << p->name();
    run(200);
    EXPECT_EQ(Popup::numPopups(), 0);
    ASSERT_EQ(a.calls.size(), 3u);
    for (auto& c : a.calls) EXPECT_TRUE(c.empty());
}

TEST_F(PopupApp, UnnamedPopupsAreNumberedByEveryPopupShown) {
    show("popup_named");
    // The count is the number the next unnamed popup takes. If it is 5 here, the two below become
    // "_popup_5" and "_popup_6" and the count ends at 7.
    int n = Popup::count();
    auto first = show();
    auto second = show();
    EXPECT_EQ(first->name(), "_popup_" + std::to_string(n));
    EXPECT_EQ(second->name(), "_popup_" + std::to_string(n + 1));
    EXPECT_EQ(Popup::count(), n + 2);
    EXPECT_EQ(Popup::numPopups(), 3);
    EXPECT_EQ(Popup::getPopup(), second);  // the topmost
    EXPECT_EQ(Popup::getPopup("popup_named")->name(), "popup_named");
}

TEST_F(PopupApp, AnObjectThatIsNotAPopupIsFoundAsItselfAndGetsTheCloseEvent) {
    show("popup_under");
    run(300);
    auto overlay = std::make_shared<Sprite>();
    overlay->setName("busy");
    int closeEvents = 0;
    overlay->addEventListener(PopupEvent::CLOSE, [&](Event&) { ++closeEvents; });
    // Put straight on the layer, without the container that Popup::show makes. It still counts as
    // one of the layer's popups and, being on top, takes the close meant for the topmost.
    Layer::getLayer(Popup::LAYER)->addChild(overlay);
    EXPECT_EQ(Popup::getPopup(), overlay);
    EXPECT_TRUE(Popup::closePopup());
    EXPECT_EQ(closeEvents, 1);
    run(500);
    EXPECT_EQ(Popup::numPopups(), 2);  // neither the overlay nor the popup under it went
    EXPECT_EQ(Popup::getPopup("popup_under")->name(), "popup_under");
}

TEST_F(PopupApp, NothingToFindOrClose) {
    EXPECT_EQ(Popup::getPopup(), nullptr);
    EXPECT_FALSE(Popup::closePopup());
    show("popup_a");
    // A name that matches nothing does not fall back to the topmost popup, which is "popup_a"
    // here.
    EXPECT_EQ(Popup::getPopup("popup_b"), nullptr);
    EXPECT_FALSE(Popup::closePopup("popup_b"));
}

TEST_F(PopupApp, AThrowingHookIsIgnored) {
    for (const char* hook : {"onOpening", "onOpened", "onClosing", "onClosed"}) {
        Answers a;
        auto p = RecordingPopup::make();
        // Must be set before show, because onOpening runs inside show.
        p->throwIn = hook;
        Popup::show(p, a.callback());
        run(300);
        EXPECT_TRUE(p->mouseEnabled()) << hook;
        PopupEvent::close(*p, {hook});
        run(200);
        // The log is complete even for the hook that throws, since record adds the name before
        // throwing.
        EXPECT_EQ(*p->log, (Log{"onOpening", "onOpened", "onClosing", "onClosed"})) << hook;
        ASSERT_EQ(a.calls.size(), 1u) << hook;
        EXPECT_EQ(a.calls[0], (std::vector<Value>{hook}));
        EXPECT_EQ(Popup::numPopups(), 0) << hook;
    }
}

TEST_F(PopupApp, HorizontalPopupsSlideInFromTheRightAndOutToTheLeft) {
    Answers a;
    auto p = RecordingPopup::make();
    p->dir = PopupContract::HORIZONTAL;
    Popup::show(p, a.callback());
    // Horizontal popups start 480 to the right at full size and take longer: 500 ms to open and
    // 300 ms to close, against 300 and 200 for vertical ones. The checks at 300 and 200 ms
    // therefore find them still moving.
    EXPECT_DOUBLE_EQ(p->x(), 480);
    EXPECT_DOUBLE_EQ(p->scaleX(), 1);
    run(300);
    EXPECT_GT(p->x(), 0);
    EXPECT_FALSE(p->mouseEnabled());
    run(200);
    EXPECT_DOUBLE_EQ(p->x(), 0);
    EXPECT_TRUE(p->mouseEnabled());
    PopupEvent::close(*p);
    run(200);
    EXPECT_LT(p->x(), 0);
    EXPECT_TRUE(a.calls.empty());
    run(100);
    EXPECT_DOUBLE_EQ(p->x(), -480);
    EXPECT_DOUBLE_EQ(p->alpha(), 1);
    EXPECT_EQ(a.calls.size(), 1u);
}

TEST_F(PopupApp, ACloseCallbackMayShowTheNextPopup) {
    std::shared_ptr<RecordingPopup> next;
    // Starts at -1 so that a callback that never ran cannot pass for an empty layer, which reads
    // 0.
    int layerCountInCallback = -1;
    auto p = show("popup_first", [&](const std::vector<Value>&) {
        layerCountInCallback = Popup::numPopups();
        next = show("popup_next");
    });
    run(300);
    PopupEvent::close(*p);
    run(200);
    EXPECT_EQ(layerCountInCallback, 0);  // its own container has gone first
    ASSERT_TRUE(next);
    EXPECT_EQ(Popup::getPopup(), next);
    run(300);
    EXPECT_EQ(next->countOf("onOpened"), 1);
}

TEST_F(PopupApp, APopupTakenOffWithoutClosingIsNotKeptAlive) {
    // Declared outside the block, so that it can tell, once the test's own pointer is gone,
    // whether anything else still holds the popup.
    std::weak_ptr<RecordingPopup> weak;
    {
        auto p = show("popup_dropped");
        weak = p;
        run(300);
        layer()->removeChild(containerOf(p));
    }
    run(300);
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(Popup::getPopup(), nullptr);
    Popup::closeAll();  // nothing left to close
}

TEST_F(PopupApp, PlaysThePopupSoundWhenShownAndWhenClosedOnce) {
    SoundLoader::loadSounds();
    // Counts the recorded plays of the popup sound and checks that each one really played, which
    // needs the sounds loaded first.
    auto popupSounds = [] {
        int n = 0;
        for (auto& c : SoundManager::calls())
            if (c.op == "play" && c.args["group"] == "fx" && c.args["name"] == "popup") {
                EXPECT_EQ(c.args["result"], "played");
                ++n;
            }
        return n;
    };
    auto p = show("popup_sound");
    EXPECT_EQ(popupSounds(), 1);
    EXPECT_TRUE(SoundManager::isPlaying("fx", "popup"));
    run(300);
    EXPECT_EQ(popupSounds(), 1);  // opening plays no more
    PopupEvent::close(*p);
    EXPECT_EQ(popupSounds(), 2);
    PopupEvent::close(*p);  // ignored while closing: no second sound
    run(300);
    EXPECT_EQ(popupSounds(), 2);
    // The back key closes with the same sound.
    show("popup_back");
    EXPECT_TRUE(Popup::closePopup());
    // Showing the second popup made the third sound and closing it the fourth, although it was
    // still opening.
    EXPECT_EQ(popupSounds(), 4);
}
