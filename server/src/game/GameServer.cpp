/*
 * Runs the match server on one asio thread: start() checks the options, loads the match data,
 * binds the ports, builds the lobby and starts the thread, and stop() closes it all from inside
 * that thread. Each accepted socket becomes a Session, whose messages and closing come back
 * through Impl to the Lobby. Lobby, sessions and acceptors belong to that thread while it runs, so
 * other threads post work to it, as connections() and rooms() do. The GameDirectory is shared with
 * the HTTP handlers and has a lock of its own.
 */
#include "GameServer.h"

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/post.hpp>
#include <atomic>
#include <future>
#include <optional>
#include <thread>

#include "AsioScheduler.h"
#include "GameDirectory.h"
#include "GameRoutes.h"
#include "HttpServer.h"
#include "Lobby.h"
#include "MatchData.h"
#include "Session.h"

namespace zolkavra::server {

using namespace game;

struct GameServer::Impl final : Session::Handler {
    Impl(std::shared_ptr<PlayerStore> store, GameServerOptions opts)
        : options(std::move(opts)), players(std::move(store)) {}

    void received(const std::shared_ptr<Session>& session, ClientMessage message) override {
        // One message that trips the server costs its sender the connection, never the
        // server its thread.
        try {
            lobby->received(session, std::move(message));
        } catch (const std::exception& e) {
            if (options.log) options.log(std::string("a message failed: ") + e.what());
            session->drop("a message the server could not handle");
        }
    }
    void closed(const std::shared_ptr<Session>& session) override { lobby->closed(session); }

    // Takes one connection and then calls itself for the next, until stop() closes the acceptor.
    // The handler keeps a reference to the acceptor, which stays good because the vector owns its
    // acceptors through pointers.
    void accept(asio::ip::tcp::acceptor& acceptor) {
        acceptor.async_accept([this, &acceptor](const std::error_code& error, asio::ip::tcp::socket socket) {
            if (error == asio::error::operation_aborted || !acceptor.is_open()) return;
            if (!error) {
                auto session = std::make_shared<Session>(std::move(socket), nextSession++, *this, limits, options.log);
                // Registered before start(), so that whatever the session reports finds its Client
                // entry in the lobby.
                lobby->connected(session);
                session->start();
            }
            accept(acceptor);
        });
    }

    // Runs `task` on the server's thread and waits for its answer; the fallback when it is not running.
    template <class T>
    T onServerThread(std::function<T()> task, T fallback) const {
        // A call from the server's own thread would block the very thread that has to run the
        // task, and give the fallback after five seconds.
        if (!running) return fallback;
        // Shared with the posted task, which may still run and set its value after the caller has
        // given up waiting.
        auto promise = std::make_shared<std::promise<T>>();
        std::future<T> answer = promise->get_future();
        asio::post(const_cast<asio::io_context&>(io), [promise, task = std::move(task)] { promise->set_value(task()); });
        return answer.wait_for(std::chrono::seconds(5)) == std::future_status::ready ? answer.get() : fallback;
    }

