/*
 * Steps the evolution ceremony and its flying particle through a simulated clock, reading the
 * display, the recorded sounds and the pending timers at chosen moments. The runs in a test add
 * up, so changing one of them moves every check after it. Steps whose time matters are caught by a
 * pair of runs, one stopping a millisecond early and the next crossing the mark.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/view/MatchViewFixture.h"
#include "foundation/ui/Screen.h"
#include "platform/text/TextField.h"
#include "platform/tween/Tween.h"
#include "view/fx/match/EvolFX.h"
#include "view/fx/match/GeneFX.h"
#include "view/game/PlayerAvatar.h"

using namespace zolkavra;
using namespace zolkavra::platform;

namespace {

class Evol : public zolkavra::test::MatchViewApp {
protected:
    // Adds one for each direct child of the "fx" layer named "geneFX"; a particle placed elsewhere
    // or renamed would not be counted.
    static int particles() {
        int n = 0;
        auto fx = layer("fx");
        for (int i = 0; i < fx->numChildren(); ++i) n += fx->getChildAt(i)->name() == "geneFX";
        return n;
    }
};

}  // namespace

TEST_F(Evol, TheCeremonyRunsItsStepsAndItsCallbackBeforeFadingOut) {
    Player::me()->setEvol(3);
    Player::me()->setMaxEvol(4);
    Player::me()->setColor(0xFF2828);
    std::vector<double> calledAt;
    std::shared_ptr<EvolFX> fx;
    // The callback reads fx by reference, so a call made while show() is still running would find
    // it null and record -1. The single 1 expected later therefore proves both that it came after
    // show() returned and that the fade had not begun.
    fx = EvolFX::show([&] { calledAt.push_back(fx ? fx->alpha() : -1); });
    ASSERT_EQ(fx->parent(), layer("popup"));
    auto title = fx->clip()->getChild<MovieClip>("title");
    EXPECT_FALSE(title->visible());
    EXPECT_EQ(title->getChild<TextField>("tf")->text(), "Evolution!");
    EXPECT_DOUBLE_EQ(title->y(), Screen::screenHeight() / 2 - EvolFX::TITLE_ABOVE);
    auto figure = fx->figure();
    ASSERT_TRUE(figure);
    EXPECT_EQ(figure->player()->evol(), 3u);
    EXPECT_EQ(figure->player()->color(), 0xFF2828u);
    EXPECT_FALSE(figure->player()->item().has_value());
    EXPECT_DOUBLE_EQ(figure->x(), EvolFX::FIGURE_START_X);

    run(1000);
    EXPECT_TRUE(title->visible());
    EXPECT_DOUBLE_EQ(figure->x(), 1);
    ASSERT_TRUE(figure->clipPseudo());
    EXPECT_FALSE(figure->clipPseudo()->visible());
    run(2000);  // 3000 ms
    EXPECT_EQ(played("ghost_on").size(), 1u);
    EXPECT_DOUBLE_EQ(figure->alpha(), 0);
    EXPECT_EQ(particles(), EvolFX::PARTICLES);
    // 1000 + 2000 + 3499 stops at 6499 ms, one short of the change from 3 to 4.
    run(3499);
    EXPECT_EQ(figure->player()->evol(), 3u);
    run(1);  // 6500 ms
    EXPECT_EQ(figure->player()->evol(), 4u);
    EXPECT_EQ(figure->currentEvol(), 4u);
    EXPECT_DOUBLE_EQ(figure->alpha(), 1);
    EXPECT_EQ(played("ghost_off").size(), 1u);
    run(1000);
    EXPECT_EQ(figure->currentAnim(), "very_happy");
    EXPECT_EQ(played("evol_up"), (std::vector<double>{0.5}));
    run(1999);
    EXPECT_TRUE(calledAt.empty());
    run(1);  // 9500 ms
    EXPECT_EQ(calledAt, (std::vector<double>{1}));
    // The fade takes the 500 ms after the callback: still on the layer at 9999 ms, gone at 10000.
    run(499);
    EXPECT_EQ(fx->parent(), layer("popup"));
    run(1);
    EXPECT_EQ(fx->parent(), nullptr);
    EXPECT_TRUE(figure->disposed());
    EXPECT_EQ(scheduledFor(fx.get()), 0);
    EXPECT_EQ(calledAt.size(), 1u);
}

TEST_F(Evol, DisposeMidwayLeavesNothingRunning) {
    bool called = false;
    auto fx = EvolFX::show([&] { called = true; });
    // 4000 ms falls after the figure has vanished and before it evolves, so later steps are still
    // pending when it is disposed.
    run(4000);
    auto figure = fx->figure();
    fx->dispose();
    EXPECT_EQ(fx->parent(), nullptr);
    EXPECT_EQ(scheduledFor(fx.get()), 0);
    EXPECT_TRUE(figure->disposed());
    // Takes the clock to 11000 ms, past the 9500 ms at which the callback would have come.
    run(7000);
    EXPECT_FALSE(called);
}

TEST_F(Evol, AParticleFliesOutToItsRingAndComesBackWithAPop) {
    std::vector<double> draws = {0.5, 0.25, 0.0, 0.5, 0.5};  // radius, angle, rotation, delay, tint
    std::size_t next = 0;
    // The values are handed out in the order GeneFX draws them, so a changed draw order would give
    // them to the wrong quantities. Once the list is used up, 0.5 is returned.
    MatchFX::setRandomSource([&] { return next < draws.size() ? draws[next++] : 0.5; });
    const double zoom = Screen::zoom();
    // The start point is given in screen pixels and the target in the layer's own units, hence the
    // zoom on the first pair only; it is divided out again to 100 and 300.
    auto gene = GeneFX::show(100 * zoom, 300 * zoom, 100, 200);
    ASSERT_EQ(gene->parent(), layer("fx"));
    EXPECT_DOUBLE_EQ(gene->x(), 100);
    EXPECT_DOUBLE_EQ(gene->y(), 300);
    // radius 150 straight up (a quarter turn)
    EXPECT_NEAR(gene->target().x, 100, 1e-9);
    EXPECT_NEAR(gene->target().y, 150, 1e-9);
    // The size grows with the radius: 0.5 + 150 / 200 = 1.25.
    EXPECT_DOUBLE_EQ(gene->scaleX(), 0.5 + 150.0 / 200);
    EXPECT_DOUBLE_EQ(gene->delay(), 0.25);
    EXPECT_DOUBLE_EQ(gene->alpha(), 0);
    run(250);
    EXPECT_DOUBLE_EQ(gene->alpha(), 0);
    run(2500);  // out at its target
    EXPECT_NEAR(gene->y(), 150, 1e-9);
    EXPECT_DOUBLE_EQ(gene->alpha(), 1);
    EXPECT_TRUE(played("popup").empty());
    run(499);
    EXPECT_EQ(gene->parent(), layer("fx"));
    // 250 ms of delay, 2500 out and 500 back make the 3250 ms of lifetime().
    run(1);
    EXPECT_EQ(gene->parent(), nullptr);
    EXPECT_EQ(played("popup"), (std::vector<double>{GeneFX::POP_VOLUME}));
    EXPECT_DOUBLE_EQ(gene->lifetime(), 3250);
}
