#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/view/game/GameBoardFixture.h"
#include "foundation/utils/I18N.h"
#include "platform/text/TextField.h"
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

namespace {

// The waiting room of a full match page, every name as long as a pseudo may be (and one
// that looks like markup), on the 540 by 960 screen.
struct TagRoom {
    int players, maxPlayers;
    const char* language;
};

class WaitingTags : public test::MatchApp, public ::testing::WithParamInterface<TagRoom> {
protected:
    static std::string longName(const std::string& language, int i) {
        if (i == 1) return "<b>WWWWWWWWWWWWWW</b>";
        static const char* en[] = {"Maximilian_Wonderland", "WWWWWWWWWWWWWWWW", "Bartholomew99", "Mmmmmmmmmmmmmmmmm"};
        static const char* fa[] = {"نیلوفرِ آسمانیِ بلند", "محمدحسین‌پورمحمدی", "ششششششششششششششش", "کیانوش_بزرگمهر"};
        const int at = ((i % 4) + 4) % 4;
        return language == "fa" ? fa[at] : en[at];
    }
};

}  // namespace

TEST_P(WaitingTags, EveryNameTagIsOnTheScreenAndClearOfTheOthersAndOfTheFiguresInFront) {
    const TagRoom room = GetParam();
    I18N::setUserLanguage(room.language);
    Player::me()->setPseudo(longName(room.language, 0));
    Value players = Value::array();
    for (int i = 1; i < room.players; ++i)
        players.push_back({{"userId", 100 + i}, {"pseudo", longName(room.language, i)}, {"evol", 1 + i % 11}});
    players.push_back({{"userId", ME}, {"pseudo", Player::me()->pseudo()}, {"evol", 11}});
    server("createGame", {{"gameId", 1}, {"modeId", room.maxPlayers > 10 ? 2 : 1}, {"maxPlayers", room.maxPlayers},
                          {"players", players}});
    frame();
    run(5000);  // the local player has walked in from the edge

    const auto& avatars = board->avatars();
    ASSERT_EQ(avatars.size(), static_cast<std::size_t>(room.players));
    // A name from another player is its plain text, never markup.
    auto other = board->getAvatar(101)->clipPseudo()->getChild<platform::TextField>("tf");
    ASSERT_TRUE(other);
    EXPECT_EQ(other->text().substr(0, 3), "<b>");

    struct Shown {
        std::size_t avatar;
        platform::Rect box;
    };
    std::vector<Shown> tags;
    for (std::size_t i = 0; i < avatars.size(); ++i) {
        const auto& tag = avatars[i]->clipPseudo();
        if (!avatars[i]->visible() || !tag->visible()) continue;
        tags.push_back({i, tag->getBounds(stage.get())});
    }
    EXPECT_EQ(tags.size(), avatars.size()) << "every waiting player shows a name";
    const auto overlap = [](const platform::Rect& a, const platform::Rect& b) {
        return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
    };
    // The figures are drawn in the order of the avatars' container.
    const auto& drawn = avatars.front()->parent()->children();
    const auto place = [&](std::size_t i) { return std::find(drawn.begin(), drawn.end(), avatars[i]) - drawn.begin(); };
    const auto drawnAfter = [&](std::size_t a, std::size_t b) { return place(b) > place(a); };
    for (const Shown& t : tags) {
        const std::string who = avatars[t.avatar]->player()->pseudo();
        EXPECT_GE(t.box.x, 0) << who;
        EXPECT_LE(t.box.x + t.box.width, 540) << who;
        EXPECT_GE(t.box.y, 0) << who;
        EXPECT_LE(t.box.y + t.box.height, 960) << who;
        EXPECT_GE(t.box.width, 50) << who << ": still big enough to read";
        // The name stays inside its label.
        const auto& tag = avatars[t.avatar]->clipPseudo();
        auto tf = tag->getChild<platform::TextField>("tf");
        ASSERT_TRUE(tf);
        EXPECT_LE(tf->textWidth() * tf->scaleX(), tag->getChildByName("bg")->getBounds(tag.get()).width) << who;
        for (const Shown& u : tags) {
            if (u.avatar <= t.avatar) continue;
            EXPECT_FALSE(overlap(t.box, u.box)) << who << " and " << avatars[u.avatar]->player()->pseudo();
        }
        // No figure drawn over the tag hides it.
        for (std::size_t b = 0; b < avatars.size(); ++b) {
            if (b == t.avatar || !drawnAfter(t.avatar, b)) continue;
            const platform::Rect figure = avatars[b]->containerAnim()->getBounds(stage.get());
            EXPECT_FALSE(overlap(t.box, figure)) << who << " under " << avatars[b]->player()->pseudo();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rooms, WaitingTags,
                         ::testing::Values(TagRoom{3, 6, "en"}, TagRoom{3, 6, "fa"}, TagRoom{8, 10, "en"},
                                           TagRoom{8, 10, "fa"}, TagRoom{10, 10, "en"}, TagRoom{12, 12, "en"},
                                           TagRoom{12, 12, "fa"}, TagRoom{20, 20, "en"}, TagRoom{20, 20, "fa"}),
                         [](const ::testing::TestParamInfo<TagRoom>& info) {
                             return std::string(info.param.language) + std::to_string(info.param.players) + "of" +
                                    std::to_string(info.param.maxPlayers);
                         });
