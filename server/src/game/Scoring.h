#pragma once
// The rules of a question's result: who is right, the points of an answer, the order in
// which the wrong zones are revealed and the ranks. The room holds the players; these
// only compute.
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace zolkavra::server::game {

class Scoring {
public:
    struct Standing {
        long long score = 0;
        std::int64_t totalTime = 0;
        bool eliminated = false;
        int eliminationOrder = 0;  // later eliminations count higher
        int previousRank = 0;      // 0: none yet
        int seatOrder = 0;         // order of arrival in the room
        int rank = 0;              // out
    };

    // In a "bad" question the wrong answers are the ones to pick.
    static bool isRight(int zone, int correct, std::string_view special);
    // From maxPoints for an answer at once down to 1 at the last moment.
    static int points(std::int64_t answerMs, std::int64_t totalMs, int maxPoints);
    // The three wrong zones, the emptiest first (ties by zone number): the crowd waits longest.
    static std::vector<int> revealOrder(int correct, const std::array<int, 5>& playersOnZone);
    // Ranks from 1: the players still in by score (higher first), then total answer time
    // (lower first), then arrival; after them the eliminated ones, the latest out first,
    // each group in the order of its ranks before.
    static void rank(std::vector<Standing>& standings);
};

}  // namespace zolkavra::server::game
