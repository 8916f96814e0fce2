/*
 * Checks the player record by itself, with no server or app: how an avatar text splits into colour
 * and item, how loosely typed values are turned into the type of their field, what a new match
 * clears, and when `Player::updated` fires. The records are mostly built fresh in each test.
 * `Player::me()` and the signal are shared by the whole process, though, so dispatches are
 * compared with a count taken at the start of the test and never with a fixed number.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "classes/Player.h"

using namespace zolkavra;

namespace {

// The first call adds the listener and later calls only read the count, so a test has to call this
// once before the action it wants to measure. Adding the listener on every call would count each
// dispatch several times.
int dispatches() {
    static int n = 0;
    static bool listening = false;
    if (!listening) {
        Player::updated.add([] { ++n; });
        listening = true;
    }
    return n;
}

}  // namespace

TEST(PlayerAvatar, TheAvatarTextSetsColourAndItem) {
    struct Case {
        const char* text;
        std::uint32_t color;
        std::optional<std::string> item;
        const char* reads;
    };
    // The text is cut at the bar. A colour that is no number becomes 0, a missing item becomes
    // none, and the text read back has the bar even where the input had not. 4294967301 is 2^32 +
    // 5, which leaves 5.
    const Case cases[] = {
        {"16711680|party_hat", 16711680, "party_hat", "16711680|party_hat"},
        {"5|", 5, std::nullopt, "5|"},
        {"5", 5, std::nullopt, "5|"},
        {"|chef", 0, "chef", "0|chef"},
        {"blue|chef", 0, "chef", "0|chef"},
        {"4294967301|chef", 5, "chef", "5|chef"},  // wraps at 32 bits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Starts from another look, so "5|" has to clear the old item and "|chef" the old colour.
        Player p(Value{{"avatar", "77|old"}});
        p.setAvatar(c.text);
        EXPECT_EQ(p.color(), c.color);
        EXPECT_EQ(p.item(), c.item);
        EXPECT_EQ(p.avatar(), c.reads);
        EXPECT_EQ(p.get("avatar"), c.reads);
    }
}

TEST(PlayerAvatar, AnEmptyOrMissingTextChangesNothingAndNoLookReadsZeroBar) {
    Player p;
    EXPECT_EQ(p.avatar(), "0|");
    // A look is set first, so that any of the three empty inputs below would show if it cleared
    // something.
    p.update({{"avatar", "9|hat"}});
    p.setAvatar("");
    p.update({{"avatar", nullptr}});
    p.update({{"avatar", ""}});
    EXPECT_EQ(p.avatar(), "9|hat");
}

TEST(PlayerRecord, DefaultsInTheirOrder) {
    // `pseudo` starts as an empty text while `item`, `status` and `fuid` start as null. The look
    // appears as `color` and `item`, with no `avatar` key.
    const Value expected = {{"pseudo", ""},       {"color", 0},         {"item", nullptr},     {"level", 1},
                            {"evol", 1},          {"maxEvol", 1},       {"userId", 0},         {"score", 0},
                            {"answerId", 0},      {"answerTime", 0},    {"result", nullptr},   {"isMe", false},
                            {"status", nullptr},  {"rank", 0},          {"answerRank", 0},     {"fuid", nullptr},
                            {"gpid", nullptr},    {"gcid", nullptr},    {"rating", 5},         {"sponsorId", nullptr},
                            {"sponsorLink", nullptr}, {"sponsorReward", 0}, {"sponsorUserId", 0}, {"vipLevel", 0},
                            {"features", Value::object()}};
    EXPECT_EQ(Player().toValue(), expected);
}

TEST(PlayerRecord, ValuesTakeTheTypeOfTheirField) {
    struct Case {
        const char* key;
        Value in;
        Value out;  // as get() reads it back
        // NaN is not equal even to itself, so this case needs its own check instead of a
        // comparison with `out`.
        bool nan = false;
    };
    // Numbers lose their fraction and wrap at 32 bits: -1 in the unsigned `level` gives
    // 4294967295, 4294967297 is 2^32 + 1 and gives 1, and 2147483648 turns negative in the signed
    // `score`. Text that is no number gives 0 in a whole-number field but NaN in `answerTime`.
    const Case cases[] = {
        {"level", 3.9, 3},
        {"level", -1, 4294967295u},
        {"level", "12", 12},
        {"level", "twelve", 0},
        {"level", nullptr, 0},
        {"score", 4294967297.0, 1},
        {"score", -2.5, -2},
        {"score", 2147483648.0, -2147483648},
        {"rank", true, 1},
        {"vipLevel", Value::array({1}), 0},
        {"answerTime", "12.5", 12.5},
        {"answerTime", "soon", nullptr, true},
        {"rating", nullptr, 0},
        {"userId", "42", 42},
        {"userId", 42.7, 42},
        {"sponsorUserId", "x", 0},
        {"pseudo", 42, "42"},
        {"pseudo", nullptr, ""},
        {"status", "ELIMINATED", "ELIMINATED"},
        {"item", nullptr, nullptr},
        {"fuid", 1234567890123, "1234567890123"},
        {"isMe", 0, false},
        {"features", "on", Value::object()},
        {"result", Value{{"points", 3}}, Value{{"points", 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " <- " + c.in.dump());
        Player p;
        p.update({{c.key, c.in}});
        if (c.nan) EXPECT_TRUE(std::isnan(p.get(c.key).get<double>()));
        else EXPECT_EQ(p.get(c.key), c.out);
        // A known key belongs to its field, even when its value had to be converted, and must not
        // be kept a second time among the extras.
        EXPECT_FALSE(p.extras().contains(c.key));
    }
}

TEST(PlayerRecord, AServerRecordKeepsItsExtraKeysAndGoesThroughTheAvatarSetter) {
    const Value server = {{"userId", 7},       {"pseudo", "Sara"}, {"avatar", "16711680|party_hat"},
                          {"level", 4},        {"xp", 320},        {"language", "fa"},
                          {"features", {{"displayAds", true}}}};
    Player p(server);
    EXPECT_EQ(p.userId(), 7);
    EXPECT_EQ(p.pseudo(), "Sara");
    EXPECT_EQ(p.color(), 16711680u);
    EXPECT_EQ(p.item(), "party_hat");
    EXPECT_EQ(p.get("xp"), 320);
    EXPECT_EQ(p.get("language"), "fa");
    EXPECT_EQ(p.get("nothing"), nullptr);
    // The avatar text is split into colour and item and not stored, so it cannot disagree with
    // them later.
    EXPECT_FALSE(p.extras().contains("avatar"));
    // A copy made from the record is the same record.
    EXPECT_EQ(Player(p.toValue()).toValue(), p.toValue());
}

TEST(PlayerRecord, ResetBeforeGameClearsTheMatchFields) {
    Player p(Value{{"score", 40}, {"status", "ELIMINATED"}, {"answerId", 2}, {"answerTime", 900}, {"rank", 3},
                   {"answerRank", 2}, {"level", 6}});
    EXPECT_TRUE(p.isEliminated());
    p.resetBeforeGame();
    EXPECT_FALSE(p.isEliminated());
    EXPECT_EQ(p.score(), 0);
    EXPECT_EQ(p.status(), std::nullopt);
    EXPECT_EQ(p.answerId(), 0);
    EXPECT_EQ(p.answerTime(), 0);
    EXPECT_EQ(p.rank(), 0);
    // `rank` is cleared but `answerRank` keeps its 2, and the level does not belong to the match.
    EXPECT_EQ(p.answerRank(), 2);
    EXPECT_EQ(p.level(), 6u);
}

TEST(PlayerMe, MadeOnceQuietlyAndOnlyTheLocalRecordDispatches) {
    // Taken before `Player::me()` is called, so that a dispatch while the record is made would be
    // counted.
    const int before = dispatches();
    auto me = Player::me();
    EXPECT_EQ(me, Player::me());
    EXPECT_TRUE(me->isMe());
    EXPECT_EQ(me->userId(), 0);
    EXPECT_EQ(dispatches(), before);

    me->update({{"pseudo", "Nima"}});
    EXPECT_EQ(dispatches(), before + 1);
    // The second argument set to false keeps the update quiet, whether or not there is anything to
    // copy.
    me->update({{"level", 2}}, false);
    me->update(nullptr, false);
    EXPECT_EQ(dispatches(), before + 1);
    me->update(nullptr);  // copies nothing, still tells the views
    EXPECT_EQ(dispatches(), before + 2);

    Player other(Value{{"pseudo", "Bot"}});
    other.update({{"score", 3}});
    EXPECT_EQ(dispatches(), before + 2);
    // A display copy of the local player dispatches as it is made.
    Player copy(me->toValue());
    EXPECT_TRUE(copy.isMe());
    EXPECT_EQ(dispatches(), before + 3);
}
