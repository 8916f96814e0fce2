#include "view/game/MatchPositions.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "foundation/ui/Screen.h"
#include "foundation/utils/Log.h"
#include "foundation/utils/ValueUtil.h"
#include "platform/text/TextField.h"
#include "view/game/PlayerAvatar.h"

namespace zolkavra {

namespace {

constexpr std::array<double, 10> FEW_X = {-24, 24, -72, 72, -120, 120, -168, 168, -216, 216};
constexpr std::array<double, 10> MANY_X = {20, -20, 60, -60, 100, -100, 140, -140, 180, -180};
constexpr double MANY_ROW_Y = -35;
constexpr double ROW_STEP = 70;

// The label's own place in the avatar (where the avatar puts it for its scale).
double tagY(const PlayerAvatar& avatar) { return avatar.scale() * 20 - 5; }

void placeTag(const platform::DisplayObjectPtr& tag, double x, double y, double scale) {
    tag->setX(x);
    tag->setY(y);
    tag->setScaleX(scale);
    tag->setScaleY(scale);
}

// A name in a wide script can be wider than its label: its text shrinks into the label,
// about its own centre, leaving the label's round ends free.
void fitLabel(const platform::DisplayObjectContainer& tag) {
    auto tf = tag.getChild<platform::TextField>("tf");
    if (!tf || !(tf->boxWidth() > 0)) return;
    const double was = tf->scaleX();
    const double cx = tf->x() + tf->boxWidth() * was / 2, cy = tf->y() + tf->boxHeight() * was / 2;
    const double room = std::max(1.0, tf->boxWidth() - MatchPositions::TAG_TEXT_PADDING);
    const double text = tf->textWidth();
    const double scale = text > room ? room / text : 1;
    tf->setScaleX(scale);
    tf->setScaleY(scale);
    tf->setX(cx - tf->boxWidth() * scale / 2);
    tf->setY(cy - tf->boxHeight() * scale / 2);
}

struct Waiting {
    PlayerAvatar* avatar;
    platform::Point slot;
    int column, row;
};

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

void MatchPositions::layOutTags(const std::vector<std::shared_ptr<PlayerAvatar>>& avatars, int maxPlayers) {
    const bool few = maxPlayers <= FEW_PLAYERS;
    // The tables fill a row from the centre outwards, one slot to each side in turn: the
    // distance between neighbouring columns, and the leftmost column.
    const double spacing = std::abs(few ? FEW_X[2] - FEW_X[0] : MANY_X[2] - MANY_X[0]);
    const double left = few ? FEW_X[FEW_X.size() - 2] : MANY_X[MANY_X.size() - 1];
    const double firstRow = few ? 0 : MANY_ROW_Y;
    const int rows = few ? 1 : std::max(1, (maxPlayers + static_cast<int>(MANY_X.size()) - 1) / static_cast<int>(MANY_X.size()));
    const double half = Screen::screenWidth() / 2 - TAG_SCREEN_MARGIN;

    std::vector<Waiting> waiting;
    // The highest point of the figures, in the container: the back row's tags go above it,
    // clear of the front row's heads too.
    double highest = std::numeric_limits<double>::infinity();
    for (const auto& avatar : avatars) {
        auto tag = avatar ? avatar->clipPseudo() : nullptr;
        if (!tag) continue;
        fitLabel(*tag);
        const auto& player = avatar->player();
        if (!player || player->answerId() != 0 || !avatar->defaultPosition()) {
            placeTag(tag, 0, tagY(*avatar), 1);
            continue;
        }
        const platform::Point slot = *avatar->defaultPosition();
        const int column = static_cast<int>(std::lround((slot.x - left) / spacing));
        const int row = static_cast<int>(std::lround((slot.y - firstRow) / ROW_STEP));
        waiting.push_back({avatar.get(), slot, column, row});
        // The figure and its status decoration (the host's crown) make the head.
        for (const platform::DisplayObjectPtr& part : {platform::DisplayObjectPtr(avatar->containerAnim()),
                                                       platform::DisplayObjectPtr(avatar->containerItem())}) {
            if (!part) continue;
            const platform::Rect box = part->getBounds(avatar.get());
            if (box.height > 0) highest = std::min(highest, slot.y + box.y);
        }
    }
    if (!std::isfinite(highest)) highest = firstRow;

    for (const Waiting& w : waiting) {
        auto tag = w.avatar->clipPseudo();
        const platform::Rect own = tag->getBounds(tag.get());
        if (!(own.width > 0)) continue;
        // The tags of one level stand two columns apart; the screen's edges bound them too.
        const double lo = std::max(-half, w.slot.x - spacing + TAG_GAP / 2);
        const double hi = std::min(half, w.slot.x + spacing - TAG_GAP / 2);
        const double width = std::clamp(hi - lo, 0.0, own.width);
        const double scale = width / own.width;
        const double centre = std::clamp(w.slot.x, lo + width / 2, hi - width / 2);
        const int level = ((w.column % 2) + 2) % 2;
        const double height = own.height * scale;
        double y = tagY(*w.avatar) + level * TAG_LEVEL_STEP;
        if (rows > 1 && w.row == 0) y = highest - w.slot.y - TAG_GAP - height - level * TAG_LEVEL_STEP;
        // The label's box starts at its own left edge; its centre goes where the room is.
        placeTag(tag, centre - w.slot.x - (own.x + own.width / 2) * scale, y - own.y * scale, scale);
    }
}

}  // namespace zolkavra
