// The avatars' shared frame cache within its byte budget: the frames of every look together
// stay within it, a frame dropped is drawn again pixel for pixel, and a frame on show is
// never dropped.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "app/view/game/PlayerAvatarFixture.h"
#include "foundation/ui/Screen.h"
#include "platform/display/Bitmap.h"
#include "view/game/AvatarFrameCache.h"

using namespace zolkavra;
using namespace zolkavra::platform;

namespace {

class FrameCache : public zolkavra::testing::AvatarApp {
protected:
    void TearDown() override {
        AvatarFrameCache::setBudget(AvatarFrameCache::DEFAULT_BUDGET);
        AvatarApp::TearDown();
    }
    static AvatarFrameCache::Look look(std::uint32_t color = 0xFF2828) { return {3, color, false, 1, Screen::zoom()}; }
    static std::vector<std::uint32_t> pixels(const BitmapData& b) {
        std::vector<std::uint32_t> out;
        for (int y = 0; y < b.height(); ++y)
            for (int x = 0; x < b.width(); ++x) out.push_back(b.getPixel32(x, y));
        return out;
    }
    // The bytes of one frame of the look.
    static std::size_t frameBytes(const AvatarFrameCache::SheetPtr& s) {
        const auto& b = *s->entry(1, 1).bitmap;
        return static_cast<std::size_t>(b.width()) * static_cast<std::size_t>(b.height()) * 4;
    }
};

TEST_F(FrameCache, EveryLookTogetherStaysWithinTheBudgetAndDropsTheLeastRecentlyShown) {
    auto red = AvatarFrameCache::sheet(look());
    auto blue = AvatarFrameCache::sheet(look(0x0000FF));
    const std::size_t frame = frameBytes(red);
    ASSERT_GT(frame, 0u);
    const std::size_t budget = frame * 6;
    AvatarFrameCache::setBudget(budget);
    ASSERT_LE(AvatarFrameCache::bytes(), budget);

    const std::uint64_t dropped = AvatarFrameCache::evictions();
    for (int f = 1; f <= red->frameCount(3); ++f) {
        red->entry(3, f);
        blue->entry(3, f);
        stage->advance(AvatarFrameCache::RECENT_MS);  // the frames asked for before grow stale
        // A frame of a walk is about the size of frame 1 of the idle loop; allow one over.
        EXPECT_LE(AvatarFrameCache::bytes(), budget + 2 * frame);
        EXPECT_EQ(AvatarFrameCache::bytes(), red->bytes() + blue->bytes());
    }
    ASSERT_GT(red->frameCount(3), 6);
    EXPECT_GT(AvatarFrameCache::evictions(), dropped);
    // The frames asked for last are kept, the first ones dropped.
    const int last = red->frameCount(3);
    EXPECT_NE(red->find(3, last), nullptr);
    EXPECT_NE(blue->find(3, last), nullptr);
    EXPECT_EQ(red->find(3, 1), nullptr);
}

TEST_F(FrameCache, ADroppedFrameIsDrawnAgainPixelForPixel) {
    auto sheet = AvatarFrameCache::sheet(look());
    auto first = sheet->entry(2, 3);  // a copy, without its bitmap: held, it would count as on show
    const std::vector<std::uint32_t> before = pixels(*first.bitmap);
    const int width = first.bitmap->width(), height = first.bitmap->height();
    first.bitmap.reset();
    // Other frames of the same model between, so the model is not left standing on the frame.
    AvatarFrameCache::setBudget(frameBytes(sheet) * 3);
    for (int f = 1; f <= sheet->frameCount(3); ++f) {
        stage->advance(AvatarFrameCache::RECENT_MS);
        sheet->entry(3, f);
    }
    ASSERT_EQ(sheet->find(2, 3), nullptr);

    const auto& again = sheet->entry(2, 3);
    EXPECT_EQ(again.bitmap->width(), width);
    EXPECT_EQ(again.bitmap->height(), height);
    EXPECT_EQ(pixels(*again.bitmap), before);
    EXPECT_DOUBLE_EQ(again.x, first.x);
    EXPECT_DOUBLE_EQ(again.y, first.y);
    EXPECT_DOUBLE_EQ(again.itemX, first.itemX);
    EXPECT_DOUBLE_EQ(again.itemY, first.itemY);
    EXPECT_DOUBLE_EQ(again.itemRotation, first.itemRotation);
}

TEST_F(FrameCache, AFrameOnShowIsNeverDropped) {
    // Avatars in cached mode on the display, each showing its own look's frame, and a tiny
    // budget that every new frame overflows.
    std::vector<PlayerAvatarPtr> avatars;
    for (std::uint32_t color : {0x0080FF, 0xFF2828, 0x008000})
        avatars.push_back(makeAvatar(makePlayer(3, color), true));
    AvatarFrameCache::setBudget(1);
    const std::uint64_t dropped = AvatarFrameCache::evictions();
    for (auto& a : avatars) a->animate("move");
    for (int i = 0; i < 150; ++i) {
        // The walk's frames grow stale and make way for the reaction's.
        if (i == 20)
            for (auto& a : avatars) a->animate("angry");
        stage->advance(FRAME);
        for (auto& a : avatars) {
            const auto* e = a->cacheEntry(a->animId(), a->animFrame());
            ASSERT_NE(e, nullptr) << "frame " << a->animFrame() << " dropped while shown";
            const auto shown = a->containerAnim()->getChildAt(0);
            auto bitmap = std::dynamic_pointer_cast<Bitmap>(shown);
            ASSERT_NE(bitmap, nullptr);
            EXPECT_EQ(bitmap->bitmapData(), e->bitmap);
        }
    }
    EXPECT_GT(AvatarFrameCache::evictions(), dropped);
}

TEST_F(FrameCache, FramesAskedForLatelyOutlastTheBudgetRatherThanBeDrawnAgain) {
    auto sheet = AvatarFrameCache::sheet(look());
    AvatarFrameCache::setBudget(1);
    const std::uint64_t draws = AvatarFrameCache::draws();
    const int n = sheet->frameCount(3);
    for (int loop = 0; loop < 3; ++loop)
        for (int f = 1; f <= n; ++f) sheet->entry(3, f);
    EXPECT_EQ(AvatarFrameCache::draws() - draws, static_cast<std::uint64_t>(n));
}

TEST_F(FrameCache, AWarmUpDrawsOnlyIntoTheRoomTheBudgetLeaves) {
    auto sheet = AvatarFrameCache::sheet(look());
    const std::size_t frame = frameBytes(sheet);
    AvatarFrameCache::setBudget(frame * 32);
    const std::uint64_t dropped = AvatarFrameCache::evictions();
    AvatarFrameCache::Warmer warmer;
    warmer.add(sheet, {3, 4, 2, 5});
    for (int i = 0; i < 200 && warmer.run(100); ++i) {
    }
    EXPECT_LE(AvatarFrameCache::bytes(), frame * 32);
    EXPECT_EQ(AvatarFrameCache::evictions(), dropped);  // nothing pushed out to make room
    EXPECT_FALSE(AvatarFrameCache::hasRoom());
    EXPECT_NE(sheet->find(3, 1), nullptr);  // the first requests came first

    // Room again once the budget grows: the warm-up goes on from where it stopped.
    AvatarFrameCache::setBudget(AvatarFrameCache::DEFAULT_BUDGET);
    while (warmer.run(100)) {
    }
    EXPECT_NE(sheet->find(5, sheet->frameCount(5)), nullptr);
}

}  // namespace
