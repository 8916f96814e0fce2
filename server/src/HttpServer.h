#pragma once
// zolkavra-server's HTTP side: the game's HTTP API as the app sees it, served on its own
// threads. Tests start one in-process on a free loopback port; the executable wraps one.
// The data folder holds config.json (the configuration answer), server.json (the server's
// own settings) and the seed files that GameData reads.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "PlayerStore.h"
#include "ErrorRoutes.h"
#include "RouteRegistry.h"
#include "ServerConfig.h"
#include "ServerRequest.h"
#include "TestRoutes.h"

namespace zolkavra::server {

struct HttpServerOptions {
    std::string host = "127.0.0.1";
    int port = 0;                    // 0: any free port
    bool allowAnyHost = false;       // listen on a host that is not loopback
    std::filesystem::path dataDir;   // empty: the server's own data folder
    bool testRoutes = true;          // serve "/test/..."
    bool recordRequests = true;      // keep requests() (in memory only)
    std::size_t requestLogLimit = 1000;  // the oldest go first; 0: no limit
    // A quiet or slow client is closed, so it never holds back the others.
    std::chrono::milliseconds idleTimeout{2000};  // an open connection's wait for its next request
    std::size_t keepAliveMaxCount = 20;           // requests on one connection
    std::chrono::milliseconds readTimeout{5000};  // for one request to arrive, head and body
    std::chrono::milliseconds writeTimeout{5000};  // for one answer to go out
    std::size_t maxConnections = 512;             // past it, idle connections are closed, oldest first
    std::size_t workerThreads = 16;               // requests answered at once
    // The largest request body of any type (forms, raw bodies, chunked or not); a larger
    // one gets HTTP 413 and its connection is closed.
    std::size_t maxBodyBytes = 2u << 20;
    // The administrator check's password; unset: the environment's ZOLKAVRA_ADMIN_PASSWORD,
    // else the one of server.json in the data folder.
    std::optional<std::string> adminPassword;
    // One line per request: method, path (never the query) and status.
    std::function<void(const std::string&)> accessLog;
};

class HttpServer {
public:
    explicit HttpServer(HttpServerOptions options = {});
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Reads the configuration, binds and serves on a thread of its own; false with
    // lastError() when it cannot. A server starts once.
    bool start();
    // Ends every connection and answer in progress and returns when the threads are done.
    void stop();
    bool running() const;
    const std::string& lastError() const;

    const std::string& host() const;
    int port() const;
    // "http://127.0.0.1:PORT": what "{base}" stands for in the configuration.
    std::string url() const;
    // url() + "/": the base the app joins "config" and the other paths to.
    std::string baseUrl() const;

    RouteRegistry& routes();
    ServerConfig& config();
    const TestRoutes& testRoutes() const;
    // The players, seeded at start() from the data folder; the game server shares them.
    PlayerStore& players();
    std::shared_ptr<PlayerStore> sharedPlayers();
    // The error reports that came to "/sendError".
    const ErrorRoutes& errorReports() const;

    // What arrived, oldest first; a copy, safe to read while requests come in.
    std::vector<ServerRequest> requests() const;
    std::vector<ServerRequest> requests(std::string_view path) const;
    void clearRequests();

    // For routes that answer late: waits up to the time, less when the server stops.
    void sleepFor(std::chrono::milliseconds time) const;
    // Connections open now, waiting for a request or being served.
    std::size_t openConnections() const;

    static std::filesystem::path defaultDataDir();
    // 127.0.0.0/8, ::1 and localhost.
    static bool isLoopbackHost(std::string_view host);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace zolkavra::server
