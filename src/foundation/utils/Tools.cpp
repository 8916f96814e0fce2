/*
 * Turns durations into display text and picks at random among the least used records of a list.
 * Both time functions pass their input through wholeDuration(), so negative and non-finite
 * durations read as zero. getWeightRandom() raises the counter of the record it picks inside the
 * caller's list, so repeated calls on the same list spread the choice.
 */
#include "Tools.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "foundation/ui/TextUtil.h"
#include "foundation/utils/ValueUtil.h"

namespace zolkavra {

namespace {

// Beyond this a duration means nothing, and its conversion to an integer would overflow.
constexpr double LARGEST_WHOLE = 9e15;

// Whole units of a duration. A duration that has run out (below zero, as a deadline
// already past gives) shows as zero rather than as "00:00:-1".
long long wholeDuration(double v) {
    // The finite test comes first because NaN cannot be converted to an integer; infinity gives 0
    // as well, not the upper limit.
    return std::isfinite(v) ? static_cast<long long>(std::clamp(std::floor(v), 0.0, LARGEST_WHOLE)) : 0;
}

double occurrences(const Value& entry, const std::string& field) {
    return ValueUtil::number(ValueUtil::field(entry, field)).value_or(0);
}

}  // namespace

Tools::Countdown Tools::computeCountdown(double s) {
    Countdown c;
    // For 3661.9 the total is 3661, which splits into 1 hour, 1 minute and 1 second.
    long long total = wholeDuration(s);
    c.h = total / 3600;
    c.m = (total - c.h * 3600) / 60;
    c.s = total - c.h * 3600 - c.m * 60;
    c.sH = TextUtil::fillText(std::to_string(c.h), 2, "0");
    c.sM = TextUtil::fillText(std::to_string(c.m), 2, "0");
    c.sS = TextUtil::fillText(std::to_string(c.s), 2, "0");
    return c;
}

std::string Tools::timeToString(double time) {
    long long hundredths = wholeDuration(time / 10);
    long long seconds = hundredths / 100;
    long long rest = hundredths - seconds * 100;
    return std::to_string(seconds) + "''" + TextUtil::fillText(std::to_string(rest), 2, "0");
}

Value* Tools::getWeightRandom(Value& arr, const std::string& occurenceValue) {
    if (!arr.is_array() || arr.empty()) return nullptr;
    // Sorting brings the entries that share the lowest count to the front: counts 2, 0, 1, 0
    // become 0, 0, 1, 2, and the pick is between the first two. A missing or unreadable count is
    // 0.
    std::sort(arr.begin(), arr.end(), [&](const Value& a, const Value& b) {
        return occurrences(a, occurenceValue) < occurrences(b, occurenceValue);
    });
    const double least = occurrences(arr[0], occurenceValue);
    std::size_t count = 0;
    while (count < arr.size() && occurrences(arr[count], occurenceValue) == least) ++count;
    static std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, count - 1);
    Value& chosen = arr[pick(random)];
    if (chosen.is_object()) {
        const double next = least + 1;
        // A whole count is stored as an integer while it is small enough to convert; other counts
        // stay floating point.
        if (std::trunc(next) == next && std::abs(next) < 9e15) chosen[occurenceValue] = static_cast<long long>(next);
        else chosen[occurenceValue] = next;
    }
    return &chosen;
}

}  // namespace zolkavra
