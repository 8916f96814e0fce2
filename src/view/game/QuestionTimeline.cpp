/*
 * Turns a question record or a verdict record into lists of steps with times in milliseconds,
 * without scheduling anything itself. The functions are static and keep no state between calls, so
 * the same record gives the same plan. Field readers at the top replace unusable numbers with
 * neutral values, and the planners add fixed offsets to what those readers return. Preparation
 * times count back from the start delay, while reveal times depend on how many wrong zones survive
 * the checks.
 */
#include "view/game/QuestionTimeline.h"

#include <algorithm>
#include <cmath>

#include "foundation/utils/Log.h"
#include "foundation/utils/ValueUtil.h"

namespace zolkavra {

namespace {

double msField(const Value& record, const char* key) {
    auto n = ValueUtil::number(ValueUtil::field(record, key));
    if (!n || !std::isfinite(*n)) return 0;
    return *n;
}

// A zone number 1 to 4, or 0.
int zoneOf(const Value& v) {
    // The range is tested before the cast, so the conversion to int cannot overflow; 2.5 or 5
    // gives 0.
    auto n = ValueUtil::number(v);
    if (!n || !std::isfinite(*n) || *n != std::floor(*n) || *n < 1 || *n > QuestionTimeline::ZONES) return 0;
    return static_cast<int>(*n);
}

}  // namespace

double QuestionTimeline::startDelay(const Value& question) { return msField(question, "startDelay"); }

double QuestionTimeline::dispTime(const Value& question) {
    double d = msField(question, "dispTime");
    // Zero and negative durations take the default as well, not just missing ones.
    return d > 0 ? d : DEFAULT_DISP_TIME;
}

double QuestionTimeline::totalTime(const Value& question) { return std::max(0.0, msField(question, "totalTime")); }

std::string QuestionTimeline::special(const Value& question) {
    const Value& s = ValueUtil::field(question, "special");
    return s.is_string() ? s.get<std::string>() : std::string();
}

std::string QuestionTimeline::answer(const Value& question, int zone) {
    const Value& answers = ValueUtil::field(question, "answers");
    // The lower bound must be tested before the cast to an unsigned size, where a negative zone
    // would become huge.
    if (!answers.is_array() || zone < 1 || static_cast<std::size_t>(zone) > answers.size()) return {};
    const Value& a = answers[static_cast<std::size_t>(zone - 1)];
    return a.is_null() ? std::string() : ValueUtil::text(a);
}

std::vector<QuestionTimeline::Entry> QuestionTimeline::preparation(const Value& question, bool eliminated) {
    const double s = startDelay(question);
    std::vector<Entry> steps;
    const bool hasSpecial = !special(question).empty();
    if (hasSpecial) {
        steps.push_back({Step::Announce, ANNOUNCE_AT});
        steps.push_back({Step::SpecialMode, s - SPECIAL_BEFORE});
    }
    for (int zone = 1; zone <= ZONES; ++zone)
        steps.push_back({Step::Zone, s - FIRST_ZONE_BEFORE + (zone - 1) * ZONE_STEP, zone});
    if (!eliminated) steps.push_back({Step::Chrono, s - CHRONO_BEFORE});
    steps.push_back({Step::HideChat, s - CHRONO_BEFORE});
    steps.push_back({Step::Start, s});
    // Stability matters for equal times: with a start delay of 7000, Announce and SpecialMode both
    // fall at 2000 and keep their insertion order, as do Chrono and HideChat at 6500. The zones
    // come at 3000, 4000, 5000 and 6000.
    std::stable_sort(steps.begin(), steps.end(), [](const Entry& a, const Entry& b) { return a.at < b.at; });
    return steps;
}

double QuestionTimeline::ghostReturn(const Value& question) {
    return totalTime(question) + dispTime(question) - GHOST_BACK_BEFORE_END;
}

const std::vector<double>& QuestionTimeline::revealOffsets() {
    static const std::vector<double> offsets = {0, 700, 1400, 2100, 2800};
    return offsets;
}

QuestionTimeline::RevealPlan QuestionTimeline::reveal(const Value& result, bool bad) {
    // `bad` swaps only the labels; order and timing stay the same.
    const std::string wrongState = bad ? "CORRECT" : "WRONG";
    const std::string correctState = bad ? "WRONG" : "CORRECT";
    const int correct = zoneOf(ValueUtil::field(result, "correctAnswerPos"));
    std::vector<int> wrong;
    const Value& list = ValueUtil::field(result, "wrongAnswerPos");
    if (list.is_array()) {
        for (const Value& v : list) {
            int zone = zoneOf(v);
            if (zone == 0 || zone == correct || std::find(wrong.begin(), wrong.end(), zone) != wrong.end()) {
                Log::error("[QuestionTimeline::reveal] bad wrong answer", ValueUtil::text(v));
                continue;
            }
            wrong.push_back(zone);
        }
    } else if (!list.is_null()) {
        Log::error("[QuestionTimeline::reveal] wrongAnswerPos is no list");
    }
    // At most three wrong answers besides a correct one, so every entry has its offset.
    const auto& offsets = revealOffsets();
    RevealPlan plan;
    for (std::size_t k = 0; k < wrong.size(); ++k) plan.zones.push_back({wrong[k], wrongState, offsets[k]});
    // The correct zone follows the last wrong one: three wrong zones take 0, 700 and 1400, the
    // correct one 2100 and the badge 2400. Without a correct zone the slot still sets the badge
    // time, and four wrong zones then use the fifth offset.
    const double correctAt = offsets[wrong.size()];
    if (correct != 0) plan.zones.push_back({correct, correctState, correctAt});
    plan.badgeAt = correctAt + BADGE_AFTER_CORRECT;
    return plan;
}

}  // namespace zolkavra
