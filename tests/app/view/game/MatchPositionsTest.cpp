#include <gtest/gtest.h>

#include "view/game/MatchPositions.h"

using namespace zolkavra;

TEST(MatchPositions, TheServersListIsCheckedAndKeepsItsLength) {
    EXPECT_EQ(MatchPositions::sanitize(Value::parse(R"([["1", 2], null, "x", [3.5, {}, "4"]])")),
              Value::parse(R"([["1","2"], [], [], ["4"]])"));
    EXPECT_EQ(MatchPositions::sanitize(Value::parse(R"([[],[],[],[],[],["9"],["10"]])")).size(), 5u);
    EXPECT_EQ(MatchPositions::sanitize(Value("positions")), Value::array());
}

TEST(MatchPositions, TheLocalChoiceWins) {
    struct Case {
        const char* list;
        int answer;
        const char* want;
    };
    const std::vector<Case> cases = {
        // The server still has it waiting; it answered 2.
        {R"([["7","1"],["3"]])", 2, R"([["1"],["3"],["7"]])"},
        // Already there: its place stays.
        {R"([[],[],["7","1"]])", 2, R"([[],[],["7","1"]])"},
        // Listed twice, and on another zone: once, where it chose.
        {R"([["7"],["7"],["1","7","7"]])", 2, R"([[],[],["1","7"]])"},
        // No answer: back in the waiting area.
        {R"([[],["7"]])", 0, R"([["7"],[]])"},
        // An answer out of range counts as the last zone.
        {R"([[]])", 9, R"([[],[],[],[],["7"]])"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchPositions::withLocalChoice(Value::parse(c.list), "7", c.answer), Value::parse(c.want)) << c.list;
}

TEST(MatchPositions, WaitingSlots) {
    EXPECT_EQ(MatchPositions::waitingSlot(0, 6).x, -24);
    EXPECT_EQ(MatchPositions::waitingSlot(9, 10).x, 216);
    EXPECT_EQ(MatchPositions::waitingSlot(9, 10).y, 0);
    // Two rows above ten: the eleventh player stands at (20, 35).
    EXPECT_EQ(MatchPositions::waitingSlot(10, 12).x, 20);
    EXPECT_EQ(MatchPositions::waitingSlot(10, 12).y, 35);
    EXPECT_EQ(MatchPositions::waitingSlot(0, 12).y, -35);
    // Beyond the table: another row, never out of it.
    EXPECT_EQ(MatchPositions::waitingSlot(21, 30).x, -20);
    EXPECT_EQ(MatchPositions::waitingSlot(21, 30).y, 105);
}
