#pragma once
// One room of the game server and its match, from the waiting room to the rewards: the
// players and bots in it, the countdown, the questions with their timeline, the moves,
// the results, the cuts and the end. Everything runs on the game server's thread,
// paced by its Scheduler; what the room sends goes to the players' Peers.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "MatchData.h"
#include "PlayerStore.h"
#include "Scheduler.h"
#include "Seat.h"

namespace zolkavra::server::game {

class Room;

// What a room tells the zone around it.
class RoomHost {
public:
    virtual ~RoomHost() = default;
    // The user holds no seat in the room any more.
    virtual void seatReleased(Room& room, int userId) = 0;
    // Whether the room takes newcomers may have changed.
    virtual void roomChanged(Room& room) = 0;
    // The match is over or nobody is left; the room goes once the current call is done.
    virtual void roomFinished(Room& room) = 0;
};

struct RoomServices {
    PlayerStore& store;
    const MatchData& data;
    Scheduler& scheduler;
    RoomHost& host;
    std::function<int()> newBotId;
    std::function<void(const std::string&)> log;
    // Each "nextQuestion", just before it goes out.
    std::function<void(int gameId, int questOrder)> questionSent;
};

class Room {
public:
    enum class Phase { Waiting, Countdown, Starting, Announced, Displayed, Answering, TimedOut, Reveal, Ended };

    Room(RoomServices services, int gameId, const ModeRules& rules, std::string modeName, std::string privateId,
         std::uint64_t seed);
    ~Room();
    Room(const Room&) = delete;
    Room& operator=(const Room&) = delete;

    int gameId() const { return gameId_; }
    int modeId() const { return rules_.modeId; }
    bool isPrivate() const { return !privateId_.empty(); }
    const std::string& privateId() const { return privateId_; }
    Phase phase() const { return phase_; }
    // Waiting and not full.
    bool joinable() const;
    bool started() const;
    bool hasSeat(int userId) const;
    // The connection that holds the user's seat; none while it is lost.
    std::shared_ptr<Peer> peerOf(int userId) const;

    // A newcomer: "roomJoined" and "createGame" to it, "playerJoin" to the others.
    void join(std::shared_ptr<Peer> peer, PlayerInfo info, JoinPrice price);
    // The user's seat taken by a new connection, which gets the room and the current question.
    void rejoin(int userId, std::shared_ptr<Peer> peer);
    // The connection of the seat is gone: out of a waiting room; in a match the seat is kept.
    void lostConnection(int userId, const Peer& peer);
    // The player leaves for good (an eliminated player takes the rewards of the rank).
    void quit(int userId);
    // "move", "chat", "addBot", "forceStartGame" from the seat's own user.
    void command(int userId, std::string_view command, const Json& params);

private:
    using Zones = std::array<std::vector<int>, 5>;

    Seat* find(int userId);
    const Seat* find(int userId) const;
    std::size_t humans() const;
    std::size_t alive() const;
    bool full() const;
    const std::string& special() const;

    Scheduler::Id schedule(std::int64_t ms, std::function<void()> call);
    void cancel(Scheduler::Id& id);

    void sendTo(const Seat& seat, const Line& line) const;
    void broadcast(const Line& line, int exceptUserId = 0) const;
    // One line per language of the seats, made once each.
    void broadcastLocalized(const std::function<Line(const std::string&)>& make) const;
    void log(const std::string& text) const;

    Json createGameParams() const;
    Json questionParams(const std::string& language, std::int64_t startDelay, std::int64_t dispTime,
                        std::int64_t totalTime) const;
    Json positionsJson() const;
    void sendRoom(const Seat& seat) const;
    void sendCurrentState(const Seat& seat) const;
    void broadcastMasterStatus() const;

    // Waiting room.
    void arrived();
    void fillWithBot();
    Seat& addBot();
    void startCountdown();
    void stopCountdown();
    void remove(int userId, bool refund);

    // The match.
    void startGame();
    void nextQuestion();
    void displayQuestion();
    void openAnswers();
    void questionTimeout();
    void endQuestion();
    void endGame();
    void finish();
    void reward(Seat& seat);

    bool move(Seat& seat, int zone);
    void flushPositions();
    void planBot(Seat& bot);
    void chat(Seat& seat, std::string_view text);
    void botSays(int botId, const std::vector<std::string>& lines, std::int64_t delayMs, bool waitingRoom = false);
    double uniform(double low, double high);
    std::int64_t between(std::int64_t low, std::int64_t high);

    RoomServices services_;
    const MatchData& data_;
    const int gameId_;
    const ModeRules rules_;
    const std::string modeName_;
    const std::string privateId_;
    std::mt19937_64 random_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    std::unordered_set<Scheduler::Id> timers_;

    Phase phase_ = Phase::Waiting;
    std::vector<std::unique_ptr<Seat>> seats_;
    int nextOrder_ = 0;
    int hostId_ = 0;
    std::int64_t createdAt_ = 0;
    std::int64_t countdownEndsAt_ = 0;
    Scheduler::Id botTimer_ = 0;
    Scheduler::Id countdownTimer_ = 0;
    Scheduler::Id stepTimer_ = 0;
    Scheduler::Id flushTimer_ = 0;

    std::vector<const Question*> questions_;
    int questionIndex_ = -1;
    std::int64_t startAt_ = 0, openAt_ = 0, closeAt_ = 0;
    std::int64_t dispMs_ = 0, totalMs_ = 0;
    std::vector<int> bombZones_;
    Zones positions_;
    bool positionsDirty_ = false;
    int eliminations_ = 0;
    Json lastResult_;
    std::optional<long long> videoReward_;
    bool finished_ = false;
};

}  // namespace zolkavra::server::game
