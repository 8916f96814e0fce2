// The first-run tutorial on the whole app, on the manual clock against the local server:
// the sample question's wrong and right answers, the hint's timing, the pseudo's checks
// (trimmed, counted in Unicode characters, refused by the server), the save into the
// first join, the back key on every step, and the next arrow's way in each language.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Main.h"
#include "app/classes/PlayerFixture.h"
#include "app/view/fx/ArrowLook.h"
#include "classes/Navigation.h"
#include "classes/Player.h"
#include "classes/PlayerManager.h"
#include "classes/Popup.h"
#include "foundation/ui/TextUtil.h"
#include "foundation/utils/I18N.h"
#include "platform/core/KeyboardEvent.h"
#include "platform/display/DisplayObjectContainer.h"
#include "platform/display/MovieClip.h"
#include "platform/text/TextField.h"
#include "view/fx/ArrowFX.h"
#include "view/fx/LoaderFX.h"
#include "view/game/AnswerBox.h"
#include "view/game/PlayerAvatar.h"
#include "view/page/TutoPage.h"

using namespace zolkavra;

namespace {

// Each test starts with the player loaded and the tutorial on step 2, moved on by the manual
// clock. A test that opens the tutorial again must also replace the held page, or the helpers go
// on reading the old one.
class Tutorial : public zolkavra::testing::PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        // A fatal assertion in the base only leaves the base's own SetUp, so its failure has to be
        // looked for here before anything relies on what it sets up.
        if (HasFatalFailure()) return;
        loadPlayer();
        Navigation::go("/page/tuto");
        page = std::dynamic_pointer_cast<TutoPage>(Navigation::currentPage());
        ASSERT_NE(page, nullptr);
        run(600);
        ASSERT_EQ(page->step(), 2);
    }
    // Cuts the time into slices of at most 100 ms, so what happens within a long wait plays out in
    // steps: 250 runs as 100, 100 and 50. Zero or less does nothing.
    void run(double ms) {
        while (ms > 0) {
            const double step = std::min(ms, 100.0);
            stage->advance(step);
            ms -= step;
        }
    }
    platform::DisplayObjectPtr panelPart(const char* name) const {
        auto panel = page->clip()->getChild<platform::MovieClip>("tuto");
        return panel ? panel->getChildByName(name) : nullptr;
    }
    // A missing tip and an invisible one both read "<hidden>", so one string comparison checks the
    // text and the visibility together.
    std::string tipText() const {
        auto tip = page->clip()->getChild<platform::DisplayObjectContainer>("tip");
        return tip && tip->visible() ? tip->getChild<platform::TextField>("tf")->text() : "<hidden>";
    }
    // The panel's button changes with the step, so the first visible one of the three names is
    // tapped. An assertion that fails in here ends only this helper, not the test that called it.
    void tapNext() {
        for (const char* name : {"btnNext", "btnPlay", "btnOk"})
            if (auto b = panelPart(name); b && b->visible()) {
                ASSERT_TRUE(stage->tap(b)) << name;
                run(100);
                return;
            }
        FAIL() << "no panel button shows";
    }
    // Goes forward only: at step n already it does nothing, and past n the final assertion fails.
    // From 2 to 5 it taps the panel button, answers step 3, then taps the button of step 4.
    void toStep(int n) {
        while (page->step() < n) {
            if (page->step() == 3) {
                tapZone(1);
                // Step 3 is left by the right answer and not by a panel button. The wait covers
                // the avatar's walk and the three seconds that follow its arrival.
                run(4000);
            } else {
                tapNext();
            }
        }
        ASSERT_EQ(page->step(), n);
    }
    void tapZone(int id) { EXPECT_TRUE(stage->tap(page->answerBox(id))) << id; }
    // Steps until the avatar stands still on its target.
    bool arrive(const std::string& state, int id) {
        return stage->advanceUntil([&] { return page->answerBox(id)->state() == state; }, 200, 33);
    }
    // Clears the field first, so the text replaces a known pseudo instead of extending it. Sending
    // is left to the test, which can look at the field before it presses ENTER.
    void typePseudo(const std::string& text) {
        auto tf = page->pseudoField();
        ASSERT_NE(tf, nullptr);
        tf->setText("");
        stage->setFocus(tf);
        stage->typeText(text);
    }
    // Waits for both the page's saving flag and the running API calls to clear. True means only
    // that things are quiet: a name refused, or never sent, gets the same answer, so tests check
    // the outcome themselves.
    bool saved() {
        return waitFor([&] { return !page->saving() && CallManager::runningCalls() == 0; });
    }
    static std::string tr(const std::string& key) { return TextUtil::translate(key, Value::array({1})); }

    // Shared ownership keeps the page readable after navigation has left it, which the checks on
    // its parent and its disposed avatar need.
    std::shared_ptr<TutoPage> page;
};

}  // namespace