    // Declared first: destroyed last, after everything that holds its timers and sockets.
    asio::io_context io;
    GameServerOptions options;
    std::shared_ptr<PlayerStore> players;
    std::shared_ptr<GameDirectory> directory = std::make_shared<GameDirectory>();
    RouteRegistry* routes = nullptr;
    MatchData data;
    SessionLimits limits;
    AsioScheduler scheduler{io};
    // Declared after the scheduler and the directory and so destroyed before them: its destructor
    // cancels timers and clears the directory.
    std::unique_ptr<Lobby> lobby;
    std::vector<std::unique_ptr<asio::ip::tcp::acceptor>> acceptors;
    std::vector<int> ports;
    std::uint64_t nextSession = 1;
    std::thread thread;
    bool started = false;
    std::atomic<bool> running{false};
    std::string error;
};

GameServer::GameServer(std::shared_ptr<PlayerStore> players, GameServerOptions options)
    : impl_(std::make_unique<Impl>(std::move(players), std::move(options))) {}

// Until start() publishes an address the config route answers GAME_SERVER_DOWN. The HttpServer
// must outlive this object, since the destructor takes the routes off it again.
GameServer::GameServer(HttpServer& api, GameServerOptions options) : GameServer(api.sharedPlayers(), std::move(options)) {
    impl_->routes = &api.routes();
    GameRoutes::addTo(api.routes(), impl_->players, impl_->directory);
}

GameServer::~GameServer() {
    stop();
    if (impl_->routes) GameRoutes::removeFrom(*impl_->routes);
}

bool GameServer::start() {
    Impl& d = *impl_;
    if (d.started) {
        d.error = "the game server was started already";
        return false;
    }
    if (!d.options.allowAnyHost && !HttpServer::isLoopbackHost(d.options.host)) {
        d.error = "refusing to listen on " + d.options.host + ": not a loopback address";
        return false;
    }
    const std::filesystem::path dataDir = d.options.dataDir.empty() ? HttpServer::defaultDataDir() : d.options.dataDir;
    if (!MatchData::load(dataDir, d.data, d.error)) return false;
    // Written as a negation so that NaN is refused too.
    if (!(d.options.timeScale > 0)) {
        d.error = "the time scale must be above 0";
        return false;
    }
    d.data.timeScale *= d.options.timeScale;
    if (d.options.adjust) d.options.adjust(d.data);
    d.limits.loginTimeout = d.options.loginTimeout;
    d.limits.maxQueuedBytes = d.options.maxQueuedBytes;
    d.limits.socketBufferBytes = d.options.socketBufferBytes;
    d.limits.messagesPerSecond = d.options.messagesPerSecond;
    d.limits.messageBurst = d.options.messageBurst;

    std::error_code failure;
    const asio::ip::address address = asio::ip::make_address(d.options.host == "localhost" ? "127.0.0.1" : d.options.host, failure);
    if (failure) {
        d.error = "bad host " + d.options.host;
        return false;
    }
    std::vector<int> wanted{d.options.port};
    wanted.insert(wanted.end(), d.options.altPorts.begin(), d.options.altPorts.end());
    for (const int port : wanted) {
        if (port < 0 || port > 65535) {
            d.error = "bad port " + std::to_string(port);
            return false;
        }
        auto acceptor = std::make_unique<asio::ip::tcp::acceptor>(d.io);
        const asio::ip::tcp::endpoint endpoint(address, static_cast<unsigned short>(port));
        std::error_code ec;
        acceptor->open(endpoint.protocol(), ec);
        if (!ec) acceptor->set_option(asio::socket_base::reuse_address(true), ec);
        if (!ec) acceptor->bind(endpoint, ec);
        if (!ec) acceptor->listen(1024, ec);
        if (ec) {
            d.error = "cannot listen on " + d.options.host + " port " + std::to_string(port) + ": " + ec.message();
            d.acceptors.clear();
            d.ports.clear();
            return false;
        }
        // Port 0 lets the system choose, so the real number is read back here. The main port comes
        // first and the alternatives follow in their order, which port() and altPorts() rely on.
        d.ports.push_back(acceptor->local_endpoint().port());
        d.acceptors.push_back(std::move(acceptor));
    }
    LobbyOptions lobby;
    lobby.probeWindow = d.options.probeWindow;
    lobby.seed = d.options.seed;
    lobby.log = d.options.log;
    lobby.questionSent = d.options.questionSent;
    d.lobby = std::make_unique<Lobby>(d.players, d.data, d.scheduler, *d.directory, lobby);
    // These only queue the first accepts: no handler runs until the thread below calls run(), and
    // the waiting accepts keep run() from returning at once.
    for (auto& acceptor : d.acceptors) d.accept(*acceptor);
    d.directory->setAddress(addressBlock());
    d.started = true;
    d.running = true;
    d.thread = std::thread([&d] { d.io.run(); });
    return true;
}

// Must be called from another thread than the server's, as a thread cannot join itself. A second
// call returns at the first check. The address is withdrawn first, so clients that ask meanwhile
// learn that the server is down.
void GameServer::stop() {
    Impl& d = *impl_;
    if (!d.running) return;
    d.directory->setAddress(std::nullopt);
    asio::post(d.io, [&d] {
        for (auto& acceptor : d.acceptors) {
            std::error_code ignored;
            acceptor->close(ignored);
        }
        d.lobby->shutdown();
        d.scheduler.cancelAll();
        d.io.stop();
    });
    if (d.thread.joinable()) d.thread.join();
    d.running = false;
    // The thread is done, so the lobby may be freed from here. The ports stay listed, and port()
    // keeps its answer after a stop.
    d.lobby.reset();
    d.acceptors.clear();
}

bool GameServer::running() const { return impl_->running; }

const std::string& GameServer::lastError() const { return impl_->error; }

const std::string& GameServer::host() const { return impl_->options.host; }

int GameServer::port() const { return impl_->ports.empty() ? 0 : impl_->ports.front(); }

std::vector<int> GameServer::altPorts() const {
    if (impl_->ports.size() < 2) return {};
    return {impl_->ports.begin() + 1, impl_->ports.end()};
}

Json GameServer::addressBlock() const {
    Json out = {{"host", host()}, {"port", port()}};
    const std::vector<int> alt = altPorts();
    // Clients are told of two alternative ports at most, though start() listens on every one in
    // the options.
    if (alt.size() > 0) out["altPort1"] = alt[0];
    if (alt.size() > 1) out["altPort2"] = alt[1];
    return out;
}

std::size_t GameServer::connections() const {
    return impl_->onServerThread<std::size_t>([this] { return impl_->lobby->connections(); }, 0);
}

std::size_t GameServer::rooms() const {
    return impl_->onServerThread<std::size_t>([this] { return impl_->lobby->rooms(); }, 0);
}

}  // namespace zolkavra::server
