#include "platform/game/GameClient.h"

#include <asio.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <exception>
#include <utility>

#include "platform/core/PlatformLog.h"
#include "platform/core/ValueParser.h"
#include "platform/net/WallTimer.h"
#include "platform/runtime/Runtime.h"

namespace zolkavra::platform {

namespace {

using asio::ip::tcp;

constexpr std::size_t kReadChunk = 64 * 1024;
constexpr std::size_t kMaxInbox = GameClient::MAX_LINE_BYTES + kReadChunk;
// Of a malformed line, what the log shows.
constexpr std::size_t kLoggedPrefix = 40;
// A write buffer that grew past this for a burst is freed once written.
constexpr std::size_t kKeptWriteCapacity = 256 * 1024;

enum class Kind { Connection, Lost, Login, RoomJoined, Extension };

// A report waiting for delivery. The client is reached only while its life token holds and
// its generation is still the one of the connection the report came from.
struct Pending {
    GameClient::Impl* impl;
    std::weak_ptr<const void> life;
    std::uint64_t generation;
    Kind kind;
    bool success = false;
    std::string text;     // reason, or the form tag
    Value value;          // error code, room, or data
    std::string command;  // for the debug log
};

struct Connection;

// The process's one io_context and the reports it produced. Made on first use and never
// destroyed, like the HTTP engine: clients held by static services may outlive any static
// owner, and a name look-up still running would hold a destructor.
struct Engine {
    asio::io_context io;
    std::vector<Pending> queue;
    std::vector<Pending> delivering;
    // Connections that used their read budget and read again at the next poll.
    std::vector<std::shared_ptr<Connection>> parked;
    std::uint64_t polls = 0;
    bool polling = false;

    void deliver();
};

Engine* engine = nullptr;

Engine& theEngine() {
    if (!engine) engine = new Engine;
    return *engine;
}

// Printable ASCII only, and short: a malformed line is the server's text, not ours to log.
std::string loggedPrefix(std::string_view line) {
    std::string out;
    for (char c : line.substr(0, kLoggedPrefix)) {
        const auto u = static_cast<unsigned char>(c);
        out += (u >= 0x20 && u < 0x7f) ? c : '?';
    }
    if (line.size() > kLoggedPrefix) out += "...";
    return out;
}

std::string dumpLine(const Value& v) {
    std::string line = v.dump(-1, ' ', false, Value::error_handler_t::replace);
    line += '\n';
    return line;
}

bool isText(const Value& v, const char* key) {
    auto it = v.find(key);
    return it != v.end() && it->is_string();
}

bool isNumber(const Value& v, const char* key) {
    auto it = v.find(key);
    return it != v.end() && it->is_number();
}

}  // namespace

struct GameClient::Impl {
    GameClient* owner;
    Options options;
    std::uint64_t generation = 0;
    bool connected = false;  // as reported
    std::shared_ptr<Connection> connection;

    Impl(GameClient* o, const Options& opts) : owner(o), options(opts) {}
    ~Impl();

    void drop();
    void send(std::string line, const std::string& what);
};

namespace {

// One connection attempt and, once it succeeds, the connection. Its asynchronous
// operations hold it, so a client that closes or goes away leaves it to finish their
// aborted completions; it never touches the client, only queues reports addressed to it.
struct Connection : std::enable_shared_from_this<Connection> {
    enum class State { Resolving, Connecting, Open, Closed };

    GameClient::Impl* impl;
    std::weak_ptr<const void> life;
    std::uint64_t generation;
    char separator;
    std::size_t maxQueued;
    std::string where;  // host:port, for the log

    State state = State::Resolving;
    tcp::resolver resolver;
    tcp::socket socket;
    std::uint64_t timer = 0;

    std::array<char, kReadChunk> chunk;
    std::string inbox;         // bytes of lines not yet complete
    std::size_t scanned = 0;   // of inbox, searched for "\n" already
    std::uint64_t budgetPoll = 0;
    std::size_t readThisPoll = 0;

    std::string writing;  // in flight
    std::string queued;   // after it
    bool writeInFlight = false;

    Connection(GameClient::Impl& client, std::string w)
        : impl(&client),
          life(client.owner->lifeToken()),
          generation(client.generation),
          separator(client.options.fieldSeparator),
          maxQueued(client.options.maxQueuedBytes),
          where(std::move(w)),
          resolver(theEngine().io),
          socket(theEngine().io) {}

    void report(Kind kind, bool success = false, std::string text = {}, Value value = {}, std::string command = {}) {
        theEngine().queue.push_back(
            Pending{impl, life, generation, kind, success, std::move(text), std::move(value), std::move(command)});
    }

