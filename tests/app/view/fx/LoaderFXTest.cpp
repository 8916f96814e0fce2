/*
 * Checks the busy overlay that LoaderFX keeps as a single current instance on the layer "popup":
 * how start and stop change it, how it is laid out for the screen, and how it holds back taps. The
 * tests reach its parts by name through the current clip, so they need an overlay to be showing at
 * that moment.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "app/AppFixture.h"
#include "foundation/ui/Screen.h"
#include "foundation/utils/I18N.h"
#include "platform/core/MouseEvent.h"
#include "platform/display/Sprite.h"
#include "platform/text/TextField.h"
#include "view/fx/LoaderFX.h"

using namespace zolkavra;
using namespace zolkavra::platform;

namespace {

class Loader : public zolkavra::testing::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        if (HasFatalFailure()) return;
        startApp();
        I18N::setUserLanguage("en");
    }
    // Looks the field up afresh on each call and dereferences current() unchecked, so call it only
    // between start and stop.
    static std::shared_ptr<TextField> tf() { return LoaderFX::current()->clip()->getChild<TextField>("tf"); }
};

}  // namespace

TEST_F(Loader, StartTwiceChangesTheTextAndOneStopEndsIt) {
    LoaderFX::start("ui.connecting");
    auto shown = LoaderFX::current();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->parent(), layer("popup"));
    EXPECT_EQ(tf()->text(), I18N::translate("ui.connecting"));
    LoaderFX::start("ui.loading");
    // The second start reuses the overlay and changes only its text. Starts are not counted, which
    // is why a single stop is enough below.
    EXPECT_EQ(LoaderFX::current(), shown);
    EXPECT_EQ(layer("popup")->numChildren(), 1);
    EXPECT_EQ(tf()->text(), I18N::translate("ui.loading"));
    LoaderFX::start("");
    EXPECT_EQ(tf()->text(), "");

    LoaderFX::stop();
    EXPECT_EQ(LoaderFX::current(), nullptr);
    EXPECT_EQ(shown->parent(), nullptr);
    EXPECT_EQ(layer("popup")->numChildren(), 0);
    LoaderFX::stop();  // none shown: nothing
    LoaderFX::start("ui.reconnecting");
    // The test still holds the first overlay, so a new one cannot be given the same address and
    // pass for it.
    EXPECT_NE(LoaderFX::current(), shown);
}

TEST_F(Loader, CoversTheScreenAndItsAnimationMoves) {
    LoaderFX::start("ui.connecting");
    auto clip = LoaderFX::current()->clip();
    const double W = Screen::screenWidth(), H = Screen::screenHeight();
    auto bg = clip->getChildByName("bg"), bg2 = clip->getChildByName("bg2");
    auto anim = clip->getChild<MovieClip>("anim");
    // The background may reach past the screen, so it has only a lower bound, while bg2 must match
    // the width and end on the bottom edge.
    EXPECT_GE(bg->width(), W - 1e-6);
    EXPECT_GE(bg->height(), H - 1e-6);
    EXPECT_NEAR(bg2->width(), W, 1e-6);
    EXPECT_NEAR(bg2->getBounds(clip.get()).bottom(), H, 1e-6);
    EXPECT_DOUBLE_EQ(tf()->x(), W / 2 - 200);
    // Docked 100 units from the top, then moved down to centre its one line in its box.
    EXPECT_GE(tf()->y(), 100);
    EXPECT_LT(tf()->y(), 100 + tf()->height() / 2);
    ASSERT_NE(anim, nullptr);
    EXPECT_DOUBLE_EQ(anim->x(), W / 2);
    EXPECT_DOUBLE_EQ(anim->y(), H / 2 - 100);

    // The busy animation plays: its blob leaves the ground and comes back.
    EXPECT_TRUE(anim->isPlaying());
    double lowest = 0, highest = 0;
    // One step of 33 ms for each frame, about 30 frames a second, takes the clip through roughly
    // one full cycle. Since y grows downward, highest keeps the smallest value: it must pass -50,
    // and lowest staying at 0 means the blob never sinks below its ground line.
    for (int i = 0; i < anim->totalFrames(); ++i) {
        stage->advance(33);
        const double y = anim->getChildByName("blob")->y();
        lowest = std::max(lowest, y);
        highest = std::min(highest, y);
    }
    EXPECT_LT(highest, -50);
    EXPECT_EQ(lowest, 0);
}

TEST_F(Loader, ATapAnywhereWhileShownReachesNothingBelow) {
    auto below = std::make_shared<Sprite>();
    below->graphics().beginFill(0x00ff00);
    // Fills the whole screen, so every point tapped below has this sprite under it.
    below->graphics().drawRect(0, 0, Screen::screenWidth(), Screen::screenHeight());
    layer("game")->addChild(below);
    int taps = 0;
    below->addEventListener(MouseEvent::CLICK, [&](Event&) { ++taps; });

    LoaderFX::start("ui.loading");
    EXPECT_FALSE(stage->tap(below));
    // The middle and points near the edges of the 540 x 960 stage, where a cover that is too small
    // would show first.
    for (auto [x, y] : {std::pair{1.0, 1.0}, {270.0, 480.0}, {539.0, 959.0}, {10.0, 940.0}, {530.0, 20.0}}) {
        auto hit = stage->tapAt(x, y);
        ASSERT_NE(hit, nullptr);
        auto* overlay = LoaderFX::current().get();
        // The hit may be the overlay itself or something inside it; either way the tap stopped
        // there.
        EXPECT_TRUE(hit.get() == overlay || overlay->contains(hit.get())) << x << "," << y << " " << hit->name();
    }
    EXPECT_EQ(taps, 0);
    LoaderFX::stop();
    // The same tap succeeds once the overlay is gone, which proves that the sprite could be tapped
    // and that the zero above was the overlay's doing.
    EXPECT_TRUE(stage->tap(below));
    EXPECT_EQ(taps, 1);
}