TEST_F(Tutorial, AWrongAnswerThenTheRightOneLeadsToStep4ThreeSecondsAfterArrival) {
    // The greeting: the avatar has walked in from the left.
    ASSERT_TRUE(stage->advanceUntil([&] { return page->avatar()->x() == 0; }, 100, 33));
    EXPECT_EQ(page->avatar()->currentAnim(), "happy");
    tapNext();
    ASSERT_EQ(page->step(), 3);
    tapZone(3);
    ASSERT_TRUE(arrive(AnswerBox::WRONG, 3));
    EXPECT_EQ(tipText(), tr("tuto.step3.wrong"));
    EXPECT_EQ(page->avatar()->player()->answerId(), 3);

    tapZone(1);
    ASSERT_TRUE(arrive(AnswerBox::CORRECT, 1));
    EXPECT_EQ(tipText(), tr("tuto.step3.congrats"));
    // Counted from the frame on which the zone was judged: at 2900 ms step 3 must still hold, and
    // at 3100 ms step 4 must have come, which brackets the three seconds.
    run(2900);
    EXPECT_EQ(page->step(), 3);
    run(200);
    EXPECT_EQ(page->step(), 4);
    EXPECT_TRUE(panelPart("btnPlay")->visible());
    EXPECT_FALSE(page->answerBox(1)->visible());
}

// A second tap on the wrong zone the avatar stands on: no walk, so the zone is judged again
// at once and still takes taps; the tutorial does not lock up there.
TEST_F(Tutorial, TheSameWrongZoneTwiceIsJudgedAgainAndTheRightOneStillLeadsOn) {
    ASSERT_TRUE(stage->advanceUntil([&] { return page->avatar()->x() == 0; }, 100, 33));
    tapNext();
    tapZone(3);
    ASSERT_TRUE(arrive(AnswerBox::WRONG, 3));
    tapZone(3);
    // Read straight after the tap without moving the clock, as no walk has to finish first.
    EXPECT_EQ(page->answerBox(3)->state(), AnswerBox::WRONG);
    EXPECT_EQ(tipText(), tr("tuto.step3.wrong"));
    tapZone(1);
    ASSERT_TRUE(arrive(AnswerBox::CORRECT, 1));
    run(3100);
    EXPECT_EQ(page->step(), 4);
}

TEST_F(Tutorial, TheHintComesAfterEightSecondsOnlyWithoutATap) {
    for (bool tapFirst : {false, true}) {
        SCOPED_TRACE(tapFirst ? "tapped" : "no tap");
        // The first pass leaves its page on step 3, so the second opens the tutorial afresh and
        // takes hold of the new page.
        if (tapFirst) {
            Navigation::go("/page/tuto");
            page = std::dynamic_pointer_cast<TutoPage>(Navigation::currentPage());
            run(600);
        }
        tapNext();
        run(5000);
        if (tapFirst) {
            tapZone(2);
            ASSERT_TRUE(arrive(AnswerBox::WRONG, 2));
        }
        // Counting tapNext's own 100 ms, the untapped pass reads the tip 100 + 5000 + 2900 = 8000
        // ms after the button's tap, then again at 8200. The tapped pass ends beyond 16 seconds,
        // well after the hint would have been due.
        run(tapFirst ? 2000 : 2900);
        EXPECT_EQ(tipText(), tapFirst ? tr("tuto.step3.wrong") : "<hidden>");
        run(tapFirst ? 9000 : 200);
        // The hint does not come after a tap, nor back after a wrong answer.
        EXPECT_EQ(tipText(), tapFirst ? tr("tuto.step3.wrong") : tr("tuto.step3.tip"));
    }
}

