#pragma once
// One link to the multiplayer game server: the join checks, the address request, the
// server list with its fallback ports, the zone login, the join commands, the relay of the
// match's messages both ways, the time-outs, the pings and the rejoin after a loss during
// a match. SFSManager is the app's one link; tests and benches make more of them, each
// with the player it speaks for.
//
// Each join attempt (a join, a modes reload, a rejoin) takes a new generation number;
// every deferred step (time-outs, retries, the address answer, delayed sends) carries the
// generation it was made for and does nothing once another has begun. Ending a join
// (success, failure, drop) cancels its time-outs and retries.
//
// Settings (read at each use): "sfs.timeout.config" (10000 ms), "sfs.timeout.connection",
// "sfs.timeout.login", "sfs.timeout.join" (7000 ms each), "sfs.ping.delay" and
// "sfs.ping.timeout" (0: none).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Alive.h"
#include "platform/core/Signal.h"
#include "platform/core/Value.h"

namespace zolkavra {

namespace platform {
class GameClient;
}

class SFSLink : public Alive {
public:
    static constexpr const char* ZONE = "zolkavra";
    static constexpr const char* USER_SEPARATOR = "#$$#";
    static constexpr const char* CONFIG_URL = "game/config";

    static constexpr const char* TIMEOUT_CONFIG_KEY = "sfs.timeout.config";
    static constexpr double TIMEOUT_CONFIG_DEFAULT = 10000;
    static constexpr const char* TIMEOUT_CONNECTION_KEY = "sfs.timeout.connection";
    static constexpr const char* TIMEOUT_LOGIN_KEY = "sfs.timeout.login";
    static constexpr const char* TIMEOUT_JOIN_KEY = "sfs.timeout.join";
    static constexpr double TIMEOUT_STAGE_DEFAULT = 7000;
    static constexpr const char* PING_DELAY_KEY = "sfs.ping.delay";
    static constexpr const char* PING_TIMEOUT_KEY = "sfs.ping.timeout";
    static constexpr double RETRY_CONNECTION_MS = 200;
    static constexpr double RETRY_LOGIN_MS = 1000;
    static constexpr double LAG_MS = 800;
    static constexpr int MIN_PSEUDO = 3;

    // Failure codes of the link itself; the others come from the server.
    static constexpr const char* CONFIG_TIMEOUT = "CONFIG_TIMEOUT";
    static constexpr const char* CONNECTION_TIMEOUT = "CONNECTION_TIMEOUT";
    static constexpr const char* CONNECTION_FAILED = "CONNECTION_FAILED";
    static constexpr const char* LOGIN_TIMEOUT = "LOGIN_TIMEOUT";
    static constexpr const char* LOGIN_FAILED = "LOGIN_FAILED";
    static constexpr const char* JOIN_TIMEOUT = "JOIN_TIMEOUT";
    static constexpr const char* BAD_PSEUDO = "bad_pseudo";
    static constexpr const char* NO_COIN = "NO_COIN";
    static constexpr const char* NO_TOKEN = "NO_TOKEN";
    static constexpr const char* PING_TIMEOUT = "ping_timeout";
    static constexpr const char* USER_ALREADY_CONNECTED = "USER_ALREADY_CONNECTED";

    // Who the link logs in as.
    struct Identity {
        std::int64_t userId = 0;
        std::string pseudo;
        // The API's auth key: the game server binds the session to its user.
        std::string authKey;
        // {color, rating, level, evol, item, trusted, provider, platform}.
        Value publicData = Value::object();
    };
    using IdentitySource = std::function<Identity()>;
    // The local player, logged in through AuthManager.
    static Identity appIdentity();

    struct ServerEntry {
        std::string host;
        int port = 0;
    };

    explicit SFSLink(IdentitySource identity = appIdentity);
    ~SFSLink() override;
    SFSLink(const SFSLink&) = delete;
    SFSLink& operator=(const SFSLink&) = delete;

    // Starts joining with the join record; the outcome comes as "joinSuccess" (and the
    // page "/page/game") or "joinFailed" with an error report.
    void join(Value data);
    // Starts a rejoin of the started match after a loss; false (and nothing) otherwise.
    bool rejoin();
    // Sends one extension message (null params: {}); dropped while not connected.
    void sendEvent(const std::string& command, const Value& params = nullptr);
    // Ends the connection. Leaving a started match before its rewards sends "quit" first.
    void disconnect();

    // Received commands and the local events (classes/event/SFSEvent.h); params {} for none.
    Signal<const std::string&, const Value&> onEvent;

    // The current match; 0: none.
    std::int64_t gameId() const { return gameId_; }
    // The current match, else the last one of the run (error reports); 0: none yet.
    std::int64_t lastGameId() const { return lastGameId_; }
    // The pending join record; null when none.
    const Value& joinData() const { return joinData_; }
    bool matchStarted() const { return matchStarted_; }
    bool connected() const;
    std::uint64_t generation() const { return generation_; }
    const std::vector<ServerEntry>& servers() const { return servers_; }
    std::size_t serverIndex() const { return serverIndex_; }

private:
    bool pending() const { return joinData_.is_object(); }
    bool current(std::uint64_t generation) const { return pending() && generation == generation_; }
    void dropRecord();
    void cancelJoinTimers();
    void armLinkTimeout(const char* code, double delay);

    void runAttempt();
    void onModesUpdated();
    void onConfigAnswer(std::uint64_t generation, const Value& answer);
    void onConfigError(std::uint64_t generation, const Value& error);
    void connect();
    void connectLater(std::uint64_t generation);
    void logIn();
    void logInLater(std::uint64_t generation);
    void onLinkTimeout(std::uint64_t generation, std::string code);
    void fail(const Value& code, const Value& message = nullptr);

    void onConnection(bool success, const std::string& reason);
    void onConnectionLost(const std::string& reason);
    void onLogin(bool success, const Value& error);
    void onRoomJoined(const Value& room);
    void onExtension(const std::string& form, const Value& data);
    // Ends the connection on bad input from the server and takes the loss path.
    void dropBadInput(const std::string& why);
    void handle(const std::string& command, const Value& params);

    void schedulePing();
    void ping(std::uint64_t connection);
    void onPingTimeout(std::uint64_t connection);
    void cancelPings();
    void sendNow(std::uint64_t connection, std::string command, Value params);

    IdentitySource identity_;
    std::unique_ptr<platform::GameClient> client_;
    Value joinData_;
    std::int64_t gameId_ = 0;
    std::int64_t lastGameId_ = 0;
    bool matchStarted_ = false;
    std::vector<ServerEntry> servers_;
    std::size_t serverIndex_ = 0;
    // Of join attempts; and of connections (each connect or close starts a new one).
    std::uint64_t generation_ = 0;
    std::uint64_t connection_ = 0;
    std::uint64_t modesWait_ = 0;
    std::uint32_t linkTimeout_ = 0;
    std::uint32_t retry_ = 0;
    std::uint32_t ping_ = 0;
    std::uint32_t pingTimeout_ = 0;
};

}  // namespace zolkavra
