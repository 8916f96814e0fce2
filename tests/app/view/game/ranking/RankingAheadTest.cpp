// The match page builds its ranking lines and draws its avatars' frames ahead, in the
// waiting room, a little each frame, so that the start of the match draws nothing.
#include <gtest/gtest.h>

#include <set>

#include "app/view/game/GameBoardFixture.h"
#include "view/game/AvatarFrameCache.h"
#include "view/game/ranking/GameRanking.h"

using namespace zolkavra;

namespace {

using RankingAhead = zolkavra::test::MatchApp;

TEST_F(RankingAhead, TheWaitingRoomBuildsTheLinesSoTheStartDrawsNothing) {
    createGame({ME}, 8);
    for (int id : {1, 2, 3, 4, 5, 6, 8}) {
        Value p = player(id);
        p["color"] = PlayerAvatar::COLORS[static_cast<std::size_t>(id)];
        p["evol"] = 1 + id % 6;
        server("playerJoin", p);
        frame();
    }
    // Frame by frame, never more than one line a frame.
    const auto& ranking = board->ranking();
    std::size_t lines = ranking->preparedLines().size();
    for (int f = 0; f < 300 && lines < 8; ++f) {
        frame();
        EXPECT_LE(ranking->preparedLines().size(), lines + 1);
        lines = ranking->preparedLines().size();
    }
    ASSERT_EQ(lines, 8u);
    const std::set<GameRankingItemPtr> ahead(ranking->preparedLines().begin(), ranking->preparedLines().end());

    const auto draws = AvatarFrameCache::draws();
    server("startGame");
    EXPECT_EQ(AvatarFrameCache::draws(), draws);
    ASSERT_EQ(ranking->lines().size(), 8u);
    EXPECT_TRUE(ranking->preparedLines().empty());
    for (const auto& line : ranking->lines()) {
        EXPECT_TRUE(ahead.count(line));
        ASSERT_NE(line->avatar()->cacheEntry(1, 1), nullptr);
    }

    // The page gone, no frame is held any more.
    board->exit();
    run(1000);
    EXPECT_EQ(GameBoard::instance(), nullptr);
    EXPECT_EQ(AvatarFrameCache::sheets(), 0u);
}

}  // namespace