TEST_F(Tutorial, APseudoIsTrimmedAndCountedInUnicodeCharacters) {
    struct Case {
        const char* name;
        std::string typed;
        bool accepted;
        std::string saved;
    };
    // Blanks are removed before counting, so two letters stay too short whatever surrounds them,
    // while three letters are enough. The refused names come first because an accepted one ends
    // the tutorial.
    const Case cases[] = {
        {"two letters", "ab", false, ""},
        {"two letters between blanks", "  ab \xC2\xA0", false, ""},
        {"three Persian letters (six bytes)", "\xD8\xB3\xD8\xA7\xD9\x85", true, "\xD8\xB3\xD8\xA7\xD9\x85"},
        {"blanks around", "  Zoe  ", true, "Zoe"},
    };
    toStep(5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Requests add up over the cases, so each case compares with the count taken just before
        // it.
        const std::size_t before = sent("/user/saveAvatar");
        typePseudo(c.typed);
        stage->pressKey(platform::KeyboardEvent::ENTER);
        ASSERT_TRUE(saved());
        EXPECT_EQ(sent("/user/saveAvatar"), before + (c.accepted ? 1 : 0));
        if (!c.accepted) {
            EXPECT_EQ(tipText(), tr("tuto.step5.tip"));
            EXPECT_EQ(page->step(), 5);
        } else {
            EXPECT_EQ(lastField("/user/saveAvatar", "pseudo"), c.saved);
            EXPECT_EQ(Player::me()->pseudo(), c.saved);
            EXPECT_EQ(PlayerManager::getEvent(PlayerManager::EVENT_TUTO_INTRO), 1);
            return;  // the first accepted name ends the tutorial
        }
    }
}

TEST_F(Tutorial, TheFieldTakesThirtyCharactersAndShowsAKnownPseudo) {
    // Set before step 5 opens, so that the step finds a known name to put into the field and
    // leaves the placeholder empty.
    Player::me()->setPseudo("Zed");
    toStep(5);
    auto tf = page->pseudoField();
    EXPECT_EQ(tf->text(), "Zed");
    auto placeholder = std::dynamic_pointer_cast<platform::TextField>(panelPart("txtPseudoDefault"));
    EXPECT_EQ(placeholder->text(), "");
    EXPECT_NE(ArrowFX::instance(), nullptr);

    typePseudo(std::string(35, 'x'));
    // 35 characters are typed and the first 30 stay.
    EXPECT_EQ(tf->text(), std::string(30, 'x'));
    EXPECT_EQ(ArrowFX::instance(), nullptr);  // the focus took the pointer away
}

TEST_F(Tutorial, APseudoTheServerRefusesKeepsStep5WithItsReason) {
    Player::me()->setPseudo("Old");
    toStep(5);
    // 27 characters: the field takes them, the server keeps names to 24.
    typePseudo(std::string(27, 'q'));
    stage->pressKey(platform::KeyboardEvent::ENTER);
    ASSERT_TRUE(saved());
    // The one request shows that the page let the name through and the refusal came from the
    // server. The player's old name and the tutorial's event must both stay as they were until a
    // save succeeds.
    EXPECT_EQ(sent("/user/saveAvatar"), 1u);
    EXPECT_EQ(page->step(), 5);
    EXPECT_EQ(tipText(), tr("tuto.errors.BAD_PSEUDO"));
    EXPECT_EQ(LoaderFX::current(), nullptr);
    EXPECT_EQ(Player::me()->pseudo(), "Old");
    EXPECT_EQ(PlayerManager::getEvent(PlayerManager::EVENT_TUTO_INTRO), 0);

    // Corrected, it goes through and the first match is joined.
    typePseudo("Quinn");
    stage->pressKey(platform::KeyboardEvent::ENTER);
    ASSERT_TRUE(saved());
    ASSERT_TRUE(waitFor([] { return PlayerManager::getEvent(PlayerManager::EVENT_TUTO_INTRO) == 1; }));
    // The join is looked up in the whole history and not in the current page, since the route may
    // already have been left when the join fails.
    ASSERT_TRUE(waitFor([] {
        const auto& h = Navigation::history();
        return std::find(h.begin(), h.end(), "/play") != h.end();
    }));
}