    bool closed() const { return state == State::Closed; }

    // Ends every operation; their completions still run, and find the connection closed.
    void shut() {
        if (closed()) return;
        state = State::Closed;
        if (timer) WallTimer::cancel(timer);
        timer = 0;
        resolver.cancel();
        asio::error_code ignored;
        socket.close(ignored);
        inbox = std::string();
        writing = std::string();
        queued = std::string();
    }

    void refuse(const std::string& reason) {
        shut();
        report(Kind::Connection, false, reason);
    }

    void lose(const std::string& reason) {
        shut();
        report(Kind::Lost, false, reason);
    }

    void malformed(const std::string& what, std::string_view line) {
        platformError("[GameClient] malformed line from " + where + " (" + what + "), dropping the connection: " +
                      loggedPrefix(line));
        lose("malformed line: " + what);
    }

    void start(const std::string& host, int port, double timeoutMs) {
        if (timeoutMs > 0) {
            std::weak_ptr<Connection> weak = shared_from_this();
            timer = WallTimer::start(timeoutMs, [weak, timeoutMs] {
                auto self = weak.lock();
                if (!self || (self->state != State::Resolving && self->state != State::Connecting)) return;
                self->timer = 0;
                self->refuse("timed out after " + std::to_string(static_cast<long long>(timeoutMs)) + " ms");
            });
        }
        asio::error_code ec;
        const auto address = asio::ip::make_address(host, ec);
        if (!ec) {
            state = State::Connecting;
            socket.async_connect(tcp::endpoint(address, static_cast<unsigned short>(port)),
                                 [self = shared_from_this()](const asio::error_code& e) { self->onConnected(e); });
            return;
        }
        // asio runs the system's look-up on a thread of its own; the completion comes here.
        resolver.async_resolve(host, std::to_string(port),
                               [self = shared_from_this()](const asio::error_code& e, tcp::resolver::results_type r) {
                                   if (self->closed()) return;
                                   if (e) {
                                       self->refuse("look-up failed: " + e.message());
                                       return;
                                   }
                                   self->state = State::Connecting;
                                   asio::async_connect(self->socket, r,
                                                       [self](const asio::error_code& c, const tcp::endpoint&) {
                                                           self->onConnected(c);
                                                       });
                               });
    }

    void onConnected(const asio::error_code& e) {
        if (closed()) return;
        if (e) {
            refuse(e.message());
            return;
        }
        state = State::Open;
        if (timer) WallTimer::cancel(timer);
        timer = 0;
        asio::error_code ignored;
        socket.set_option(tcp::no_delay(true), ignored);  // small messages, each awaited
        report(Kind::Connection, true);
        read();
    }

    // Of this poll's budget: a read started in an earlier poll counts in the one that takes it.
    std::size_t& spent() {
        Engine& e = theEngine();
        if (budgetPoll != e.polls) {
            budgetPoll = e.polls;
            readThisPoll = 0;
        }
        return readThisPoll;
    }

    void read() {
        if (spent() >= GameClient::MAX_READ_PER_POLL) {
            theEngine().parked.push_back(shared_from_this());
            return;
        }
        socket.async_read_some(asio::buffer(chunk), [self = shared_from_this()](const asio::error_code& ec,
                                                                               std::size_t n) { self->onRead(ec, n); });
    }

    void onRead(const asio::error_code& ec, std::size_t n) {
        if (closed()) return;
        if (ec) {
            lose(ec == asio::error::eof ? std::string("end of stream") : ec.message());
            return;
        }
        // Grown by hand, so that the buffer stays within the limit and one read.
        if (inbox.size() + n > inbox.capacity())
            inbox.reserve(std::min(std::max(2 * inbox.capacity(), inbox.size() + n), kMaxInbox));
        inbox.append(chunk.data(), n);
        spent() += n;
        if (!takeLines()) return;
        // What is left is one line still coming: at most the limit, and one read past it.
        if (inbox.size() > GameClient::MAX_LINE_BYTES) {
            malformed("over " + std::to_string(GameClient::MAX_LINE_BYTES) + " bytes", inbox);
            return;
        }
        read();
    }

    // Handles each complete line in the inbox; false once one has dropped the connection.
    bool takeLines() {
        std::size_t start = 0;
        for (std::size_t nl; (nl = inbox.find('\n', scanned)) != std::string::npos; scanned = nl + 1) {
            std::string_view line(inbox.data() + start, nl - start);
            if (line.size() > GameClient::MAX_LINE_BYTES) {
                malformed("over " + std::to_string(GameClient::MAX_LINE_BYTES) + " bytes", line);
                return false;
            }
            start = nl + 1;
            if (!take(line)) return false;
        }
        inbox.erase(0, start);
        scanned = inbox.size();
        return true;
    }

