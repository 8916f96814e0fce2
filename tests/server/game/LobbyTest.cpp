/*
 * Tests that a room's broadcast survives the loss of a seat while it is under way. The fixture
 * builds a Lobby from the sample data, a player store and a hand-driven scheduler; connect and ext
 * feed it messages as a connection would, and each FakePeer records the lines sent to it. A peer
 * that closes inside send calls back into the lobby before that send has returned, which is the
 * nesting under test. Timed work runs only inside advance.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "GameData.h"
#include "HttpServer.h"
#include "game/Lobby.h"

namespace zolkavra::server::game {
namespace {

// The zone without sockets or threads: connections stand in as FakePeers and the clock
// moves only when the test says so.
class ManualScheduler : public Scheduler {
public:
    std::int64_t nowMs() const override { return now_; }
    Id after(std::int64_t ms, std::function<void()> call) override {
        // Ids are never used twice, so cancelling a call that has already run erases nothing and
        // cannot hit a newer one.
        const Id id = next_++;
        // A negative delay counts as 0. Otherwise an entry could lie in the past and advance would
        // turn the clock back to it.
        due_.emplace(id, Entry{now_ + std::max<std::int64_t>(0, ms), std::move(call)});
        return id;
    }
    void cancel(Id id) override { due_.erase(id); }
    // Runs what falls due within `ms`, earliest first, including calls added on the way. In
    // advance(100), a call due at +30 that asks for after(50) leads to another run at +80, and the
    // clock then ends at +100.
    void advance(std::int64_t ms) {
        const std::int64_t until = now_ + ms;
        for (;;) {
            auto first = due_.end();
            for (auto at = due_.begin(); at != due_.end(); ++at) {
                // The strict comparison keeps the lower id when two entries are due at the same
                // time, so they run in the order they were scheduled.
                if (at->second.at <= until && (first == due_.end() || at->second.at < first->second.at)) first = at;
            }
            if (first == due_.end()) break;
            // The clock moves before the call runs, so that a delay asked for inside it counts
            // from its due time.
            now_ = first->second.at;
            const std::function<void()> call = std::move(first->second.call);
            // The entry is gone before its function runs, because the function may itself schedule
            // or cancel calls and so change the map.
            due_.erase(first);
            call();
        }
        now_ = until;
    }

private:
    struct Entry {
        std::int64_t at;
        std::function<void()> call;
    };
    std::int64_t now_ = 1'000'000;
    Id next_ = 1;
    std::map<Id, Entry> due_;
};

// Has to be owned by a shared_ptr, since drop hands shared_from_this() to the lobby.
class FakePeer final : public Peer, public std::enable_shared_from_this<FakePeer> {
public:
    FakePeer(std::uint64_t id, Lobby& lobby) : id_(id), lobby_(lobby) {}

    std::uint64_t id() const override { return id_; }
    int userId() const override { return userId_; }
    void bind(int userId) override { userId_ = userId; }
    void send(const Line& line) override {
        if (!open_) return;
        lines.push_back(Json::parse(*line));
        // Closes at once, as no real connection may: the room must still reach every seat.
        if (closeOnSend) drop("closed while the room was sending");
    }
    void closeAfterSending() override { drop("closing"); }
    void drop(std::string_view) override {
        if (!open_) return;
        // Cleared before the lobby is told. Whatever the lobby then sends to this peer is ignored
        // and a second drop returns at once, so closed is reported once.
        open_ = false;
        lobby_.closed(shared_from_this());
    }
    bool open() const override { return open_; }
    std::size_t queuedBytes() const override { return 0; }
    Delivery delivery() const override { return {}; }

    std::vector<std::string> commands() const {
        std::vector<std::string> out;
        for (const Json& m : lines) out.push_back(m.value("op", "") == "ext" ? m["data"].value("_cmd", "") : m.value("op", ""));
        return out;
    }

    std::vector<Json> lines;
    bool closeOnSend = false;

private:
    std::uint64_t id_;
    Lobby& lobby_;
    int userId_ = 0;
    bool open_ = true;
};

class LobbyTest : public ::testing::Test {
protected:
    void SetUp() override {
        GameData game;
        std::string error;
        ASSERT_TRUE(GameData::load(HttpServer::defaultDataDir(), game, error)) << error;
        store->setData(game);
        ASSERT_TRUE(MatchData::load(HttpServer::defaultDataDir(), data, error)) << error;
        lobby = std::make_unique<Lobby>(store, data, scheduler, directory, LobbyOptions{});
    }

    // Logs the device in at the store first, then passes the key from that answer to the lobby in
    // a login message. The device name also serves as the pseudo: for "ann" the user field is her
    // id followed by "#$$#ann#$$#N".
    std::shared_ptr<FakePeer> connect(const std::string& device) {
        const StoreResult login = store->login({"guest", device, device, "", "", "en_US"});
        auto peer = std::make_shared<FakePeer>(++peers, *lobby);
        lobby->connected(peer);
        ClientMessage message;
        message.kind = ClientMessage::Kind::Login;
        message.zone = "zolkavra";
        message.user = std::to_string(login.answer["userId"].get<int>()) + "#$$#" + device + "#$$#N";
        message.password = Json({{"authKey", login.answer["authKey"]}}).dump();
        lobby->received(peer, message);
        return peer;
    }

    void ext(const std::shared_ptr<FakePeer>& peer, const std::string& cmd, Json params = Json::object()) {
        ClientMessage message;
        message.ext = "zolkavra";
        message.cmd = cmd;
        message.params = std::move(params);
        lobby->received(peer, message);
    }

    std::shared_ptr<PlayerStore> store = std::make_shared<PlayerStore>();
    MatchData data;
    ManualScheduler scheduler;
    GameDirectory directory;
    // Declared after the store, the scheduler and the directory, so it is destroyed before them.
    std::unique_ptr<Lobby> lobby;
    std::uint64_t peers = 0;
};

TEST_F(LobbyTest, ARoomSendsToEverySeatEvenWhenOneGoesMidway) {
    auto ann = connect("ann");
    auto ben = connect("ben");
    auto cat = connect("cat");
    for (const auto& peer : {ann, ben, cat}) ext(peer, "join", {{"modeId", 1}});
    // Set only after the joins, which also send to ben; the next line to reach him is the chat.
    ben->closeOnSend = true;
    ext(ann, "chat", {{"text", "[happy]"}});
    const auto heard = [](const FakePeer& peer) {
        std::vector<std::string> out;
        for (const std::string& cmd : peer.commands()) {
            if (cmd == "onMessage" || cmd == "playerLeft") out.push_back(cmd);
        }
        return out;
    };
    // Ben's seat goes while the line goes round: Cat still hears it, and both hear Ben leave.
    EXPECT_EQ(heard(*ann), (std::vector<std::string>{"onMessage", "playerLeft"}));
    // The line goes round in seat order. Ann has it before ben's send closes him; his departure
    // then reaches ann and cat at once, and only afterwards does the round go on to cat. Hence the
    // two orders differ.
    EXPECT_EQ(heard(*cat), (std::vector<std::string>{"playerLeft", "onMessage"}));
    scheduler.advance(60'000);  // bots fill the room and the match runs on
    EXPECT_EQ(lobby->connections(), 2u);
}

}  // namespace
}  // namespace zolkavra::server::game
