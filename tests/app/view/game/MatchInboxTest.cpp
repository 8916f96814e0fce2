/*
 * Checks the queue that holds a match's messages until its game record has been taken. A message
 * goes straight to the handler while nothing waits; a createGame is held for the next frame, and
 * whatever follows it queues behind it in order. One frame takes one game with its followers and
 * stops before the next createGame. The tests move a manual clock through the stage to produce
 * those frames.
 */
#include <gtest/gtest.h>

#include "foundation/timer/Updater.h"
#include "platform/core/Clock.h"
#include "platform/display/Stage.h"
#include "view/game/MatchInbox.h"

using namespace zolkavra;

namespace {

class Inbox : public ::testing::Test {
protected:
    void SetUp() override {
        // The clock and the Updater are set before any inbox is made, since the queue is emptied
        // from their frames.
        platform::setClock(clock);
        Updater::init(stage);
    }
    std::unique_ptr<MatchInbox> make() {
        return std::make_unique<MatchInbox>([this](const std::string& c, const Value&) { taken.push_back(c); });
    }
    std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
    platform::StagePtr stage = platform::Stage::create(540, 960);
    std::vector<std::string> taken;
};

}  // namespace

TEST_F(Inbox, MessagesThatCameWhileTheGameWaitedFollowIt) {
    auto inbox = make();
    inbox->receive("onError", nullptr);  // before any game: at once
    inbox->receive("createGame", Value::object());
    inbox->receive("playerJoin", Value::object());
    inbox->receive("startChrono", 5000);
    EXPECT_EQ(taken, std::vector<std::string>{"onError"});
    EXPECT_TRUE(inbox->waiting());
    // The count includes the createGame itself, not only the two messages behind it.
    EXPECT_EQ(inbox->queued(), 3u);
    stage->advance(33);
    EXPECT_EQ(taken, (std::vector<std::string>{"onError", "createGame", "playerJoin", "startChrono"}));
    // The queue is empty again, so this one is handed over inside receive(), with no frame
    // between.
    inbox->receive("startGame", nullptr);
    EXPECT_EQ(taken.back(), "startGame");
}

TEST_F(Inbox, ASecondGameWaitsForAFrameOfItsOwn) {
    auto inbox = make();
    inbox->receive("createGame", Value::object());
    inbox->receive("playerJoin", nullptr);
    inbox->receive("createGame", Value::object());
    inbox->receive("playerLeft", nullptr);
    stage->advance(33);
    EXPECT_EQ(taken, (std::vector<std::string>{"createGame", "playerJoin"}));
    stage->advance(33);
    EXPECT_EQ(taken, (std::vector<std::string>{"createGame", "playerJoin", "createGame", "playerLeft"}));
}

TEST_F(Inbox, AHandlerThatEndsTheMatchEndsTheQueue) {
    std::unique_ptr<MatchInbox> inbox;
    // The handler captures the pointer by reference, so it can destroy the inbox from within the
    // inbox's own delivery loop. After such a call the loop may not touch its members or go on to
    // nextQuestion.
    inbox = std::make_unique<MatchInbox>([&](const std::string& c, const Value&) {
        taken.push_back(c);
        if (c == "onError") inbox.reset();
    });
    inbox->receive("createGame", Value::object());
    inbox->receive("onError", nullptr);
    inbox->receive("nextQuestion", nullptr);
    stage->advance(33);
    EXPECT_EQ(taken, (std::vector<std::string>{"createGame", "onError"}));
    // A further frame shows that the destroyed inbox left no frame callback behind.
    stage->advance(33);
    EXPECT_EQ(taken.size(), 2u);
}

TEST_F(Inbox, ClearedNothingIsTaken) {
    auto inbox = make();
    inbox->receive("createGame", Value::object());
    // Clearing before the frame drops the held game too, so that frame delivers nothing.
    inbox->clear();
    stage->advance(33);
    EXPECT_TRUE(taken.empty());
}
