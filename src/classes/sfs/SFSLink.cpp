/*
 * Takes a player from a join record to a seat in a match, then relays the match's commands and
 * tries to recover from a loss. join() leads to runAttempt(), which checks the mode and the player
 * and obtains the server list; connect(), logIn() and the join command then follow, each started
 * by the client's signal for the step before. joinData_ is shared by all these steps: while it is
 * an object a join or match is pending, and the join callbacks stop when it is null. Two counters,
 * generation_ and connection_, let late callbacks see that their attempt or connection is over.
 */
#include "classes/sfs/SFSLink.h"

#include <cmath>
#include <utility>

#include "classes/ErrorManager.h"
#include "classes/Navigation.h"
#include "classes/Player.h"
#include "classes/PlayerManager.h"
#include "classes/event/SFSEvent.h"
#include "classes/social/AuthManager.h"
#include "foundation/network/CallManager.h"
#include "foundation/timer/EventTimer.h"
#include "foundation/timer/Updater.h"
#include "foundation/ui/TextUtil.h"
#include "foundation/utils/Config.h"
#include "foundation/utils/Device.h"
#include "foundation/utils/LocalStorage.h"
#include "foundation/utils/Log.h"
#include "foundation/utils/ValueUtil.h"
#include "platform/game/GameClient.h"
#include "view/fx/LoaderFX.h"

