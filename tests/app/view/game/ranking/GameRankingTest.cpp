/*
 * Builds ranking panels from player records, feeds them lists of scores and steps the clock to
 * check what the panel shows, plays and writes back. A test calls start, which creates the panel
 * and gives it the players, then update with scores from ranked or written by hand, then run to
 * let time pass. Slides, glides, warnings and hiding all hang on that clock, so the figures given
 * to run add up from the last update. The player records are shared between test and panel, so an
 * update can be read from the lines and from the records alike.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/view/MatchViewFixture.h"
#include "foundation/ui/Screen.h"
#include "foundation/utils/I18N.h"
#include "foundation/utils/Log.h"
#include "platform/text/TextField.h"
#include "platform/tween/Tween.h"
#include "view/game/AvatarFrameCache.h"
#include "view/game/PlayerAvatar.h"
#include "view/game/ranking/GameRanking.h"

using namespace zolkavra;
using namespace zolkavra::platform;

namespace {

// A panel on the game layer with n players, user ids 1 to n, pseudos "P1" ...; the local
// player is the one with id `me` (0: none).
class Ranking : public zolkavra::test::MatchViewApp {
protected:
    // The local player is marked before init, because init builds the lines and colours that
    // player's pseudo. A count of 0 gives a panel without lines, and a second call replaces both
    // players and panel.
    void start(int n, int me = 0) {
        players.clear();
        for (int i = 1; i <= n; ++i) {
            auto p = std::make_shared<Player>(Value{{"userId", i}, {"pseudo", "P" + std::to_string(i)}});
            p->setIsMe(i == me);
            players.push_back(p);
        }
        panel = GameRanking::create(layer("game"));
        panel->init(players);
    }
    // Entries ranking the players in the given order of ids, points 3 each.
    static Value ranked(const std::vector<int>& ids) {
        Value scores = Value::array();
        // The braces are evaluated from left to right, so the score uses the rank before it is
        // raised: the first id gets score 99 and rank 1, the second 98 and 2.
        int rank = 1;
        for (int id : ids)
            scores.push_back(
                {{"userId", id}, {"score", 100 - rank}, {"rank", rank++}, {"questionPoints", 3}, {"totalTime", 12345}});
        return scores;
    }
    // Gives -1 for a part the line lacks, so that a check for a given frame fails instead of
    // crashing.
    static int frameOf(const GameRankingItemPtr& line, const std::string& part) {
        auto c = line->part(part);
        return c ? c->currentFrame() : -1;
    }
    static std::string textOf(const GameRankingItemPtr& line, const std::string& field) {
        auto tf = line->field(field);
        return tf ? tf->text() : "<none>";
    }
    // The panel keeps its lines sorted by rank after an update, so this reads the ranking from
    // first to last.
    std::vector<int> order() const {
        std::vector<int> ids;
        for (const auto& l : panel->lines()) ids.push_back(static_cast<int>(l->player()->userId()));
        return ids;
    }
    std::string message() const { return panel->message()->text(); }

    std::vector<PlayerPtr> players;
    GameRankingPtr panel;
};

}  // namespace

TEST(GameRankingLayout, LinesStandInOneBigColumnOrTwoSmallOnes) {
    struct Case {
        int index, count;
        const char* size;
        double x, y;
    };
    // Big lines are 53 apart and small ones 46. With 11 lines the left column takes 6, so index 10
    // is the fifth on the right: (10 - 6) * 46 = 184.
    const std::vector<Case> cases = {
        {0, 9, "BIG", 0, 0},
        {8, 9, "BIG", 0, 8 * 53},
        {0, 10, "SMALL", -120, 0},
        {4, 10, "SMALL", -120, 4 * 46},
        {5, 10, "SMALL", 120, 0},
        {9, 10, "SMALL", 120, 4 * 46},
        // an odd count puts one line more on the left: 6 and 5
        {5, 11, "SMALL", -120, 5 * 46},
        {6, 11, "SMALL", 120, 0},
        {10, 11, "SMALL", 120, 4 * 46},
    };
    for (const auto& c : cases) {
        const auto at = GameRanking::linePosition(c.index, c.count, c.size);
        EXPECT_DOUBLE_EQ(at.x, c.x) << c.index << " of " << c.count;
        EXPECT_DOUBLE_EQ(at.y, c.y) << c.index << " of " << c.count;
    }
}

TEST_F(Ranking, InitBuildsHiddenLinesOfTheSizeTheCountCalls) {
    // Nine is the largest count that still gets big lines; the second half of the test starts ten
    // to cross that limit.
    start(9, 2);
    EXPECT_FALSE(panel->visible());
    EXPECT_FALSE(panel->isActive());
    EXPECT_EQ(panel->parent(), layer("game"));
    EXPECT_EQ(panel->size(), "BIG");
    ASSERT_EQ(panel->lines().size(), 9u);
    const auto& me = panel->lines()[1];
    EXPECT_EQ(me->item()->currentLabel(), "BIG");
    EXPECT_DOUBLE_EQ(me->y(), 53);
    EXPECT_FALSE(me->mouseEnabled());
    EXPECT_FALSE(me->mouseChildren());
    // Before a first update the local player's line has the same look and border as the others.
    // Its pseudo's colour is what sets it apart.
    EXPECT_EQ(me->look()->currentFrame(), GameRankingItem::LOOK_OTHER);
    EXPECT_EQ(textOf(me, "txtPseudo"), "P2");
    EXPECT_EQ(me->field("txtPseudo")->textColor(), GameRankingItem::ME_PSEUDO_COLOR);
    EXPECT_NE(panel->lines()[0]->field("txtPseudo")->textColor(), GameRankingItem::ME_PSEUDO_COLOR);
    EXPECT_EQ(textOf(me, "txtScore"), "0");
    EXPECT_EQ(textOf(me, "txtRank"), "");
    EXPECT_EQ(textOf(me, "txtTime"), "00:00");
    EXPECT_EQ(frameOf(me, "clipSpecial"), GameRankingItem::MEDAL_NONE);
    EXPECT_EQ(frameOf(me, "border"), GameRankingItem::BORDER_OTHER);
    ASSERT_TRUE(me->avatar());
    EXPECT_EQ(me->avatar()->player(), players[1]);  // the match's own record
    EXPECT_EQ(me->avatar()->context(), "ranking");
    EXPECT_TRUE(me->avatar()->fixed());  // this is a phone
    auto header = panel->clip()->getChild<MovieClip>("header");
    EXPECT_EQ(header->getChild<TextField>("txtTitle")->text(), I18N::translate("game.ui.ranking_title"));

    start(10);
    EXPECT_EQ(panel->size(), "SMALL");
    EXPECT_EQ(panel->lines()[7]->item()->currentLabel(), "SMALL");
    // Ten lines stand five a side, so index 7 is the third on the right, at (7 - 5) * 46.
    EXPECT_DOUBLE_EQ(panel->lines()[7]->x(), 120);
    EXPECT_DOUBLE_EQ(panel->lines()[7]->y(), 2 * 46);
}

TEST_F(Ranking, AnUpdateWritesTheLinesAndTheSharedRecords) {
    start(5, 4);
    Value scores = Value::array();
    scores.push_back({{"userId", 3}, {"score", 40}, {"rank", 1}, {"questionPoints", 5}, {"totalTime", 12345}});
    // The id comes as text here and must still find player 1.
    scores.push_back({{"userId", "1"}, {"score", 30}, {"rank", 2}, {"questionPoints", -2}, {"totalTime", 800}});
    scores.push_back({{"userId", 4}, {"score", 20}, {"rank", 3}, {"questionPoints", 0}, {"totalTime", 99}});
    // Without points and time the line shows no points and a time of zero.
    scores.push_back({{"userId", 2}, {"score", 10}, {"rank", 4}});
    scores.push_back({{"userId", 77}, {"score", 5}, {"rank", 5}});  // no line: ignored
    panel->update(scores);

    struct Want {
        int id;
        const char* points;
        int look, medal, border;
        const char* rank;
        const char* time;
    };
    // The time is in milliseconds and is cut, not rounded, to hundredths: 12345 gives 12''34 and
    // 99 gives 0''09. Positive points get a plus sign and zero points show nothing. Third place
    // has a medal but no look of its own, so player 4 has the local player's look.
    const std::vector<Want> wants = {
        {3, "+5", 1, 1, GameRankingItem::BORDER_OTHER, "1", "12''34"},
        {1, "-2", 2, 2, GameRankingItem::BORDER_OTHER, "2", "0''80"},
        {4, "", GameRankingItem::LOOK_ME, 3, GameRankingItem::BORDER_ME, "3", "0''09"},
        {2, "", GameRankingItem::LOOK_OTHER, GameRankingItem::MEDAL_NONE, GameRankingItem::BORDER_OTHER, "4", "0''00"},
    };
    for (const auto& w : wants) {
        auto line = panel->lineOf(w.id);
        ASSERT_TRUE(line) << w.id;
        EXPECT_EQ(textOf(line, "txtPoints"), w.points) << w.id;
        EXPECT_EQ(line->look()->currentFrame(), w.look) << w.id;
        EXPECT_EQ(frameOf(line, "clipSpecial"), w.medal) << w.id;
        EXPECT_EQ(frameOf(line, "border"), w.border) << w.id;
        EXPECT_EQ(textOf(line, "txtRank"), w.rank) << w.id;
        EXPECT_EQ(textOf(line, "txtTime"), w.time) << w.id;
    }
    EXPECT_EQ(players[2]->score(), 40);
    EXPECT_EQ(players[2]->rank(), 1);
    EXPECT_EQ(textOf(panel->lineOf(3), "txtScore"), "40");
    // Player 5 had no entry: still unranked, so last.
    EXPECT_EQ(panel->lineOf(5)->rank(), GameRankingItem::UNRANKED);
    // Players 1 to 5 were given in order of id, so this order can come from the ranks alone.
    EXPECT_EQ(order(), (std::vector<int>{3, 1, 4, 2, 5}));
}

TEST_F(Ranking, LinesGlideToTheirNewPlacesAfterHalfASecond) {
    start(4);
    // The order is turned round, so player 4 has to travel from the last place, y 159, to the
    // first.
    panel->update(ranked({4, 3, 2, 1}));
    const auto line4 = panel->lineOf(4);
    EXPECT_DOUBLE_EQ(line4->y(), 3 * 53);
    // The line has to stand still up to this moment, glide during the next half second and be in
    // place at 1000 ms.
    run(500);
    EXPECT_DOUBLE_EQ(line4->y(), 3 * 53);
    run(250);
    EXPECT_GT(line4->y(), 0);
    EXPECT_LT(line4->y(), 3 * 53);
    run(250);
    EXPECT_DOUBLE_EQ(line4->y(), 0);
    EXPECT_DOUBLE_EQ(panel->lineOf(1)->y(), 3 * 53);
}

TEST_F(Ranking, ThePanelSlidesInAndOutAtTheHideTime) {
    start(3);
    const double zoom = Screen::zoom();
    panel->update(ranked({1, 2, 3}));
    EXPECT_TRUE(panel->visible());
    EXPECT_TRUE(panel->isActive());
    // The panel starts a full width to the right and later leaves to the left, at -480. Both are
    // scaled by the screen's zoom.
    EXPECT_DOUBLE_EQ(panel->x(), 480 * zoom);
    EXPECT_EQ(played("ranking_up").size(), 1u);
    run(500);
    EXPECT_DOUBLE_EQ(panel->x(), 0);
    run(4999);  // 5499 ms
    EXPECT_TRUE(panel->isActive());
    EXPECT_TRUE(played("ranking_out").empty());
    run(1);
    // The panel stops being active as soon as it starts to leave, but stays visible for the 300 ms
    // of the slide. Code that asks whether it is up must choose between the two.
    EXPECT_FALSE(panel->isActive());
    EXPECT_EQ(played("ranking_out").size(), 1u);
    EXPECT_TRUE(panel->visible());
    run(300);
    EXPECT_FALSE(panel->visible());
    EXPECT_DOUBLE_EQ(panel->x(), -480 * zoom);

    // Without autoHide, after the last question, it stays.
    panel->update(ranked({1, 2, 3}), false);
    // Far beyond the 5500 ms after which the panel would otherwise hide.
    run(20000);
    EXPECT_TRUE(panel->isActive());
    EXPECT_TRUE(panel->visible());
    panel->setWinner(*players[0]);
    EXPECT_NE(message().find("P1"), std::string::npos);
}

TEST_F(Ranking, LinesBelowTheQuotaAreWarnedOneAfterTheOther) {
    start(6, 1);
    // With a quota of 4, ranks 5 and 6 are below the line. The first warning comes at 3000 ms and
    // the next one 100 ms later.
    panel->update(ranked({1, 2, 3, 4, 5, 6}), true, 4);
    run(2999);
    EXPECT_EQ(frameOf(panel->lineOf(5), "border"), GameRankingItem::BORDER_OTHER);
    EXPECT_EQ(message(), "");
    run(1);
    EXPECT_EQ(frameOf(panel->lineOf(5), "border"), GameRankingItem::BORDER_WARNED);
    EXPECT_EQ(frameOf(panel->lineOf(6), "border"), GameRankingItem::BORDER_OTHER);
    EXPECT_EQ(message(), "2 players are below the line: next question decides!");
    run(99);
    EXPECT_EQ(frameOf(panel->lineOf(6), "border"), GameRankingItem::BORDER_OTHER);
    run(1);
    EXPECT_EQ(frameOf(panel->lineOf(6), "border"), GameRankingItem::BORDER_WARNED);
    // One number is recorded for each time the sound was played, so this checks the count and the
    // numbers together.
    EXPECT_EQ(played("ranking_select"), (std::vector<double>{0.6, 0.6}));
    for (int id : {1, 2, 3, 4}) EXPECT_NE(frameOf(panel->lineOf(id), "border"), GameRankingItem::BORDER_WARNED);
    // Brings the clock to 8499 ms. Warnings keep the panel up 3000 ms longer, so it hides at 8500
    // ms instead of 5500 ms.
    run(8499 - 3100);
    EXPECT_TRUE(panel->isActive());
    run(1);
    EXPECT_FALSE(panel->isActive());
}

TEST_F(Ranking, AQuotaOfNoneOrOfEveryoneLeftWarnsNobody) {
    // No quota, a quota equal to the six players, and one above their number.
    for (int quota : {0, 6, 9}) {
        start(6);
        panel->update(ranked({1, 2, 3, 4, 5, 6}), true, quota);
        // The panel hides at the usual 5500 ms: without warnings the longer stay does not apply.
        run(5500);
        EXPECT_FALSE(panel->isActive()) << quota;
        for (const auto& line : panel->lines()) EXPECT_NE(frameOf(line, "border"), GameRankingItem::BORDER_WARNED);
        EXPECT_TRUE(played("ranking_select").empty()) << quota;
        EXPECT_EQ(message(), "") << quota;
        // The next round creates a new panel on the same layer, so this one has to go first.
        panel->dispose();
    }
}

TEST_F(Ranking, AnEliminatedLineKeepsItsRankAndTimeAndIsNeverWarned) {
    start(6);
    panel->update(ranked({1, 2, 3, 4, 5, 6}));
    // Lets the first update end completely: it hides at 5500 ms and is off the screen at 5800 ms.
    run(6000);
    // Player 6 moves up to rank 5 and player 5 drops to rank 6, the last entry of the list.
    Value scores = ranked({1, 2, 3, 4, 6, 5});
    scores[5]["status"] = "ELIMINATED";  // player 5, now ranked 6
    scores[5]["totalTime"] = 99999;
    panel->update(scores, true, 2);  // five alive: the quota counts
    const auto out = panel->lineOf(5);
    EXPECT_EQ(frameOf(out, "border"), GameRankingItem::BORDER_ELIMINATED);
    // The text keeps rank 5 from the first update, while the line's own rank becomes 6 and puts it
    // last. The rank shown and the rank used for sorting part ways once a player is out.
    EXPECT_EQ(textOf(out, "txtRank"), "5");
    EXPECT_EQ(textOf(out, "txtTime"), "12''34");
    EXPECT_TRUE(players[4]->isEliminated());
    EXPECT_EQ(out->rank(), 6);
    EXPECT_EQ(order().back(), 5);
    // The three warnings fall at 3000, 3100 and 3200 ms, so all of them are out by now.
    run(3400);
    EXPECT_EQ(frameOf(out, "border"), GameRankingItem::BORDER_ELIMINATED);
    EXPECT_EQ(played("ranking_select").size(), 3u);  // ranks 3, 4 and 5
    EXPECT_EQ(message(), "3 players are below the line: next question decides!");
}

TEST_F(Ranking, TheLocalPlayersEliminationIsToldAtEveryUpdate) {
    start(4, 2);
    int told = 0;
    panel->onEliminated().add([&] { ++told; });
    // The local player, 2, comes last, so the status is set on the fourth entry.
    Value scores = ranked({1, 3, 4, 2});
    scores[3]["status"] = "ELIMINATED";
    panel->update(scores, true, 2);
    run(1999);
    EXPECT_EQ(told, 0);
    run(1);
    EXPECT_EQ(told, 1);
    EXPECT_EQ(message(), "You are eliminated! Stay and watch the end of the match.");
    // Reaches 3500 ms. Three players are alive with a quota of 2, so the line at rank 3 is warned
    // at 3000 ms.
    run(1500);  // the quota warnings run, but their message is not for an eliminated player
    EXPECT_FALSE(played("ranking_select").empty());
    EXPECT_EQ(message(), "You are eliminated! Stay and watch the end of the match.");
    run(6000);
    // The same scores still carry the elimination. The update first clears the message, and after
    // 2000 ms the elimination is told a second time.
    panel->update(scores);
    EXPECT_EQ(message(), "");
    run(2000);
    EXPECT_EQ(told, 2);
}

TEST_F(Ranking, APlayerWhoLeftKeepsALineWithoutFigureRankOrPoints) {
    start(3);
    panel->update(ranked({1, 2, 3}));
    panel->removePlayer(2);
    panel->removePlayer(42);  // no such line
    // The line itself stays in the panel, so it can still be found by the player's id.
    const auto gone = panel->lineOf(2);
    EXPECT_EQ(frameOf(gone, "border"), GameRankingItem::BORDER_DISCONNECTED);
    EXPECT_FALSE(gone->field("txtRank")->visible());
    EXPECT_FALSE(gone->field("txtPoints")->visible());
    EXPECT_FALSE(gone->avatar()->visible());
    run(6000);
    // The player who left is even ranked first here. The update resets the border, but must not
    // bring back the rank, the points or the figure.
    panel->update(ranked({2, 1, 3}));
    EXPECT_EQ(frameOf(gone, "border"), GameRankingItem::BORDER_OTHER);
    EXPECT_FALSE(gone->field("txtRank")->visible());
    EXPECT_FALSE(gone->field("txtPoints")->visible());
    EXPECT_FALSE(gone->avatar()->visible());
}

TEST_F(Ranking, TheWinnersPseudoIsShownAsTextNeverAsMarkup) {
    start(2);
    // This record is not one of the panel's players: the message takes the pseudo from the record
    // it is given.
    Player winner(Value{{"pseudo", "<b>Zed</b>"}});
    panel->setWinner(winner);
    EXPECT_EQ(message(), "<b>Zed</b> wins the match!");
    // The plain text reads the same as the pseudo, so the escaped form in the HTML text is what
    // proves that the tags were not taken as markup.
    EXPECT_NE(panel->message()->htmlText().find("&lt;b&gt;Zed"), std::string::npos);
}

TEST_F(Ranking, DisposeEndsEveryPendingStepAndTheLines) {
    start(6, 6);
    int told = 0;
    panel->onEliminated().add([&] { ++told; });
    Value scores = ranked({1, 2, 3, 4, 5, 6});
    scores[5]["status"] = "ELIMINATED";
    // Player 6 is out, which leaves five alive. With a quota of 3, ranks 4 and 5 are to be warned,
    // at 3000 and 3100 ms.
    panel->update(scores, true, 3);
    run(3050);  // the first warning is out, the second pending
    // A copy, as the panel empties its own list on dispose. It keeps the lines alive so that they
    // can be examined afterwards.
    const auto lines = panel->lines();
    panel->dispose();
    EXPECT_EQ(scheduledFor(panel.get()), 0);
    EXPECT_FALSE(Tween::isTweening(panel));
    EXPECT_EQ(panel->parent(), nullptr);
    EXPECT_TRUE(panel->lines().empty());
    for (const auto& line : lines) {
        EXPECT_EQ(line->parent(), nullptr);
        EXPECT_FALSE(Tween::isTweening(line));
        EXPECT_EQ(line->avatar(), nullptr);
    }
    const auto warnings = played("ranking_select").size();
    run(10000);
    // The one call came at 2000 ms, before the panel was disposed of.
    EXPECT_EQ(told, 1);
    EXPECT_EQ(played("ranking_select").size(), warnings);
}

TEST_F(Ranking, ScoresOfTheWrongShapeAreSkippedWithoutHarm) {
    start(2);
    // The panel still comes up when the scores are no list; what was wrong is left in the log.
    panel->update("not a list");
    EXPECT_NE(Log::bufferToString().find("the scores are no list"), std::string::npos);
    EXPECT_TRUE(panel->isActive());
    Value scores = Value::array();
    // None of these is a whole number. "2x" must not be read as 2, nor 1.5 cut down to 1, as both
    // would then hit a real player.
    for (Value id : {Value("2x"), Value(nullptr), Value(1.5), Value::object()})
        scores.push_back({{"userId", id}, {"rank", 1}, {"score", 9}});
    scores.push_back("junk");
    // The id is good, so the entry counts, and each field is judged by itself: the rank "1" is
    // read as a number, a score that is no number becomes 0, and a status that is no text
    // eliminates nobody.
    scores.push_back({{"userId", 2}, {"rank", "1"}, {"score", "lots"}, {"questionPoints", "x"}, {"status", 7}});
    panel->update(scores);
    EXPECT_EQ(players[0]->rank(), 0);
    EXPECT_EQ(players[1]->rank(), 1);
    EXPECT_EQ(players[1]->score(), 0);
    EXPECT_FALSE(players[1]->isEliminated());
    EXPECT_EQ(textOf(panel->lineOf(2), "txtPoints"), "");
    // Player 1 got no valid entry and stays unranked, so player 2 moves ahead.
    EXPECT_EQ(order(), (std::vector<int>{2, 1}));
}

TEST_F(Ranking, AnEmoteWhileThePanelIsUpComesFromTheLinesFigureOverThePanel) {
    start(3);
    panel->update(ranked({1, 2, 3}));
    // The slide in takes 500 ms, so the panel is in place.
    run(600);
    // Counted beforehand, so that the check depends on what the chat adds and not on what the
    // layer already holds.
    const int bubbles = layer("fx")->numChildren();
    panel->onChat(2, "chat.phrase.hello");
    panel->onChat(99, "nobody");  // no such line
    EXPECT_EQ(layer("fx")->numChildren(), bubbles + 1);
    // A name in square brackets plays an animation on the line's figure, with its sound, where the
    // phrase above adds a bubble.
    panel->onChat(3, "[happy]");
    EXPECT_EQ(panel->lineOf(3)->avatar()->currentAnim(), "happy");
    EXPECT_FALSE(played("rire_1").empty());
}

TEST_F(Ranking, ANewUpdateDropsTheStepsOfTheLastOne) {
    start(6);
    panel->update(ranked({1, 2, 3, 4, 5, 6}), true, 4);  // would hide at 8500 ms
    run(2000);
    // Hiding early must not leave the first update's warnings pending: they were due at 3000 ms,
    // which is after the second update.
    panel->hide();  // the match screen hides it as the next question comes
    run(500);
    panel->update(ranked({1, 2, 3, 4, 5, 6}));  // at 2500 ms: hides at 8000 ms, no warnings
    // Reaches 7999 ms on the test's clock, 5499 ms after the second update. The first update's
    // hiding at 8500 ms no longer counts.
    run(5499);
    EXPECT_TRUE(panel->isActive());
    for (const auto& line : panel->lines()) EXPECT_NE(frameOf(line, "border"), GameRankingItem::BORDER_WARNED);
    EXPECT_TRUE(played("ranking_select").empty());
    run(1);
    EXPECT_FALSE(panel->isActive());
}

// Lines built ahead, as the players arrive, are the ones the start shows: nothing is drawn
// then, and a line built while its player hosted the room shows no host decoration. A line
// built for another size is built again.
TEST_F(Ranking, LinesBuiltAheadAreTakenAtTheStartAsFreshOnes) {
    // The panel has to exist before the lines can be prepared, so it starts empty and gets its
    // players from the second init below.
    start(0);
    for (int i = 1; i <= 12; ++i) {
        auto p = std::make_shared<Player>(Value{{"userId", i}, {"pseudo", "P" + std::to_string(i)}});
        p->setColor(PlayerAvatar::COLORS[static_cast<std::size_t>(i) % PlayerAvatar::COLORS.size()]);
        players.push_back(p);
    }
    // Set while the lines are built ahead and cleared before the start, so that the first line is
    // prepared with a status that no longer holds.
    players[0]->setStatus(std::string(Player::STATUS_FIRST));
    for (const auto& p : players) EXPECT_TRUE(panel->prepare(p, 12));
    // A line for this player and this size is already waiting, so no second one is built.
    EXPECT_FALSE(panel->prepare(players[3], 12));
    EXPECT_TRUE(panel->prepare(players[5], 5));  // the size of 5 players: not the one used
    // Twelve small lines and the one big line: the same player may have a prepared line in each
    // size.
    EXPECT_EQ(panel->preparedLines().size(), 13u);

    players[0]->setStatus(std::nullopt);
    // Read after the preparation, so an unchanged count after init shows that the start itself
    // drew nothing.
    const auto draws = AvatarFrameCache::draws();
    panel->init(players);
    EXPECT_EQ(AvatarFrameCache::draws(), draws);
    // The big line that did not fit is gone as well, not kept for a later start.
    EXPECT_TRUE(panel->preparedLines().empty());
    ASSERT_EQ(panel->lines().size(), 12u);
    EXPECT_EQ(order(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));

    // Each line as a line built now would be.
    auto fresh = GameRankingItem::create(players[0], GameRankingItem::SIZE_SMALL);
    const auto& first = panel->lines()[0];
    EXPECT_EQ(first->size(), "SMALL");
    EXPECT_EQ(first->avatar()->containerItem()->currentFrame(), fresh->avatar()->containerItem()->currentFrame());
    // Compares pointers: both figures use the same cached picture, so the prepared line holds what
    // a line built now would get.
    EXPECT_EQ(first->avatar()->cacheEntry(1, 1)->bitmap, fresh->avatar()->cacheEntry(1, 1)->bitmap);
    EXPECT_EQ(textOf(first, "txtPseudo"), "P1");
    EXPECT_EQ(textOf(first, "txtScore"), "0");
    EXPECT_TRUE(first->avatar()->fixed());
    // The extra line stands outside the panel, which cannot dispose of it. Both must let go of
    // their figures before the cache can be down to no sheets.
    fresh->dispose();
    panel->dispose();
    EXPECT_EQ(AvatarFrameCache::sheets(), 0u);
}
