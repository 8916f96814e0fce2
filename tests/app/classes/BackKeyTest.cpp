/*
 * Checks who gets the back key: the topmost popup, then the handler a page has set, then the
 * question whether to quit. The tests set up the popup layer and the handler, press the key on the
 * stage and look at which of the three reacted.
 */
#include <gtest/gtest.h>

#include "classes/BackKey.h"
#include "app/classes/PopupFixture.h"
#include "platform/core/KeyboardEvent.h"

using namespace zolkavra;
using namespace zolkavra::platform;
using namespace zolkavra::test;

namespace {

// Derives from Alive so that a handler bound with fn() goes dead together with the page, which the
// last test relies on.
struct Page : Alive {
    int backs = 0;
    void onBack() { ++backs; }
};

}  // namespace

// A popup that is already closing is passed over, and the key goes on to the handler or the
// question. One that refuses to close, or the overlay, swallows the key and nothing else happens.
TEST_F(PopupApp, BackKeyClosesThePopupElseRunsThePageHandlerElseAsksToQuit) {
    enum Top { NONE, OPEN, CLOSING, PREVENT, OVERLAY };
    struct Case {
        const char* what;
        Top top;
        bool handler;
        bool popupCloses;  // the topmost popup starts closing
        bool handlerRuns;
        bool asks;  // the exit question shows
    };
    const Case cases[] = {
        {"nothing, no handler", NONE, false, false, false, true},
        {"nothing, a handler", NONE, true, false, true, false},
        {"an open popup", OPEN, true, true, false, false},
        {"a closing popup", CLOSING, true, false, true, false},
        {"a closing popup, no handler", CLOSING, false, false, false, true},
        {"a popup that refuses", PREVENT, true, false, false, false},
        {"the busy overlay", OVERLAY, false, false, false, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        Page page;
        BackKey::setBackHandler(c.handler ? fn(&page, &Page::onBack) : Fn<void()>{});
        std::shared_ptr<RecordingPopup> p;
        DisplayObjectPtr overlay;
        if (c.top == OPEN || c.top == CLOSING || c.top == PREVENT) {
            p = RecordingPopup::make();
            p->prevent = c.top == PREVENT;
            Popup::show(p, nullptr, "popup_top");
            run(300);
            // No frame is stepped between this and the key, so the popup is still on its way out
            // when the key arrives.
            if (c.top == CLOSING) PopupEvent::close(*p);
        } else if (c.top == OVERLAY) {
            overlay = std::make_shared<Sprite>();
            Layer::getLayer(Popup::LAYER)->addChild(overlay);
        }
        // A popup told to close above may have counted a closing already, so what matters is
        // whether the key adds one.
        int closingsBefore = p ? p->countOf("onClosing") : 0;

        EXPECT_TRUE(stage->pressBack());  // the system's own handling is suppressed

        EXPECT_EQ(p && p->countOf("onClosing") > closingsBefore, c.popupCloses);
        EXPECT_EQ(page.backs, c.handlerRuns ? 1 : 0);
        auto exitDialog = Popup::getPopup("popup_exit_app");
        EXPECT_EQ(exitDialog != nullptr, c.asks);

        // Clear the layer for the next case.
        if (overlay) Layer::getLayer(Popup::LAYER)->removeChild(overlay);
        if (p) PopupEvent::close(*p);
        // Takes the exit question away too; the 300 ms let the closings finish before the popups
        // are counted.
        Popup::closeAll();
        run(300);
        EXPECT_EQ(Popup::numPopups(), 0);
        EXPECT_FALSE(Runtime::get().exitRequested());
    }
}

TEST_F(PopupApp, EscapeActsAsTheBackKeyAndOtherKeysDoNothing) {
    Page page;
    BackKey::setBackHandler(fn(&page, &Page::onBack));
    // The result tells whether the app consumed the key: true for Escape, false for Enter, which
    // leaves the count at 1.
    EXPECT_TRUE(stage->pressKey(KeyboardEvent::ESCAPE));
    EXPECT_FALSE(stage->pressKey(KeyboardEvent::ENTER));
    EXPECT_EQ(page.backs, 1);
}

TEST_F(PopupApp, AHandlerWhosePageIsGoneAsksToQuit) {
    {
        // The block ends the page's life while BackKey still holds its handler; the key must then
        // act as if none were set.
        Page gone;
        BackKey::setBackHandler(fn(&gone, &Page::onBack));
    }
    stage->pressBack();
    EXPECT_NE(Popup::getPopup("popup_exit_app"), nullptr);
}
