/*
 * Plays the jingle of each special question type and checks its layer, texts, movement, sounds and
 * end time. Each effect is made by QuestionJingleFX::show() and then driven by run(), which moves
 * a simulated clock, so the times in a test are sums of its runs. The later tests cover what
 * reaches beyond the effect itself: the page background, a bomb's explosion, and the fallback when
 * no match layer exists.
 */
#include <gtest/gtest.h>

#include <string>

#include "Main.h"
#include "app/view/MatchViewFixture.h"
#include "foundation/ui/Screen.h"
#include "foundation/utils/Log.h"
#include "platform/text/TextField.h"
#include "platform/tween/Tween.h"
#include "view/fx/match/QuestionJingleFX.h"

using namespace zolkavra;
using namespace zolkavra::platform;

namespace {

class Jingle : public zolkavra::test::MatchViewApp {
protected:
    // Gives null while no explosion is on the match layer, which the bomb test uses to see it
    // appear.
    static DisplayObjectPtr explosion() { return layer("game_fx")->getChildByName("explosionFX"); }
};

}  // namespace

TEST_F(Jingle, EachTypePlaysItsJingleOnTheMatchLayerAndIsGoneAtItsTime) {
    struct Case {
        const char* type;
        double endMs;
    };
    for (const Case& c : {Case{"glu", 4000}, Case{"blind", 4200}, Case{"ghost", 4500}, Case{"panic", 4100},
                          Case{"bad", 4100}, Case{"bomb", 3600}}) {
        // Recorded sound calls pile up through the loop, so each type starts from an empty list.
        SoundManager::clearCalls();
        auto fx = QuestionJingleFX::show(c.type);
        EXPECT_EQ(fx->parent(), layer("game_fx")) << c.type;
        EXPECT_EQ(fx->clip()->currentLabel(), c.type);
        EXPECT_EQ(played(std::string("jingle_") + c.type).size(), 1u) << c.type;
        EXPECT_DOUBLE_EQ(QuestionJingleFX::lifetime(c.type), c.endMs);
        // Stops one millisecond before the end to show that the effect neither leaves early nor
        // lingers: "glu" is still there at 3999 ms and gone at 4000.
        run(c.endMs - 1);
        EXPECT_EQ(fx->parent(), layer("game_fx")) << c.type;
        run(1);
        EXPECT_EQ(fx->parent(), nullptr) << c.type;
        EXPECT_EQ(scheduledFor(fx.get()), 0) << c.type;
        EXPECT_FALSE(Tween::isTweening(fx)) << c.type;
        run(1000);  // an explosion's frames
    }
}

TEST_F(Jingle, TitleAndDescriptionGoWhereTheFrameHasThem) {
    auto glu = QuestionJingleFX::show("glu");
    EXPECT_EQ(glu->clip()->getChild<TextField>("txtTitle")->text(), "Sticky floor!");
    auto blind = QuestionJingleFX::show("blind");
    auto header = blind->clip()->getChild<MovieClip>("header");
    ASSERT_TRUE(header);
    EXPECT_EQ(header->getChild<TextField>("txtTitle")->text(), "Blind question");
    // The array fills the places in the description. The "<4>" must show as typed and be escaped
    // in the HTML text, or it would be taken for a tag.
    auto bomb = QuestionJingleFX::show("bomb", Value::array({2, "<4>"}));
    const auto desc = bomb->clip()->getChild<TextField>("txtDesc");
    EXPECT_EQ(desc->text(), "Answers 2 and <4> will explode. Keep away!");
    EXPECT_NE(desc->htmlText().find("&lt;4&gt;"), std::string::npos);
}

TEST_F(Jingle, PanicTurnsTheBackgroundToItsPanicFrameAndBadDoesNot) {
    // The background is put on a known frame first, so that a change made by "bad" would show.
    Main::instance()->bg->gotoAndStop(3);
    QuestionJingleFX::show("bad");
    EXPECT_EQ(Main::instance()->bg->currentFrame(), 3);
    auto panic = QuestionJingleFX::show("panic");
    EXPECT_DOUBLE_EQ(panic->y(), QuestionJingleFX::DROP_FROM_Y);
    EXPECT_EQ(Main::instance()->bg->currentFrame(), QuestionJingleFX::PANIC_BACKGROUND_FRAME);
    run(300);
    EXPECT_DOUBLE_EQ(panic->y(), Screen::screenHeight() / 2);
    // At 5300 ms the effect is past its 4100 ms, yet the background keeps the panic frame: the
    // effect does not restore it when it ends.
    run(5000);
    EXPECT_EQ(Main::instance()->bg->currentFrame(), QuestionJingleFX::PANIC_BACKGROUND_FRAME);
}

