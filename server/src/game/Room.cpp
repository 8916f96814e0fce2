/*
 * Runs one match from the waiting room to the rewards. Seats come in through join() and addBot();
 * a full room or a forced start leads to the countdown, and startGame() opens a chain of timed
 * steps: nextQuestion(), displayQuestion(), openAnswers(), questionTimeout(), endQuestion(), then
 * the next question or endGame(). Each step sets phase_, tells the players and schedules its
 * successor, and the phase decides what commands, lost connections and returning players may do.
 * The zone lists in positions_ carry the answers from move() to the scoring. finish() closes the
 * room once, whichever way it ends.
 */
#include "Room.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "ChatText.h"
#include "JsonParams.h"
#include "Scoring.h"
#include "TextNumber.h"

namespace zolkavra::server::game {

namespace {

// However many bots sit in the room, no more than this comment on one question's result.
constexpr std::size_t MAX_BOT_LINES_PER_TURN = 3;
// Bound for the jump count a client reports with a move, which endQuestion() adds to the player's
// statistics.
constexpr long long MAX_JUMPS = 200;

// The list must not be empty: size() - 1 would wrap around to a huge index. Callers test that
// first.
template <class List>
const typename List::value_type& pickFrom(const List& list, std::mt19937_64& random) {
    std::uniform_int_distribution<std::size_t> index(0, list.size() - 1);
    return list[index(random)];
}

}  // namespace

// The creation time is kept because arrived() counts the wait for bots from it. The seed drives
// the room's random choices, from the questions to the bots' answers.
Room::Room(RoomServices services, int gameId, const ModeRules& rules, std::string modeName, std::string privateId,
           std::uint64_t seed)
    : services_(std::move(services)),
      data_(services_.data),
      gameId_(gameId),
      rules_(rules),
      modeName_(std::move(modeName)),
      privateId_(std::move(privateId)),
      random_(seed),
      createdAt_(services_.scheduler.nowMs()) {}

// Pending timers hold a pointer to this room, so they are cancelled before it goes.
Room::~Room() {
    for (const Scheduler::Id id : timers_) services_.scheduler.cancel(id);
}

// --- state

Seat* Room::find(int userId) {
    // A seat is a heap object of its own, so the pointer stays good while other seats come and go,
    // until this seat is removed.
    for (auto& seat : seats_) {
        if (seat->info.userId == userId) return seat.get();
    }
    return nullptr;
}

// The other find() changes nothing, so the search is not written twice.
const Seat* Room::find(int userId) const { return const_cast<Room*>(this)->find(userId); }

std::size_t Room::humans() const {
    return static_cast<std::size_t>(std::count_if(seats_.begin(), seats_.end(), [](const auto& s) { return !s->bot; }));
}

// Bots and players whose connection is lost count too, as long as no cut has put them out.
std::size_t Room::alive() const {
    return static_cast<std::size_t>(
        std::count_if(seats_.begin(), seats_.end(), [](const auto& s) { return !s->eliminated; }));
}

bool Room::full() const { return seats_.size() >= static_cast<std::size_t>(rules_.maxPlayers); }

bool Room::joinable() const { return phase_ == Phase::Waiting && !full(); }

// The countdown still counts as not started: who leaves during it gives up the seat at once and
// gets the price back.
bool Room::started() const { return phase_ != Phase::Waiting && phase_ != Phase::Countdown; }

bool Room::hasSeat(int userId) const { return find(userId) != nullptr; }

std::shared_ptr<Peer> Room::peerOf(int userId) const {
    const Seat* seat = find(userId);
    return seat ? seat->peer : nullptr;
}

// Empty while no question is current, so callers can compare it without testing the index.
const std::string& Room::special() const {
    static const std::string none;
    return questionIndex_ >= 0 && questionIndex_ < static_cast<int>(questions_.size())
               ? questions_[static_cast<std::size_t>(questionIndex_)]->special
               : none;
}

// --- timers and sending

Scheduler::Id Room::schedule(std::int64_t ms, std::function<void()> call) {
    // The id is known only once after() has returned, yet the callback needs it, hence the shared
    // cell that both can reach.
    auto id = std::make_shared<Scheduler::Id>(0);
    *id = services_.scheduler.after(ms, [this, token = std::weak_ptr<int>(alive_), id, call = std::move(call)] {
        // alive_ goes with the room, so a callback that still fires after that stops here before
        // touching any member.
        if (token.expired()) return;
        // The timer leaves the set before the call runs, so a call that ends in finish() does not
        // cancel the timer it is running in. A field that holds the id is not reset here; where 0
        // is tested later, the callback clears it itself.
        timers_.erase(*id);
        call();
    });
    timers_.insert(*id);
    return *id;
}

// Sets the caller's variable to 0, the mark for no timer, so cancelling twice does nothing.
void Room::cancel(Scheduler::Id& id) {
    if (id == 0) return;
    services_.scheduler.cancel(id);
    timers_.erase(id);
    id = 0;
}

// Bots, and seats whose connection is lost, have no peer and are passed over.
void Room::sendTo(const Seat& seat, const Line& line) const {
    if (seat.peer) seat.peer->send(line);
}

void Room::broadcast(const Line& line, int exceptUserId) const {
    // The peers as they are now: a seat may go while the line goes out.
    std::vector<std::shared_ptr<Peer>> peers;
    peers.reserve(seats_.size());
    for (const auto& seat : seats_) {
        if (seat->peer && seat->info.userId != exceptUserId) peers.push_back(seat->peer);
    }
    for (const auto& peer : peers) peer->send(line);
}

// Builds the line once per language, not once per seat: ten players with two languages cost two
// calls of make. The lines are complete before the first one is sent, so a seat that goes
// meanwhile does not disturb the loop.
void Room::broadcastLocalized(const std::function<Line(const std::string&)>& make) const {
    std::map<std::string, Line, std::less<>> made;
    std::vector<std::pair<std::shared_ptr<Peer>, Line>> out;
    out.reserve(seats_.size());
    for (const auto& seat : seats_) {
        if (!seat->peer) continue;
        auto [at, fresh] = made.try_emplace(seat->info.language);
        if (fresh) at->second = make(seat->info.language);
        out.emplace_back(seat->peer, at->second);
    }
    for (const auto& [peer, line] : out) peer->send(line);
}

void Room::log(const std::string& text) const {
    if (services_.log) services_.log("room " + std::to_string(gameId_) + ": " + text);
}

// --- what the room sends

Json Room::createGameParams() const {
    Json players = Json::array();
    for (const auto& seat : seats_) players.push_back(seat->info.record());
    Json out = Json::object();
    out["gameId"] = gameId_;
    out["modeId"] = rules_.modeId;
    out["minPlayers"] = rules_.minPlayers;
    out["maxPlayers"] = rules_.maxPlayers;
    if (isPrivate()) out["privateId"] = privateId_;
    out["players"] = std::move(players);
    if (phase_ == Phase::Countdown) {
        // The time left, not a moment on the clock, and never negative when the countdown timer
        // runs a little late.
        out["willStartTime"] = std::max<std::int64_t>(0, countdownEndsAt_ - services_.scheduler.nowMs());
    }
    out["modeLbl"] = modeName_;
    return out;
}

// The times are parameters because a returning player gets what is left of them, not the full
// ones. A question must be current, as the index is used unchecked.
Json Room::questionParams(const std::string& language, std::int64_t startDelay, std::int64_t dispTime,
                          std::int64_t totalTime) const {
    const Question& q = *questions_[static_cast<std::size_t>(questionIndex_)];
    const QuestionText& text = q.text(language);
    Json out = Json::object();
    out["questOrder"] = questionIndex_ + 1;
    // The number really picked, which may be below the mode's setting when there are too few
    // questions.
    out["maxQuestions"] = questions_.size();
    out["label"] = text.label;
    out["answers"] = text.answers;
    out["startDelay"] = startDelay;
    out["dispTime"] = dispTime;
    out["totalTime"] = totalTime;
    if (!q.special.empty()) out["special"] = q.special;
    out["specialParams"] = q.special == "bomb" ? Json(bombZones_) : Json::array();
    return out;
}

// One list per zone, with zone 0 for those who have not chosen; the ids go out as texts, in the
// order in which the players came to the zone.
Json Room::positionsJson() const {
    Json out = Json::array();
    for (const auto& zone : positions_) {
        Json ids = Json::array();
        for (const int userId : zone) ids.push_back(std::to_string(userId));
        out.push_back(std::move(ids));
    }
    return out;
}

void Room::sendRoom(const Seat& seat) const {
    sendTo(seat, Wire::roomJoined(gameId_, modeName_ + "-" + std::to_string(gameId_)));
    sendTo(seat, Wire::ext("createGame", createGameParams()));
    // Once the match has started the host has no more say, so the status is left out. Its "level"
    // is the number of seats, bots included.
    if (isPrivate() && !started()) {
        sendTo(seat, Wire::ext("setMasterStatus", {{"level", seats_.size()}, {"userId", hostId_}}));
    }
}

void Room::broadcastMasterStatus() const {
    if (isPrivate()) broadcast(Wire::ext("setMasterStatus", {{"level", seats_.size()}, {"userId", hostId_}}));
}

// What a seat taken again needs to go on: the start of the match, then the current question
// with what is left of its times, or the last result.
void Room::sendCurrentState(const Seat& seat) const {
    sendRoom(seat);
    // A room that is starting but has no question yet sends the start alone; the switch below then
    // finds nothing to add.
    if (!started() || phase_ == Phase::Ended) return;
    sendTo(seat, Wire::ext("startGame"));
    const std::int64_t now = services_.scheduler.nowMs();
    switch (phase_) {
        case Phase::Announced:
        case Phase::Displayed:
        case Phase::Answering:
        case Phase::TimedOut: {
            // A dispTime of 0 would read as the default 2000 ms: 1 is the least there is.
            std::int64_t startDelay = 0, dispTime = 1, totalTime = 1;
            // With times of 8000, 3000 and 10000 ms, a player back 9000 ms after the announcement
            // gets startDelay 0, dispTime 2000 and the full totalTime. Back 4000 ms into the
            // answers, it gets totalTime 6000. After the timeout both stay at 1.
            if (now < startAt_) {
                startDelay = startAt_ - now;
                dispTime = dispMs_;
                totalTime = totalMs_;
            } else if (now < openAt_) {
                dispTime = openAt_ - now;
                totalTime = totalMs_;
            } else if (phase_ != Phase::TimedOut) {
                totalTime = std::max<std::int64_t>(1, closeAt_ - now);
            }
            sendTo(seat, Wire::ext("nextQuestion", questionParams(seat.info.language, startDelay, dispTime, totalTime)));
            if (now >= startAt_) sendTo(seat, Wire::ext("displayQuestion"));
            sendTo(seat, Wire::ext("updatePositions", positionsJson()));
            if (phase_ == Phase::TimedOut) sendTo(seat, Wire::ext("questionTimeout"));
            break;
        }
        case Phase::Reveal:
            // The result is kept as it was sent, so the returning player sees the same scores and
            // positions as the others.
            if (!lastResult_.is_null()) sendTo(seat, Wire::ext("endQuestion", lastResult_));
            break;
        default:
            break;
    }
}

// --- waiting room

void Room::join(std::shared_ptr<Peer> peer, PlayerInfo info, JoinPrice price) {
    // Checks neither the phase nor free places nor whether the user already sits here; the caller
    // must have done so.
    auto seat = std::make_unique<Seat>();
    seat->info = std::move(info);
    seat->peer = std::move(peer);
    seat->price = std::move(price);
    seat->order = nextOrder_++;
    Seat& joined = *seat;
    seats_.push_back(std::move(seat));
    // The first player to join a private room becomes its host; 0 means that there is none yet.
    if (isPrivate() && hostId_ == 0) hostId_ = joined.info.userId;
    log("user " + std::to_string(joined.info.userId) + " joined");
    // The seat is already in the list, so the newcomer finds itself among the players of
    // createGame. The others learn of it through playerJoin, which therefore leaves the newcomer
    // out.
    sendRoom(joined);
    broadcast(Wire::ext("playerJoin", joined.info.record()), joined.info.userId);
    if (isPrivate()) broadcast(Wire::ext("setMasterStatus", {{"level", seats_.size()}, {"userId", hostId_}}), joined.info.userId);
    // Comes after the messages above, because it may start the countdown and the newcomer must
    // know the room before startChrono arrives.
    arrived();
    services_.host.roomChanged(*this);
}

void Room::arrived() {
    if (phase_ != Phase::Waiting) return;
    if (full()) {
        startCountdown();
        return;
    }
    // A timer already running is left alone, so further joins do not push the bots back.
    if (!isPrivate() && rules_.bots && botTimer_ == 0) {
        const std::int64_t waited = services_.scheduler.nowMs() - createdAt_;
        // The wait counts from the creation of the room: with 8000 ms and a join after 3000, the
        // first bot comes 5000 ms later. The setting is scaled before the subtraction because the
        // time waited is already real time.
        const std::int64_t wait = data_.ms(data_.botFillMs) - waited;
        botTimer_ = schedule(wait, [this] {
            botTimer_ = 0;
            fillWithBot();
        });
    }
}

// Adds one bot per call and schedules itself again after a random gap until the room is full. The
// test at the top is needed because players may have filled the room since the timer was set.
void Room::fillWithBot() {
    if (phase_ != Phase::Waiting || full()) return;
    addBot();
    if (full()) {
        startCountdown();
    } else {
        botTimer_ = schedule(data_.ms(between(data_.botJoinGapMinMs, data_.botJoinGapMaxMs)), [this] {
            botTimer_ = 0;
            fillWithBot();
        });
    }
}

// The caller must have checked for a free place, and must start the countdown itself if this bot
// fills the room.
Seat& Room::addBot() {
    auto seat = std::make_unique<Seat>();
    seat->bot = true;
    seat->order = nextOrder_++;
    PlayerInfo& info = seat->info;
    info.userId = services_.newBotId();
    const BotRules& bots = data_.bots;
    std::vector<std::string> names;
    for (const std::string& name : bots.names) {
        const bool taken = std::any_of(seats_.begin(), seats_.end(), [&](const auto& s) { return s->info.pseudo == name; });
        if (!taken) names.push_back(name);
    }
    // When the names in the list are used up, the seat order gives one: order 4 becomes "Bot5".
    // The order grows with each seat, so two such names never match.
    info.pseudo = names.empty() ? "Bot" + std::to_string(seat->order + 1) : pickFrom(names, random_);
    if (!bots.colors.empty()) info.color = pickFrom(bots.colors, random_);
    info.evol = static_cast<int>(between(bots.evolMin, bots.evolMax));
    // Keeps the level in the ten that belongs to evol: 3 gives 21 to 30.
    info.level = info.evol * 10 - static_cast<int>(between(0, 9));
    info.rating = 5;
    seat->skill = uniform(bots.skillMin, bots.skillMax);
    Seat& bot = *seat;
    seats_.push_back(std::move(seat));
    broadcast(Wire::ext("playerJoin", bot.info.record()));
    broadcastMasterStatus();
    if (uniform(0, 1) < bots.chat) botSays(bot.info.userId, bots.waitingChat, between(1000, 4000), true);
    services_.host.roomChanged(*this);
    return bot;
}

void Room::startCountdown() {
    // Otherwise the bot timer would still be running when a public countdown is stopped, and
    // arrived() would not set a new one.
    cancel(botTimer_);
    phase_ = Phase::Countdown;
    const std::int64_t length = data_.ms(data_.countdownMs);
    // createGameParams() works out the time left from this.
    countdownEndsAt_ = services_.scheduler.nowMs() + length;
    broadcast(Wire::ext("startChrono", length));
    countdownTimer_ = schedule(length, [this] {
        countdownTimer_ = 0;
        startGame();
    });
    services_.host.roomChanged(*this);
}

// Does not bring the bots back by itself; remove() calls arrived() afterwards, which needs the
// phase set here.
void Room::stopCountdown() {
    cancel(countdownTimer_);
    phase_ = Phase::Waiting;
    broadcast(Wire::ext("stopChrono"));
    services_.host.roomChanged(*this);
}

void Room::remove(int userId, bool refund) {
    const auto at = std::find_if(seats_.begin(), seats_.end(), [&](const auto& s) { return s->info.userId == userId; });
    if (at == seats_.end()) return;
    // The seat is taken out of the list but lives to the end of the function, since its timer and
    // price are still needed. From here on full() and humans() count without it.
    std::unique_ptr<Seat> seat = std::move(*at);
    seats_.erase(at);
    cancel(seat->seatTimer);
    // Without this the player would still be counted on a zone when the question is scored.
    for (auto& zone : positions_) std::erase(zone, userId);
    // A price in "COIN" goes back as coins, one in another currency as the second amount of the
    // reward; 0 needs no refund.
    if (refund && seat->price.price > 0) {
        const bool coins = seat->price.currency == "COIN";
        services_.store.give(userId, Reward{coins ? seat->price.price : 0, coins ? 0 : seat->price.price, 0});
    }
    log("user " + std::to_string(userId) + " left");
    broadcast(Wire::ext("playerLeft", {{"userId", userId}}));
    services_.host.seatReleased(*this, userId);
    // Bots do not play on alone: the match ends with its last human. The return keeps the closed
    // room from choosing a host or waiting for players again.
    if (humans() == 0) {
        finish();
        return;
    }
    if (!started()) {
        if (isPrivate() && hostId_ == userId) {
            // There is a human to find, since humans() was not 0. Seats stand in order of arrival,
            // so the one who has waited longest takes over.
            const auto next = std::find_if(seats_.begin(), seats_.end(), [](const auto& s) { return !s->bot; });
            hostId_ = (*next)->info.userId;
        }
        broadcastMasterStatus();
        // A public countdown depends on a full room and stops when somebody leaves. A private one
        // may have been forced with free places, so it goes on.
        if (phase_ == Phase::Countdown && !isPrivate() && !full()) stopCountdown();
        // The countdown cancelled the bot timer, so the free place needs a new one.
        arrived();
        services_.host.roomChanged(*this);
    }
}

// Before the start a lost connection frees the seat with a refund. During the match the seat stays
// without a peer for seatMs, 60 seconds by default, and goes on being scored; its player can take
// it back through rejoin().
void Room::lostConnection(int userId, const Peer& peer) {
    Seat* seat = find(userId);
    // A connection that was replaced says nothing about the seat.
    if (!seat || seat->peer.get() != &peer || phase_ == Phase::Ended) return;
    if (!started()) {
        remove(userId, true);
        return;
    }
    seat->peer.reset();
    log("user " + std::to_string(userId) + " lost the connection; the seat is kept");
    seat->seatTimer = schedule(data_.ms(data_.seatMs), [this, userId] {
        // The seat is looked up again by its user, because it may be gone by now and a stored
        // pointer would then dangle.
        Seat* kept = find(userId);
        if (!kept) return;
        kept->seatTimer = 0;
        if (!kept->peer) remove(userId, false);
    });
}

void Room::rejoin(int userId, std::shared_ptr<Peer> peer) {
    Seat* seat = find(userId);
    if (!seat || phase_ == Phase::Ended) return;
    // The new peer is in place before the old one is dropped, so when the old connection reports
    // its end, lostConnection() sees another peer and leaves the seat alone.
    std::shared_ptr<Peer> old = std::exchange(seat->peer, std::move(peer));
    cancel(seat->seatTimer);
    // A peer that comes back to its own seat must not be dropped.
    if (old && old != seat->peer) old->drop("the seat was taken by a new connection");
    log("user " + std::to_string(userId) + " is back");
    sendCurrentState(*seat);
}

void Room::quit(int userId) {
    Seat* seat = find(userId);
    if (!seat || phase_ == Phase::Ended) return;
    if (!started()) {
        remove(userId, true);
        return;
    }
    // An eliminated player's rank is settled: it earns what that rank earns. Someone still
    // in leaves the match without anything.
    if (seat->eliminated) reward(*seat);
    // The reward has to come first: it reads the seat and sends to its peer. A quit during the
    // match gives no refund.
    remove(userId, false);
}

// Entry for what a seated player sends. A user without a seat, or a room that has ended, is
// ignored without a log line.
void Room::command(int userId, std::string_view command, const Json& params) {
    Seat* seat = find(userId);
    if (!seat || phase_ == Phase::Ended) return;
    if (command == "move") {
        const auto zone = JsonParams::whole(params, "pos");
        // Zone 0 stands for no choice yet and is refused: a player who has chosen can change the
        // zone but not go back to none.
        if (!zone || *zone < 1 || *zone > 4) {
            log("a move without a zone from user " + std::to_string(userId));
            return;
        }
        // The count replaces the last one instead of adding to it; 500 is stored as 200, a
        // negative one as 0.
        if (const auto jumps = JsonParams::whole(params, "jumps")) seat->jumps = std::clamp<long long>(*jumps, 0, MAX_JUMPS);
        move(*seat, static_cast<int>(*zone));
    } else if (command == "chat") {
        const auto text = params.find("text");
        if (text != params.end() && text->is_string()) chat(*seat, text->get_ref<const std::string&>());
    } else if (command == "addBot" || command == "forceStartGame") {
        // In a private room the host may add bots and force the start; a trusted user may do both
        // in any room, but not once the match has started.
        const bool host = isPrivate() && userId == hostId_;
        if (!(host || seat->info.trusted) || started()) {
            log(std::string(command) + " refused to user " + std::to_string(userId));
            return;
        }
        if (command == "addBot") {
            if (phase_ != Phase::Waiting || full()) return;
            addBot();
            if (full()) startCountdown();
        } else if (phase_ == Phase::Waiting) {
            // The host needs two seats, or minPlayers if that is more, and bots count. A trusted
            // user may start with fewer.
            const bool enough = seats_.size() >= static_cast<std::size_t>(std::max(2, rules_.minPlayers));
            if (seat->info.trusted || enough) startCountdown();
        }
    }
}

// --- the match

void Room::startGame() {
    // No bot may join from here on, as the seats are now the players of the match.
    cancel(botTimer_);
    phase_ = Phase::Starting;
    questions_ = data_.pick(rules_.questions, random_);
    log("the match starts with " + std::to_string(seats_.size()) + " players");
    broadcast(Wire::ext("startGame"));
    services_.host.roomChanged(*this);
    // nextQuestion() would read past the end of an empty list, so the match ends here instead.
    if (questions_.empty()) {
        log("no questions to play");
        endGame();
        return;
    }
    stepTimer_ = schedule(data_.ms(data_.startGameMs), [this] { nextQuestion(); });
}

// Must be called only while a question is left; endQuestion() sees to that before it schedules the
// call.
void Room::nextQuestion() {
    ++questionIndex_;
    const Question& q = *questions_[static_cast<std::size_t>(questionIndex_)];
    const std::int64_t startDelay = data_.ms(data_.startDelayMs);
    // Kept in members so that the timers, the scoring and a returning player use the same scaled
    // times for the whole question.
    dispMs_ = data_.ms(data_.dispTimeMs);
    totalMs_ = data_.ms(q.special == "panic" ? data_.panicTotalTimeMs : data_.totalTimeMs);
    bombZones_.clear();
    if (q.special == "bomb") {
        // One or two of the three wrong zones explode. With 2 as the right one the candidates are
        // 1, 3 and 4; shuffled to 4, 1, 3 and cut to two they leave 4 and 1, sent sorted as 1, 4
        // so that the order tells nothing about the draw.
        for (int zone = 1; zone <= 4; ++zone) {
            if (zone != q.correct) bombZones_.push_back(zone);
        }
        std::shuffle(bombZones_.begin(), bombZones_.end(), random_);
        bombZones_.resize(static_cast<std::size_t>(between(1, 2)));
        std::sort(bombZones_.begin(), bombZones_.end());
    }
    // Each seat starts the question in zone 0, matching the reset of its own zone; move() relies
    // on the two agreeing.
    positions_ = {};
    for (auto& seat : seats_) {
        seat->resetQuestion();
        positions_[0].push_back(seat->info.userId);
    }
    positionsDirty_ = false;
    const std::int64_t now = services_.scheduler.nowMs();
    // The planned times, which sendCurrentState() compares with the clock. With the default
    // settings the answers open 11000 ms after the announcement and close at 21000.
    startAt_ = now + startDelay;
    openAt_ = startAt_ + dispMs_;
    closeAt_ = openAt_ + totalMs_;
    phase_ = Phase::Announced;
    if (services_.questionSent) services_.questionSent(gameId_, questionIndex_ + 1);
    broadcastLocalized([&](const std::string& language) {
        return Wire::ext("nextQuestion", questionParams(language, startDelay, dispMs_, totalMs_));
    });
    stepTimer_ = schedule(startDelay, [this] { displayQuestion(); });
}

void Room::displayQuestion() {
    // The question is on show, but move() still refuses answers until openAnswers() changes the
    // phase.
    phase_ = Phase::Displayed;
    broadcast(Wire::ext("displayQuestion"));
    stepTimer_ = schedule(dispMs_, [this] { openAnswers(); });
}

void Room::openAnswers() {
    phase_ = Phase::Answering;
    // Replaces the planned time with the real one, so a timer that ran late does not eat into the
    // time the answers are measured from.
    openAt_ = services_.scheduler.nowMs();
    closeAt_ = openAt_ + totalMs_;
    for (auto& seat : seats_) {
        if (seat->bot && !seat->eliminated) planBot(*seat);
    }
    stepTimer_ = schedule(totalMs_, [this] { questionTimeout(); });
}

void Room::questionTimeout() {
    // Sends the last moves before the timeout, so the players see the final zones first. The phase
    // set next makes move() refuse what comes later.
    flushPositions();
    phase_ = Phase::TimedOut;
    broadcast(Wire::ext("questionTimeout"));
    stepTimer_ = schedule(data_.ms(data_.endDelayMs), [this] { endQuestion(); });
}

// True when the seat really changed zone. Players and bots both come through here, so the same
// rules hold for both.
bool Room::move(Seat& seat, int zone) {
    if (phase_ != Phase::Answering || seat.zone == zone || seat.stuck) return false;
    std::erase(positions_[static_cast<std::size_t>(seat.zone)], seat.info.userId);
    positions_[static_cast<std::size_t>(zone)].push_back(seat.info.userId);
    seat.zone = zone;
    ++seat.moves;
    // Each move overwrites the time, so the last one counts: a choice at 2000 ms changed at 7000
    // is scored as 7000.
    seat.answerMs = std::clamp<std::int64_t>(services_.scheduler.nowMs() - openAt_, 0, totalMs_);
    const std::string& kind = special();
    // A glued first choice is final; an explosion ends the walk.
    if (kind == "glu") seat.stuck = true;
    if (kind == "bomb" && std::find(bombZones_.begin(), bombZones_.end(), zone) != bombZones_.end()) seat.stuck = true;
    positionsDirty_ = true;
    // The first move sets the timer and those after it join the same message: twenty moves within
    // 50 ms make one updatePositions instead of twenty.
    if (flushTimer_ == 0) {
        flushTimer_ = schedule(data_.ms(data_.positionsFlushMs), [this] {
            flushTimer_ = 0;
            flushPositions();
        });
    }
    return true;
}

// Also called straight from the end of the answers, so it cancels the waiting timer; with nothing
// new to show it sends nothing.
void Room::flushPositions() {
    cancel(flushTimer_);
    if (!positionsDirty_) return;
    positionsDirty_ = false;
    broadcast(Wire::ext("updatePositions", positionsJson()));
}

// Scores the question in a fixed order: points, ranking, cut, ranking again, status, message. Each
// step reads what the one before it wrote.
void Room::endQuestion() {
    flushPositions();
    const Question& q = *questions_[static_cast<std::size_t>(questionIndex_)];
    const int questOrder = questionIndex_ + 1;
    std::array<int, 5> onZone{};
    for (std::size_t zone = 0; zone < positions_.size(); ++zone) onZone[zone] = static_cast<int>(positions_[zone].size());
    const bool bigRoom = seats_.size() >= static_cast<std::size_t>(data_.aloneMinPlayers);

    for (auto& seat : seats_) {
        Seat& s = *seat;
        if (s.eliminated) continue;
        ++s.questionsPlayed;
        const bool right = Scoring::isRight(s.zone, q.correct, q.special);
        const bool exploded =
            q.special == "bomb" && std::find(bombZones_.begin(), bombZones_.end(), s.zone) != bombZones_.end();
        // The explosion is tested first and costs bombPoints, -2 by default, so a score can fall
        // below 0.
        s.points = exploded ? data_.bombPoints : right ? Scoring::points(s.answerMs, totalMs_, data_.maxPoints) : 0;
        s.score += s.points;
        // Without a choice the full answer time is added, so staying in zone 0 is never quicker
        // than answering.
        s.totalTime += s.zone > 0 ? s.answerMs : totalMs_;
        s.stats.jumps += s.jumps;
        // The first move is the choice itself: three moves are two changes of mind.
        if (s.moves > 1) s.stats.nbChangeMind += s.moves - 1;
        if (!right) continue;
        ++s.stats.goodAnswers;
        if (q.special == "bad") ++s.stats.nbWrongBad;
        // With 10000 ms to answer and a justInTimeMs of 1000, a right answer from 9000 ms on
        // counts.
        if (s.answerMs >= totalMs_ - data_.ms(data_.justInTimeMs)) ++s.stats.nbJustInTime;
        if (q.special != "bad" && bigRoom && onZone[static_cast<std::size_t>(q.correct)] == 1) ++s.stats.nbCorrectAloneOver20;
    }

    // Writes the ranks back by index, so the standings must stay in the order of seats_.
    const auto rankAll = [this] {
        std::vector<Scoring::Standing> standings;
        for (const auto& seat : seats_) {
            standings.push_back({seat->score, seat->totalTime, seat->eliminated, seat->eliminationOrder, seat->rank,
                                 seat->order, 0});
        }
        Scoring::rank(standings);
        for (std::size_t i = 0; i < seats_.size(); ++i) seats_[i]->rank = standings[i].rank;
    };
    rankAll();
    if (const auto cut = rules_.quotas.find(questOrder); cut != rules_.quotas.end()) {
        const std::size_t before = alive();
        // With a cut to 10 and 14 players still in, those ranked 11 to 14 go out. With 10 or fewer
        // left the cut does nothing and uses no elimination number.
        if (before > static_cast<std::size_t>(cut->second)) {
            ++eliminations_;
            for (auto& seat : seats_) {
                if (!seat->eliminated && seat->rank > cut->second) {
                    seat->eliminated = true;
                    // Those who go in the same cut share a number, and a later cut has a higher
                    // one, which tells the ranking who lasted longer.
                    seat->eliminationOrder = eliminations_;
                }
            }
            // The ranks were worked out before anyone was out, so they are made again with the
            // eliminations known.
            rankAll();
        }
    }
    const std::size_t left = alive();
    for (auto& seat : seats_) {
        Seat& s = *seat;
        // The last place is marked only with two or more still in; a single survivor is "FIRST".
        // With five left, rank 5 is "LAST".
        s.status = s.eliminated ? "ELIMINATED"
                   : s.rank == 1 ? "FIRST"
                   : left >= 2 && s.rank == static_cast<int>(left) ? "LAST"
                                                                    : "";
        if (s.status == "FIRST") ++s.stats.nbCrowns;
        if (s.status == "LAST") ++s.stats.nbLast;
    }

    const bool last = questOrder >= static_cast<int>(questions_.size()) || left <= 1;
    int nextQuota = 0;
    if (!last) {
        const auto cut = rules_.quotas.find(questOrder + 1);
        // Warns of a cut after the next question only if it will put somebody out: a cut to 5 is
        // announced with 8 left, but not with 5.
        if (cut != rules_.quotas.end() && static_cast<std::size_t>(cut->second) < left) nextQuota = cut->second;
    }

    std::vector<const Seat*> byRank;
    for (const auto& seat : seats_) byRank.push_back(seat.get());
    std::sort(byRank.begin(), byRank.end(), [](const Seat* a, const Seat* b) { return a->rank < b->rank; });
    Json scores = Json::array();
    for (const Seat* s : byRank) {
        scores.push_back({{"userId", s->info.userId},
                          {"score", s->score},
                          {"rank", s->rank},
                          {"status", s->status.empty() ? Json() : Json(s->status)},
                          {"questionPoints", s->points},
                          {"totalTime", s->totalTime}});
    }
    // Stored as well as sent, for players who come back during the reveal.
    lastResult_ = {{"positions", positionsJson()},
                   {"scores", std::move(scores)},
                   {"wrongAnswerPos", Scoring::revealOrder(q.correct, onZone)},
                   {"correctAnswerPos", q.correct},
                   {"nextQuota", nextQuota}};
    phase_ = Phase::Reveal;
    broadcast(Wire::ext("endQuestion", lastResult_));

    std::size_t lines = 0;
    for (const auto& seat : seats_) {
        if (!seat->bot || seat->eliminated || lines >= MAX_BOT_LINES_PER_TURN || uniform(0, 1) >= data_.bots.chat) continue;
        const bool right = Scoring::isRight(seat->zone, q.correct, q.special);
        botSays(seat->info.userId, right ? data_.bots.rightChat : data_.bots.wrongChat, between(1500, 5000));
        ++lines;
    }

    if (last) {
        stepTimer_ = schedule(data_.ms(data_.endGameMs), [this] { endGame(); });
    } else {
        // A coming cut lengthens the pause: with the defaults 9500 ms become 12500.
        const std::int64_t wait = data_.rankingMs + (nextQuota > 0 ? data_.quotaWarningMs : 0);
        stepTimer_ = schedule(data_.ms(wait), [this] { nextQuestion(); });
    }
}

void Room::endGame() {
    // Set before anything is sent, so that commands, lost connections and returns are ignored from
    // here on.
    phase_ = Phase::Ended;
    const auto winner = std::find_if(seats_.begin(), seats_.end(), [](const auto& s) { return s->rank == 1; });
    Json params = Json::object();
    if (winner != seats_.end()) params["winnerUserId"] = (*winner)->info.userId;
    log("the match is over");
    broadcast(Wire::ext("endGame", params));
    for (auto& seat : seats_) {
        if (!seat->bot) reward(*seat);
    }
    finish();
}

// Gives a player the match's earnings at most once; the flag is set before the store is touched.
// Bots earn nothing.
void Room::reward(Seat& seat) {
    if (seat.rewarded || seat.bot) return;
    seat.rewarded = true;
    const int userId = seat.info.userId;
    const int rank = std::max(1, seat.rank);
    // Coins go by rank: with a list of 100, 50, 25, rank 2 earns 50 and rank 4 nothing.
    const long long coins =
        rank <= static_cast<int>(rules_.coins.size()) ? rules_.coins[static_cast<std::size_t>(rank - 1)] : 0;
    PlayerStore& store = services_.store;
    // A score below 0 does not eat into the mode's xp.
    store.give(userId, Reward{coins, 0, rules_.xp + std::max(0LL, seat.score)});
    // Counts the seats still in the room, so a player who left earlier is not among the beaten.
    const auto beaten = static_cast<long long>(
        std::count_if(seats_.begin(), seats_.end(), [&](const auto& other) { return other->rank > rank; }));
    store.countActivity(userId, rules_.modeId, "play", 1);
    if (rank == 1) store.countActivity(userId, rules_.modeId, "win", 1);
    store.countActivity(userId, rules_.modeId, "goodAnswers", seat.stats.goodAnswers);
    store.countActivity(userId, rules_.modeId, "defeatedOpponents", beaten);
    store.addStat(userId, "game.global.nbGames", 1);
    store.addStat(userId, "game.global.defeatedOpponents", beaten);
    if (rules_.modeId == 2) {
        if (rank == 1) {
            store.addStat(userId, "game.chaos.winningStreak", 1);
            store.countActivity(userId, rules_.modeId, "winningStreak", 1);
        } else if (const auto player = store.player(userId)) {
            // A lost match ends the streak.
            const Json& streak = player->stats.contains("game.chaos.winningStreak")
                                     ? player->stats["game.chaos.winningStreak"]
                                     : Json();
            // The store is given differences, so a streak of 4 is ended by adding -4.
            if (streak.is_number()) store.addStat(userId, "game.chaos.winningStreak", -streak.get<long long>());
        }
    }
    // Looked up once per room, so its players are all offered the same amount; without an
    // "AfterGame" entry it is 0.
    if (!videoReward_) {
        // What the end popup offers for a video is what the video's reward check gives.
        const GameData game = store.data();
        const auto video = game.settings.adRewards.find("AfterGame");
        videoReward_ = video == game.settings.adRewards.end() ? 0 : video->second.coins;
    }
    Json stats = Json::object();
    stats["rank"] = rank;
    stats["score"] = seat.score;
    stats["questOrder"] = seat.questionsPlayed;
    stats["userStats"] = seat.stats.toJson();
    // Comes after the store calls: a player whose connection is lost misses the message but not
    // the reward.
    sendTo(seat, Wire::ext("reward", {{"mode", "COIN"},
                                      {"amount", coins},
                                      {"videoReward", *videoReward_},
                                      {"rate", false},
                                      {"gameStats", std::move(stats)}}));
}

// Reached from endGame() and from remove() when the last human leaves; the flag lets the host hear
// of it once.
void Room::finish() {
    if (finished_) return;
    finished_ = true;
    phase_ = Phase::Ended;
    // Covers the steps, the kept seats and the bots' planned moves and lines alike, so nothing of
    // the match runs after its end.
    for (const Scheduler::Id id : timers_) services_.scheduler.cancel(id);
    timers_.clear();
    // The ids now name timers that are gone, so they are set back to the mark for none.
    botTimer_ = countdownTimer_ = stepTimer_ = flushTimer_ = 0;
    for (auto& seat : seats_) seat->seatTimer = 0;
    // Told last, when the room is already in its final state.
    services_.host.roomFinished(*this);
}

// --- bots and chat

void Room::planBot(Seat& bot) {
    const Question& q = *questions_[static_cast<std::size_t>(questionIndex_)];
    std::vector<int> wrong;
    for (int zone = 1; zone <= 4; ++zone) {
        if (zone != q.correct) wrong.push_back(zone);
    }
    // A skill of 0.7 makes the bot know the answer in about 7 questions of 10; otherwise it goes
    // for a random other kind of zone.
    const bool knows = uniform(0, 1) < bot.skill;
    // In a "bad" question the one to avoid is the right answer.
    const int target = (knows == (q.special != "bad")) ? q.correct : pickFrom(wrong, random_);
    const BotRules& rules = data_.bots;
    // With 10000 ms to answer and the default range of 0.08 to 0.8, the bot moves between 800 and
    // 8000 ms.
    const auto at = static_cast<std::int64_t>(static_cast<double>(totalMs_) * uniform(rules.answerAtMin, rules.answerAtMax));
    const int botId = bot.info.userId;
    const auto moveTo = [this, botId](int zone) {
        // The bot is looked up when the move is due, as its seat may be gone by then.
        if (Seat* seat = find(botId)) move(*seat, zone);
    };
    // A glued bot could not move a second time and would be left on its first, unwanted zone.
    if (q.special != "glu" && uniform(0, 1) < rules.changeMind) {
        // Draws one of the three zones that are not the target by stepping over it: with target 2,
        // the draws 1, 2, 3 become 1, 3, 4.
        int first = static_cast<int>(between(1, 3));
        if (first >= target) ++first;
        // The change comes 10 to 30 percent of the answer time later, but not after 95 percent of
        // it: a first move at 8000 of 10000 ms plus 3000 is brought back to 9500, before the
        // answers close.
        const auto second = std::min<std::int64_t>(
            at + static_cast<std::int64_t>(static_cast<double>(totalMs_) * uniform(0.1, 0.3)), totalMs_ * 95 / 100);
        schedule(at, [moveTo, first] { moveTo(first); });
        schedule(second, [moveTo, target] { moveTo(target); });
    } else {
        schedule(at, [moveTo, target] { moveTo(target); });
    }
}

// Limits each seat to chatPerPlayer messages within a sliding window. With 5 in 5000 ms, after
// messages at 0, 1000, 2000, 3000 and 4000 one at 4500 is dropped and one at 5000 passes, because
// the first has just run out. The window is in real time, not scaled by timeScale.
void Room::chat(Seat& seat, std::string_view text) {
    const std::int64_t now = services_.scheduler.nowMs();
    auto& times = seat.chatTimes;
    while (!times.empty() && now - times.front() >= data_.chatPerPlayerMs) times.pop_front();
    if (static_cast<int>(times.size()) >= data_.chatPerPlayer) {
        log("chat from user " + std::to_string(seat.info.userId) + " dropped: too many");
        return;
    }
    const auto message = ChatText::clean(text, data_.maxChatChars);
    if (!message) {
        log("chat from user " + std::to_string(seat.info.userId) + " dropped: not an emote, phrase or text");
        return;
    }
    // Noted only now, so a refused text does not use up the player's allowance.
    times.push_back(now);
    broadcast(Wire::ext("onMessage", {{"sender", seat.info.userId}, {"message", *message}}));
}

void Room::botSays(int botId, const std::vector<std::string>& lines, std::int64_t delayMs, bool waitingRoom) {
    if (lines.empty()) return;
    // The line is chosen now and copied into the timer, so what is said does not depend on what
    // happens in between.
    const std::string line = pickFrom(lines, random_);
    schedule(data_.ms(delayMs), [this, botId, line, waitingRoom] {
        // A greeting of the waiting room is not said once the match has begun.
        if (!find(botId) || phase_ == Phase::Ended || (waitingRoom && started())) return;
        broadcast(Wire::ext("onMessage", {{"sender", botId}, {"message", line}}));
    });
}

// An empty or reversed range gives low, which also lets a fixed value be set with two equal ends.
// The result stays below high.
double Room::uniform(double low, double high) {
    if (!(high > low)) return low;
    return std::uniform_real_distribution<double>(low, high)(random_);
}

// Unlike uniform(), both ends can come out: between(1, 2) gives 1 or 2.
std::int64_t Room::between(std::int64_t low, std::int64_t high) {
    if (high <= low) return low;
    return std::uniform_int_distribution<std::int64_t>(low, high)(random_);
}

}  // namespace zolkavra::server::game