TEST_F(Tutorial, TheBackKeyOnEveryStepKeepsThePageAndAsksToQuit) {
    // Starts at 2, where SetUp stops, and works upwards on one page, since toStep cannot go back.
    // Each round must see its popup gone before the next, or the next back key would reach the old
    // popup.
    for (int n = 2; n <= 5; ++n) {
        SCOPED_TRACE(n);
        toStep(n);
        stage->pressBack();
        run(400);
        EXPECT_EQ(Navigation::currentPage(), page);
        ASSERT_NE(Popup::getPopup("popup_exit_app"), nullptr);
        stage->pressBack();  // no answer counts as no
        ASSERT_TRUE(stage->advanceUntil([] { return Popup::numPopups() == 0; }, 60, 33));
        EXPECT_EQ(Navigation::currentPage(), page);
        EXPECT_TRUE(page->parent() != nullptr);
    }
}

TEST_F(Tutorial, LeavingTheTutorialTakesItAndItsPointerAway) {
    toStep(5);
    ASSERT_NE(ArrowFX::instance(), nullptr);
    Navigation::go("/page/game");
    // The clock does not move after the navigation, so the pointer, the page and the avatar must
    // all be cleared within the call itself. The pointer is reached through a static instance and
    // would otherwise show over the next page.
    EXPECT_EQ(ArrowFX::instance(), nullptr);
    EXPECT_EQ(page->parent(), nullptr);
    EXPECT_TRUE(page->avatar()->disposed());
}

TEST_F(Tutorial, ThePanelsNextArrowPointsTheWayTheLanguageReads) {
    for (auto [language, way] : {std::pair{"fa", "left"}, std::pair{"en", "right"}}) {
        SCOPED_TRACE(language);
        // The language is set before the page is opened, so each pass looks at a panel built under
        // its own language. Persian reads from right to left, hence the arrow to the left.
        I18N::setUserLanguage(language);
        Navigation::go("/page/tuto");
        page = std::dynamic_pointer_cast<TutoPage>(Navigation::currentPage());
        ASSERT_NE(page, nullptr);
        run(3000);
        ASSERT_EQ(page->step(), 2);
        auto next = panelPart("btnNext");
        ASSERT_TRUE(next && next->visible());
        EXPECT_STREQ(test::name(test::arrowPoints(*next)), way);
    }
}

// The tutorial is done once the pseudo is saved, so a join that then fails (here no game
// server answers) leaves it for the home page.
TEST_F(Tutorial, AFailedJoinLeadsToTheHomePageWithTheTutorialDone) {
    toStep(5);
    typePseudo("Zoe");
    stage->pressKey(platform::KeyboardEvent::ENTER);
    // A null current page would also end this wait, so the next line rules it out before the
    // page's name is read.
    ASSERT_TRUE(waitFor([&] { return Navigation::currentPage() != page; }, 20000));
    ASSERT_NE(Navigation::currentPage(), nullptr);
    EXPECT_EQ(Navigation::currentPage()->pageName(), "home");
    EXPECT_EQ(PlayerManager::getEvent(PlayerManager::EVENT_TUTO_INTRO), 1);
    EXPECT_EQ(page->parent(), nullptr);
    EXPECT_EQ(LoaderFX::current(), nullptr);
}
