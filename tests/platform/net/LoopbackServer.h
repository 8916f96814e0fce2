#pragma once
// A cpp-httplib server on a free port of 127.0.0.1, answering on a thread of its own.
// Kept-alive connections would hold its shutdown for the keep-alive time-out, so that
// time-out is the shortest httplib takes.
#include <httplib.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

namespace zolkavra::test {

class LoopbackServer {
public:
    explicit LoopbackServer(std::unique_ptr<httplib::Server> server = std::make_unique<httplib::Server>())
        : server_(std::move(server)) {
        server_->set_keep_alive_timeout(1);
        server_->set_keep_alive_max_count(100000);
        server_->set_tcp_nodelay(true);  // else each answer waits on a delayed acknowledgement
    }
    ~LoopbackServer() { stop(); }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    httplib::Server& http() { return *server_; }

    // Routes are set before this.
    void start(const std::string& scheme = "http") {
        port_ = server_->bind_to_any_port("127.0.0.1");
        if (port_ <= 0) throw std::runtime_error("no free loopback port");
        scheme_ = scheme;
        thread_ = std::thread([this] { server_->listen_after_bind(); });
        // stop() before the accept loop runs would not end it.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!server_->is_running() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    }

    void stop() {
        if (!thread_.joinable()) return;
        server_->stop();
        thread_.join();
    }

    int port() const { return port_; }
    std::string url(const std::string& path) const {
        return scheme_ + "://127.0.0.1:" + std::to_string(port_) + path;
    }

private:
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    std::string scheme_ = "http";
    int port_ = 0;
};

}  // namespace zolkavra::test
