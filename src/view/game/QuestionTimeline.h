#pragma once
// The timed steps of one question, as data: the steps of the preparation (relative to the
// arrival of "nextQuestion"), the steps after the start of the question, and the staged
// reveal of the server's verdict (relative to "endQuestion"). The board schedules them on
// the shared timer; everything read from the server's records is checked here.
#include <string>
#include <vector>

#include "platform/core/Value.h"

namespace zolkavra {

class QuestionTimeline {
public:
    static constexpr double DEFAULT_DISP_TIME = 2000;
    static constexpr double ANNOUNCE_AT = 2000;
    static constexpr double SPECIAL_BEFORE = 5000;
    static constexpr double FIRST_ZONE_BEFORE = 4000;
    static constexpr double ZONE_STEP = 1000;
    static constexpr double CHRONO_BEFORE = 500;
    static constexpr double GHOST_BACK_BEFORE_END = 2000;
    static constexpr double BADGE_AFTER_CORRECT = 300;
    static constexpr double RANKING_AT = 5500;
    static constexpr double PANIC_UNDER = 2000;
    static constexpr int ZONES = 4;

    // Kinds in the order a forced start runs them.
    enum class Step { Zone, HideChat, Chrono, Announce, SpecialMode, Start };
    struct Entry {
        Step step;
        double at;     // ms after the arrival of the question
        int zone = 0;  // for Step::Zone: 1 to 4
    };

    // S, D and T of a question: bad or missing numbers count as 0 (D as its default).
    static double startDelay(const Value& question);
    static double dispTime(const Value& question);
    static double totalTime(const Value& question);
    // The special's name, or empty.
    static std::string special(const Value& question);
    // Answer text of zone 1 to 4; empty when the question has none.
    static std::string answer(const Value& question, int zone);
    // The steps scheduled at the arrival of the question, in due-time order.
    static std::vector<Entry> preparation(const Value& question, bool eliminated);
    // The ghosts' return, in ms after the start of the question.
    static double ghostReturn(const Value& question);

    struct Reveal {
        int zone;
        std::string state;  // "WRONG" or "CORRECT"
        double at;
    };
    struct RevealPlan {
        std::vector<Reveal> zones;
        double badgeAt = 0;
        double rankingAt = RANKING_AT;
    };
    // Offsets of the reveals: wrong answer k takes entry k, the correct one the next.
    static const std::vector<double>& revealOffsets();
    // Zone numbers outside 1 to 4, repeated, or the correct one among the wrong are dropped.
    static RevealPlan reveal(const Value& result, bool bad);
};

}  // namespace zolkavra
