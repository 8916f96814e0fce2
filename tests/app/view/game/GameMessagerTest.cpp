/*
 * Checks the banner that shows match texts, from the split of its wipe over the lines to the looks
 * it can take. A display with a duration puts a mask over the text field and widens one mask child
 * per line, in turn; a zero duration, a right-to-left language or the blind look shows the text
 * with no mask. Text, look and mask are separate state: hiding the text leaves the other two,
 * while a new display replaces the text and mask but keeps the look.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "app/view/game/BoardFixture.h"
#include "foundation/ui/TextUtil.h"
#include "foundation/utils/I18N.h"
#include "platform/text/TextField.h"
#include "view/game/GameMessager.h"

using namespace zolkavra;
using namespace zolkavra::platform;
using namespace zolkavra::test;

namespace {

struct Banner : BoardApp {
    std::shared_ptr<GameMessager> messager;
    void SetUp() override {
        BoardApp::SetUp();
        messager = GameMessager::create(answers);
        messager->updateLayout();
    }
    // Looked up on each call instead of being kept, so a test reads the field the clip holds now,
    // also after a change of frame.
    std::shared_ptr<TextField> tf() const { return messager->clip()->getChild<TextField>("tf"); }
    // The mask has one child per text line, in line order; a scale of 0 hides the line and 1 shows
    // it whole. It needs a mask, so call it only after a display that wipes.
    double lineScale(int i) const { return messager->wipeMask()->getChildAt(i)->scaleX(); }
};

}  // namespace

TEST(BannerWipe, EachLineTakesItsShareOfTheDurationByWidth) {
    struct Case {
        std::vector<double> widths;
        double duration;
        std::vector<double> times;
    };
    // Each width counts with 4 added: 196 and 96 become 200 and 100, so the first line gets
    // 200/300 of 2000 ms, about 1333, and the second about 667. A single line takes the whole
    // duration, a zero duration gives zeros, and no lines give an empty list.
    for (const Case& c : {Case{{196, 96}, 2000, {2000.0 * 200 / 300, 2000.0 * 100 / 300}},
                          Case{{96}, 500, {500}}, Case{{10, 10, 10}, 0, {0, 0, 0}}, Case{{}, 1000, {}}}) {
        auto t = GameMessager::wipeTimes(c.widths, c.duration);
        ASSERT_EQ(t.size(), c.times.size());
        for (std::size_t i = 0; i < t.size(); ++i) EXPECT_NEAR(t[i], c.times[i], 1e-9);
    }
    auto t = GameMessager::wipeTimes({196, 96}, 2000);
    EXPECT_EQ(std::lround(t[0]), 1333);
    EXPECT_EQ(std::lround(t[1]), 667);
}

TEST_F(Banner, ItsAddedDockedNormalAndEmpty) {
    EXPECT_EQ(messager->parent(), answers);
    EXPECT_EQ(messager->clip()->currentFrameLabel(), GameMessager::NORMAL);
    EXPECT_EQ(tf()->text(), "");
    EXPECT_FALSE(messager->clip()->visible());  // an empty banner draws nothing
    EXPECT_DOUBLE_EQ(messager->y(), 90);
}

TEST_F(Banner, LeftToRightTheLinesWipeInOneAfterTheOther) {
    // A text of two lines: the field breaks it where it is too wide.
    messager->display("A question long enough to take two lines here", nullptr, 2000);
    // Stops the test here if the text did not break, because both lines are read by index below.
    ASSERT_EQ(tf()->numLines(), 2);
    ASSERT_NE(messager->wipeMask(), nullptr);
    EXPECT_EQ(tf()->mask(), messager->wipeMask());
    const auto& lines = tf()->layout().lines();
    // The expected times come from the widths as laid out, so the steps below do not depend on the
    // exact measure of the font.
    auto times = GameMessager::wipeTimes({lines[0].width, lines[1].width}, 2000);
    EXPECT_DOUBLE_EQ(lineScale(0), 0);
    run(times[0] / 2);
    EXPECT_NEAR(lineScale(0), 0.5, 0.05);
    EXPECT_DOUBLE_EQ(lineScale(1), 0);
    // Finishes the first line and goes halfway into the second, which starts only when the first
    // is done.
    run(times[0] / 2 + times[1] / 2);
    EXPECT_DOUBLE_EQ(lineScale(0), 1);
    EXPECT_NEAR(lineScale(1), 0.5, 0.05);
    // The extra 40 ms lets a frame fall after the end of the wipe, so the last scale is exactly 1.
    run(times[1] / 2 + 40);
    EXPECT_DOUBLE_EQ(lineScale(1), 1);
    EXPECT_NE(messager->wipeMask(), nullptr);  // the mask stays until the next display

    messager->display("Short", nullptr, 0);
    EXPECT_EQ(messager->wipeMask(), nullptr);  // at once
    EXPECT_EQ(tf()->mask(), nullptr);
}

TEST_F(Banner, RightToLeftTheTextShowsAtOnce) {
    I18N::setUserLanguage("fa");
    messager->display("game.messages.question_announce", Value::array({3, 10}), 2000);
    EXPECT_EQ(messager->wipeMask(), nullptr);
    // In this language the text is drawn by a replacement of the field, so the wording is checked
    // through shownText() and not through the field itself.
    EXPECT_NE(TextUtil::replacementOf(tf().get()), nullptr);
    EXPECT_EQ(messager->shownText(), TextUtil::translate("game.messages.question_announce", Value::array({3, 10})));
}

TEST_F(Banner, TheBlindLookShowsTheSameTextAtOnceAndBack) {
    messager->display("game.messages.question_announce", Value::array({3, 10}), 500);
    const std::string shown = tf()->text();
    ASSERT_NE(shown.find("3"), std::string::npos);
    // No time has passed since the display, so the 500 ms wipe is still at its start; the change
    // of look has to drop its mask, or the text would stay covered.
    messager->startBlindMode();
    EXPECT_EQ(messager->clip()->currentFrameLabel(), GameMessager::BLIND);
    EXPECT_EQ(tf()->text(), shown);
    EXPECT_EQ(messager->wipeMask(), nullptr);
    messager->display("Which planet is red?", nullptr, 500);  // the question keeps the look
    EXPECT_EQ(messager->clip()->currentFrameLabel(), GameMessager::BLIND);
    messager->endBlindMode();
    EXPECT_EQ(messager->clip()->currentFrameLabel(), GameMessager::NORMAL);
    EXPECT_EQ(tf()->text(), "Which planet is red?");
}

TEST_F(Banner, AnEmptyTextOrHidingEmptiesTheBannerOnly) {
    messager->display("game.messages.missing_players", Value::array({2}), 300);
    EXPECT_NE(tf()->text().find("2"), std::string::npos) << tf()->text();
    EXPECT_NE(messager->wipeMask(), nullptr);
    EXPECT_TRUE(messager->clip()->visible());
    messager->hideText();
    EXPECT_EQ(tf()->text(), "");
    EXPECT_FALSE(messager->clip()->visible());
    EXPECT_NE(messager->wipeMask(), nullptr);  // look and mask unchanged
    // Unlike hideText(), displaying an empty text also removes the mask left by the earlier wipe.
    messager->display("");
    EXPECT_EQ(tf()->text(), "");
    EXPECT_EQ(messager->wipeMask(), nullptr);
    // A text from outside that is no key shows as it came, never as markup.
    messager->display("<b>1 < 2</b>");
    EXPECT_EQ(tf()->text(), "<b>1 < 2</b>");
}
