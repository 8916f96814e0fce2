// A new player's first road, against the local HTTP API and game server: the tutorial
// by scripted taps, the pseudo chosen, straight into a first match of mode 1 against the
// server's bots, played to its end with a tap on a zone at each question; and then the
// landing page sends the same player past the tutorial.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/classes/sfs/LinkFixture.h"
#include "classes/Navigation.h"
#include "classes/Player.h"
#include "classes/PlayerManager.h"
#include "classes/SFSManager.h"
#include "classes/event/SFSEvent.h"
#include "foundation/timer/Updater.h"
#include "foundation/utils/Log.h"
#include "platform/core/KeyboardEvent.h"
#include "platform/display/MovieClip.h"
#include "platform/text/TextField.h"
#include "view/game/AnswerBox.h"
#include "view/game/GameBoard.h"
#include "view/page/HomePage.h"
#include "view/page/TutoPage.h"

using namespace zolkavra;

namespace {

class FirstRoad : public zolkavra::testing::LinkFixture {
protected:
    void tapPanel(const std::shared_ptr<TutoPage>& page, const char* button) {
        auto panel = page->clip()->getChild<platform::MovieClip>("tuto");
        ASSERT_NE(panel, nullptr);
        ASSERT_TRUE(stage->tap(panel->getChildByName(button))) << button;
        advance(200);
    }
};

}  // namespace

TEST_F(FirstRoad, FromTheTutorialIntoAWholeFirstMatchAndThenPastTheTutorial) {
    startGameServer();
    ASSERT_EQ(PlayerManager::getEvent(PlayerManager::EVENT_TUTO_INTRO), 0);
    Navigation::go("/page/tuto");
    auto page = std::dynamic_pointer_cast<TutoPage>(Navigation::currentPage());
    ASSERT_NE(page, nullptr);
    advance(3000);
    ASSERT_EQ(page->step(), 2);
    tapPanel(page, "btnNext");
    ASSERT_EQ(page->step(), 3);
    ASSERT_TRUE(stage->tap(page->answerBox(1)));
    advance(5000);
    ASSERT_EQ(page->step(), 4);
    tapPanel(page, "btnPlay");
    ASSERT_EQ(page->step(), 5);

    // In the match, a tap on zone 1 shortly after each question's answers open.
    SFSManager::onEvent.add([this](const std::string& c, const Value&) {
        if (c != SFSEvent::DISPLAY_QUESTION) return;
        Updater::timer().addEventFromNow(60, [this] {
            if (auto* board = GameBoard::instance())
                if (auto zone = board->answerBox(1)) stage->tap(zone);
        });
    });
    auto tf = page->pseudoField();
    ASSERT_NE(tf, nullptr);
    tf->setText("");
    stage->setFocus(tf);
    stage->typeText("  Newbie ");
    stage->pressKey(platform::KeyboardEvent::ENTER);

    ASSERT_TRUE(until([&] { return GameBoard::instance() != nullptr; }, 15000));
    EXPECT_EQ(page->parent(), nullptr);  // the match page's arrival ended the tutorial
    EXPECT_EQ(Player::me()->pseudo(), "Newbie");
    EXPECT_EQ(server->requests("/user/saveAvatar").back().formField("pseudo").value_or(""), "Newbie");
    EXPECT_EQ(PlayerManager::getEvent(PlayerManager::EVENT_TUTO_INTRO), 1);
    ASSERT_TRUE(untilEvent(SFSEvent::REWARD, 1, 20000));
    EXPECT_GE(log.count(SFSEvent::NEXT_QUESTION), 1u);

    // What the server kept brings the player past the tutorial.
    bool loaded = false;
    PlayerManager::update(nullptr, [&] { loaded = true; });
    ASSERT_TRUE(until([&] { return loaded; }));
    std::vector<std::string> routes;
    Log::added().add([&](const std::string& line) {
        if (line.find("[Navigation::go]|/page/") != std::string::npos) routes.push_back(line);
    });
    Navigation::go("/page/landing");
    advance(100);
    ASSERT_GE(routes.size(), 2u);
    EXPECT_NE(routes[1].find("/page/home"), std::string::npos) << routes[1];
    // The home page takes over, with its Play button.
    auto home = std::dynamic_pointer_cast<HomePage>(Navigation::currentPage());
    ASSERT_NE(home, nullptr);
    EXPECT_TRUE(home->btnPlay()->visible());
}
