/*
 * Computes question results and ranks from the values passed in, keeping no state between calls.
 * Zones run from 1 to 4, so index 0 of the per-zone counts is never read. Only the ranking writes
 * to its input.
 */
#include "Scoring.h"

#include <algorithm>
#include <numeric>
#include <tuple>

namespace zolkavra::server::game {

bool Scoring::isRight(int zone, int correct, std::string_view special) {
    // Zone 0 must fail here: in a "bad" question it would otherwise pass as different from the
    // correct one.
    if (zone < 1 || zone > 4) return false;
    return special == "bad" ? zone != correct : zone == correct;
}

int Scoring::points(std::int64_t answerMs, std::int64_t totalMs, int maxPoints) {
    if (totalMs <= 0 || maxPoints <= 1) return 1;
    // maxPoints equal shares of the answer time, the first worth maxPoints, the last 1.
    const std::int64_t at = std::clamp<std::int64_t>(answerMs, 0, totalMs - 1);
    // With 10000 ms and 5 points, an answer at 4000 ms gives 5 - 2 = 3; the clamp to 9999 keeps a
    // late one at 1 instead of 0.
    return maxPoints - static_cast<int>(at * maxPoints / totalMs);
}

std::vector<int> Scoring::revealOrder(int correct, const std::array<int, 5>& playersOnZone) {
    std::vector<int> wrong;
    for (int zone = 1; zone <= 4; ++zone) {
        if (zone != correct) wrong.push_back(zone);
    }
    std::stable_sort(wrong.begin(), wrong.end(),
                     [&](int a, int b) { return playersOnZone[static_cast<std::size_t>(a)] < playersOnZone[static_cast<std::size_t>(b)]; });
    return wrong;
}

void Scoring::rank(std::vector<Standing>& standings) {
    std::vector<std::size_t> order(standings.size());
    std::iota(order.begin(), order.end(), 0);
    // A player without a rank yet sorts behind the ranked ones of the same elimination.
    const auto before = [](const Standing& s) { return s.previousRank > 0 ? s.previousRank : 1 << 30; };
    // Sorts indices, so the standings stay in the caller's order and only their rank changes.
    std::sort(order.begin(), order.end(), [&](std::size_t ia, std::size_t ib) {
        const Standing& a = standings[ia];
        const Standing& b = standings[ib];
        if (a.eliminated != b.eliminated) return !a.eliminated;
        if (a.eliminated) {
            return std::tuple(-a.eliminationOrder, before(a), a.seatOrder) < std::tuple(-b.eliminationOrder, before(b), b.seatOrder);
        }
        return std::tuple(-a.score, a.totalTime, a.seatOrder) < std::tuple(-b.score, b.totalTime, b.seatOrder);
    });
    for (std::size_t place = 0; place < order.size(); ++place) standings[order[place]].rank = static_cast<int>(place) + 1;
}

}  // namespace zolkavra::server::game
