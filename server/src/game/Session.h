#pragma once
// One client connection of the game server: reads lines, queues what goes out, and drops
// a client that breaks the rules (no login in time, a malformed or overlong line, a flood
// of messages, a queue it never reads) without holding up anyone else.
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "Peer.h"
#include "Wire.h"

namespace zolkavra::server::game {

struct SessionLimits {
    std::chrono::milliseconds loginTimeout{7000};
    std::size_t maxQueuedBytes = 256u << 10;  // lines waiting for the client past the socket's buffer
    int socketBufferBytes = 64 << 10;         // the kernel's send buffer; 0: the system's default
    double messagesPerSecond = 20;            // a steady rate ...
    double messageBurst = 60;                 // ... and what may come at once
};

class Session final : public Peer, public std::enable_shared_from_this<Session> {
public:
    struct Handler {
        virtual ~Handler() = default;
        virtual void received(const std::shared_ptr<Session>& session, ClientMessage message) = 0;
        // Once, when the connection is gone for whatever reason.
        virtual void closed(const std::shared_ptr<Session>& session) = 0;
    };

    Session(asio::ip::tcp::socket socket, std::uint64_t id, Handler& handler, const SessionLimits& limits,
            std::function<void(const std::string&)> log);
    ~Session() override;

    void start();

    std::uint64_t id() const override { return id_; }
    int userId() const override { return userId_; }
    void bind(int userId) override;
    void send(const Line& line) override;
    void closeAfterSending() override;
    void drop(std::string_view reason) override;
    bool open() const override { return state_ != State::Closed; }
    std::size_t queuedBytes() const override { return queuedBytes_; }
    Delivery delivery() const override;

private:
    enum class State { Open, Closing, Closed };

    void waitForData();
    void readAvailable();
    bool takeLines(const char* data, std::size_t size);
    bool allowMessage();
    void writeQueued();
    void close();
    void log(const std::string& text) const;

    asio::ip::tcp::socket socket_;
    const std::uint64_t id_;
    Handler& handler_;
    const SessionLimits& limits_;
    std::function<void(const std::string&)> log_;
    asio::steady_timer loginTimer_;
    State state_ = State::Open;
    int userId_ = 0;

    std::string partial_;  // the line under way

    std::deque<Line> queue_;
    std::size_t queuedBytes_ = 0;
    bool writing_ = false;
    bool overflowed_ = false;

    double tokens_;
    std::chrono::steady_clock::time_point refilledAt_;
};

}  // namespace zolkavra::server::game
