#include "StoppableServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace zolkavra::server {

namespace {

constexpr int POLL_STEP_MS = 20;

int toMs(time_t sec, time_t usec) { return static_cast<int>(sec * 1000 + usec / 1000); }

int pollFor(socket_t sock, short events, int timeoutMs) {
    pollfd entry{sock, events, 0};
    int result;
    do {
        result = ::poll(&entry, 1, timeoutMs);
    } while (result < 0 && errno == EINTR);
    return result;
}

void addressOf(const sockaddr_storage& address, std::string& ip, int& port) {
    std::array<char, INET6_ADDRSTRLEN> text{};
    if (address.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        ::inet_ntop(AF_INET, &v4.sin_addr, text.data(), text.size());
        port = ntohs(v4.sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
        ::inet_ntop(AF_INET6, &v6.sin6_addr, text.data(), text.size());
        port = ntohs(v6.sin6_port);
    }
    ip = text.data();
}

// One accepted socket, read through a small buffer: httplib reads request lines a byte
// at a time.
class SocketStream : public httplib::Stream {
public:
    SocketStream(socket_t sock, int readTimeoutMs, int writeTimeoutMs)
        : sock_(sock), readTimeoutMs_(readTimeoutMs), writeTimeoutMs_(writeTimeoutMs) {}

    bool hasBuffered() const { return offset_ < size_; }

    bool is_readable() const override { return hasBuffered() || pollFor(sock_, POLLIN, readTimeoutMs_) > 0; }

    bool is_writable() const override { return pollFor(sock_, POLLOUT, writeTimeoutMs_) > 0; }

    ssize_t read(char* ptr, size_t size) override {
        if (hasBuffered()) {
            const size_t n = std::min(size, size_ - offset_);
            std::memcpy(ptr, buffer_.data() + offset_, n);
            offset_ += n;
            return static_cast<ssize_t>(n);
        }
        if (!is_readable()) return -1;
        if (size >= buffer_.size()) return receive(ptr, size);
        const ssize_t n = receive(buffer_.data(), buffer_.size());
        if (n <= 0) return n;
        const size_t given = std::min(size, static_cast<size_t>(n));
        std::memcpy(ptr, buffer_.data(), given);
        offset_ = given;
        size_ = static_cast<size_t>(n);
        return static_cast<ssize_t>(given);
    }

    ssize_t write(const char* ptr, size_t size) override {
        if (!is_writable()) return -1;
        ssize_t n;
        do {
            n = ::send(sock_, ptr, size, MSG_NOSIGNAL);
        } while (n < 0 && errno == EINTR);
        return n;
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage address{};
        socklen_t length = sizeof(address);
        if (::getpeername(sock_, reinterpret_cast<sockaddr*>(&address), &length) == 0) addressOf(address, ip, port);
    }

    void get_local_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage address{};
        socklen_t length = sizeof(address);
        if (::getsockname(sock_, reinterpret_cast<sockaddr*>(&address), &length) == 0) addressOf(address, ip, port);
    }

    socket_t socket() const override { return sock_; }

private:
    ssize_t receive(char* ptr, size_t size) {
        ssize_t n;
        do {
            n = ::recv(sock_, ptr, size, 0);
        } while (n < 0 && errno == EINTR);
        return n;
    }

    socket_t sock_;
    int readTimeoutMs_;
    int writeTimeoutMs_;
    std::array<char, 4096> buffer_{};
    size_t offset_ = 0;
    size_t size_ = 0;
};

}  // namespace

void StoppableServer::shutdown() {
    {
        std::lock_guard lock(socketsMutex_);
        stopping_ = true;
        for (const socket_t sock : sockets_) ::shutdown(sock, SHUT_RDWR);
    }
    stop();
}

bool StoppableServer::track(socket_t sock) {
    std::lock_guard lock(socketsMutex_);
    if (stopping_) return false;
    sockets_.insert(sock);
    return true;
}

void StoppableServer::untrack(socket_t sock) {
    std::lock_guard lock(socketsMutex_);
    sockets_.erase(sock);
}

bool StoppableServer::process_and_close_socket(socket_t sock) {
    bool served = false;
    // Answers go out as headers and body in two writes; without this the second waits for
    // the client's delayed acknowledgement.
    const int yes = 1;
    ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof(yes));
    if (track(sock)) {
        SocketStream stream(sock, toMs(read_timeout_sec_, read_timeout_usec_),
                            toMs(write_timeout_sec_, write_timeout_usec_));
        const auto idleMs = static_cast<int>(idleTimeout_.count());
        for (size_t left = keep_alive_max_count_; left > 0 && !stopping_; --left) {
            // Wait for the next request in short steps, so that stopping is seen at once.
            bool ready = stream.hasBuffered();
            for (int waited = 0; !ready && !stopping_ && waited <= idleMs; waited += POLL_STEP_MS) {
                const int result = pollFor(sock, POLLIN, POLL_STEP_MS);
                if (result < 0) break;
                ready = result > 0;
            }
            if (!ready || stopping_) break;
            bool closed = false;
            served = process_request(stream, left == 1, closed, nullptr);
            if (!served || closed) break;
        }
        untrack(sock);
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return served;
}

}  // namespace zolkavra::server
