#pragma once
// httplib's server with connections that end when the server stops. The stock server lets
// a kept-alive connection sit out its whole idle time (whole seconds) and a request wait
// out its read time-out before stop() can join its workers; this one keeps the open
// sockets, waits for the next request in short steps, and shuts every socket down at stop.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>

namespace zolkavra::server {

class StoppableServer : public httplib::Server {
public:
    // How long a kept-alive connection may wait for its next request.
    void setIdleTimeout(std::chrono::milliseconds timeout) { idleTimeout_ = timeout; }
    // Ends every connection and the accept loop; listen_after_bind() returns soon after.
    void shutdown();
    bool stopping() const { return stopping_; }

private:
    bool process_and_close_socket(socket_t sock) override;
    bool track(socket_t sock);
    void untrack(socket_t sock);

    std::chrono::milliseconds idleTimeout_{2000};
    std::atomic<bool> stopping_{false};
    std::mutex socketsMutex_;
    std::set<socket_t> sockets_;
};

}  // namespace zolkavra::server
