#pragma once
// httplib's server with connections that cannot starve it and that end when it stops.
//
// The stock server gives each accepted connection a worker thread of its pool for as long
// as the connection lives, so a few hundred quiet clients, or a few dozen sending a byte
// every other second, hold every worker and nothing is answered. Here one thread watches
// every open connection that is between requests or still sending one, and only a request
// that has fully arrived, head and body, goes to a worker (one whose body is refused by its
// announced size goes at once). A connection that stays quiet past the idle time-out, or
// takes longer than the request time-out to send one request, is closed. Beyond the
// connection limit the oldest idle connection is closed to make room, and while the
// bodies held for workers pass their budget the slowest wait in their sockets. At stop
// every socket is shut down at once.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <list>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace zolkavra::server {

class StoppableServer : public httplib::Server {
public:
    struct Limits {
        // How long an open connection may wait for its next request (its first one too).
        std::chrono::milliseconds idleTimeout{2000};
        // From a request's first byte until all of it (head and body) has come.
        std::chrono::milliseconds requestTimeout{5000};
        // For all of one answer to go out.
        std::chrono::milliseconds writeTimeout{5000};
        std::size_t maxConnections = 512;
        std::size_t workers = 16;
        // A body announced larger goes to a worker at once, to be refused unread.
        std::size_t maxBodyBytes = 2u << 20;
        // All request bytes held for workers at once.
        std::size_t heldBytes = 64u << 20;
    };

    StoppableServer();
    ~StoppableServer() override;

    // Before the server listens.
    void setLimits(const Limits& limits) { limits_ = limits; }
    // After the bind: httplib's backlog of 5 drops the connections of a burst, which then
    // wait a second for their retry.
    void widenBacklog();
    // Ends every connection and the accept loop, and joins the server's own threads;
    // listen_after_bind() returns soon after.
    void shutdown();
    bool stopping() const { return stopping_; }
    // Connections open now, waiting or being served.
    std::size_t openConnections() const;

    // From a handler: the connection closes after this answer (its request was not read
    // to the end).
    static void closeAfterThisRequest();

private:
    struct Connection {
        socket_t sock = INVALID_SOCKET;
        std::string buffered;  // bytes of the next request(s) that have arrived
        std::chrono::steady_clock::time_point deadline;
        std::chrono::steady_clock::time_point requestStart;
        bool inRequest = false;  // some of a request has arrived
        std::size_t bodyStart = 0;    // past the head, once it is in; 0 before
        std::size_t chunksEnd = 0;    // of a chunked body: how far whole chunks were seen
        std::size_t chunkBytes = 0;   // their data
        // Answered, with the rest of its request unread: what still comes is read and
        // dropped until the client is done, so that the answer reaches it before the close.
        bool draining = false;
        std::size_t requestsLeft = 1;
    };

    bool process_and_close_socket(socket_t sock) override;
    void startThreads();
    void watch();
    void serve();
    void serveOne(Connection& connection);
    // Reads what the socket holds; false when the connection is over.
    bool receive(Connection& connection);
    bool drain(Connection& connection);
    // The whole request is in (or it is refused by what is in): a worker can answer it
    // without waiting. Answers "100 Continue" for a client that waits for it.
    bool ready(Connection& connection);
    void toWorkers(Connection connection);
    void closeConnection(const Connection& connection);
    void wake();

    Limits limits_;
    std::atomic<bool> stopping_{false};
    bool started_ = false;
    int wakeFd_ = -1;

    mutable std::mutex mutex_;
    std::condition_variable workAvailable_;
    std::list<Connection> watched_;  // oldest first; only the watching thread touches it
    std::vector<Connection> incoming_;  // handed to the watching thread
    std::deque<Connection> readyQueue_;
    std::set<socket_t> serving_;
    std::size_t watchedCount_ = 0;

    std::thread watcher_;
    std::vector<std::thread> workers_;
};

}  // namespace zolkavra::server