namespace zolkavra {

namespace {

const Value& field(const Value& record, const char* key) { return ValueUtil::field(record, key); }
bool flag(const Value& record, const char* key) { return ValueUtil::truthy(field(record, key)); }

// A port of an address block: a whole number, or a text of one; 0 when absent or bad.
int portOf(const Value& block, const char* key) {
    const auto n = ValueUtil::number(field(block, key));
    // The range test comes before the cast, so only 1 to 65535 gets through: 9933 is kept, while
    // 80.5, -1 and 70000 all give 0.
    if (!n || !std::isfinite(*n) || *n != std::floor(*n) || *n <= 0 || *n > 65535) return 0;
    return static_cast<int>(*n);
}

std::int64_t wholeNumber(const Value& v) {
    const auto n = ValueUtil::number(v);
    if (!n || !std::isfinite(*n)) return 0;
    return static_cast<std::int64_t>(*n);
}

EventTimer& timer() { return Updater::timer(); }

// Takes the id by reference and zeroes it, so a second cancel does nothing and 0 means "nothing
// scheduled" for each timer field. The timer callbacks zero their own id first for the same
// reason: the event has already fired.
void cancel(std::uint32_t& id) {
    if (id) timer().clearEvent(id);
    id = 0;
}

}  // namespace

SFSLink::Identity SFSLink::appIdentity() {
    const auto me = Player::me();
    Identity id;
    id.userId = me->userId();
    id.pseudo = me->pseudo();
    id.authKey = AuthManager::authKey().value_or("");
    id.publicData = {{"color", me->color()},
                     {"rating", me->rating()},
                     {"level", me->level()},
                     {"evol", me->evol()},
                     {"item", me->item() ? Value(*me->item()) : Value(nullptr)},
                     {"trusted", Config::trusted()},
                     {"provider", Device::provider()},
                     {"platform", Device::platform()}};
    return id;
}

SFSLink::SFSLink(IdentitySource identity) : identity_(std::move(identity)) {}

// What is still scheduled holds the link weakly and does nothing once it is gone.
SFSLink::~SFSLink() = default;

// False until the first join(), which is what creates the client.
bool SFSLink::connected() const { return client_ && client_->connected(); }

// Ends the pending join without telling anyone; callers dispatch their own event. The new
// generation matters beyond the timers: an address request already posted is not cancelled, and
// its answer is turned away by current() instead.
void SFSLink::dropRecord() {
    joinData_ = nullptr;
    ++generation_;
    cancelJoinTimers();
}

void SFSLink::cancelJoinTimers() {
    cancel(linkTimeout_);
    cancel(retry_);
}

// One slot serves every stage, so arming the next stage's time-out replaces the one before:
// config, connection, login, then join. The code is both the failure reported and, for
// CONNECTION_TIMEOUT, the sign that another port may be tried.
void SFSLink::armLinkTimeout(const char* code, double delay) {
    cancel(linkTimeout_);
    linkTimeout_ = timer().addEventFromNow(delay, fn(this, &SFSLink::onLinkTimeout), generation_, std::string(code));
}

void SFSLink::join(Value data) {
    // Comes before close() below: with no record pending, a loss reported while the old connection
    // closes neither starts a rejoin nor dispatches an error.
    dropRecord();
    // The client is made once and kept for later joins, so its signals are connected once and each
    // report reaches its handler a single time.
    if (!client_) {
        platform::GameClient::Options options;
        options.debug = true;
        client_ = std::make_unique<platform::GameClient>(options);
        client_->onConnection.add(fn(this, &SFSLink::onConnection));
        client_->onConnectionLost.add(fn(this, &SFSLink::onConnectionLost));
        client_->onLogin.add(fn(this, &SFSLink::onLogin));
        client_->onRoomJoined.add(fn(this, &SFSLink::onRoomJoined));
        client_->onExtension.add(fn(this, &SFSLink::onExtension));
    }
    // Also an attempt still under way: its report would otherwise come for this record.
    client_->close();
    ++connection_;
    cancelPings();
    // A record that is not an object becomes an empty one, since pending() tests for an object and
    // runAttempt() would otherwise return silently.
    joinData_ = data.is_object() ? std::move(data) : Value::object();
    matchStarted_ = false;
    runAttempt();
}

// Runs the checks from the top, and runs again once the game modes have loaded. Each run takes a
// new generation and a fresh CONFIG_TIMEOUT, which covers both the wait for the modes and the
// address request.
void SFSLink::runAttempt() {
    if (!pending()) return;
    ++generation_;
    cancel(retry_);
    armLinkTimeout(CONFIG_TIMEOUT, Config::getNum(TIMEOUT_CONFIG_KEY, TIMEOUT_CONFIG_DEFAULT));

    const Value& modes = PlayerManager::modes();
    if (!modes.is_object()) {
        // Remembers which attempt is waiting, because the modes signal carries no generation. The
        // listener is added before loadModes(), so modes that arrive during that call are not
        // missed.
        modesWait_ = generation_;
        PlayerManager::onModesUpdated.addOnce(fn(this, &SFSLink::onModesUpdated));
        PlayerManager::loadModes();
        return;
    }
    const std::string modeId = ValueUtil::text(field(joinData_, "modeId"));
    const Value& mode = field(modes, modeId.c_str());
    if (!mode.is_object()) {
        // The armed CONFIG_TIMEOUT ends this join.
        Log::warning("[SFSLink::runAttempt]", "no mode " + modeId);
        return;
    }
    const std::string status = ValueUtil::text(field(mode, "status"));
    // A mode that is not open fails with its status in the code, so "CLOSED" gives "MODE_CLOSED".
    // A trusted configuration skips this check but none of the ones below.
    if (status != "OPENED" && !Config::trusted()) return fail("MODE_" + status);
    const Identity me = identity_();
    // Counts characters through TextUtil and not bytes, as a byte count would let a short name of
    // multi-byte letters pass the minimum of 3.
    if (TextUtil::countChars(me.pseudo) < MIN_PSEUDO) return fail(BAD_PSEUDO);
    const std::string currency = ValueUtil::text(field(mode, "currency"));
    const double price = ValueUtil::number(field(mode, "price")).value_or(0);
    // The balance may equal the price: with a price of 50, 50 coins pass and 49 fail. A missing
    // price counts as 0, and a currency other than COIN or TOKEN is not checked here.
    if (currency == "COIN" && PlayerManager::nbCoins() < price) return fail(NO_COIN);
    if (currency == "TOKEN" && PlayerManager::nbTokens() < price) return fail(NO_TOKEN);

    const bool rejoining = flag(joinData_, "rejoin");
    LoaderFX::start(rejoining ? "ui.reconnecting" : "ui.connecting");
    // A rejoin asks for no address: it uses the server list and index left by the earlier join, so
    // it must return before serverIndex_ is reset.
    if (rejoining) return connect();
    serverIndex_ = 0;
    // A record that already brings its own "sfs" block is treated as the answer, and no request is
    // made.
    if (field(joinData_, "sfs").is_object()) return onConfigAnswer(generation_, joinData_);
    if (Config::trusted()) joinData_["forceFlg"] = "Y";
    const std::uint64_t generation = generation_;
    // The answer may come after the link is destroyed. The callbacks test this token before they
    // touch any member, and the generation then tells whether the join still wants the answer.
    const auto life = lifeToken();
    CallManager::httpPost(
        CONFIG_URL, joinData_,
        [this, life, generation](const Value& answer) {
            if (life.lock()) onConfigAnswer(generation, answer);
        },
        [this, life, generation](const Value& error) {
            if (life.lock()) onConfigError(generation, error);
        });
}

void SFSLink::onModesUpdated() {
    // Modes that come after this join ended, or after another began, start nothing.
    if (current(modesWait_)) runAttempt();
}

void SFSLink::onConfigAnswer(std::uint64_t generation, const Value& answer) {
    if (!current(generation)) return;
    const Value& block = field(answer, "sfs");
    if (block.is_object()) {
        const std::string host = ValueUtil::text(field(block, "host"));
        // The list is rebuilt only when the answer has an address block. The main port goes first
        // and the usable alternatives follow in order: port 9933, altPort1 443 and no altPort2
        // give two entries, 9933 then 443.
        servers_.clear();
        servers_.push_back({host, portOf(block, "port")});
        for (const char* alt : {"altPort1", "altPort2"})
            if (const int port = portOf(block, alt)) servers_.push_back({host, port});
    }
    if (servers_.empty()) return fail(CONNECTION_FAILED, "no game server address");
    connect();
}

void SFSLink::onConfigError(std::uint64_t generation, const Value& error) {
    if (!current(generation)) return;
    // The error's "msg" becomes the failure code; fail() turns a null one into an empty text.
    fail(field(error, "msg"));
}

// Tries the entry at serverIndex_, or goes straight to the login when the connection is already
// up. Callers move the index on before trying another port, and running past the end of the list
// fails the join.
void SFSLink::connect() {
    if (client_->connected()) return logIn();
    if (serverIndex_ >= servers_.size()) return fail(CONNECTION_FAILED);
    armLinkTimeout(CONNECTION_TIMEOUT, Config::getNum(TIMEOUT_CONNECTION_KEY, TIMEOUT_STAGE_DEFAULT));
    const ServerEntry& entry = servers_[serverIndex_];
    Log::info("[SFSLink::connect]", entry.host + ":" + std::to_string(entry.port));
    // Raised before connecting, so pings and held-back messages of the earlier connection no
    // longer match.
    ++connection_;
    client_->connect(entry.host, entry.port);
}

void SFSLink::connectLater(std::uint64_t generation) {
    retry_ = 0;
    if (current(generation)) connect();
}

void SFSLink::onConnection(bool success, const std::string& reason) {
    if (!pending()) return;
    if (success) return logIn();
    Log::warning("[SFSLink::onConnection]", "refused: " + reason);
    // The next port is tried after a 200 ms pause, not from inside the client's own callback. With
    // three entries, refusals at index 0 and 1 lead to a try at index 2, and a refusal there fails
    // the join.
    if (++serverIndex_ < servers_.size()) {
        cancel(retry_);
        retry_ = timer().addEventFromNow(RETRY_CONNECTION_MS, fn(this, &SFSLink::connectLater), generation_);
        return;
    }
    fail(CONNECTION_FAILED);
}

void SFSLink::onLinkTimeout(std::uint64_t generation, std::string code) {
    linkTimeout_ = 0;
    if (!current(generation)) return;
    // Only a connection time-out moves on to the next port; the time-outs of the other stages end
    // the join, as another address would not help them.
    if (code == CONNECTION_TIMEOUT && ++serverIndex_ < servers_.size()) return connect();
    fail(code);
}

// The identity is read afresh, so a rejoin or a login retry uses the player's present data. The
// user name joins three parts: user 42 named Ann on a first join gives "42#$$#Ann#$$#N", with Y at
// the end for a rejoin. The password is the public data as JSON with the auth key added.
void SFSLink::logIn() {
    const Identity me = identity_();
    const std::string user = std::to_string(me.userId) + USER_SEPARATOR + me.pseudo + USER_SEPARATOR +
                             (flag(joinData_, "rejoin") ? "Y" : "N");
    Value password = me.publicData.is_object() ? me.publicData : Value::object();
    password["authKey"] = me.authKey;
    armLinkTimeout(LOGIN_TIMEOUT, Config::getNum(TIMEOUT_LOGIN_KEY, TIMEOUT_STAGE_DEFAULT));
    client_->login(ZONE, user, password.dump());
}

void SFSLink::logInLater(std::uint64_t generation) {
    retry_ = 0;
    if (current(generation)) logIn();
}

void SFSLink::onLogin(bool success, const Value& error) {
    if (!pending()) return;
    if (!success) {
        Log::warning("[SFSLink::onLogin]", "refused: " + ValueUtil::text(error));
        return fail(LOGIN_FAILED, error);
    }
    armLinkTimeout(JOIN_TIMEOUT, Config::getNum(TIMEOUT_JOIN_KEY, TIMEOUT_STAGE_DEFAULT));
    // A successful login leads to one of four commands. A rejoin names the match by the gameId_
    // kept from it; a private join without a "gameId" creates a match, and with one enters it.
    if (flag(joinData_, "rejoin")) return sendEvent(SFSEvent::REJOIN, {{"gameId", gameId_}});
    if (flag(joinData_, "isPrivate"))
        return sendEvent(field(joinData_, "gameId").is_null() ? SFSEvent::CREATE_PRIVATE : SFSEvent::JOIN_PRIVATE,
                         joinData_);
    sendEvent(SFSEvent::JOIN, joinData_);
}

void SFSLink::onRoomJoined(const Value&) {
    if (!pending()) return;
    // The time-outs end here but the record stays: later losses, "quit" and rejoins all depend on
    // pending() being true during the match.
    cancelJoinTimers();
    if (flag(joinData_, "rejoin")) {
        LoaderFX::stop();
        onEvent.dispatch(SFSEvent::REJOIN_SUCCESS, Value::object());
        return;
    }
    onEvent.dispatch(SFSEvent::JOIN_SUCCESS, Value::object());
    Navigation::go("/page/game");
}

void SFSLink::onExtension(const std::string& form, const Value& data) {
    if (form == "json" || form == "xml") {
        const Value& command = field(data, "_cmd");
        if (!command.is_string() || command.get_ref<const std::string&>().empty())
            return dropBadInput("a " + form + " message without a command");
        // An xml message passes its whole body on as the params, while a json one carries them
        // under "params", with null replaced by an empty object.
        if (form == "xml") return handle(command.get<std::string>(), data);
        const Value& params = field(data, "params");
        return handle(command.get<std::string>(), params.is_null() ? Value::object() : params);
    }
    if (form == "str" && data.is_string()) {
        // The command is the second field and the params start at the fourth: fields a, move, b,
        // 3, 4 give the command "move" with the params ["3", "4"]. Two fields are enough and give
        // an empty array.
        const auto fields = client_->splitFields(data.get_ref<const std::string&>());
        if (fields.size() < 2 || fields[1].empty()) return dropBadInput("a str message without a command");
        Value params = Value::array();
        for (std::size_t i = 3; i < fields.size(); ++i) params.push_back(fields[i]);
        return handle(fields[1], params);
    }
    dropBadInput("a message of the unknown form " + form);
}

void SFSLink::dropBadInput(const std::string& why) {
    Log::error("[SFSLink::onExtension]", why + ", dropping the connection");
    client_->close();
    // The connection was closed from this side, so its pings and delayed sends are made void here
    // before the loss path runs.
    ++connection_;
    onConnectionLost(why);
}

// Updates the link's own state first and then passes the command on, so a listener sees the new
// gameId(), matchStarted() and joinData(). Commands without a branch here are passed on unchanged.
void SFSLink::handle(const std::string& command, const Value& params) {
    if (command == SFSEvent::JOIN_ERROR) {
        if (pending()) {
            const Value& error = field(params, "error");
            // The server may still hold the player's previous session, so this error earns one
            // more login after 1000 ms. "loginTry" in the record marks that the try is used up,
            // and a second such error fails the join.
            if (ValueUtil::text(error) == USER_ALREADY_CONNECTED && !flag(joinData_, "loginTry")) {
                joinData_["loginTry"] = true;
                cancel(retry_);
                retry_ = timer().addEventFromNow(RETRY_LOGIN_MS, fn(this, &SFSLink::logInLater), generation_);
            } else {
                const Value message = field(params, "message");
                // A refused rejoin fails as a rejoin (local "onError"); a refused join
                // leaves no record behind for its report.
                if (!flag(joinData_, "rejoin")) dropRecord();
                fail(error.is_null() ? Value("joinError") : error, message);
            }
        }
    } else if (command == SFSEvent::ON_ERROR) {
        dropRecord();
    } else if (command == SFSEvent::CREATE_GAME) {
        gameId_ = wholeNumber(field(params, "gameId"));
        // Kept apart from gameId_ because END_GAME clears that one, while error reports still need
        // to name the match.
        if (gameId_) lastGameId_ = gameId_;
    } else if (command == SFSEvent::START_GAME) {
        matchStarted_ = true;
    } else if (command == SFSEvent::REWARD) {
        // Rewards mean the player's part is over: the flag stops both a "quit" message on leaving
        // and a rejoin after a loss.
        if (pending()) joinData_["quit"] = true;
    } else if (command == SFSEvent::END_GAME) {
        matchStarted_ = false;
        gameId_ = 0;
    } else if (command == SFSEvent::PONG) {
        cancel(pingTimeout_);
    }
    onEvent.dispatch(command, params.is_null() ? Value::object() : params);
    // Every message handled restarts the ping delay, so pings go out only in quiet spells. With a
    // delay of 5000 ms, a message at 4000 ms moves the ping from 5000 to 9000.
    schedulePing();
}

void SFSLink::onConnectionLost(const std::string& reason) {
    Log::warning("[SFSLink::onConnectionLost]", reason);
    cancelPings();
    // After "quit" the loss is expected, so it is neither repaired nor reported.
    if (!pending() || flag(joinData_, "quit")) return;
    if (rejoin()) return;
    // The join ends here: a time-out still armed for it would fail it a second time.
    dropRecord();
    onEvent.dispatch(SFSEvent::ON_ERROR, {{"error", SFSEvent::DISCONNECTED}, {"message", SFSEvent::DISCONNECTED}});
}

bool SFSLink::rejoin() {
    if (!pending() || gameId_ == 0 || !matchStarted_ || flag(joinData_, "quit")) return false;
    // Marks the record before connecting, because logIn(), onLogin(), onRoomJoined() and fail()
    // all read this flag to choose the rejoin path. serverIndex_ is left as it is, so the port
    // that last worked is tried first.
    joinData_["rejoin"] = true;
    ++generation_;
    cancelJoinTimers();
    onEvent.dispatch(SFSEvent::REJOIN, Value::object());
    // A listener of the REJOIN event may have ended the join, hence the second look at pending().
    if (pending()) connect();
    return true;
}

void SFSLink::fail(const Value& code, const Value& message) {
    LoaderFX::stop();
    const Value error = code.is_null() ? Value("") : code;
    // Copied before dropRecord() clears it, as the error report and the rejoin test below still
    // need the record.
    const Value record = joinData_;
    const bool rejoining = flag(record, "rejoin");
    // Ended before anyone hears of it, so a listener may start a new join at once.
    dropRecord();
    // With the record already dropped, disconnect() finds nothing pending and sends no "quit" for
    // a failed join.
    disconnect();
    if (rejoining) {
        onEvent.dispatch(SFSEvent::ON_ERROR, {{"error", SFSEvent::DISCONNECTED}, {"message", message}});
        ErrorManager::handleError(SFSEvent::DISCONNECTED, ErrorManager::CATEGORY_GAME_ERROR, ErrorManager::LEVEL_ERROR2,
                                  message);
        return;
    }
    onEvent.dispatch(SFSEvent::JOIN_FAILED, {{"error", error}, {"message", message}});
    ErrorManager::handleError(error, ErrorManager::CATEGORY_JOIN_ERROR, ErrorManager::LEVEL_ERROR2, message, record);
}

void SFSLink::disconnect() {
    cancel(linkTimeout_);
    cancelPings();
    if (!client_) return;
    // A player who leaves a started match before its rewards has left it: the server then
    // frees the seat (and rewards an eliminated player), and no loss brings the link back.
    if (connected() && pending() && matchStarted_ && !flag(joinData_, "quit")) sendEvent(SFSEvent::QUIT);
    client_->close();
    ++connection_;
}

void SFSLink::sendEvent(const std::string& command, const Value& params) {
    if (!client_) return;
    const Value body = params.is_null() ? Value::object() : params;
    // Set even when the link is down, so a player who leaves during a loss is not brought back by
    // a rejoin.
    if (command == SFSEvent::QUIT && pending()) joinData_["quit"] = true;
    if (!client_->connected()) return;
    if (Config::trusted() && ValueUtil::truthy(LocalStorage::getGlobalOption("_lag"))) {
        // A test aid for trusted configurations: each message waits 800 ms and carries the number
        // of the connection it was meant for.
        timer().addEventFromNow(LAG_MS, fn(this, &SFSLink::sendNow), connection_, command, body);
        return;
    }
    client_->sendExtension(ZONE, command, body);
}

void SFSLink::sendNow(std::uint64_t connection, std::string command, Value params) {
    // A message held back for a connection that has ended is not sent on the next one.
    if (connection != connection_ || !connected()) return;
    client_->sendExtension(ZONE, command, params);
}

void SFSLink::schedulePing() {
    cancel(ping_);
    const double delay = Config::getNum(PING_DELAY_KEY, 0);
    // Pings run only during a started match and only when a delay above 0 is configured.
    if (matchStarted_ && delay > 0) ping_ = timer().addEventFromNow(delay, fn(this, &SFSLink::ping), connection_);
}

void SFSLink::ping(std::uint64_t connection) {
    ping_ = 0;
    if (connection != connection_ || !connected()) return;
    sendEvent(SFSEvent::PING, {{"time", timer().currentTime()}});
    // One wait at a time: a new ping replaces the wait of the last, and a PONG ends it in
    // handle().
    cancel(pingTimeout_);
    const double wait = Config::getNum(PING_TIMEOUT_KEY, 0);
    if (wait > 0) pingTimeout_ = timer().addEventFromNow(wait, fn(this, &SFSLink::onPingTimeout), connection_);
}

void SFSLink::onPingTimeout(std::uint64_t connection) {
    pingTimeout_ = 0;
    if (connection != connection_) return;
    // A missing PONG is only reported, at the caution level; the connection is kept and the match
    // goes on.
    ErrorManager::handleError(PING_TIMEOUT, ErrorManager::CATEGORY_NETWORK_ERROR, ErrorManager::LEVEL_CAUTION);
}

void SFSLink::cancelPings() {
    cancel(ping_);
    cancel(pingTimeout_);
}

}  // namespace zolkavra
