/*
 * Checks the host's panel of a room: who sees it, when its start button appears, the room code and
 * the question before a start. A master status carries a level and a user id, and the panel is
 * attached only while the id is the local player's. Level 1 shows the panel without the start
 * button and level 2 adds it. The tests tap the real buttons on the stage and look for the popup
 * that follows.
 */
#include <gtest/gtest.h>

#include "app/view/game/BoardFixture.h"
#include "classes/Player.h"
#include "classes/Popup.h"
#include "foundation/ui/Button.h"
#include "platform/text/TextField.h"
#include "platform/tween/Tween.h"
#include "view/game/MasterBoard.h"
#include "view/popup/PopupYesNo.h"

using namespace zolkavra;
using namespace zolkavra::platform;
using namespace zolkavra::test;

namespace {

struct Host : BoardApp {
    std::shared_ptr<MasterBoard> panel;
    void SetUp() override {
        BoardApp::SetUp();
        // The panel compares each status with this id, so it is set before the panel exists; 42
        // below means the local player and 7 somebody else.
        Player::me()->setUserId(42);
        panel = std::make_shared<MasterBoard>(answers);
        panel->updateLayout();
    }
    DisplayObjectPtr start() const { return panel->clip()->getChildByName("btnStart"); }
    DisplayObjectPtr invite() const { return panel->clip()->getChildByName("btnInvite"); }
    std::string code() const { return panel->clip()->getChild<TextField>("txtPrivateId")->text(); }
};

}  // namespace

TEST_F(Host, HiddenUntilAStatusNamesTheLocalPlayer) {
    EXPECT_FALSE(panel->showing());
    panel->setMasterStatus(2, 7);
    EXPECT_FALSE(panel->showing());
    panel->setMasterStatus(1, "42");  // the id may come as text
    EXPECT_TRUE(panel->showing());
    EXPECT_EQ(panel->parent(), answers);
    EXPECT_FALSE(start()->visible());
    panel->setMasterStatus(1, 7);  // another player named
    EXPECT_FALSE(panel->showing());
    EXPECT_EQ(panel->parent(), nullptr);
}

TEST_F(Host, TheStartButtonPulsesTwiceTheFirstTimeOnly) {
    panel->setMasterStatus(1, 42);
    panel->setMasterStatus(2, 42);
    EXPECT_TRUE(start()->visible());
    struct Step {
        double at, scale;
    };
    double t = 0;
    // The times are absolute from the status that showed the button, so each run covers only the
    // difference, 200 ms. Two pulses take 800 ms, with peaks of 1.2 at 200 and 600.
    for (const Step& s : {Step{200, 1.2}, Step{400, 1}, Step{600, 1.2}, Step{800, 1}}) {
        run(s.at - t);
        t = s.at;
        EXPECT_NEAR(start()->scaleX(), s.scale, 1e-9) << s.at;
        EXPECT_NEAR(start()->scaleY(), s.scale, 1e-9) << s.at;
    }
    run(100);
    EXPECT_FALSE(Tween::isTweening(start()));
    // The same status again keeps the button visible but must not start another pulse.
    panel->setMasterStatus(2, 42);
    EXPECT_FALSE(Tween::isTweening(start()));
    EXPECT_TRUE(start()->visible());
}

TEST_F(Host, TheRoomCodeShowsAsItCame) {
    EXPECT_EQ(code(), "");
    panel->setPrivateId("ui.buttons.start");  // a code is never looked up as a text key
    EXPECT_EQ(code(), "ui.buttons.start");
    // A code may come as a number; both the field and gameCode() then give it as text.
    panel->setPrivateId(12345);
    EXPECT_EQ(code(), "12345");
    EXPECT_EQ(panel->gameCode(), "12345");
    panel->setPrivateId(nullptr);
    EXPECT_EQ(code(), "");
    EXPECT_FALSE(panel->gameCode());
}

TEST_F(Host, StartAsksFirstAndInviteWithoutACodeOpensNothing) {
    panel->setMasterStatus(2, 42);
    // Lets the 800 ms pulse finish, so the buttons are at rest when tapped.
    run(900);
    ASSERT_TRUE(stage->tap(invite()));
    run(FRAME_MS * 2);
    EXPECT_EQ(Popup::numPopups(), 0);

    ASSERT_TRUE(stage->tap(start()));
    run(FRAME_MS * 2);
    auto question = std::dynamic_pointer_cast<PopupYesNo>(Popup::getPopup("popup_start_game"));
    ASSERT_NE(question, nullptr);
    run(400);
    ASSERT_TRUE(stage->tap(question->clip()->getChildByName("btnCancel")));
    ASSERT_TRUE(stage->advanceUntil([] { return Popup::numPopups() == 0; }, 30, FRAME_MS));
}

TEST_F(Host, DisposingHidesAndReleasesBothButtons) {
    panel->setMasterStatus(2, 42);
    panel->dispose();
    EXPECT_FALSE(panel->showing());
    // Looking a button up by its display object finds nothing once it is released, though the
    // clip's children can still be reached.
    EXPECT_EQ(Button::getButton(start()), nullptr);
    EXPECT_EQ(Button::getButton(invite()), nullptr);
    EXPECT_EQ(panel->container(), nullptr);
}
