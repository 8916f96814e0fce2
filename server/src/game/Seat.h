#pragma once
// One place in a room: a player (connected, or keeping the place after a lost
// connection) or a bot, with what the match counts for it.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "Peer.h"
#include "Scheduler.h"
#include "ServerJson.h"

namespace zolkavra::server::game {

// The public face of a player, as the other players receive it.
struct PlayerInfo {
    int userId = 0;
    std::string pseudo;
    std::uint32_t color = 0;
    std::string item;  // empty: none worn
    int level = 1;
    int evol = 1;
    double rating = 5;
    std::string language = "en";
    bool trusted = false;  // passed the administrator check: tester commands count

    // {userId, pseudo, avatar, color, item, level, evol, rating}
    Json record() const;
};

// What the join took, given back when the player leaves before the match starts.
struct JoinPrice {
    std::string currency;  // "COIN" or "TOKEN"
    long long price = 0;
};

// The counters of "reward"'s userStats.
struct UserStats {
    int nbWrongBad = 0;
    int nbChangeMind = 0;
    int nbCrowns = 0;
    int nbJustInTime = 0;
    int nbLast = 0;
    long long jumps = 0;
    int nbCorrectAloneOver20 = 0;
    int goodAnswers = 0;

    Json toJson() const;
};

struct Seat {
    PlayerInfo info;
    bool bot = false;
    std::shared_ptr<Peer> peer;  // none for a bot, or while a player's connection is lost
    JoinPrice price;
    int order = 0;               // arrival in the room
    Scheduler::Id seatTimer = 0;  // the kept seat's end
    std::deque<std::int64_t> chatTimes;

    // The match.
    long long score = 0;
    std::int64_t totalTime = 0;
    int rank = 0;
    std::string status;
    bool eliminated = false;
    int eliminationOrder = 0;
    int questionsPlayed = 0;
    bool rewarded = false;
    UserStats stats;

    // The current question.
    int zone = 0;
    int moves = 0;
    std::int64_t answerMs = -1;
    long long jumps = 0;
    bool stuck = false;  // a glued first choice, or an explosion
    int points = 0;

    // A bot's chance of a right answer.
    double skill = 0.5;

    void resetQuestion();
};

}  // namespace zolkavra::server::game
