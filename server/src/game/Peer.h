#pragma once
// One client connection as the zone and the rooms see it: lines out, closing, and what
// tells a live connection from a stale one. The connection itself lives on the game
// server's thread; so do all of these calls.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Wire.h"

namespace zolkavra::server::game {

class Peer {
public:
    // The socket's own view of what it sent: bytes the other end has acknowledged, and
    // bytes still waiting for that.
    struct Delivery {
        bool known = false;
        std::uint64_t acked = 0;
        std::uint64_t waiting = 0;
    };

    virtual ~Peer() = default;

    virtual std::uint64_t id() const = 0;
    // The user bound at login; 0 before.
    virtual int userId() const = 0;
    // Binds the session to its user and ends the wait for a login.
    virtual void bind(int userId) = 0;

    // Never closes the connection within the call: one that cannot take more is closed
    // once the current call is done, so a room may send to all of its seats in one loop.
    virtual void send(const Line& line) = 0;
    // Sends what is queued, then closes.
    virtual void closeAfterSending() = 0;
    // Closes now; the reason goes to the log.
    virtual void drop(std::string_view reason) = 0;
    virtual bool open() const = 0;

    virtual std::size_t queuedBytes() const = 0;
    virtual Delivery delivery() const = 0;
};

}  // namespace zolkavra::server::game
