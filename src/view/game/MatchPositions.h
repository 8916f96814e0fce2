#pragma once
// The positions list of a match: entry 0 the players in the waiting area, entries 1 to 4
// the players on each answer zone, each a list of user ids as texts in order of arrival.
// What the server sends is checked here; the waiting slots are the places in the waiting
// area.
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Geometry.h"
#include "platform/core/Value.h"

namespace zolkavra {

class PlayerAvatar;

class MatchPositions {
public:
    static constexpr std::size_t SIZE = 5;
    // Rooms above this size stand on two rows.
    static constexpr int FEW_PLAYERS = 10;

    // At most five entries, each a list of user id texts; anything else is logged and
    // dropped (a non-list is an empty list). The length is kept: a missing entry is
    // nobody and leaves its zone alone.
    static Value sanitize(const Value& list);
    // The local player's own choice wins: it stands once, in the entry of its answer
    // (0: none), at the end unless it already stands there.
    static Value withLocalChoice(Value list, const std::string& myId, int answerId);
    // Waiting slot j, from the centre of the arena. Beyond the table, further rows below.
    static platform::Point waitingSlot(int j, int maxPlayers);

    // The slots stand closer than a name tag is wide, so the waiting room lays the tags out
    // itself: neighbouring columns alternate between two levels, each tag shrinks to the
    // room left by the tags of its own level and by the screen's edges, the front row's
    // tags hang below the feet and, on two rows, the back row's sit above the highest head
    // of the room, where the front row's figures cannot hide them. A player on an answer
    // zone gets the tag's own place and size back. On every tag, a name wider than its
    // label shrinks into it.
    static constexpr double TAG_GAP = 6;          // between two tags of one level, and tag to head
    static constexpr double TAG_LEVEL_STEP = 22;  // from one level to the next
    static constexpr double TAG_SCREEN_MARGIN = 6;
    static constexpr double TAG_TEXT_PADDING = 12;  // of a label's width, for its round ends
    static void layOutTags(const std::vector<std::shared_ptr<PlayerAvatar>>& avatars, int maxPlayers);
};

}  // namespace zolkavra