    bool take(std::string_view line) {
        // A CR before the "\n" is a JSON blank, and the reader skips a leading byte-order mark.
        Value v;
        try {
            v = ValueParser::parse(line);
        } catch (const ValueParser::Error& e) {
            malformed("not JSON, at byte " + std::to_string(e.byte()), line);
            return false;
        }
        if (!v.is_object()) {
            malformed("not an object", line);
            return false;
        }
        if (!isText(v, "op")) {
            malformed("no op", line);
            return false;
        }
        const std::string& op = v["op"].get_ref<const std::string&>();
        if (op == "ext") {
            if (!isText(v, "form") || !v.contains("data")) {
                malformed("ext without form or data", line);
                return false;
            }
            std::string form = v["form"].get<std::string>();
            Value& data = v["data"];
            std::string command;
            if (form == "str") {
                if (!data.is_string()) {
                    malformed("str data not a text", line);
                    return false;
                }
                // The command is the second field: at least one separator.
                const auto& text = data.get_ref<const std::string&>();
                const auto first = text.find(separator);
                if (first == std::string::npos) {
                    malformed("str data without a command", line);
                    return false;
                }
                const auto second = text.find(separator, first + 1);
                command = text.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
            } else if (form == "json" || form == "xml") {
                if (!data.is_object() || !isText(data, "_cmd")) {
                    malformed(form + " data without _cmd", line);
                    return false;
                }
                command = data["_cmd"].get<std::string>();
            } else {
                malformed("unknown form", line);
                return false;
            }
            report(Kind::Extension, true, std::move(form), std::move(data), "ext " + command);
            return true;
        }
        if (op == "login") {
            auto success = v.find("success");
            if (success == v.end() || !success->is_boolean()) {
                malformed("login without success", line);
                return false;
            }
            if (success->get<bool>()) {
                if (!isNumber(v, "userId")) {
                    malformed("login without userId", line);
                    return false;
                }
                report(Kind::Login, true, {}, Value(), "login");
                return true;
            }
            auto error = v.find("error");
            if (error == v.end() || !(error->is_string() || error->is_number())) {
                malformed("login failure without error", line);
                return false;
            }
            report(Kind::Login, false, {}, std::move(*error), "login");
            return true;
        }
        if (op == "roomJoined") {
            auto room = v.find("room");
            if (room == v.end() || !room->is_object() || !isNumber(*room, "id") || !isText(*room, "name")) {
                malformed("roomJoined without its room", line);
                return false;
            }
            report(Kind::RoomJoined, true, {}, std::move(*room), "roomJoined");
            return true;
        }
        malformed("unknown op", line);
        return false;
    }

    // False when the line was not queued: not open, or the backlog dropped the connection.
    bool write(std::string line) {
        if (state != State::Open) return false;
        if (writing.size() + queued.size() + line.size() > maxQueued) {
            platformError("[GameClient] the server at " + where + " reads nothing: over " + std::to_string(maxQueued) +
                          " bytes wait to be written, dropping the connection");
            lose("write backlog over " + std::to_string(maxQueued) + " bytes");
            return false;
        }
        queued += line;
        if (!writeInFlight) writeNext();
        return true;
    }

