#pragma once
// A TCP relay on a free loopback port in front of the game server, pumped by the test
// between frames (no thread): every connection to it gets one to the server, and bytes
// go both ways unchanged. The test can cut every pair at once (a lost connection, as a
// dropped network gives it) or slip its own bytes to the clients.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace zolkavra::testing {

class Relay {
public:
    explicit Relay(int targetPort) : target_(targetPort) {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in a = loopback(0);
        socklen_t len = sizeof a;
        if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(listen_, 512) != 0 ||
            ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            throw std::runtime_error("no free loopback port for the relay");
        port_ = ntohs(a.sin_port);
    }
    ~Relay() {
        cut();
        ::close(listen_);
    }
    Relay(const Relay&) = delete;
    Relay& operator=(const Relay&) = delete;

    int port() const { return port_; }
    // Pairs made since the start.
    int accepted() const { return accepted_; }

    // While held, new clients wait in the backlog: connected, but nothing reaches the server.
    void hold(bool on) { held_ = on; }

    // Takes new clients, moves what each side wrote, closes a pair when a side closed.
    void pump() {
        while (!held_) {
            const int c = ::accept4(listen_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (c < 0) break;
            const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in a = loopback(target_);
            if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
                ::close(c);
                ::close(s);
                continue;
            }
            ::fcntl(s, F_SETFL, ::fcntl(s, F_GETFL) | O_NONBLOCK);
            for (int fd : {c, s}) {
                int one = 1;
                ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            }
            pairs_.push_back({c, s, {}, {}, {}});
            ++accepted_;
        }
        for (auto& p : pairs_) {
            if (p.client < 0) continue;
            const bool open = move(p.client, p.toServer) && move(p.server, p.toClient);
            // Slipped-in lines go between the server's lines, never inside one.
            if (!p.inject.empty() && (p.toClient.empty() ? p.atLineStart : p.toClient.back() == '\n')) {
                p.toClient += p.inject;
                p.inject.clear();
            }
            if (!p.toClient.empty()) p.atLineStart = p.toClient.back() == '\n';
            flush(p.server, p.toServer);
            flush(p.client, p.toClient);
            if (!open) close(p);
        }
    }

    // Every pair ends at once, with nothing of what was under way delivered.
    void cut() {
        for (auto& p : pairs_) close(p);
        pairs_.clear();
    }

    // Lines for every client, after the server's line under way.
    void injectToClients(const std::string& lines) {
        for (auto& p : pairs_)
            if (p.client >= 0) p.inject += lines;
        pump();
    }

private:
    struct Pair {
        int client, server;
        std::string toServer, toClient, inject;
        bool atLineStart = true;
    };

    static sockaddr_in loopback(int port) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return a;
    }
    // False once the side has closed or failed.
    static bool move(int from, std::string& into) {
        char buf[65536];
        for (;;) {
            const ssize_t n = ::recv(from, buf, sizeof buf, 0);
            if (n > 0) {
                into.append(buf, static_cast<std::size_t>(n));
                continue;
            }
            return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        }
    }
    static void flush(int to, std::string& from) {
        while (!from.empty()) {
            const ssize_t n = ::send(to, from.data(), from.size(), MSG_NOSIGNAL);
            if (n <= 0) return;
            from.erase(0, static_cast<std::size_t>(n));
        }
    }
    static void close(Pair& p) {
        if (p.client >= 0) ::close(p.client);
        if (p.server >= 0) ::close(p.server);
        p.client = p.server = -1;
    }

    int listen_ = -1;
    int port_ = 0;
    int target_ = 0;
    int accepted_ = 0;
    bool held_ = false;
    std::vector<Pair> pairs_;
};

}  // namespace zolkavra::testing
