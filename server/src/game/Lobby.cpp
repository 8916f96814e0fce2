/*
 * Takes a client from its login to a seat in a room. A join runs admit(), which settles any seat
 * the user still has, then takePrice(), then seat(); rejoin() takes up an existing seat without
 * paying. rooms_ owns the rooms, roomOfUser_ says which one a user belongs to and clients_ holds
 * the connections, so a user may have several connections but plays through the one the room
 * holds. Rooms report back through seatReleased(), roomChanged() and roomFinished(), which keep
 * the maps and the GameDirectory in step. Nothing here locks, so calls must come from the
 * scheduler's thread.
 */
#include "Lobby.h"

#include <algorithm>
#include <utility>

#include "ChatText.h"
#include "JsonParams.h"
#include "Secrets.h"
#include "TextNumber.h"

namespace zolkavra::server::game {

namespace {

constexpr std::string_view CODE_LETTERS = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";  // none that reads as another
constexpr std::size_t CODE_LENGTH = 6;

}  // namespace

Lobby::Lobby(std::shared_ptr<PlayerStore> store, const MatchData& data, Scheduler& scheduler, GameDirectory& directory,
             LobbyOptions options)
    : store_(std::move(store)),
      data_(data),
      scheduler_(scheduler),
      directory_(directory),
      options_(std::move(options)),
      random_(options_.seed ? options_.seed : std::random_device{}()) {}

Lobby::~Lobby() { shutdown(); }

void Lobby::log(const std::string& text) const {
    if (options_.log) options_.log(text);
}

// Wraps a scheduler call so that shutdown() can cancel it. The id is known only once after() has
// returned, so the callback reads it through a shared box and takes it out of timers_ before the
// call. The scheduler must not run the callback inside after(), or the spent id would be added
// afterwards and stay.
Scheduler::Id Lobby::later(std::int64_t ms, std::function<void()> call) {
    auto id = std::make_shared<Scheduler::Id>(0);
    *id = scheduler_.after(ms, [this, id, call = std::move(call)] {
        timers_.erase(*id);
        call();
    });
    timers_.insert(*id);
    return *id;
}

// Timers go first, since their callbacks use this object. The peers are copied out and clients_ is
// emptied before any is dropped, so a closed() that a drop may bring on finds no room and changes
// no map being walked. A second run, as from the destructor, finds the maps empty.
void Lobby::shutdown() {
    for (const Scheduler::Id id : timers_) scheduler_.cancel(id);
    timers_.clear();
    probes_.clear();
    roomOfUser_.clear();
    rooms_.clear();
    std::vector<std::shared_ptr<Peer>> peers;
    for (auto& [id, client] : clients_) peers.push_back(client.peer);
    clients_.clear();
    for (auto& peer : peers) peer->drop("the server stops");
    directory_.clear();
}

// --- connections

void Lobby::connected(const std::shared_ptr<Peer>& peer) { clients_[peer->id()] = Client{peer, {}}; }

// Leaves the roomOfUser_ entry in place, so the user's seat can still be found. The room gets the
// peer besides the user id, since the id alone does not tell which of the user's connections was
// lost.
void Lobby::closed(const std::shared_ptr<Peer>& peer) {
    clients_.erase(peer->id());
    if (const auto probe = probes_.find(peer->id()); probe != probes_.end()) {
        scheduler_.cancel(probe->second);
        timers_.erase(probe->second);
        probes_.erase(probe);
    }
    const int userId = peer->userId();
    if (userId == 0) return;
    if (const auto at = roomOfUser_.find(userId); at != roomOfUser_.end()) {
        if (const auto room = rooms_.find(at->second); room != rooms_.end()) room->second->lostConnection(userId, *peer);
    }
}

void Lobby::received(const std::shared_ptr<Peer>& peer, ClientMessage message) {
    if (message.kind == ClientMessage::Kind::Login) {
        login(peer, message);
        return;
    }
    if (peer->userId() == 0) {
        peer->drop("an extension message before the login");
        return;
    }
    if (message.ext != Wire::ZONE) {
        log("user " + std::to_string(peer->userId()) + ": a message for another extension, ignored");
        return;
    }
    const std::string& cmd = message.cmd;
    const Json& params = message.params;
    if (cmd == "ping") {
        const auto time = params.find("time");
        if (time != params.end() && time->is_number()) peer->send(Wire::ext("pong", {{"time", *time}}));
    } else if (cmd == "join") {
        join(peer, params);
    } else if (cmd == "createPrivate") {
        createPrivate(peer, params);
    } else if (cmd == "joinPrivate") {
        joinPrivate(peer, params);
    } else if (cmd == "rejoin") {
        rejoin(peer, params);
    } else if (cmd == "quit") {
        // A command counts only from the connection that holds the seat; one from another
        // connection of the same user is passed over without an answer.
        if (Room* room = roomHeldBy(*peer)) room->quit(peer->userId());
    } else if (cmd == "move" || cmd == "chat" || cmd == "addBot" || cmd == "forceStartGame") {
        if (Room* room = roomHeldBy(*peer)) room->command(peer->userId(), cmd, params);
    } else {
        log("user " + std::to_string(peer->userId()) + ": unknown command " + ChatText::cut(cmd, 40) + ", ignored");
    }
}

// Each failed check goes through refuse(), which sends the reason and then closes the connection,
// so another try needs a new one. The user id in the name must be that of the key's owner.
void Lobby::login(const std::shared_ptr<Peer>& peer, const ClientMessage& message) {
    const auto refuse = [&](std::string_view code) {
        log("connection " + std::to_string(peer->id()) + ": login refused, " + std::string(code));
        peer->send(Wire::loginFailed(code));
        peer->closeAfterSending();
    };
    if (message.zone != Wire::ZONE) return refuse("BAD_ZONE");
    const auto name = Wire::parseName(message.user);
    if (!name) return refuse("BAD_USER");
    // With exceptions off, broken JSON gives a discarded value, which is no object and so ends as
    // BAD_PASSWORD.
    const Json password = Json::parse(message.password, nullptr, false);
    const auto key = password.is_object() ? password.find("authKey") : password.end();
    if (!password.is_object() || key == password.end() || !key->is_string() || key->get_ref<const std::string&>().empty()) {
        return refuse("BAD_PASSWORD");
    }
    const PlayerStore::KeyCheck check = store_->checkKey(key->get_ref<const std::string&>());
    if (check.state == PlayerStore::KeyState::Expired) return refuse("AUTH_KEY_EXPIRED");
    if (check.state != PlayerStore::KeyState::Valid) return refuse("NOT_LOGGED_IN");
    if (check.userId != name->userId) return refuse("WRONG_USER");
    // A connection stays with the user it logged in as; the same user may log in again.
    if (peer->userId() != 0 && peer->userId() != check.userId) return refuse("ALREADY_LOGGED_IN");
    peer->bind(check.userId);
    if (const auto client = clients_.find(peer->id()); client != clients_.end()) {
        client->second.loginPseudo = ChatText::cut(name->pseudo, PlayerStore::MAX_PSEUDO_CHARS);
    }
    log("connection " + std::to_string(peer->id()) + ": logged in as user " + std::to_string(check.userId));
    peer->send(Wire::loginOk(check.userId));
}

// --- placing players

void Lobby::joinError(Peer& peer, std::string_view error, std::string_view message) {
    log("user " + std::to_string(peer.userId()) + ": join refused, " + std::string(error));
    peer.send(Wire::ext("joinError", {{"error", error}, {"message", message}}));
}

Room* Lobby::roomHeldBy(const Peer& peer) {
    const auto at = roomOfUser_.find(peer.userId());
    if (at == roomOfUser_.end()) return nullptr;
    const auto room = rooms_.find(at->second);
    if (room == rooms_.end() || room->second->peerOf(peer.userId()).get() != &peer) return nullptr;
    return room->second.get();
}

// Decides whether this connection may take a new seat. Without a seat the answer is yes; a seat
// held by this same connection or by another open one refuses it; a seat whose connection is gone
// is given up on the spot. That is not undone if takePrice() then refuses the join.
bool Lobby::admit(const std::shared_ptr<Peer>& peer) {
    const int userId = peer->userId();
    const auto at = roomOfUser_.find(userId);
    if (at == roomOfUser_.end()) return true;
    const auto room = rooms_.find(at->second);
    if (room == rooms_.end()) {
        roomOfUser_.erase(at);
        return true;
    }
    const std::shared_ptr<Peer> holder = room->second->peerOf(userId);
    if (holder == peer) {
        joinError(*peer, "ALREADY_IN_ROOM", "this connection is in a room already");
        return false;
    }
    if (holder && holder->open()) {
        joinError(*peer, "USER_ALREADY_CONNECTED", "the player is connected to a room already");
        probe(holder);
        return false;
    }
    // A seat whose connection is gone: the player starts afresh and gives it up.
    room->second->quit(userId);
    return true;
}

// Tests whether an open connection still gets what it is sent. The state is read before the probe
// goes out, so an acknowledgement of the probe itself counts as progress. If acked is 5000 before
// and after and bytes still wait, the peer is dropped; at 5040, or with nothing waiting, it stays.
// The refused newcomer is not seated by this and has to join again.
void Lobby::probe(const std::shared_ptr<Peer>& holder) {
    if (probes_.contains(holder->id())) return;
    const Peer::Delivery before = holder->delivery();
    holder->send(Wire::ext("probe"));
    const std::uint64_t peerId = holder->id();
    probes_[peerId] = later(options_.probeWindow.count(), [this, peerId, before, weak = std::weak_ptr<Peer>(holder)] {
        probes_.erase(peerId);
        const std::shared_ptr<Peer> peer = weak.lock();
        if (!peer || !peer->open()) return;
        const Peer::Delivery after = peer->delivery();
        const bool waiting = peer->queuedBytes() > 0 || (after.known && after.waiting > 0);
        const bool progressed = before.known && after.known && after.acked != before.acked;
        if (waiting && !progressed) peer->drop("stale: nothing it is sent arrives");
    });
}

// Comes after admit() and before seating. No check that can refuse the join follows it, so a new
// one belongs ahead of this call, or a player could pay without getting a seat.
std::optional<JoinPrice> Lobby::takePrice(const std::shared_ptr<Peer>& peer, int modeId, const Json& params) {
    const bool force = params.contains("forceFlg") && params["forceFlg"] == "Y";
    const StoreResult taken = store_->takeJoinPrice(peer->userId(), modeId, force);
    if (!taken.ok()) {
        joinError(*peer, taken.error->msg, taken.error->msg);
        return std::nullopt;
    }
    return JoinPrice{taken.answer.value("currency", ""), taken.answer.value("price", 0LL)};
}

// The caller must make sure that the match data has this mode, as the result of mode() is used
// without a check; join() and createPrivate() look first. Bot ids count up from FIRST_BOT_ID and
// start again after 100,000,000 of them.
Room& Lobby::createRoom(int modeId, std::string privateId) {
    const int gameId = nextGameId_++;
    const Json modes = store_->modes().answer;
    const std::string key = std::to_string(modeId);
    const std::string modeName = modes.contains(key) && modes[key].is_object() ? modes[key].value("name", key) : key;
    RoomServices services{*store_,
                          data_,
                          scheduler_,
                          *this,
                          [this] { return FIRST_BOT_ID + (nextBot_++ % 100'000'000); },
                          options_.log,
                          options_.questionSent};
    auto room = std::make_unique<Room>(std::move(services), gameId, *data_.mode(modeId), modeName, std::move(privateId),
                                       random_());
    Room& made = *room;
    rooms_[gameId] = std::move(room);
    return made;
}

void Lobby::seat(Room& room, const std::shared_ptr<Peer>& peer, JoinPrice price) {
    const int userId = peer->userId();
    PlayerInfo info;
    info.userId = userId;
    if (const auto player = store_->player(userId)) {
        info.pseudo = player->pseudo;
        info.color = player->color;
        info.item = player->item;
        info.level = player->level;
        info.evol = player->evol;
        info.rating = player->rating;
        if (!player->language.empty()) info.language = player->language;
        info.trusted = player->trusted;
    }
    if (info.pseudo.empty()) {
        const auto client = clients_.find(peer->id());
        info.pseudo = client != clients_.end() ? client->second.loginPseudo : "";
    }
    // Set before join(), so that a report the room makes during it, such as seatReleased(), finds
    // the entry.
    roomOfUser_[userId] = room.gameId();
    room.join(peer, std::move(info), std::move(price));
}

void Lobby::join(const std::shared_ptr<Peer>& peer, const Json& params) {
    const auto modeId = JsonParams::whole(params, "modeId");
    // The range is checked before the cast: 4294967297 would become 1 as a 32-bit int and pass for
    // mode 1.
    const ModeRules* rules = modeId && *modeId > 0 && *modeId < 1000 ? data_.mode(static_cast<int>(*modeId)) : nullptr;
    if (!rules || rules->modeId == MatchData::PRIVATE_MODE) {
        joinError(*peer, "UNKNOWN_MODE", "no public rooms of that mode");
        return;
    }
    if (!admit(peer)) return;
    const auto price = takePrice(peer, rules->modeId, params);
    if (!price) return;
    Room* open = nullptr;
    for (auto& [id, room] : rooms_) {
        if (!room->isPrivate() && room->modeId() == rules->modeId && room->joinable()) {
            open = room.get();
            break;
        }
    }
    seat(open ? *open : createRoom(rules->modeId, ""), peer, *price);
}

void Lobby::createPrivate(const std::shared_ptr<Peer>& peer, const Json& params) {
    if (!data_.mode(MatchData::PRIVATE_MODE)) {
        joinError(*peer, "UNKNOWN_MODE", "no private rooms");
        return;
    }
    if (!admit(peer)) return;
    // Paid before the room exists, so a refused player leaves no empty room behind.
    const auto price = takePrice(peer, MatchData::PRIVATE_MODE, params);
    if (!price) return;
    Room& room = createRoom(MatchData::PRIVATE_MODE, newCode());
    seat(room, peer, *price);
}

void Lobby::joinPrivate(const std::shared_ptr<Peer>& peer, const Json& params) {
    // By its code only: room ids follow one another, so an id alone would let anyone in.
    const auto codeAt = params.find("privateId");
    const std::string code = codeAt != params.end() && codeAt->is_string() ? GameDirectory::normalize(codeAt->get<std::string>()) : "";
    const auto gameId = JsonParams::whole(params, "gameId");
    Room* room = nullptr;
    for (auto& [id, candidate] : rooms_) {
        if (!code.empty() && candidate->isPrivate() && candidate->privateId() == code) room = candidate.get();
    }
    if (!room || (gameId && *gameId != room->gameId())) {
        joinError(*peer, "GAME_NOT_FOUND", "no private room with that code");
        return;
    }
    // Asked before admit() and takePrice(), so a full or started room costs the player neither the
    // old seat nor the price.
    if (!room->joinable()) {
        joinError(*peer, room->started() ? "GAME_STARTED" : "GAME_FULL",
                  room->started() ? "the match has started" : "the room is full");
        return;
    }
    if (!admit(peer)) return;
    const auto price = takePrice(peer, MatchData::PRIVATE_MODE, params);
    if (!price) return;
    // The pointer is still good after admit(), even if giving up a seat finished the room, because
    // roomFinished() puts off the erasing.
    seat(*room, peer, *price);
}

void Lobby::rejoin(const std::shared_ptr<Peer>& peer, const Json& params) {
    const auto gameId = JsonParams::whole(params, "gameId");
    const auto room = gameId ? rooms_.find(static_cast<int>(*gameId)) : rooms_.end();
    if (room == rooms_.end() || room->second->phase() == Room::Phase::Ended) {
        joinError(*peer, "GAME_NOT_FOUND", "the match is over");
        return;
    }
    const int userId = peer->userId();
    // The seat is the user's own, found by the login, never by a name.
    if (!room->second->hasSeat(userId)) {
        joinError(*peer, "NO_SEAT", "no seat in this match");
        return;
    }
    // roomHeldBy() and closed() find the room through this entry, so it is set again before the
    // seat is taken up.
    roomOfUser_[userId] = room->second->gameId();
    room->second->rejoin(userId, peer);
}

std::string Lobby::newCode() {
    for (;;) {
        const std::string bytes = randomHex(CODE_LENGTH);
        std::string code;
        for (std::size_t i = 0; i < CODE_LENGTH; ++i) {
            // Each letter uses two hex digits: 2A is 42, and 42 % 32 is 10, which is L. As 256 is
            // a multiple of the 32 letters, the remainder favours none.
            const auto value = std::stoi(bytes.substr(2 * i, 2), nullptr, 16);
            code += CODE_LETTERS[static_cast<std::size_t>(value) % CODE_LETTERS.size()];
        }
        const bool taken = std::any_of(rooms_.begin(), rooms_.end(), [&](const auto& r) { return r.second->privateId() == code; });
        if (!taken) return code;
    }
}

// --- what the rooms report

void Lobby::seatReleased(Room& room, int userId) {
    // The entry may name a newer room already: if room 12 lets go of a user who is now in room 15,
    // the entry stays.
    const auto at = roomOfUser_.find(userId);
    if (at != roomOfUser_.end() && at->second == room.gameId()) roomOfUser_.erase(at);
}

// May be called again without a change: opening a code once more writes the same id, and closing
// one that is not listed does nothing.
void Lobby::roomChanged(Room& room) {
    if (!room.isPrivate()) return;
    if (room.joinable()) directory_.openPrivate(room.privateId(), room.gameId());
    else directory_.closePrivate(room.privateId());
}

// The room stays in rooms_ until the timer runs, so rejoin() has to look at the phase as well. The
// timer is made with later(), so shutdown() can cancel it, and it captures the id rather than the
// room.
void Lobby::roomFinished(Room& room) {
    const int gameId = room.gameId();
    std::erase_if(roomOfUser_, [&](const auto& entry) { return entry.second == gameId; });
    if (room.isPrivate()) directory_.closePrivate(room.privateId());
    // The room is still running the call that finished it.
    later(0, [this, gameId] { rooms_.erase(gameId); });
}

}  // namespace zolkavra::server::game