    void writeNext() {
        if (writing.capacity() > kKeptWriteCapacity) writing = std::string();
        writing.clear();
        writing.swap(queued);
        writeInFlight = true;
        // The socket takes what it can at once; the rest goes on from the polls.
        asio::async_write(socket, asio::buffer(writing), [self = shared_from_this()](const asio::error_code& ec,
                                                                                    std::size_t) {
            self->writeInFlight = false;
            if (self->closed()) return;
            if (ec) {
                self->lose(ec.message());
                return;
            }
            if (!self->queued.empty()) self->writeNext();
        });
    }
};

}  // namespace

GameClient::Impl::~Impl() { drop(); }

void GameClient::Impl::drop() {
    ++generation;
    connected = false;
    if (connection) connection->shut();
    connection.reset();
}

void GameClient::Impl::send(std::string line, const std::string& what) {
    if (!connection || !connection->write(std::move(line))) {
        if (options.debug) platformDebug("[GameClient] not connected, dropped " + what);
        return;
    }
    if (options.debug) platformDebug("[GameClient] sent " + what);
}

GameClient::GameClient() : GameClient(Options{}) {}

GameClient::GameClient(const Options& options) : impl_(std::make_unique<Impl>(this, options)) {}

GameClient::~GameClient() = default;

void GameClient::connect(const std::string& host, int port) {
    impl_->drop();
    const std::string where = host + ":" + std::to_string(port);
    impl_->connection = std::make_shared<Connection>(*impl_, where);
    if (port <= 0 || port > 65535) {
        impl_->connection->refuse("no such port: " + std::to_string(port));
        return;
    }
    if (impl_->options.debug) platformDebug("[GameClient] connecting to " + where);
    impl_->connection->start(host, port, impl_->options.connectTimeoutMs);
}

bool GameClient::connected() const { return impl_->connected; }

void GameClient::close() { impl_->drop(); }

void GameClient::login(const std::string& zone, const std::string& userName, const std::string& passwordText) {
    Value line = {{"op", "login"}, {"zone", zone}, {"user", userName}, {"password", passwordText}};
    impl_->send(dumpLine(line), "login");
}

void GameClient::sendExtension(const std::string& extension, const std::string& command, const Value& params) {
    if (!params.is_null() && !params.is_object()) {
        platformError("[GameClient] ext " + command + " not sent: its params are not an object");
        return;
    }
    Value line = {{"op", "ext"}, {"ext", extension}, {"cmd", command}};
    line["params"] = params.is_null() ? Value::object() : params;
    std::string text = dumpLine(line);
    if (text.size() - 1 > MAX_LINE_BYTES) {
        platformError("[GameClient] ext " + command + " not sent: " + std::to_string(text.size() - 1) +
                      " bytes, over the line limit");
        return;
    }
    impl_->send(std::move(text), "ext " + command);
}

bool GameClient::debug() const { return impl_->options.debug; }

void GameClient::setDebug(bool on) { impl_->options.debug = on; }

char GameClient::fieldSeparator() const { return impl_->options.fieldSeparator; }

std::vector<std::string> GameClient::splitFields(std::string_view text) const {
    std::vector<std::string> fields;
    const char sep = impl_->options.fieldSeparator;
    for (std::size_t start = 0;;) {
        const auto at = text.find(sep, start);
        fields.emplace_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) break;
        start = at + 1;
    }
    return fields;
}

namespace {

void Engine::deliver() {
    // Only what is here now: what a listener causes waits for the next poll.
    delivering.clear();
    delivering.swap(queue);
    auto report = [](std::exception_ptr error) { Runtime::get().reportUncaughtError(error); };
    for (Pending& p : delivering) {
        if (p.life.expired() || p.impl->generation != p.generation) continue;
        GameClient::Impl& impl = *p.impl;
        GameClient& client = *impl.owner;
        if (impl.options.debug && !p.command.empty()) platformDebug("[GameClient] received " + p.command);
        // A listener may close the client, connect again or destroy it (the signal then
        // stops its dispatch); nothing of the client is touched after the call.
        try {
            switch (p.kind) {
                case Kind::Connection:
                    impl.connected = p.success;
                    if (!p.success) impl.connection.reset();
                    client.onConnection.dispatchGuarded(report, p.success, p.text);
                    break;
                case Kind::Lost:
                    impl.connected = false;
                    impl.connection.reset();
                    client.onConnectionLost.dispatchGuarded(report, p.text);
                    break;
                case Kind::Login:
                    client.onLogin.dispatchGuarded(report, p.success, p.value);
                    break;
                case Kind::RoomJoined:
                    client.onRoomJoined.dispatchGuarded(report, p.value);
                    break;
                case Kind::Extension:
                    client.onExtension.dispatchGuarded(report, p.text, p.value);
                    break;
            }
        } catch (...) {
            Runtime::get().reportUncaughtError(std::current_exception());
        }
    }
    delivering.clear();
}

}  // namespace

void pollGameClients() {
    if (!engine || engine->polling) return;
    Engine& e = *engine;
    e.polling = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{e.polling};

    ++e.polls;
    auto parked = std::move(e.parked);
    e.parked.clear();
    for (auto& c : parked)
        if (!c->closed()) c->read();
    if (e.io.stopped()) e.io.restart();
    e.io.poll();
    if (!e.queue.empty()) e.deliver();
}

void waitGameClients(double maxMs) {
    if (!engine || engine->polling || !engine->queue.empty() || !engine->parked.empty() || !(maxMs > 0)) return;
    Engine& e = *engine;
    if (e.io.stopped()) e.io.restart();
    e.io.run_one_for(std::chrono::microseconds(static_cast<long long>(std::min(maxMs, 60000.0) * 1000)));
}

}  // namespace zolkavra::platform
