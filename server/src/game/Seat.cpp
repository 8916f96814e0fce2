/*
 * Builds the JSON of a player's identity and statistics, and clears the values a seat holds for
 * one question.
 */
#include "Seat.h"

namespace zolkavra::server::game {

Json PlayerInfo::record() const {
    Json out = Json::object();
    out["userId"] = userId;
    out["pseudo"] = pseudo;
    out["avatar"] = std::to_string(color) + "|" + item;
    out["color"] = color;
    // An empty item becomes null here, while the avatar above keeps its separator, as in "3|".
    out["item"] = item.empty() ? Json() : Json(item);
    out["level"] = level;
    out["evol"] = evol;
    out["rating"] = rating;
    return out;
}

Json UserStats::toJson() const {
    return {{"nbWrong_bad", nbWrongBad},
            {"nbChangeMind", nbChangeMind},
            {"nbCrowns", nbCrowns},
            {"nbJustInTime", nbJustInTime},
            {"nbLast", nbLast},
            {"jumps", jumps},
            {"nbCorrectAloneOver20", nbCorrectAloneOver20}};
}

void Seat::resetQuestion() {
    zone = 0;
    moves = 0;
    // -1 stays distinct from an answer at 0 ms, just as zone 0 lies outside the zones
    // Scoring::isRight accepts.
    answerMs = -1;
    jumps = 0;
    stuck = false;
    points = 0;
}

}  // namespace zolkavra::server::game
