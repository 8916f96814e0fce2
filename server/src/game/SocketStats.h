#pragma once
// What the kernel knows of a TCP socket's sending: how much the other end acknowledged
// and how much still waits. Kept apart from asio, whose headers clash with Linux's own
// TCP header.
#include "Peer.h"

namespace zolkavra::server::game {

class SocketStats {
public:
    // Unknown (known false) when the socket gives none.
    static Peer::Delivery delivery(int fd);
};

}  // namespace zolkavra::server::game
