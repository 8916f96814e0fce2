// 200 links in one process, each speaking for its own player, play chaos matches at once
// against one local game server on loopback: every link receives every message of its
// match, in order, as every other link of the same room does.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "app/classes/sfs/LinkFixture.h"

using namespace zolkavra;
using namespace zolkavra::testing;

namespace {

using Load = LinkFixture;

constexpr int kLinks = 200;
// Must divide kLinks exactly: the checks below expect 200 / 20 = 10 rooms of 20 players each, with
// no room left part full.
constexpr int kRoom = 20;
// Has to equal the question count that quickMatch gives every mode, since the adjust step below
// does not set it from here.
constexpr int kQuestions = 3;

// What every player of a room is sent, from the start of the match on.
bool broadcast(const std::string& c) {
    // playerJoin and createGame are left out because they differ with the moment a link came in,
    // and reward because it is each player's own.
    return c == SFSEvent::START_GAME || c == SFSEvent::NEXT_QUESTION || c == SFSEvent::DISPLAY_QUESTION ||
           c == SFSEvent::QUESTION_TIMEOUT || c == SFSEvent::END_QUESTION || c == SFSEvent::END_GAME;
}

TEST_F(Load, TwoHundredLinksPlayAtOnceAndEachGetsEveryMessageInOrder) {
    startGameServer([](server::game::MatchData& d) {
        // Passing an adjust function replaces the fixture's default, so the short times have to be
        // applied by hand before mode 2 is changed.
        quickMatch(d);
        d.modes[2].bots = false;  // the rooms fill with the links alone
        d.modes[2].maxPlayers = kRoom;
    });
    bool loaded = false;
    PlayerManager::onModesUpdated.addOnce([&] { loaded = true; });
    PlayerManager::loadModes();
    ASSERT_TRUE(until([&] { return loaded; }));

    struct Client {
        std::unique_ptr<SFSLink> link;
        EventLog log;
    };
    // Sized once and never grown: the event handlers below keep references to the elements, which
    // a reallocation would leave dangling.
    std::vector<Client> clients(kLinks);
    for (int i = 0; i < kLinks; ++i) {
        server::PlayerStore::LoginRequest request;
        request.mode = "guest";
        // A device id of its own gives each link a separate guest, so no two links log in as the
        // same player.
        request.deviceId = "load-" + std::to_string(i);
        request.locale = "en_US";
        const auto result = server->players().login(request);
        ASSERT_TRUE(result.ok());
        SFSLink::Identity id;
        id.userId = result.answer.value("userId", 0);
        id.pseudo = "player" + std::to_string(i);
        id.authKey = result.answer.value("authKey", "");
        Client& c = clients[static_cast<std::size_t>(i)];
        c.link = std::make_unique<SFSLink>([id] { return id; });
        // Added before the join, so the log holds the link's events from the first one on.
        c.link->onEvent.add([&c](const std::string& cmd, const Value& p) { c.log.record(cmd, p); });
        c.link->join(record(2, block({game->port()})));
    }
    ASSERT_TRUE(until(
        [&] {
            // A failed join also counts as finished, so the wait ends early and the assertion
            // below can print the error.
            for (const auto& c : clients)
                if (!c.log.has(SFSEvent::REWARD) && !c.log.has(SFSEvent::JOIN_FAILED)) return false;
            return true;
        },
        30000));

    std::map<std::int64_t, std::vector<const Client*>> rooms;
    for (const auto& c : clients) {
        ASSERT_FALSE(c.log.has(SFSEvent::JOIN_FAILED)) << c.log.last(SFSEvent::JOIN_FAILED).dump();
        rooms[c.link->lastGameId()].push_back(&c);
    }
    ASSERT_EQ(rooms.size(), static_cast<std::size_t>(kLinks / kRoom));
    for (const auto& [gameId, members] : rooms) {
        SCOPED_TRACE("match " + std::to_string(gameId));
        ASSERT_EQ(members.size(), static_cast<std::size_t>(kRoom));
        // The match as the first member saw it, checked whole ...
        std::vector<std::pair<std::string, Value>> first;
        for (const auto& e : members[0]->log.events)
            if (broadcast(e.first)) first.push_back(e);
        // startGame and endGame, plus four messages per question: 2 + 4 * 3 = 14.
        ASSERT_EQ(first.size(), static_cast<std::size_t>(2 + 4 * kQuestions));
        EXPECT_EQ(first.front().first, SFSEvent::START_GAME);
        for (int q = 0; q < kQuestions; ++q) {
            // Index 0 is startGame, so the questions begin at 1, 5 and 9, and the last endQuestion
            // stands at 12, just before endGame at 13.
            const std::size_t at = 1 + 4 * static_cast<std::size_t>(q);
            EXPECT_EQ(first[at].first, SFSEvent::NEXT_QUESTION);
            EXPECT_EQ(first[at].second["questOrder"], q + 1);
            EXPECT_EQ(first[at + 1].first, SFSEvent::DISPLAY_QUESTION);
            EXPECT_EQ(first[at + 2].first, SFSEvent::QUESTION_TIMEOUT);
            EXPECT_EQ(first[at + 3].first, SFSEvent::END_QUESTION);
            EXPECT_EQ(first[at + 3].second["scores"].size(), static_cast<std::size_t>(kRoom));
        }
        EXPECT_EQ(first.back().first, SFSEvent::END_GAME);
        // ... and every other member saw the same, ending with its own reward.
        for (const Client* c : members) {
            std::vector<std::pair<std::string, Value>> seen;
            std::size_t arrivals = 0;
            for (const auto& e : c->log.events) {
                if (broadcast(e.first)) seen.push_back(e);
                if (e.first == SFSEvent::PLAYER_JOIN) ++arrivals;
            }
            // Stops the test on a length mismatch, which keeps first[k] in range below.
            ASSERT_EQ(seen.size(), first.size());
            for (std::size_t k = 0; k < seen.size(); ++k) {
                EXPECT_EQ(seen[k].first, first[k].first) << k;
                // The other messages are compared by name and place only; endQuestion must also
                // carry equal contents for the whole room.
                if (seen[k].first == SFSEvent::END_QUESTION) {
                    EXPECT_EQ(seen[k].second, first[k].second) << k;
                }
            }
            EXPECT_EQ(c->log.commands().back(), SFSEvent::REWARD);
            // createGame lists the players present on entry and playerJoin adds the later ones: a
            // link that was shown 5 players must log 15 arrivals.
            EXPECT_EQ(c->log.last(SFSEvent::CREATE_GAME)["players"].size() + arrivals, static_cast<std::size_t>(kRoom));
        }
    }
}

}  // namespace
