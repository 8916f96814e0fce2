#pragma once
// zolkavra-server's HTTP side: the game's HTTP API as the app sees it, served on its own
// threads. Tests start one in-process on a free loopback port; the executable wraps one.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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
    // Kept low so that a stop never waits on a quiet client.
    std::chrono::milliseconds idleTimeout{2000};  // a kept-alive connection's wait for its next request
    std::size_t keepAliveMaxCount = 20;           // requests on one connection
    std::chrono::seconds readTimeout{5};
    std::chrono::seconds writeTimeout{5};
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

    // What arrived, oldest first; a copy, safe to read while requests come in.
    std::vector<ServerRequest> requests() const;
    std::vector<ServerRequest> requests(std::string_view path) const;
    void clearRequests();

    // For routes that answer late: waits up to the time, less when the server stops.
    void sleepFor(std::chrono::milliseconds time) const;

    static std::filesystem::path defaultDataDir();
    // 127.0.0.0/8, ::1 and localhost.
    static bool isLoopbackHost(std::string_view host);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace zolkavra::server
