/*
 * Exercises one answer zone of the match board: where it places players, how it looks in each
 * state, how it shows and hides, its neon in blind questions, and its taps. The zones are built on
 * the fixture's "answers" container, while avatars live in another one placed elsewhere, so
 * positions have to be converted between the two. A zone starts hidden, locked and outside its
 * container, and the tests call show() and activate() to bring it into play.
 */
#include <gtest/gtest.h>

#include "app/view/game/BoardFixture.h"
#include "platform/core/MouseEvent.h"
#include "platform/display/MovieClip.h"
#include "platform/display/Sprite.h"
#include "platform/text/TextField.h"
#include "platform/tween/Tween.h"
#include "view/fx/match/AnswerNeonFX.h"
#include "view/game/AnswerBox.h"

using namespace zolkavra;
using namespace zolkavra::platform;
using namespace zolkavra::test;

namespace {

// Helpers that build a zone and read what its clip currently shows.
struct Zones : BoardApp {
    // Passes the container to the zone without adding the zone to it; that happens at the first
    // show(). The init() call supplies the label that the state tests look for.
    std::shared_ptr<AnswerBox> zone(int id, double x = 0, double y = 0) {
        auto z = std::make_shared<AnswerBox>(answers, id);
        z->setX(x);
        z->setY(y);
        z->init({{"label", "Paris"}});
        return z;
    }
    // Looks the text field up by name on each call, so it reads whatever the clip holds after a
    // change of state.
    static std::string text(const std::shared_ptr<AnswerBox>& z) {
        return z->clip()->getChild<TextField>("txtAnswer")->text();
    }
    static int frameOf(const std::shared_ptr<AnswerBox>& z, const char* child) {
        return z->clip()->getChild<MovieClip>(child)->currentFrame();
    }
    // The avatar stands in the avatar container, which lies elsewhere on the board.
    std::shared_ptr<Sprite> avatar() {
        auto a = std::make_shared<Sprite>();
        avatars->addChild(a);
        return a;
    }
};

}  // namespace

TEST_F(Zones, PlayersStandOnTheirModesSlotsInTheAvatarsContainer) {
    struct Case {
        int mode, order;
        Point slot;
    };
    for (const Case& c : {Case{1, 3, {0, 50}}, Case{1, 0, {0, -22}}, Case{3, 9, {65, 50}}, Case{2, 16, {-25, 60}},
                          Case{2, 19, {5, 60}}}) {
        // The zone stands away from the origin so that its own offset has to appear in the result.
        auto z = zone(3, -105, 653);
        z->setModeId(c.mode);
        Point p = z->getPosition(*avatar(), c.order);
        // The slot is moved by the zone's position and then made relative to the avatars'
        // container at (240, 425). For mode 1, order 3: x = 0 - 105 - 240 = -345 and y = 50 + 653
        // - 425 = 278.
        EXPECT_DOUBLE_EQ(p.x, c.slot.x - 105 - 240) << c.mode << "/" << c.order;
        EXPECT_DOUBLE_EQ(p.y, c.slot.y + 653 - 425) << c.mode << "/" << c.order;
    }
    EXPECT_EQ(AnswerBox::avatarPositions(1).size(), 6u);
    EXPECT_EQ(AnswerBox::avatarPositions(2).size(), 20u);
    EXPECT_EQ(AnswerBox::avatarPositions(3).size(), 10u);
}

TEST_F(Zones, APlayerBeyondTheTableSharesASlotInsteadOfStandingNowhere) {
    auto z = zone(1);
    Point p = z->getPosition(*avatar(), 6);  // mode 1 has 6 slots
    // Slots count from 0, so order 6 is the first one beyond the table. It gets the place of slot
    // 0, (0, -22), and the shortage is logged.
    EXPECT_DOUBLE_EQ(p.x, 0 - 240);
    EXPECT_DOUBLE_EQ(p.y, -22 - 425);
    EXPECT_TRUE(logged("[AnswerBox::getPosition] no slot"));
}

TEST_F(Zones, InitLocksHidesAndDimsAndEachStateKeepsTheAnswersColourAndModeMarks) {
    auto z = zone(2);
    z->setModeId(3);
    EXPECT_EQ(z->state(), AnswerBox::INACTIVE);
    EXPECT_TRUE(z->locked());
    EXPECT_FALSE(z->visible());
    EXPECT_EQ(z->parent(), nullptr);  // not in its container until it first shows
    // Unlocked once before the loop: activate() and deactivate() alone change the lock here, and
    // setState() must leave it as it is.
    z->activate();
    EXPECT_FALSE(z->locked());
    for (const char* state : {"OUT", "SELECTED", "CORRECT", "WRONG", "EXPLODE", "INACTIVE"}) {
        z->setState(state);
        EXPECT_EQ(z->state(), state);
        EXPECT_EQ(text(z), "Paris") << state;
        // The background frame follows the answer's id, 2, and the markers frame follows the mode,
        // 3; both must survive each change of state.
        EXPECT_EQ(frameOf(z, "bg"), 2) << state;
        EXPECT_EQ(frameOf(z, "markers"), 3) << state;
        EXPECT_FALSE(z->locked()) << state;  // the shield keeps its state through the looks
    }
    z->deactivate();
    EXPECT_TRUE(z->locked());
}