TEST_F(Jingle, TheBlindHeaderFlickers) {
    auto fx = QuestionJingleFX::show("blind");
    auto header = fx->clip()->getChildByName("header");
    // The header's alpha is sampled at 129, 230, 300, 400 and finally 2700 ms. The values go down
    // and up again, so a sample moved even slightly may land inside another step.
    run(129);
    EXPECT_DOUBLE_EQ(header->alpha(), 1);
    run(1);
    run(100);
    EXPECT_DOUBLE_EQ(header->alpha(), 0.6);
    run(70);  // 300 ms
    EXPECT_DOUBLE_EQ(header->alpha(), 0.8);
    run(100);
    EXPECT_DOUBLE_EQ(header->alpha(), 0.2);
    run(2300);  // 2600 ms: the last step is over
    EXPECT_DOUBLE_EQ(header->alpha(), 1);
}

TEST_F(Jingle, ABombShakesAndItsExplosionOutlivesIt) {
    // A constant source makes the shake predictable: the offset is 5 times the amplitude, so about
    // 0.75 at an amplitude of 0.15.
    MatchFX::setRandomSource([] { return 1.0; });  // the largest shake each frame
    auto fx = QuestionJingleFX::show("bomb");
    run(1700);
    const double x = Screen::screenWidth() / 2;
    EXPECT_DOUBLE_EQ(fx->x(), x);
    run(1250);  // halfway up the shake
    EXPECT_NEAR(fx->shakeAmplitude(), 0.15, 0.01);
    EXPECT_NEAR(fx->x(), x + 5 * fx->shakeAmplitude(), 1e-9);
    // 1700 + 1250 + 549 = 3499 ms, the last moment without an explosion.
    run(549);
    EXPECT_FALSE(explosion());
    run(1);  // 3500 ms
    auto boom = explosion();
    ASSERT_TRUE(boom);
    EXPECT_DOUBLE_EQ(boom->scaleX(), QuestionJingleFX::EXPLOSION_SCALE);
    run(100);
    EXPECT_EQ(fx->parent(), nullptr);
    EXPECT_EQ(boom->parent(), layer("game_fx"));
    // Twenty frames at 30 per second, about 667 ms, counted from the bomb's own end at 3600 ms;
    // the explosion has to remove itself by then.
    run(20 * 1000.0 / 30);
    EXPECT_EQ(boom->parent(), nullptr);
}

TEST_F(Jingle, OutsideAMatchItLandsOnFxAndDisposeCutsItShort) {
    // Without the match layer the effect falls back to "fx", so the explosion is looked for there
    // too.
    Layer::removeLayer("game_fx");
    auto fx = QuestionJingleFX::show("bomb");
    EXPECT_EQ(fx->parent(), layer("fx"));
    run(2000);  // shaking
    fx->dispose();
    EXPECT_EQ(fx->parent(), nullptr);
    EXPECT_EQ(scheduledFor(fx.get()), 0);
    EXPECT_FALSE(Tween::isTweening(fx.get()));
    // The position is taken after dispose() and compared 3000 ms later, at 5000 ms in all, which
    // is past the 3500 ms when the explosion was due.
    const double x = fx->x();
    run(3000);
    EXPECT_DOUBLE_EQ(fx->x(), x);                              // no longer shaken
    EXPECT_FALSE(layer("fx")->getChildByName("explosionFX"));  // its explosion never came
}

TEST_F(Jingle, AnUnknownTypeFromTheServerShowsNothing) {
    // An unknown type still returns an object, so callers need no null check, but it is never put
    // on a layer, schedules nothing and leaves a line in the log.
    auto fx = QuestionJingleFX::show("../../x");
    EXPECT_EQ(fx->parent(), nullptr);
    EXPECT_EQ(scheduledFor(fx.get()), 0);
    EXPECT_NE(Log::bufferToString().find("unknown special"), std::string::npos);
    EXPECT_TRUE(played("jingle_../../x").empty());
}
