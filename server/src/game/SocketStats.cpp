/*
 * Combines two kernel queries on one descriptor, TCP_INFO for the acknowledged bytes and SIOCOUTQ
 * for the send queue, and gives figures only when both succeed.
 */
#include "SocketStats.h"

#include <linux/sockios.h>
#include <netinet/in.h>
#include <linux/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cstddef>

namespace zolkavra::server::game {

Peer::Delivery SocketStats::delivery(int fd) {
    Peer::Delivery out;
    tcp_info info{};
    socklen_t length = sizeof(info);
    int waiting = 0;
    if (fd < 0 || ::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0 || ::ioctl(fd, SIOCOUTQ, &waiting) != 0) {
        return out;
    }
    // Older kernels fill less of the record: without bytes_acked nothing can be told.
    if (length < offsetof(tcp_info, tcpi_bytes_acked) + sizeof(info.tcpi_bytes_acked)) return out;
    out.known = true;
    out.acked = info.tcpi_bytes_acked;
    // SIOCOUTQ counts bytes sent but not yet acknowledged as well as those still unsent.
    out.waiting = waiting > 0 ? static_cast<std::uint64_t>(waiting) : 0;
    return out;
}

}  // namespace zolkavra::server::game
