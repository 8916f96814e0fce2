#pragma once
// The achievement data reported after a match, from the server's game statistics of the
// "reward" message: a map from achievement id to a count or a condition.
#include "platform/core/Value.h"

namespace zolkavra {

class MatchAchievements {
public:
    struct Input {
        Value gameStats;         // the reward's gameStats
        int modeId = 1;
        double secondScore = -1;  // score of the second of the last scores list; -1: none
        int happy = 0;            // the local emote clicks of the match
        int angry = 0;
        double winningStreak = 0;  // the refreshed game.chaos.winningStreak
    };
    // Counts as received (null when missing), conditions as Booleans.
    static Value build(const Input& in);
    // The value at a dotted path of a statistics record ("game.global.nbGames"): the
    // nested record, else a flat key of that name; null when neither is there.
    static const Value& stat(const Value& stats, const std::string& path);
};

}  // namespace zolkavra