TEST_F(Zones, ShowingPutsTheZoneInItsContainerWithItsSoundAndAPop) {
    auto z = zone(4);
    z->show();
    EXPECT_EQ(z->parent(), answers);
    EXPECT_TRUE(z->visible());
    // The sound's name carries the zone's id, here 4.
    EXPECT_EQ(played(), (std::vector<std::string>{"fx/apparition_4@0.5"}));
    // 150 ms is in the middle of the pop, so alpha must be strictly between its ends; at 550 ms it
    // has settled.
    run(150);
    EXPECT_GT(z->alpha(), 0.2);
    EXPECT_LT(z->alpha(), 1);
    run(400);
    EXPECT_DOUBLE_EQ(z->alpha(), 1);
    EXPECT_DOUBLE_EQ(z->scaleX(), 1);
    z->hide();
    EXPECT_FALSE(z->visible());
    EXPECT_EQ(z->parent(), answers);  // hiding only makes it invisible
    // With false the zone shows silently, so the count of sounds stays at one.
    z->show(false);
    EXPECT_EQ(played().size(), 1u);
}

TEST_F(Zones, ABlindQuestionsNeonWaitsForEachZoneToShowInEveryQuestion) {
    auto z = zone(1, -105, 250);
    // Two rounds are needed because the zone starts the first outside its container and the second
    // already inside it, and the neon must stay hidden until show() in both.
    for (int question = 1; question <= 2; ++question) {
        z->init({{"label", "Paris"}});  // the zone is reset, hidden; from question 2 it is in its container
        z->blindMode(true);             // 5000 ms before the start
        ASSERT_NE(z->neon(), nullptr);
        EXPECT_EQ(z->neon()->answerId(), 1);
        EXPECT_EQ(z->neon()->parent(), effects) << question;
        EXPECT_DOUBLE_EQ(z->neon()->x(), -105);
        EXPECT_DOUBLE_EQ(z->neon()->y(), 250);
        EXPECT_FALSE(z->neon()->visible()) << question;
        run(1000);
        EXPECT_FALSE(z->neon()->visible()) << question;
        z->show();
        EXPECT_TRUE(z->neon()->visible()) << question;
        EXPECT_EQ(text(z), "") << question;  // the text waits for the answers to open
        z->activate();
        z->setState(AnswerBox::OUT);
        EXPECT_EQ(text(z), "Paris") << question;
        EXPECT_TRUE(z->neon()->visible()) << question;
        // blindMode(false) clears the zone's own pointer, so a copy is kept to check that the neon
        // really left its layer.
        auto neon = z->neon();
        z->blindMode(false);  // the end of the answer time
        EXPECT_EQ(z->neon(), nullptr);
        EXPECT_EQ(neon->parent(), nullptr);
        z->hide();
    }
}

TEST_F(Zones, DisposingTakesTheZoneAndItsNeonAway) {
    auto z = zone(3);
    z->show();
    z->blindMode(true);
    auto neon = z->neon();
    z->dispose();
    EXPECT_EQ(z->parent(), nullptr);
    EXPECT_EQ(neon->parent(), nullptr);
    EXPECT_EQ(z->container(), nullptr);
    // dispose() has cleared the container, and show() must accept that.
    z->show();  // a late call finds no container and does nothing harmful
    EXPECT_EQ(z->parent(), nullptr);
}

TEST_F(Zones, TheZoneIsTheTargetOfATapAndShowsNoHandCursor) {
    auto z = zone(2, 240, 300);
    int clicks = 0;
    z->addEventListener(MouseEvent::CLICK, [&](Event& e) {
        // The listener sits on the zone, and with mouseChildren off the texts and shapes inside it
        // cannot take the tap in its place.
        EXPECT_EQ(e.currentTarget(), z.get());
        ++clicks;
    });
    z->show(false);
    // Lets the pop finish first, so that the tap meets the zone at full size.
    run(600);
    EXPECT_TRUE(stage->tap(z));
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(z->buttonMode());
    EXPECT_FALSE(z->mouseChildren());
}
