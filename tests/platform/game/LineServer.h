#pragma once
// A line server on a free port of 127.0.0.1 for the game client's tests, on plain
// non-blocking sockets and no thread: the test pumps it between frames. It takes one
// peer at a time, queues what it sends and reads what it is sent, line by line.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>

namespace zolkavra::test {

class LineServer {
public:
    // backlog 0 with nobody accepting lets one peer in and holds the next one's handshake.
    explicit LineServer(int backlog = 16) {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&a), len) != 0 ||
            ::listen(listen_, backlog) != 0 || ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            throw std::runtime_error("no free loopback port");
        port_ = ntohs(a.sin_port);
    }
    ~LineServer() {
        closePeer();
        if (listen_ >= 0) ::close(listen_);
    }
    LineServer(const LineServer&) = delete;
    LineServer& operator=(const LineServer&) = delete;

    // A port nothing listens on (one just freed).
    static int closedPort() {
        LineServer s;
        return s.port();
    }

    int port() const { return port_; }
    bool hasPeer() const { return peer_ >= 0; }
    int peerFd() const { return peer_; }

    // Takes a waiting peer, if any; true once there is one.
    bool accept() {
        if (peer_ >= 0) return true;
        peer_ = ::accept4(listen_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (peer_ >= 0) {
            int one = 1;
            ::setsockopt(peer_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            peerClosed_ = false;
            received_.clear();
            outbox_.clear();
        }
        return peer_ >= 0;
    }

    // Queued, then written as far as the peer takes it (the rest at the next pump).
    void send(const std::string& bytes) {
        outbox_ += bytes;
        pump();
    }

    // With reading off, the peer's writes pile up in the socket buffers.
    void setReading(bool on) { reading_ = on; }

    // Writes what it can, reads what has come; never blocks.
    void pump() {
        if (peer_ < 0) return;
        while (!outbox_.empty()) {
            const ssize_t n = ::send(peer_, outbox_.data(), outbox_.size(), MSG_NOSIGNAL);
            if (n <= 0) break;
            outbox_.erase(0, static_cast<std::size_t>(n));
        }
        while (reading_) {
            char buf[65536];
            const ssize_t n = ::recv(peer_, buf, sizeof buf, 0);
            if (n > 0) {
                received_.append(buf, static_cast<std::size_t>(n));
                continue;
            }
            if (n == 0) peerClosed_ = true;
            break;
        }
    }

    bool outboxEmpty() const { return outbox_.empty(); }
    // The peer ended its side.
    bool peerClosed() const { return peerClosed_; }
    std::size_t receivedBytes() const { return received_.size(); }

    // The next whole line the peer sent, without its "\n".
    std::optional<std::string> line() {
        const auto nl = received_.find('\n');
        if (nl == std::string::npos) return std::nullopt;
        std::string l = received_.substr(0, nl);
        received_.erase(0, nl + 1);
        return l;
    }

    void closePeer() {
        if (peer_ >= 0) ::close(peer_);
        peer_ = -1;
    }

private:
    int listen_ = -1;
    int peer_ = -1;
    int port_ = 0;
    bool reading_ = true;
    bool peerClosed_ = false;
    std::string outbox_;
    std::string received_;
};

}  // namespace zolkavra::test
