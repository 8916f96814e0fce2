#include "view/game/MatchPositions.h"

#include <algorithm>
#include <array>

#include "foundation/utils/Log.h"
#include "foundation/utils/ValueUtil.h"

namespace zolkavra {

namespace {

constexpr std::array<double, 10> FEW_X = {-24, 24, -72, 72, -120, 120, -168, 168, -216, 216};
constexpr std::array<double, 10> MANY_X = {20, -20, 60, -60, 100, -100, 140, -140, 180, -180};
constexpr double MANY_ROW_Y = -35;
constexpr double ROW_STEP = 70;

}  // namespace

Value MatchPositions::sanitize(const Value& list) {
    Value out = Value::array();
    if (!list.is_array()) {
        if (!list.is_null()) Log::error("[MatchPositions::sanitize] positions are no list");
        return out;
    }
    if (list.size() > SIZE) Log::error("[MatchPositions::sanitize] entries beyond the zones dropped", list.size());
    for (std::size_t i = 0; i < std::min(list.size(), SIZE); ++i) {
        Value ids = Value::array();
        const Value& entry = list[i];
        if (entry.is_array()) {
            for (const Value& id : entry) {
                if (id.is_string() || id.is_number_integer() || id.is_number_unsigned()) ids.push_back(ValueUtil::text(id));
                else Log::error("[MatchPositions::sanitize] bad user id dropped");
            }
        } else if (!entry.is_null()) {
            Log::error("[MatchPositions::sanitize] entry is no list", i);
        }
        out.push_back(std::move(ids));
    }
    return out;
}

Value MatchPositions::withLocalChoice(Value list, const std::string& myId, int answerId) {
    if (!list.is_array()) list = Value::array();
    const std::size_t own = static_cast<std::size_t>(std::clamp(answerId, 0, static_cast<int>(SIZE) - 1));
    while (list.size() <= own) list.push_back(Value::array());
    const Value me = myId;
    bool there = false;
    for (std::size_t i = 0; i < list.size(); ++i) {
        Value& entry = list[i];
        if (!entry.is_array()) entry = Value::array();
        if (i == own) {
            // Only its first place counts.
            auto first = std::find(entry.begin(), entry.end(), me);
            there = first != entry.end();
            if (there) {
                auto rest = std::remove(std::next(first), entry.end(), me);
                entry.erase(rest, entry.end());
            }
            continue;
        }
        entry.erase(std::remove(entry.begin(), entry.end(), me), entry.end());
    }
    if (!there) list[own].push_back(me);
    return list;
}

platform::Point MatchPositions::waitingSlot(int j, int maxPlayers) {
    j = std::max(j, 0);
    if (maxPlayers <= FEW_PLAYERS) {
        const int row = j / static_cast<int>(FEW_X.size());
        return {FEW_X[static_cast<std::size_t>(j) % FEW_X.size()], row * ROW_STEP};
    }
    const int row = j / static_cast<int>(MANY_X.size());
    return {MANY_X[static_cast<std::size_t>(j) % MANY_X.size()], MANY_ROW_Y + row * ROW_STEP};
}

}  // namespace zolkavra
