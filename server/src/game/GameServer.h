#pragma once
// zolkavra-server's game server: the multiplayer server of the matches, beside the HTTP
// API and sharing its players. One thread runs every connection, room and timer. Tests
// start one in-process on free loopback ports; the executable starts one with
// --game-port. The wire format is docs/PROTOCOL.md's.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "PlayerStore.h"
#include "ServerJson.h"

namespace zolkavra::server {

class HttpServer;

namespace game {
struct MatchData;
}

struct GameServerOptions {
    std::string host = "127.0.0.1";
    bool allowAnyHost = false;      // listen on a host that is not loopback
    int port = 0;                   // 0: any free port
    std::vector<int> altPorts{0, 0};  // the same server on more ports (the app tries them in turn)
    std::filesystem::path dataDir;  // empty: the server's own data folder (match.json, bots.json, questions.json)
    double timeScale = 1;           // times every time of the settings (tests play whole matches in seconds)
    // Changes the settings once they are read (tests: room sizes, cuts, questions).
    std::function<void(game::MatchData&)> adjust;

    std::chrono::milliseconds loginTimeout{7000};  // a connection that has not logged in by then is closed
    std::chrono::milliseconds probeWindow{600};    // see Lobby: a stale older connection of a user
    std::size_t maxQueuedBytes = 256u << 10;       // a client that lets more wait is closed
    int socketBufferBytes = 64 << 10;              // each connection's kernel send buffer
    double messagesPerSecond = 20;                 // a client sending faster ...
    double messageBurst = 60;                      // ... past this many at once is closed
    std::uint64_t seed = 0;                        // of the rooms' randomness; 0: random

    // One line per event worth knowing (logins, drops, rooms); never a key or a message's text.
    std::function<void(const std::string&)> log;
    // On the server's thread, just before each "nextQuestion" goes out (the bench times them).
    std::function<void(int gameId, int questOrder)> questionSent;
};

class GameServer {
public:
    // Shares `players`; serves no HTTP route.
    GameServer(std::shared_ptr<PlayerStore> players, GameServerOptions options = {});
    // Shares the players of `api` and serves "game/config" and "game/checkPrivateCode" on it.
    explicit GameServer(HttpServer& api, GameServerOptions options = {});
    ~GameServer();
    GameServer(const GameServer&) = delete;
    GameServer& operator=(const GameServer&) = delete;

    // Reads the match data, binds every port and serves on a thread of its own; false with
    // lastError() when it cannot. A server starts once.
    bool start();
    // Closes every connection and room and returns when the thread is done.
    void stop();
    bool running() const;
    const std::string& lastError() const;

    const std::string& host() const;
    int port() const;
    std::vector<int> altPorts() const;
    // {"host", "port", "altPort1", "altPort2"}: what "game/config" answers in "sfs".
    Json addressBlock() const;

    // Counted on the server's thread (for tests).
    std::size_t connections() const;
    std::size_t rooms() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace zolkavra::server
