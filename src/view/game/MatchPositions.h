#pragma once
// The positions list of a match: entry 0 the players in the waiting area, entries 1 to 4
// the players on each answer zone, each a list of user ids as texts in order of arrival.
// What the server sends is checked here; the waiting slots are the places in the waiting
// area.
#include <string>

#include "platform/core/Geometry.h"
#include "platform/core/Value.h"

namespace zolkavra {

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
};

}  // namespace zolkavra
