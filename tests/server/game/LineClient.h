#pragma once
// A bare client of the game server's wire format: one JSON object per line over TCP. It
// keeps every message it received, in order, and reads until a condition or a deadline.
#include <netinet/tcp.h>
#include <poll.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ServerJson.h"
#include "server/RawConnection.h"

namespace zolkavra::testing {

using server::Json;
using namespace std::chrono_literals;

class LineClient {
public:
    explicit LineClient(int port, int receiveBuffer = 0) : connection_(port, receiveBuffer) {
        const int yes = 1;
        if (connection_.connected()) ::setsockopt(connection_.fd(), IPPROTO_TCP, TCP_NODELAY, &yes, sizeof(yes));
    }
    LineClient(const LineClient&) = delete;
    LineClient& operator=(const LineClient&) = delete;

    bool connected() const { return connection_.connected(); }
    void close() { connection_.close(); }
    bool sendRaw(std::string_view bytes) { return connection_.send(bytes); }
    bool send(const Json& message) { return sendRaw(message.dump() + "\n"); }

    static Json login(int userId, const std::string& pseudo, const std::string& key, bool rejoin = false) {
        const Json password = {{"color", 255}, {"rating", 5}, {"level", 1}, {"evol", 1}, {"item", ""},
                               {"trusted", false}, {"provider", "Radova"}, {"platform", "DESKTOP"}, {"authKey", key}};
        return {{"op", "login"},
                {"zone", "zolkavra"},
                {"user", std::to_string(userId) + "#$$#" + pseudo + "#$$#" + (rejoin ? "Y" : "N")},
                {"password", password.dump()}};
    }
    bool ext(const std::string& cmd, const Json& params = Json::object()) {
        return send({{"op", "ext"}, {"ext", "zolkavra"}, {"cmd", cmd}, {"params", params}});
    }

    // The command of a received extension message ("" for the other kinds), and its params.
    static std::string command(const Json& message) {
        return message.value("op", "") == "ext" ? message["data"].value("_cmd", "") : "";
    }
    static const Json& params(const Json& message) { return message["data"]["params"]; }

    // Reads what has come, waiting at most `timeout`; false once the server has closed.
    bool pump(std::chrono::milliseconds timeout) {
        const int fd = connection_.fd();
        if (fd < 0 || closed_) return false;
        pollfd entry{fd, POLLIN, 0};
        if (::poll(&entry, 1, static_cast<int>(timeout.count())) <= 0) return true;
        char buffer[65536];
        const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
        if (n <= 0) {
            closed_ = true;
            return false;
        }
        partial_.append(buffer, static_cast<std::size_t>(n));
        std::size_t end;
        while ((end = partial_.find('\n')) != std::string::npos) {
            received.push_back(Json::parse(partial_.substr(0, end), nullptr, false));
            partial_.erase(0, end + 1);
        }
        return true;
    }

    // The first message from `from` on that satisfies `wanted`, reading until the deadline;
    // `onWait` runs on each quiet pass (a client that keeps trying something).
    std::optional<std::size_t> waitFor(const std::function<bool(const Json&)>& wanted, std::chrono::milliseconds timeout = 10s,
                                       const std::function<void()>& onWait = {}) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            for (; cursor_ < received.size(); ++cursor_) {
                if (wanted(received[cursor_])) return cursor_++;
            }
            if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
            if (!pump(onWait ? 10ms : 50ms) && cursor_ >= received.size()) return std::nullopt;
            if (onWait) onWait();
        }
    }
    // The params of the next extension message with that command.
    std::optional<Json> waitFor(const std::string& cmd, std::chrono::milliseconds timeout = 10s,
                                const std::function<void()>& onWait = {}) {
        const auto at = waitFor([&](const Json& m) { return command(m) == cmd; }, timeout, onWait);
        if (!at) return std::nullopt;
        return params(received[*at]);
    }
    std::optional<Json> waitForOp(const std::string& op, std::chrono::milliseconds timeout = 10s) {
        const auto at = waitFor([&](const Json& m) { return m.value("op", "") == op; }, timeout);
        if (!at) return std::nullopt;
        return received[*at];
    }

    // True when the server closes the connection before the deadline.
    bool closedByServer(std::chrono::milliseconds timeout = 5s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!closed_ && std::chrono::steady_clock::now() < deadline) pump(20ms);
        return closed_;
    }

    // The commands received so far, in order.
    std::vector<std::string> commands() const {
        std::vector<std::string> out;
        for (const Json& m : received) out.push_back(m.value("op", "") == "ext" ? command(m) : m.value("op", ""));
        return out;
    }

    std::vector<Json> received;

private:
    RawConnection connection_;
    bool closed_ = false;
    std::string partial_;
    std::size_t cursor_ = 0;
};

}  // namespace zolkavra::testing
