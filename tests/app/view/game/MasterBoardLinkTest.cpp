// The host panel of a private room over the real link and the local game server: the
// host's status comes from the server, and a confirmed start starts the room's countdown.
#include <gtest/gtest.h>

#include "app/classes/sfs/LinkFixture.h"
#include "classes/Popup.h"
#include "foundation/ui/Layer.h"
#include "platform/display/Sprite.h"
#include "view/fx/LoaderFX.h"
#include "view/game/MasterBoard.h"
#include "view/popup/PopupYesNo.h"

namespace zolkavra::testing {
namespace {

class HostOverTheLink : public LinkFixture {};

TEST_F(HostOverTheLink, TheHostStartsTheRoomOnceAnotherPlayerIsThereAndOnlyAfterYes) {
    startGameServer();
    auto container = std::make_shared<platform::Sprite>();
    Layer::getLayer("game")->addChild(container);
    auto panel = std::make_shared<MasterBoard>(container);
    panel->updateLayout();
    SFSManager::onEvent.add([panel](const std::string& command, const Value& p) {
        if (command == SFSEvent::CREATE_GAME) panel->setPrivateId(p.value("privateId", Value()));
        if (command == SFSEvent::SET_MASTER_STATUS) panel->setMasterStatus(p.value("level", 0), p.value("userId", Value()));
    });

    SFSManager::join({{"modeId", 3}, {"isPrivate", true}, {"sfs", block({game->port()})}});
    ASSERT_TRUE(untilEvent(SFSEvent::SET_MASTER_STATUS));
    LoaderFX::stop();  // the match board's part once the room is built
    EXPECT_TRUE(panel->showing());
    EXPECT_TRUE(panel->gameCode().has_value());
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
    panel->dispose();
}

}  // namespace
}  // namespace zolkavra::testing
