/*
 * Turns a match's statistics into one object of achievement values, and looks up single statistics
 * by dotted path. build passes some counts on as they come and turns others into true or false by
 * thresholds; the statistics it compares go through num, where one that gives no number counts as
 * 0. stat stands on its own and is not used by build.
 */
#include "view/game/MatchAchievements.h"

#include "foundation/utils/ValueUtil.h"

namespace zolkavra {

namespace {

double num(const Value& v) { return ValueUtil::number(v).value_or(0); }

}  // namespace

const Value& MatchAchievements::stat(const Value& stats, const std::string& path) {
    // Static because it is returned by reference and must outlive the call; a value that is found
    // lives only as long as stats.
    static const Value none;
    if (!stats.is_object()) return none;
    // A key spelled like the whole path wins over the nested walk: "a.b" is tried as it stands,
    // then as "b" inside "a".
    if (auto it = stats.find(path); it != stats.end()) return *it;
    const Value* at = &stats;
    std::size_t start = 0;
    while (true) {
        auto dot = path.find('.', start);
        const Value& next = ValueUtil::field(*at, path.substr(start, dot == std::string::npos ? dot : dot - start));
        if (dot == std::string::npos) return next;
        if (!next.is_object()) return none;
        at = &next;
        start = dot + 1;
    }
}

Value MatchAchievements::build(const Input& in) {
    const Value& gs = in.gameStats;
    const Value& us = ValueUtil::field(gs, "userStats");
    auto count = [&](const char* key) { return ValueUtil::field(us, key); };
    const double rank = num(ValueUtil::field(gs, "rank"));
    const double score = num(ValueUtil::field(gs, "score"));
    const double crowns = num(count("nbCrowns"));
    const double questions = num(ValueUtil::field(gs, "questOrder"));
    const double jumps = num(count("jumps"));

    Value data = Value::object();
    data["Quizako"] = count("nbWrong_bad");
    data["PlimboRider"] = count("nbChangeMind");
    data["ARoyalPainInTheQuiz"] = count("nbCrowns");
    data["PlimboNextremis"] = count("nbJustInTime");
    // With a second score of 12 the winner needs at least 22; a negative second score rules this
    // one out.
    data["PlimboGonzales"] = rank == 1 && in.secondScore >= 0 && score >= in.secondScore + 10;
    data["QuizOfThrones"] = crowns > 0 && num(count("nbLast")) > 0;
    data["PlimboGiggly"] = in.happy;
    data["PlimboGrounchy"] = in.angry;
    data["DivvyDafto"] = count("nbLast");
    // The keys below are written only in their own mode, false ones included; any other mode gets
    // just the nine above.
    if (in.modeId == 1) {
        data["BoingBoing"] = jumps >= 30;
        data["PanicMaster"] = score >= 15;
        data["TeachersPanickyPet"] = crowns == questions;
    } else if (in.modeId == 2) {
        data["BounceItOutDude"] = jumps >= 60;
        data["ThePlimboOne"] = num(count("nbCorrectAloneOver20")) > 0;
        data["Chaostastico"] = score >= 30;
        data["KoChaos"] = score >= 40;
        data["CleverdicusChaos"] = crowns == questions;
        data["HotCochaos"] = rank == 1 && in.winningStreak >= 2;
    }
    return data;
}

}  // namespace zolkavra
