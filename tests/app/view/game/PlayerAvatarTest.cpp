/*
 * Exercises PlayerAvatar from its first build to its disposal on a hand-stepped clock, and checks
 * what it displays, plays and leaves behind. A typical test builds a player and an avatar, gives
 * it a command such as animate, moveTo or say, steps the clock with run or stage->advance, then
 * reads the state back. Direct avatars play the model's own clip, while cached ones show bitmaps
 * from a frame sheet shared by avatars of the same look. The random source, the sound log and the
 * frame cache are global: sound counts add up within a test, and a random source must be set
 * before the action that draws from it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "app/view/game/PlayerAvatarFixture.h"
#include "foundation/timer/EventTimer.h"
#include "foundation/timer/Updater.h"
#include "foundation/ui/Screen.h"
#include "platform/text/TextField.h"
#include "platform/tween/Tween.h"
#include "view/fx/avatar/BoumFX.h"
#include "view/fx/avatar/ChatBubbleFX.h"
#include "view/fx/avatar/FogFX.h"
#include "view/game/AvatarFrameCache.h"

using namespace zolkavra;
using namespace zolkavra::platform;

namespace {

// Adds readers for the model's inner "anim" clip and the pseudo's text field, and a way to time an
// animation by stepping the clock. The readers reach through animator(), so the avatar needs a
// player.
class Avatar : public zolkavra::testing::AvatarApp {
protected:
    static int frames(const PlayerAvatarPtr& a) {
        // The model's current frame selects the animation, and the clip called "anim" inside it
        // holds that animation's frames. The count therefore belongs to the animation last
        // selected, and is 0 if the clip is not there.
        auto anim = a->animator()->getChild<MovieClip>("anim");
        return anim ? anim->totalFrames() : 0;
    }
    // Unlike frames, this does not check for a missing clip, so call it only when the model has
    // its "anim" child.
    static int animFrame(const PlayerAvatarPtr& a) { return a->animator()->getChild<MovieClip>("anim")->currentFrame(); }
    static std::string pseudoText(const PlayerAvatarPtr& a) {
        return a->clipPseudo()->getChild<TextField>("tf")->text();
    }
    // Frames until the avatar's animation is no longer `name`; the time it took.
    double untilNot(const PlayerAvatarPtr& a, const std::string& name, double limitMs = 10000) {
        double t = 0;
        // The limit makes an animation that never ends return a time of at least limitMs instead
        // of hanging the test. The result is a whole number of frames, so it can be up to one
        // frame longer than the real duration.
        while (a->currentAnim() == name && t < limitMs) {
            stage->advance(FRAME);
            t += FRAME;
        }
        return t;
    }
};

// ---- the model ---------------------------------------------------------------------------

TEST_F(Avatar, ShowsTheModelOfTheEvolutionClampedIntoOneToEleven) {
    struct Case {
        unsigned evol;
        unsigned shown;
    } cases[] = {{0, 1}, {1, 1}, {6, 6}, {11, 11}, {12, 11}, {4000000000u, 11}};
    for (auto c : cases) {
        auto a = makeAvatar(makePlayer(c.evol));
        ASSERT_TRUE(a->animator()) << c.evol;
        EXPECT_EQ(a->currentEvol(), c.shown) << c.evol;
        EXPECT_EQ(a->animator()->timeline()->asset, "mcAvatar" + std::to_string(c.shown)) << c.evol;
        a->dispose();
    }
}

TEST_F(Avatar, TintsTheBodyPartsGlowsThePlayerAndCutsThePseudo) {
    auto me = makeAvatar(makePlayer(5, 0x008000, "Shahrzad", true));
    auto other = makeAvatar(makePlayer(5, 0x008000, "سلامدوستان"));
    EXPECT_EQ(pseudoText(me), "Shahrz");
    // The cut is at six characters, not bytes. These letters take two bytes each in UTF-8, so a
    // cut at six bytes would leave only three of them.
    EXPECT_EQ(pseudoText(other), "سلامدو");
    // The cut touches the displayed text alone; name() keeps the whole pseudo.
    EXPECT_EQ(me->name(), "Shahrzad");
    ASSERT_EQ(me->animator()->glows().size(), 1u);
    EXPECT_EQ(me->animator()->glows()[0], PlayerAvatar::ME_FILTER);
    EXPECT_EQ(other->animator()->glows()[0], PlayerAvatar::NOT_ME_FILTER);
    int tinted = 0;
    for (auto& part : me->animator()->getChild<MovieClip>("anim")->children())
        if (auto c = std::dynamic_pointer_cast<DisplayObjectContainer>(part))
            if (auto shape = c->getChildByName("clipShape")) {
                // The tint replaces the part's own colour: for 0x008000 the red multiplier is 0
                // and the green offset is 0x80, that is 128.
                EXPECT_EQ(shape->colorTransform().greenOffset, 0x80) << part->name();
                EXPECT_EQ(shape->colorTransform().redMultiplier, 0) << part->name();
                ++tinted;
            }
    // Parts without a "clipShape" are skipped by the loop, so without this count a model with
    // nothing to tint would pass.
    EXPECT_GE(tinted, 2);
    EXPECT_DOUBLE_EQ(me->alpha(), 1);
}

TEST_F(Avatar, WithoutAPlayerShowsADashHalfSeenAndNoFigure) {
    auto a = makeAvatar(nullptr);
    // With no player there is no model, so the calls below must cope with a null animator.
    EXPECT_EQ(a->animator(), nullptr);
    EXPECT_EQ(pseudoText(a), "-");
    EXPECT_DOUBLE_EQ(a->alpha(), PlayerAvatar::NO_PLAYER_ALPHA);
    a->animate("happy");  // nothing to play
    a->say("[happy]");
    EXPECT_EQ(randomSounds("rire_1"), 0);
    // Giving a player later builds the model and restores full opacity on the same avatar.
    a->setPlayer(makePlayer());
    EXPECT_TRUE(a->animator());
    EXPECT_DOUBLE_EQ(a->alpha(), 1);
}

TEST_F(Avatar, ColourZeroDrawsANewRandomColourAtEveryUpdate) {
    double draws[] = {0.25, 0.75, 0.5};
    int i = 0;
    // Numbers are handed out in order, so an extra draw between the two colours would shift the
    // second expectation. With 0.25 the colour is floor(4194303.75) = 4194303, and with 0.75 it is
    // floor(12582911.25) = 12582911.
    AvatarFX::setRandomSource([&] { return draws[i++ % 3]; });
    auto p = makePlayer(2, 0);
    auto a = makeAvatar(p);
    EXPECT_EQ(a->bodyColor(), static_cast<std::uint32_t>(std::floor(0.25 * 0xFFFFFF)));
    auto first = a->animator();
    a->update();
    EXPECT_EQ(a->bodyColor(), static_cast<std::uint32_t>(std::floor(0.75 * 0xFFFFFF)));
    // A new colour means a new model, so a pointer kept from before the update no longer refers to
    // the one in use.
    EXPECT_NE(a->animator(), first);
    p->setColor(0x0000FF);
    a->update();
    // The model is remembered after the update that applied the chosen colour, so that the next
    // update has nothing left to change.
    auto kept = a->animator();
    a->update();
    EXPECT_EQ(a->animator(), kept);  // a chosen colour keeps the model
    EXPECT_EQ(a->bodyColor(), 0x0000FFu);
}

TEST_F(Avatar, StatusDecorationAndThePaleEliminatedFigure) {
    auto p = makePlayer();
    // The status is set before the avatar is built, so this also checks that construction applies
    // it without a call to updateStatus.
    p->setStatus(Player::STATUS_ELIMINATED);
    auto a = makeAvatar(p);
    EXPECT_EQ(a->containerItem()->currentLabel(), "ELIMINATED");
    const auto ct = a->containerAnim()->colorTransform();
    EXPECT_DOUBLE_EQ(ct.redMultiplier, 0.7);
    EXPECT_DOUBLE_EQ(ct.blueOffset, 200);
    EXPECT_DOUBLE_EQ(ct.alphaMultiplier, 0.5);
    // An unknown status falls back to frame 1 of the decoration. It must also clear the pale
    // transform, or a player who is no longer eliminated would stay faded.
    p->setStatus(std::string("NO_SUCH_STATUS"));
    a->updateStatus();
    EXPECT_EQ(a->containerItem()->currentFrame(), 1);
    EXPECT_TRUE(a->containerAnim()->colorTransform().isIdentity());
    p->setStatus(std::string(Player::STATUS_FIRST));
    a->updateStatus();
    EXPECT_EQ(a->containerItem()->currentLabel(), "FIRST");
}

TEST_F(Avatar, WearsAnItemOnceAndTakesItOffOnlyByRemoveItem) {
    auto p = makePlayer();
    p->setItem(std::string("party_hat"));
    auto a = makeAvatar(p);
    ASSERT_EQ(a->itemId(), "party_hat");
    auto bitmap = a->itemBitmap();
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->parent(), a->containerItem());
    // Putting on the item already worn keeps the same bitmap, so the tile is not replaced.
    a->setItem("party_hat");
    EXPECT_EQ(a->itemBitmap(), bitmap);
    // Clearing the item on the player and updating the status leaves it on the avatar; removeItem
    // is what takes it off.
    p->setItem(std::nullopt);
    a->updateStatus();
    EXPECT_EQ(a->itemId(), "party_hat");
    // The bitmap object exists before its pixels do. The tile arrives later from the items address
    // that the fixture points at its own server, hence the wait.
    ASSERT_TRUE(waitFor([&] { return bitmap->bitmapData() && !bitmap->bitmapData()->empty(); }));  // the tile came
    a->removeItem();
    EXPECT_FALSE(a->itemId());
    EXPECT_EQ(bitmap->parent(), nullptr);
}

// Drawn directly, the item container follows the anchor on every step, turned with the body.
TEST_F(Avatar, DirectItemPlacementFollowsTheAnchor) {
    auto a = makeAvatar(makePlayer(9), false, 1.5);
    // The empty name stands for the figure as built, before any animate call or clock step, so the
    // placement must already be right then.
    for (const char* name : {"", "happy", "angry"}) {
        if (*name) a->animate(name);
        for (int i = 0; i < 5; ++i) {
            if (*name) stage->advance(FRAME);
            auto body = a->animator()->getChild<MovieClip>("anim")->getChild<DisplayObjectContainer>("body");
            auto anchor = body->getChildByName("c_item");
            // The anchor sits deep inside the turned and scaled body. Its origin goes to global
            // coordinates and back into the space of clip(), which is where the container's
            // position is compared.
            const Point at = a->clip()->globalToLocal(anchor->localToGlobal({0, 0}));
            EXPECT_NEAR(a->containerItem()->x(), at.x, 1e-9) << name;
            EXPECT_NEAR(a->containerItem()->y(), at.y, 1e-9) << name;
            EXPECT_NEAR(a->containerItem()->rotation(), body->rotation(), 1e-9) << name;
            // The anchor's own scale is multiplied by the avatar's 1.5, so an anchor scaled by 0.8
            // gives the container a scale of 1.2.
            EXPECT_NEAR(a->containerItem()->scaleX(), anchor->scaleX() * 1.5, 1e-9) << name;
        }
    }
}

TEST_F(Avatar, ScaleMovesThePseudoScalesTheShadowAndEmptiesTheCache) {
    auto a = makeAvatar(makePlayer(), true, 1);
    a->animate("wait");
    run(500);
    // More than one cached frame is needed here, or the check after setScale could not tell an
    // emptied cache from an untouched one.
    EXPECT_GT(a->cacheSize(), 1u);
    a->setScale(2);
    EXPECT_LE(a->cacheSize(), 1u);  // only the frame shown now, drawn again
    EXPECT_DOUBLE_EQ(a->clipPseudo()->y(), 35);
    EXPECT_DOUBLE_EQ(a->shadow()->scaleX(), 2);
    // The entry keeps the item's scale without the avatar's, so dividing by it leaves exactly the
    // 2 that was set.
    EXPECT_DOUBLE_EQ(a->containerItem()->scaleX() / a->cacheEntry(1, a->animFrame())->itemScale, 2);
}

// ---- animations --------------------------------------------------------------------------

// Each counted animation plays its passes of (frames)/30 s, then "wait"; at evolution 7
// "bravo" plays once.
TEST_F(Avatar, AnimationTablePlaysItsPassesThenWaits) {
    struct Case {
        const char* name;
        int id;
        int plays;
        // The evolution defaults to 3, so a row names one only where the number of passes depends
        // on it.
        unsigned evol = 3;
    } cases[] = {{"angry", 2, 3},   {"happy", 5, 2},  {"very_happy", 6, 1}, {"blink", 7, 1},
                 {"bravo", 8, 3},   {"bravo", 8, 1, 7}, {"sing", 9, 2},     {"snore", 10, 2},
                 {"shame", 11, 1},  {"whistle", 12, 2}};
    for (const auto& c : cases) {
        auto a = makeAvatar(makePlayer(c.evol));
        a->animate(c.name);
        EXPECT_EQ(a->animator()->currentFrame(), c.id) << c.name;
        // Three passes of a 20-frame animation would be expected to last 3 * 20 * 1000 / 30 = 2000
        // ms.
        const double expected = c.plays * frames(a) * 1000.0 / 30;
        // frames(a) has to be read before this call, because the model stands on "wait" afterwards
        // and would give that animation's count.
        const double took = untilNot(a, c.name);
        EXPECT_EQ(a->currentAnim(), "wait") << c.name;
        EXPECT_GE(took, expected - 1) << c.name << " at " << c.evol;
        // A pass can only be seen to end on a clock step, so one frame of delay is allowed for
        // each pass. With three passes of 20 frames, 1999 to 2101 ms is accepted.
        EXPECT_LE(took, expected + c.plays * FRAME + 1) << c.name << " at " << c.evol;
        // Frame 1 is "wait". The fixture's random value of 0.5 rules out a blink, which would put
        // the model on frame 7 while the name stayed "wait".
        EXPECT_EQ(a->animator()->currentFrame(), 1) << c.name;
        a->dispose();
    }
}

TEST_F(Avatar, EndlessAnimationsLoopAndBoumHoldsItsLastFrameInBothModes) {
    for (bool cache : {false, true}) {
        auto a = makeAvatar(makePlayer(), cache);
        for (const char* name : {"wait", "move", "move_panic"}) {
            a->animate(name);
            run(5000);
            EXPECT_EQ(a->currentAnim(), name);
            // The object being tweened depends on the mode: the avatar itself when frames come
            // from the cache, the model's "anim" clip when it is drawn directly.
            EXPECT_TRUE(Tween::isTweening(cache ? static_cast<const void*>(a.get())
                                                : a->animator()->getChild<MovieClip>("anim").get()))
                << name << cache;
        }
        a->animate("boum");
        run(3000);
        EXPECT_EQ(a->currentAnim(), "boum");
        EXPECT_EQ(a->animId(), 13);
        if (cache) {
            // This holds only if the frame shown has a cache entry; otherwise the right side
            // becomes -1, which no frame number equals.
            EXPECT_EQ(a->animFrame(), a->cacheEntry(13, a->animFrame()) ? a->animFrame() : -1);
            EXPECT_NE(a->cacheEntry(13, 20), nullptr);
            EXPECT_EQ(a->animFrame(), 20);
        } else {
            // In direct mode the last frame is read from the clip itself, which still stands on
            // "boum".
            EXPECT_EQ(animFrame(a), frames(a));
        }
        a->dispose();
    }
}

TEST_F(Avatar, UnknownNameStopsTheFigureWhereItIs) {
    auto a = makeAvatar(makePlayer());
    a->animate("happy");
    run(200);
    // After 200 ms "happy" is part way through, so holding this frame can be told apart from a
    // return to the start.
    const int at = animFrame(a);
    a->animate("dance");
    // The unknown name is still recorded as the current one, so currentAnim can return a name that
    // has no animation.
    EXPECT_EQ(a->currentAnim(), "dance");
    run(1000);
    EXPECT_EQ(animFrame(a), at);
}

// Each pass of "wait" is a blink with a chance of 6 %.
TEST_F(Avatar, WaitBlinksInSixPassesOfAHundred) {
    // The fixed seed gives the same numbers on each run, so the statistical check below cannot
    // fail by chance.
    std::mt19937 engine(1234);
    AvatarFX::setRandomSource([&] { return std::uniform_real_distribution<double>(0, 1)(engine); });
    auto a = makeAvatar(makePlayer());
    a->animate("wait");
    int passes = 0, blinks = 0;
    for (int i = 0; i < 3000; ++i) {
        stage->advance(1001);  // at most one pass ends a frame
        ++passes;
        // A blink takes place inside "wait": animId becomes 7 while currentAnim keeps its name.
        // Code that needs to know about a blink has to look at the id.
        blinks += a->animId() == 7;
        EXPECT_EQ(a->currentAnim(), "wait");
    }
    // For 3000 passes this accepts 135 to 225 blinks around the expected 180. The standard
    // deviation of the share is about 0.0043, so the tolerance is roughly three and a half of
    // them.
    EXPECT_NEAR(static_cast<double>(blinks) / passes, 0.06, 0.015);

    AvatarFX::setRandomSource([] { return 0.0599; });
    a->animate("wait");
    EXPECT_EQ(a->animId(), 7);
    // The comparison is strict: 0.0599 blinks and exactly 0.06 does not.
    AvatarFX::setRandomSource([] { return 0.06; });
    a->animate("wait");
    EXPECT_EQ(a->animId(), 1);
}

TEST_F(Avatar, AFixedAvatarNeverChangesFrameAndInCacheShowsFrameOne) {
    auto direct = makeAvatar(makePlayer());
    direct->setFixed(true);
    direct->animate("happy");
    run(1000);
    // A fixed avatar drawn directly does not even move to the animation asked for: the model stays
    // on "wait" at frame 1, not on 5 for "happy". The cached one below does switch, but only to
    // the first frame.
    EXPECT_EQ(direct->animator()->currentFrame(), 1);
    EXPECT_FALSE(Tween::isTweening(direct->animator()->getChild<MovieClip>("anim")));

    auto cached = makeAvatar(makePlayer(), true);
    cached->setFixed(true);
    cached->animate("angry");
    EXPECT_EQ(cached->animId(), 2);
    EXPECT_EQ(cached->animFrame(), 1);
    EXPECT_NE(cached->cacheEntry(2, 1), nullptr);
    run(1000);
    EXPECT_EQ(cached->animFrame(), 1);
    EXPECT_EQ(cached->cacheSize(), 2u);  // frame 1 of wait at build, frame 1 of angry
}

// ---- the frame cache ---------------------------------------------------------------------

TEST_F(Avatar, CachedFramesAreDrawnOnceAtDeviceResolutionWithTheGlowBakedIn) {
    auto me = makeAvatar(makePlayer(4, 0x0000FF, "Me", true), true, 1.5);
    auto other = makeAvatar(makePlayer(4, 0x0000FF, "You"), true, 1.5);
    for (auto& a : {me, other}) a->animate("wait");
    // The first run is long enough for one full pass of "wait", so each of its frames is in the
    // cache. The second plays them again and must leave the count as it is.
    run(1100);
    const int n = frames(me);  // the model stands on the animation it drew last
    EXPECT_EQ(me->cacheSize(), static_cast<std::size_t>(n));
    run(2000);
    EXPECT_EQ(me->cacheSize(), static_cast<std::size_t>(n));  // no frame drawn twice

    const auto* e = me->cacheEntry(1, 1);
    ASSERT_NE(e, nullptr);
    auto anim = me->animator()->getChild<MovieClip>("anim");
    anim->gotoAndStop(1);
    const Rect b = anim->getBounds(me->animator().get());
    // The glow margin is given in scaled units, so it is divided by 1.5 to be added to bounds
    // measured in the model's own units.
    const double zoom = Screen::zoom(), margin = PlayerAvatar::GLOW_MARGIN / 1.5;
    // The corner is rounded down to a whole model unit before scaling. With a left bound of -20.3
    // and a margin of 8, left is floor(-28.3) = -29 and the entry's x is -43.5.
    const double left = std::floor(b.x - margin), top = std::floor(b.y - margin);
    EXPECT_DOUBLE_EQ(e->x, left * 1.5);
    EXPECT_DOUBLE_EQ(e->y, top * 1.5);
    // The size runs from the rounded corner, not from the bounds, so the part gained by rounding
    // is included. Rounding up at the end keeps a partly covered last pixel.
    EXPECT_EQ(e->bitmap->width(), static_cast<int>(std::ceil((b.right() + margin - left) * 1.5 * zoom)));
    EXPECT_EQ(e->bitmap->height(), static_cast<int>(std::ceil((b.bottom() + margin - top) * 1.5 * zoom)));
    EXPECT_TRUE(me->animator()->parent() == nullptr);  // the model is never on the display

    // The halo: pixels that the frame drawn without its glow leaves transparent. It is white
    // around the local player's figure and grey around the other's.
    auto haloColour = [&](const PlayerAvatarPtr& a) {
        const auto* entry = a->cacheEntry(1, 1);
        auto model = a->animator();
        // Frame 1 of the model is "wait"; it is selected before the "anim" child is fetched,
        // because the child belongs to the frame shown.
        model->gotoAndStop(1);
        model->getChild<MovieClip>("anim")->gotoAndStop(1);
        const auto glows = model->glows();
        // The glow is taken off the avatar's own model for one drawing and put back below, or
        // later frames drawn from this model would lack it.
        model->setGlows({});
        BitmapData plain(entry->bitmap->width(), entry->bitmap->height(), true);
        const double k = 1.5 * zoom;
        // The entry's corner already contains the 1.5, so it is multiplied by the zoom alone. At
        // zoom 2 with a corner of -43.5, the model's -29 lands at -29 * 3 + 87 = 0, which lines
        // the plain figure up with the cached bitmap pixel for pixel.
        plain.draw(*model, Matrix{k, 0, 0, k, -entry->x * zoom, -entry->y * zoom}, nullptr, true);
        model->setGlows(glows);
        long sum = 0, n = 0;
        for (int y = 0; y < plain.height(); ++y)
            for (int x = 0; x < plain.width(); ++x) {
                const auto p = entry->bitmap->getPixel32(x, y);
                // Skips the figure itself and the faint outer edge of the halo, where the alpha is
                // below half.
                if ((plain.getPixel32(x, y) >> 24) != 0 || (p >> 24) < 128) continue;
                // The red channel is enough to tell white from grey, since the two differ in
                // brightness.
                sum += (p >> 16) & 0xFF;
                ++n;
            }
        EXPECT_GT(n, 100);
        return n ? sum / n : -1;
    };
    EXPECT_GT(haloColour(me), 230);
    // 0x4F is 79, so an average from 67 to 91 passes.
    EXPECT_NEAR(haloColour(other), 0x4F, 12);
}

TEST_F(Avatar, CachedItemPlacementComesFromTheAnchor) {
    auto a = makeAvatar(makePlayer(11), true, 2);
    a->animate("wait");
    const auto* e = a->cacheEntry(1, 1);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(a->containerItem()->parent(), a->containerAnim());
    EXPECT_DOUBLE_EQ(a->containerItem()->x(), e->itemX);
    // The cached position is used as it stands, while the cached scale is still multiplied by the
    // avatar's 2, giving about 1.64 here.
    EXPECT_DOUBLE_EQ(a->containerItem()->scaleX(), e->itemScale * 2);
    EXPECT_NEAR(e->itemScale, 0.82, 0.01);
    EXPECT_LT(e->itemY, -40);  // over the head
}

// ---- walking -----------------------------------------------------------------------------

TEST_F(Avatar, WalksToAPointCountingFootstepsAndArrives) {
    auto a = makeAvatar(makePlayer(), false, 1, 0, 400);
    int reached = 0;
    double reachedAt = 0, t = 0;
    a->targetReached().add([&](PlayerAvatar& who) {
        EXPECT_EQ(&who, a.get());
        ++reached;
        // t is increased after the clock step, so this records the time at which the arriving
        // frame began. That is why the check below allows a full frame of difference.
        reachedAt = t;
    });
    const double facing = a->containerAnim()->scaleX();
    a->moveTo(600, 400, std::nullopt, false);  // "auto": 2 s, 6 footsteps
    EXPECT_EQ(a->currentAnim(), "move");
    EXPECT_FALSE(a->clipPseudo()->visible());
    EXPECT_EQ(a->nextJumps(), 6);
    EXPECT_EQ(a->jumps() + a->nextJumps(), 6);
    EXPECT_DOUBLE_EQ(a->containerAnim()->scaleX(), -facing);  // turned to the right
    stage->advance(332);
    EXPECT_EQ(a->jumps(), 0);
    // Six footsteps in 2000 ms are 333.3 ms apart, and the first is already counted at 333 ms.
    stage->advance(1);
    EXPECT_EQ(a->jumps(), 1);
    t = 333;
    while (t < 3000) {
        stage->advance(FRAME);
        t += FRAME;
    }
    EXPECT_EQ(reached, 1);
    EXPECT_NEAR(reachedAt, 2000, FRAME + 1);
    // Six timed footsteps and one more for the arrival. nextJumps covers only the timed ones.
    EXPECT_EQ(a->jumps(), 7);
    EXPECT_EQ(a->nextJumps(), 0);
    EXPECT_EQ(randomSounds("step", 0.3), 7);
    EXPECT_DOUBLE_EQ(a->x(), 600);
    EXPECT_EQ(a->currentAnim(), "wait");
    EXPECT_TRUE(a->clipPseudo()->visible());

    a->moveTo(600, 400);  // the same target: nothing
    EXPECT_EQ(a->currentAnim(), "wait");
    a->moveTo(540, 400);  // 60 units of panic: 0.2 s, no footstep but the arrival's
    EXPECT_EQ(a->nextJumps(), 0);
    // Moving left brings back the scale of the freshly built figure, so the figure faces left by
    // default.
    EXPECT_DOUBLE_EQ(a->containerAnim()->scaleX(), facing);
    run(300);
    EXPECT_EQ(a->jumps(), 8);
    // The arrival of a panic walk has its own sound, so the "step" count does not tell how many
    // footsteps were made in all.
    EXPECT_EQ(randomSounds("boing_1", 0.5), 1);
    EXPECT_EQ(reached, 2);
}

TEST_F(Avatar, AWalkOfNoTimePlacesArrivesAndCountsOneFootstep) {
    auto a = makeAvatar(makePlayer());
    int reached = 0;
    a->targetReached().add([&](PlayerAvatar&) { ++reached; });
    // The checks follow with no clock step between, so a walk of zero duration has to finish,
    // listeners included, before moveTo returns.
    a->moveTo(250, 300, 0.0);
    EXPECT_DOUBLE_EQ(a->x(), 250);
    EXPECT_DOUBLE_EQ(a->y(), 300);
    EXPECT_EQ(a->jumps(), 1);
    EXPECT_EQ(reached, 1);
    EXPECT_EQ(a->currentAnim(), "wait");
}

TEST_F(Avatar, ANewWalkTurnsStopsTheFirstAndRestartsTheCount) {
    auto a = makeAvatar(makePlayer(), false, 1, 0, 400);
    const double facing = a->containerAnim()->scaleX();
    a->moveTo(600, 400, std::nullopt, false);
    // At 500 ms the first footstep, at 333 ms, has been made and the second, at 666 ms, has not.
    run(500);
    EXPECT_EQ(a->jumps(), 1);
    const double at = a->x();
    a->moveTo(0, 400, 1.0, false);  // back to the left in 1 s: 3 footsteps
    EXPECT_DOUBLE_EQ(a->containerAnim()->scaleX(), facing);
    EXPECT_EQ(a->nextJumps(), 3);
    // jumps is a running total across walks and keeps its 1, while nextJumps starts again for the
    // new walk.
    EXPECT_EQ(a->jumps(), 1);
    stage->advance(1);
    // The first walk went right, so an x greater than before would mean that its tween was still
    // moving the figure.
    EXPECT_LE(a->x(), at);  // the first walk moves no more
    run(1100);
    // One footstep from the broken-off walk, three from the new one and one for its arrival. A
    // leftover footstep of the first walk would make it six.
    EXPECT_EQ(a->jumps(), 1 + 3 + 1);
    EXPECT_DOUBLE_EQ(a->x(), 0);
}

TEST_F(Avatar, ArrivalShowsThePseudoOnlyToTheFirstThreeOfAZone) {
    struct Case {
        int answerId, answerRank;
        bool me, shown;
    } cases[] = {{0, 9, false, true}, {2, 1, false, true}, {2, 3, false, false}, {2, 5, true, true}};
    for (auto c : cases) {
        auto p = makePlayer(3, 0xFF2828, "P", c.me);
        p->setAnswerId(c.answerId);
        p->setAnswerRank(c.answerRank);
        auto a = makeAvatar(p);
        a->moveTo(200, 400, 0.1);
        EXPECT_FALSE(a->clipPseudo()->visible());
        run(200);
        EXPECT_EQ(a->clipPseudo()->visible(), c.shown) << c.answerId << " " << c.answerRank;
        a->dispose();
    }
}

// ---- speech ------------------------------------------------------------------------------

TEST_F(Avatar, EmotesAnimateAndSoundAndMuteAnotherPlayerTenSeconds) {
    struct Case {
        const char* message;
        const char* animation;
        const char* group;
        double volume;
    } cases[] = {{"[happy]", "happy", "rire_1", 0.3},
                 {"[angry]", "angry", "grrr_1", 1},
                 {"[bravo]", "bravo", "clap", 0.5},
                 {"[shame]", "shame", "oups", 0.5}};
    for (auto c : cases) {
        auto other = makeAvatar(makePlayer());
        // say animates only a figure that already has an animation, so without this the emote
        // would be heard but not seen.
        other->animate("wait");
        other->say(c.message);
        EXPECT_EQ(other->currentAnim(), c.animation);
        EXPECT_EQ(randomSounds(c.group, c.volume), 1) << c.message;
        EXPECT_FALSE(other->soundCoolDownOk());
        // Another player's emote starts the mute, so the repeat adds no sound and the count stays
        // at 1.
        other->say(c.message);
        EXPECT_EQ(randomSounds(c.group), 1) << "muted " << c.message;
        // The extra frame makes sure that the clock has passed the end of the mute when it is
        // checked.
        run(PlayerAvatar::MUTE_MS + FRAME);
        EXPECT_TRUE(other->soundCoolDownOk());
        other->say(c.message);
        EXPECT_EQ(randomSounds(c.group), 2) << c.message;
        other->dispose();
    }
    auto me = makeAvatar(makePlayer(3, 0xFF2828, "Me", true));
    me->animate("wait");
    // The local player is never put on cooldown here: three emotes in a row make three sounds.
    for (int i = 0; i < 3; ++i) me->say("[angry]");
    EXPECT_EQ(randomSounds("grrr_1"), 2 + 3);  // 2 from the cases, 3 of mine
    EXPECT_TRUE(me->soundCoolDownOk());
    // The second argument turns the sound off but not the animation, so the "rire_1" count stays
    // at the 2 made by the first case.
    me->say("[happy]", false);
    EXPECT_EQ(randomSounds("rire_1"), 2);
    EXPECT_EQ(me->currentAnim(), "happy");
}

TEST_F(Avatar, DuringAWalkAnEmoteSoundsButDoesNotAnimate) {
    auto a = makeAvatar(makePlayer());
    // With no further arguments moveTo is a panic walk, whose animation must not be interrupted by
    // the emote.
    a->moveTo(400, 400);
    a->say("[happy]");
    EXPECT_EQ(a->currentAnim(), "move_panic");
    EXPECT_EQ(randomSounds("rire_1"), 1);
    // Before any animation nothing is animated either.
    auto b = makeAvatar(makePlayer());
    b->say("[angry]");
    EXPECT_EQ(b->currentAnim(), "");
}

TEST_F(Avatar, HelloPlaysAGreetingEvenWhenMuted) {
    auto a = makeAvatar(makePlayer());
    a->say("[angry]");
    ASSERT_FALSE(a->soundCoolDownOk());
    // The greeting has to get past two obstacles: the mute started by "[angry]" and the sound
    // argument set to false.
    a->say("[hello]", false);
    int greetings = 0;
    for (auto& c : SoundManager::calls())
        if (c.op == "playRandom" && c.args["volume"] == 0.6) {
            const std::string g = c.args["group"];
            // Which greeting is played depends on the language and the hour at which the test
            // runs, so any name from the lists is accepted. The volume of 0.6 keeps the "[angry]"
            // sound, played at 1, out of the count.
            EXPECT_TRUE(g == "fx/hello" || g == "fx/yolo" || g.starts_with("fx/good") || g == "fx/salut" ||
                        g == "fx/coucou" || g.starts_with("fx/bon"))
                << g;
            ++greetings;
        }
    EXPECT_EQ(greetings, 1);
}

TEST_F(Avatar, GreetingListByLanguageAndHour) {
    struct Case {
        const char* language;
        int hour;
        std::vector<std::string> extra;
    } cases[] = {{"en", 0, {"goodmorning"}},    {"en", 11, {"goodmorning"}},  {"fa", 12, {"goodafternoon"}},
                 {"en", 17, {"goodafternoon"}}, {"en", 18, {"goodevening"}},  {"fr", 18, {"salut", "coucou", "bonjour"}},
                 {"fr", 19, {"salut", "coucou", "bonsoir"}}};
    for (const auto& c : cases) {
        std::vector<std::string> expected = {"hello", "hello", "hello", "yolo"};
        expected.insert(expected.end(), c.extra.begin(), c.extra.end());
        // The vectors are compared as they stand, so the order and the three entries of "hello"
        // are part of what must be kept.
        EXPECT_EQ(PlayerAvatar::greetings(c.language, c.hour), expected) << c.language << " " << c.hour;
    }
}

TEST_F(Avatar, ChatTextShowsABubbleWithoutItsFirstBrackets) {
    auto a = makeAvatar(makePlayer(), false, 2);
    a->say("[chat.hi]");
    a->say("[a] and [b]", true, true);
    auto shown = ChatBubbleFX::shown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0]->textKey(), "chat.hi");
    EXPECT_EQ(shown[0]->parent(), gameFx());
    // Only the first opening and the first closing bracket are removed, so the later pair stays in
    // the text.
    EXPECT_EQ(shown[1]->textKey(), "a and [b]");
    // The third argument of say moves the bubble from the effect layer of the game to the "fx"
    // layer.
    EXPECT_EQ(shown[1]->parent(), layer("fx"));
    const Point p = a->screenPosition();
    // The offset is added in screen pixels before the division by the zoom. At zoom 2, a figure at
    // (200, 800) gets its bubble at (106, 385).
    EXPECT_NEAR(shown[0]->x(), (p.x + 12) / Screen::zoom(), 1e-9);
    EXPECT_NEAR(shown[0]->y(), (p.y - 30) / Screen::zoom(), 1e-9);
}

// ---- looks -------------------------------------------------------------------------------

TEST_F(Avatar, BoumHidesTheFigureUntilTheNextAnimation) {
    auto a = makeAvatar(makePlayer(6));
    a->moveTo(700, 400);  // facing right
    a->boum();
    auto fx = a->boumFX();
    ASSERT_TRUE(fx);
    EXPECT_EQ(fx->parent(), gameFx());
    EXPECT_LT(fx->clip()->scaleX(), 0);  // mirrored with the figure
    EXPECT_FALSE(a->containerAnim()->visible());
    EXPECT_FALSE(a->containerItem()->visible());
    // The walk had hidden the pseudo. boum ends that walk without an arrival, so it has to show
    // the pseudo itself.
    EXPECT_TRUE(a->clipPseudo()->visible());
    EXPECT_FALSE(Tween::isTweening(a));  // the walk stopped
    // A second boum replaces the effect and disposes the first. The pointer held by the test keeps
    // the old effect readable.
    a->boum();
    EXPECT_TRUE(fx->disposed());
    a->animate("wait");
    EXPECT_EQ(a->boumFX(), nullptr);
    EXPECT_TRUE(a->containerAnim()->visible());
    EXPECT_TRUE(a->animator()->visible());
}

TEST_F(Avatar, GhostFadesWithSmokeAndBlindFogsUntilToldNot) {
    auto a = makeAvatar(makePlayer());
    a->ghost();
    EXPECT_DOUBLE_EQ(a->alpha(), 0);
    a->ghost(false);
    EXPECT_DOUBLE_EQ(a->alpha(), 1);
    int smokes = 0;
    // kind() returns a C string, so it is turned into a std::string to compare the text and not
    // the addresses.
    for (auto& c : gameFx()->children()) smokes += std::string(c->kind()) == "SmokeFX";
    // Both disappearing and coming back make smoke. The clock has not moved, so both clouds are
    // still on the layer.
    EXPECT_EQ(smokes, 2);

    a->blind();
    std::shared_ptr<DisplayObject> fog;
    for (auto& c : gameFx()->children())
        if (std::string(c->kind()) == "FogFX") fog = c;
    ASSERT_TRUE(fog);
    run(5000);
    EXPECT_EQ(fog->parent(), gameFx());
    a->blind(false);
    // The fog does not vanish at once when blind is turned off; it must have left the layer after
    // 1.1 s.
    run(1100);
    EXPECT_EQ(fog->parent(), nullptr);
}

TEST_F(Avatar, PointsGlueAndTheStarsOfVeryHappy) {
    auto a = makeAvatar(makePlayer());
    auto count = [&](const char* kind) {
        int n = 0;
        for (auto& c : gameFx()->children()) n += std::string(c->kind()) == kind;
        return n;
    };
    // The clock stands still throughout this test, so no effect can end and the counts are those
    // of the effects created. Zero points make none, while a negative number does.
    a->addPoints(0);
    EXPECT_EQ(count("AddPointFX"), 0);
    a->addPoints(-2);
    EXPECT_EQ(count("AddPointFX"), 1);
    a->glue();
    EXPECT_EQ(count("GlueFX"), 1);
    a->animate("very_happy");
    EXPECT_EQ(count("StarsFX"), 1);
    a->animate("bravo");
    a->animate("shame");
    EXPECT_EQ(count("GenericFX"), 2);
}

// ---- selfie and the end ------------------------------------------------------------------

TEST_F(Avatar, SelfieIsOfTheAskedSizeWithoutPseudoShadowOrGlow) {
    auto a = makeAvatar(makePlayer(8, 0xFF0080, "Me", true), false, 1);
    a->animate("wait");
    struct Case {
        int w, h;
        // The third argument of getSelfie asks for the glow to be kept.
        bool keep;
    } cases[] = {{200, 200, false}, {50, 50, false}, {120, 80, true}};
    for (auto c : cases) {
        auto bmp = a->getSelfie(c.w, c.h, c.keep);
        EXPECT_EQ(bmp->width(), c.w);
        EXPECT_EQ(bmp->height(), c.h);
        EXPECT_TRUE(bmp->transparent());
        if (c.w == 200) {
            EXPECT_EQ(bmp->getPixel32(0, 0) >> 24, 0u);  // room around the figure
        }
        EXPECT_GT(bmp->getPixel32(c.w / 2, c.h / 2 - 5) >> 24, 0u) << c.w;  // the body above the origin
        // The picture is taken from the live figure with parts hidden, so the pseudo, the shadow
        // and the glow must be back when getSelfie returns.
        EXPECT_TRUE(a->clipPseudo()->visible());
        EXPECT_TRUE(a->shadow()->visible());
        EXPECT_EQ(a->animator()->glows().size(), 1u);
    }
    // A pseudo hidden beforehand must stay hidden: getSelfie restores the earlier state and does
    // not simply show it again.
    a->hidePseudo();
    a->getSelfie();
    EXPECT_FALSE(a->clipPseudo()->visible());
}

// A cached figure's selfie leaves its baked glow out unless asked to keep it, as a drawn one does.
TEST_F(Avatar, CachedSelfieLeavesTheBakedGlowOut) {
    auto opaque = [](const BitmapData& bmp) {
        int n = 0;
        for (int y = 0; y < bmp.height(); ++y)
            for (int x = 0; x < bmp.width(); ++x) n += (bmp.getPixel32(x, y) >> 24) > 0;
        return n;
    };
    auto drawn = makeAvatar(makePlayer(5, 0x008000, "Me", true));
    auto cached = makeAvatar(makePlayer(5, 0x008000, "Me", true), true);
    drawn->animate("wait");
    cached->animate("wait");
    const int plain = opaque(*drawn->getSelfie());
    // The two ways of drawing may differ by 2 % of the pixels: for 10000 that is 200 either way.
    // The glow must add more than 10 %, so the two outcomes cannot be confused.
    EXPECT_NEAR(opaque(*cached->getSelfie()), plain, plain / 50);
    EXPECT_GT(opaque(*cached->getSelfie(200, 200, true)), plain + plain / 10);
    EXPECT_EQ(cached->animator()->parent(), nullptr);  // back off the display
    // Child 0 must be visible again after the selfie, or the figure would disappear from the game.
    EXPECT_TRUE(cached->containerAnim()->getChildAt(0)->visible());
    // A selfie adds nothing to the cache: the one frame of "wait" is still the only entry.
    EXPECT_EQ(cached->cacheSize(), 1u);
}

// Dispose ends every tween, timed call, footstep and follower of the avatar.
TEST_F(Avatar, DisposeEndsEveryPendingThing) {
    auto a = makeAvatar(makePlayer(), true);
    int reached = 0;
    a->targetReached().add([&](PlayerAvatar&) { ++reached; });
    a->moveTo(600, 400, std::nullopt, false);
    a->say("[angry]");   // the mute's timer
    a->say("[chat.hi]");  // a bubble following it
    a->blind();          // a fog following it
    a->boum();
    auto boum = a->boumFX();
    // boum stops a walk, so a new one is started to have a live tween and footsteps pending at the
    // moment of disposal.
    a->moveTo(500, 300);
    // A timed call aimed at the avatar from outside. If it survived the disposal, it would change
    // currentAnim to "happy" after 500 ms.
    Updater::timer().addEventFromNow(500, fn(a.get(), &PlayerAvatar::animate), std::string("happy"));
    auto bubble = ChatBubbleFX::shown().at(0);
    const auto before = Updater::timer().numEvents();
    // Makes sure that there are pending events to remove, or the search through the timer below
    // would prove nothing.
    ASSERT_GT(before, 0u);

    a->dispose();
    EXPECT_TRUE(a->disposed());
    EXPECT_EQ(a->parent(), nullptr);
    EXPECT_FALSE(a->visible());
    EXPECT_FALSE(Tween::isTweening(a));
    EXPECT_EQ(a->player(), nullptr);
    EXPECT_EQ(a->animator(), nullptr);
    EXPECT_EQ(a->cacheSize(), 0u);
    EXPECT_TRUE(a->fixed());
    EXPECT_FALSE(a->defaultPosition());
    EXPECT_EQ(a->targetReached().numListeners(), 0u);
    EXPECT_TRUE(bubble->disposed());
    EXPECT_TRUE(boum->disposed());
    for (auto& c : gameFx()->children()) EXPECT_STRNE(c->kind(), "FogFX");
    for (auto* ev : Updater::timer().events()) EXPECT_NE(ev->key().target, a.get());
    const auto jumps = a->jumps();
    // Longer than the ten-second mute, the walk and the timed call, so anything left over would
    // have fired by the end.
    run(12000);
    EXPECT_EQ(a->jumps(), jumps);
    EXPECT_EQ(reached, 0);
    // The name stays that of the last walk: disposal does not reset it, and neither the timed
    // "happy" nor an arrival's "wait" has replaced it.
    EXPECT_EQ(a->currentAnim(), "move_panic");
    a->dispose();  // twice is harmless
}

// A bubble or a fog whose avatar is gone without a dispose ends by itself.
TEST_F(Avatar, FollowersOfAnAvatarThatIsGoneEndQuietly) {
    auto a = makeAvatar(makePlayer());
    a->say("[chat.hi]");
    a->blind();
    auto bubble = ChatBubbleFX::shown().at(0);
    layer("game")->removeChild(a);
    // The layer has let go of the avatar, so this drops the last reference and destroys it. The
    // followers must notice that on the next frame without keeping it alive.
    a.reset();
    stage->advance(FRAME);
    EXPECT_TRUE(bubble->disposed());
    EXPECT_EQ(bubble->parent(), nullptr);
    for (auto& c : gameFx()->children()) EXPECT_STRNE(c->kind(), "FogFX");
    // Two more seconds give any callback still tied to the destroyed avatar the time to show
    // itself.
    run(2000);
}

// ---- frames shared by the avatars of one look ----------------------------------------

// The pixels an avatar shows as it stands: its cached frame, its item and its tint.
std::vector<std::uint32_t> shownPixels(PlayerAvatar& a) {
    auto b = a.getSelfie(160, 200, true);
    // The pixels are copied out, since the bitmap does not outlive this function.
    return {b->data(), b->data() + static_cast<std::size_t>(b->width()) * b->height()};
}

TEST_F(Avatar, AvatarsOfOneLookShareTheirFramesAndDrawEachOnce) {
    // The counter is a running total that earlier tests may have raised, so only the difference is
    // used.
    const auto before = AvatarFrameCache::draws();
    auto a = makeAvatar(makePlayer(5, 0x008000, "Ann"), true, 1.4);
    auto b = makeAvatar(makePlayer(5, 0x008000, "Bob"), true, 1.4, 300);
    ASSERT_NE(a->cacheEntry(1, 1), nullptr);
    // The same bitmap object is expected, not merely equal pixels. The pseudo and the position
    // differ and must not count as part of the look.
    EXPECT_EQ(a->cacheEntry(1, 1)->bitmap, b->cacheEntry(1, 1)->bitmap);
    for (auto& x : {a, b}) x->animate("happy");
    run(1500);
    EXPECT_EQ(AvatarFrameCache::sheets(), 1u);
    EXPECT_GT(a->cacheSize(), 10u);
    EXPECT_EQ(a->cacheSize(), b->cacheSize());
    EXPECT_EQ(AvatarFrameCache::draws() - before, a->cacheSize());  // each frame drawn once for both
    EXPECT_EQ(shownPixels(*a), shownPixels(*b));
}

// An avatar whose look changes shows what a fresh avatar of the new look shows (drawn while
// no other avatar has that look), and its old partner keeps the old look.
TEST_F(Avatar, ALookChangeNeverShowsAFrameOfTheOldLook) {
    struct Case {
        const char* what;
        std::function<void(Player&)> change;
        // Scale belongs to the avatar and not to the player, so that case has an empty change and
        // is applied through setScale.
        double scale;
    };
    const Case cases[] = {
        {"colour", [](Player& p) { p.setColor(0xFF0080); }, 1},
        {"evolution", [](Player& p) { p.setEvol(6); }, 1},
        {"glow", [](Player& p) { p.setIsMe(true); }, 1},
        {"elimination", [](Player& p) { p.setStatus(std::string(Player::STATUS_ELIMINATED)); }, 1},
        {"scale", [](Player&) {}, 1.6},
    };
    for (const auto& c : cases) {
        auto newLook = makePlayer(3, 0x0080FF, "Ref");
        c.change(*newLook);
        auto ref = makeAvatar(newLook, true, c.scale, 400);
        // A fixed cached avatar shows frame 1 of the animation asked for, so the pictures do not
        // depend on the clock.
        ref->setFixed(true);
        ref->animate("angry");
        const auto wanted = shownPixels(*ref);
        // The reference goes before the pair is built. Otherwise its frames would still be shared,
        // and the changed avatar would be compared with the very bitmaps it had borrowed.
        ref->dispose();

        auto pa = makePlayer(3, 0x0080FF, "Ann"), pb = makePlayer(3, 0x0080FF, "Bob");
        auto a = makeAvatar(pa, true), b = makeAvatar(pb, true, 1, 200);
        for (auto& x : {a, b}) {
            x->setFixed(true);
            x->animate("angry");
        }
        const auto old = shownPixels(*a);
        ASSERT_EQ(shownPixels(*b), old) << c.what;
        c.change(*pb);
        b->update();
        b->updateStatus();
        if (c.scale != 1) b->setScale(c.scale);
        // The new look starts without a frame of "angry", so this has to draw one and not reuse
        // the old sheet's.
        b->animate("angry");
        EXPECT_EQ(shownPixels(*b), wanted) << c.what;
        // Guards against a change that has no visible effect, for which the comparison with the
        // reference would prove nothing.
        EXPECT_NE(shownPixels(*b), old) << c.what;
        EXPECT_EQ(shownPixels(*a), old) << c.what;
        a->dispose();
        b->dispose();
    }
}

TEST_F(Avatar, TheSharedFramesGoWithTheLastAvatarOfTheirLook) {
    auto a = makeAvatar(makePlayer(4), true), b = makeAvatar(makePlayer(4), true, 1, 200);
    auto c = makeAvatar(makePlayer(7), true, 1, 300);
    for (const auto& row : PlayerAvatar::animations()) {
        for (auto& x : {a, b, c}) x->animate(std::string(row.name));
        run(1100);
    }
    // A look holds at most one frame of each of its animations' frames.
    std::size_t all = 0;
    for (const auto& row : PlayerAvatar::animations()) all += static_cast<std::size_t>(c->frameSheet()->frameCount(row.id));
    EXPECT_GT(c->cacheSize(), 0u);
    EXPECT_LE(c->cacheSize(), all);
    EXPECT_EQ(AvatarFrameCache::sheets(), 2u);
    // b adds nothing to the sum because its frames are those of a. Counting it too would count the
    // shared entries twice.
    EXPECT_EQ(AvatarFrameCache::entries(), a->cacheSize() + c->cacheSize());
    a->dispose();
    // b still uses the sheet, so it must outlive a, the avatar that was built first.
    EXPECT_EQ(AvatarFrameCache::sheets(), 2u);
    b->dispose();
    EXPECT_EQ(AvatarFrameCache::sheets(), 1u);
    EXPECT_EQ(AvatarFrameCache::entries(), c->cacheSize());
    c->dispose();
    EXPECT_EQ(AvatarFrameCache::sheets(), 0u);
    EXPECT_EQ(AvatarFrameCache::entries(), 0u);
    EXPECT_EQ(AvatarFrameCache::bytes(), 0u);
}

TEST_F(Avatar, AWarmUpDrawsAheadWithinTheFramesBudget) {
    auto a = makeAvatar(makePlayer(2), true);  // its first frame drawn: this frame has drawn
    const int happy = PlayerAvatar::animation("happy")->id;
    const int frames = a->frameSheet()->frameCount(happy);
    AvatarFrameCache::Warmer warmer;
    int tasks = 0;
    warmer.add(a->frameSheet(), {happy}, 1);
    warmer.addTask([&] { ++tasks; });
    // Returns the number of frames drawn since its last call and then moves its mark. It is
    // created after the avatar, so the frame drawn at construction is not counted.
    auto drawn = [n = AvatarFrameCache::draws()]() mutable {
        const auto d = AvatarFrameCache::draws() - n;
        n = AvatarFrameCache::draws();
        return d;
    };
    // run returns true while work is left.
    EXPECT_TRUE(warmer.run(0));  // over budget already: nothing
    EXPECT_EQ(drawn(), 0u);
    EXPECT_EQ(tasks, 0);
    // Tasks come before the drawing ahead, although this one was added last.
    EXPECT_TRUE(warmer.run(0));  // a frame that drew nothing: the task, and no drawing
    EXPECT_EQ(tasks, 1);
    EXPECT_EQ(drawn(), 0u);
    EXPECT_TRUE(warmer.run(0));  // then one frame, however small the budget
    EXPECT_EQ(drawn(), 1u);
    EXPECT_FALSE(warmer.run(1e9));
    // One frame was drawn by the call before, so a 20-frame animation would leave 19 for this one.
    EXPECT_EQ(drawn(), static_cast<std::uint64_t>(frames - 1));
    EXPECT_TRUE(warmer.idle());
    // What was drawn ahead is what the avatar plays.
    a->animate("happy");
    // Exactly one pass of "happy". No drawing during it means that the warmed frames are the ones
    // being played.
    run(frames * 1000.0 / 30);
    EXPECT_EQ(drawn(), 0u);
}

}  // namespace
