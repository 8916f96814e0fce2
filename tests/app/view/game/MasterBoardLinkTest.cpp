// The host panel of a private room on the match page, over the real link and the local game
// server: the host's status comes from the server, and a confirmed start starts the room's
// countdown.
#include <gtest/gtest.h>

#include "app/classes/sfs/LinkFixture.h"
#include "classes/Popup.h"
#include "view/game/GameBoard.h"
#include "view/game/MasterBoard.h"
#include "view/popup/PopupYesNo.h"

namespace zolkavra::testing {
namespace {

class HostOverTheLink : public LinkFixture {};

TEST_F(HostOverTheLink, TheHostStartsTheRoomOnceAnotherPlayerIsThereAndOnlyAfterYes) {
    startGameServer();
    SFSManager::join({{"modeId", 3}, {"isPrivate", true}, {"sfs", block({game->port()})}});
    ASSERT_TRUE(untilEvent(SFSEvent::SET_MASTER_STATUS));
    ASSERT_TRUE(until([] { return GameBoard::instance() && GameBoard::instance()->masterBoard(); }));
    auto panel = GameBoard::instance()->masterBoard();
    ASSERT_TRUE(until([&] { return panel->showing() && panel->gameCode().has_value(); }));
    auto start = panel->clip()->getChildByName("btnStart");
    EXPECT_FALSE(start->visible());  // alone in the room

    SFSManager::sendEvent("addBot");  // the host may fill its room
    ASSERT_TRUE(until([&] { return start->visible(); }));

    auto confirmAndAnswer = [&](const char* button) {
        ASSERT_TRUE(until([&] { return stage->tap(start); }));
        ASSERT_TRUE(until([&] { return Popup::getPopup("popup_start_game") != nullptr; }));
        auto question = std::dynamic_pointer_cast<PopupYesNo>(Popup::getPopup("popup_start_game"));
        ASSERT_NE(question, nullptr);
        ASSERT_TRUE(until([&] { return stage->tap(question->clip()->getChildByName(button)); }));
        ASSERT_TRUE(until([&] { return Popup::numPopups() == 0; }));
    };
    confirmAndAnswer("btnCancel");
    advance(500, 50);
    EXPECT_FALSE(log.has(SFSEvent::START_CHRONO));
    confirmAndAnswer("btnOk");
    EXPECT_TRUE(untilEvent(SFSEvent::START_CHRONO));
}

}  // namespace
}  // namespace zolkavra::testing
