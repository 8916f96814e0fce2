#pragma once
// The zone "zolkavra" of the game server: the logins, and the extension commands that
// place a player in a room (join, createPrivate, joinPrivate, rejoin) or act in it. Each
// connection acts only for the user its login proved, and only in the room where that
// user holds a seat through this very connection.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <unordered_map>

#include "GameDirectory.h"
#include "MatchData.h"
#include "Peer.h"
#include "PlayerStore.h"
#include "Room.h"
#include "Scheduler.h"

namespace zolkavra::server::game {

struct LobbyOptions {
    // How long an older connection of a user who connects again has to show that what it
    // is sent still arrives; one that shows nothing is taken for stale and closed.
    std::chrono::milliseconds probeWindow{600};
    std::uint64_t seed = 0;  // 0: a random one
    std::function<void(const std::string&)> log;
    std::function<void(int gameId, int questOrder)> questionSent;
};

class Lobby final : public RoomHost {
public:
    static constexpr int FIRST_BOT_ID = 2'000'000'000;

    Lobby(std::shared_ptr<PlayerStore> store, const MatchData& data, Scheduler& scheduler, GameDirectory& directory,
          LobbyOptions options);
    ~Lobby() override;
    Lobby(const Lobby&) = delete;
    Lobby& operator=(const Lobby&) = delete;

    void connected(const std::shared_ptr<Peer>& peer);
    void received(const std::shared_ptr<Peer>& peer, ClientMessage message);
    void closed(const std::shared_ptr<Peer>& peer);
    // Ends every room and connection, sending nothing more.
    void shutdown();

    std::size_t connections() const { return clients_.size(); }
    std::size_t rooms() const { return rooms_.size(); }

    void seatReleased(Room& room, int userId) override;
    void roomChanged(Room& room) override;
    void roomFinished(Room& room) override;

private:
    struct Client {
        std::shared_ptr<Peer> peer;
        std::string loginPseudo;
    };

    void login(const std::shared_ptr<Peer>& peer, const ClientMessage& message);
    void join(const std::shared_ptr<Peer>& peer, const Json& params);
    void createPrivate(const std::shared_ptr<Peer>& peer, const Json& params);
    void joinPrivate(const std::shared_ptr<Peer>& peer, const Json& params);
    void rejoin(const std::shared_ptr<Peer>& peer, const Json& params);

    // False, with the join refused, while the user's seat elsewhere is held by another
    // live connection (or by this one).
    bool admit(const std::shared_ptr<Peer>& peer);
    void probe(const std::shared_ptr<Peer>& holder);
    std::optional<JoinPrice> takePrice(const std::shared_ptr<Peer>& peer, int modeId, const Json& params);
    Room& createRoom(int modeId, std::string privateId);
    void seat(Room& room, const std::shared_ptr<Peer>& peer, JoinPrice price);
    // The room where this connection holds the user's seat.
    Room* roomHeldBy(const Peer& peer);
    std::string newCode();
    void joinError(Peer& peer, std::string_view error, std::string_view message);
    void log(const std::string& text) const;
    Scheduler::Id later(std::int64_t ms, std::function<void()> call);

    std::shared_ptr<PlayerStore> store_;
    const MatchData& data_;
    Scheduler& scheduler_;
    GameDirectory& directory_;
    LobbyOptions options_;
    std::mt19937_64 random_;

    std::unordered_map<std::uint64_t, Client> clients_;
    std::map<int, std::unique_ptr<Room>> rooms_;
    std::unordered_map<int, int> roomOfUser_;  // userId -> gameId
    std::unordered_map<std::uint64_t, Scheduler::Id> probes_;  // by connection
    std::set<Scheduler::Id> timers_;
    int nextGameId_ = 1;
    int nextBot_ = 0;
};

}  // namespace zolkavra::server::game
