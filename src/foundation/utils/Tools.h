#pragma once
// Countdowns and time texts of timers and match results, and a least-used random pick.
#include <string>

#include "platform/core/Value.h"

namespace zolkavra {

class Tools {
public:
    struct Countdown {
        long long h = 0, m = 0, s = 0;  // hours (not capped at 24), minutes, seconds
        std::string sH, sM, sS;         // the same, padded in front with "0" to two characters
    };

    // A number of seconds as hours, minutes and seconds; below zero counts as zero.
    static Countdown computeCountdown(double s);
    // Milliseconds as whole seconds, "''", then the tenths and hundredths digits: 12345 gives 12''34.
    // Below zero counts as zero.
    static std::string timeToString(double time);
    // Sorts arr (a list of records) in place by the number in field occurenceValue,
    // ascending, picks one of the least used at random, adds 1 to its field and returns
    // it (an element of arr); null for a missing or empty list.
    static Value* getWeightRandom(Value& arr, const std::string& occurenceValue);
};

}  // namespace zolkavra
