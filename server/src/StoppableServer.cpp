/*
 * Serves HTTP through httplib with one thread that watches connections and a set of workers that
 * answer. An accepted socket enters incoming_; the watching thread moves it to watched_ and
 * collects bytes until ready() lets the request go, then readyQueue_ passes it to a worker, which
 * returns a kept connection through incoming_. A client that idles between requests thus holds no
 * worker. mutex_ guards the queues, serving_ and watchedCount_, while watched_ belongs to the
 * watching thread alone. An eventfd wakes that thread from its poll.
 */
#include "StoppableServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <string_view>

namespace zolkavra::server {

namespace {

using Clock = std::chrono::steady_clock;

// A request head larger than this is no request of ours: the connection is closed.
constexpr std::size_t MAX_HEAD_BYTES = 64 << 10;
constexpr std::size_t RECEIVE_STEP = 16 << 10;
// Read from one connection in one round, so that one fast sender does not keep the others waiting.
constexpr std::size_t ROUND_BYTES = 256 << 10;
// How long the rest of a refused request is read and dropped before the close.
constexpr auto DRAIN_TIME = std::chrono::milliseconds(1000);

// One flag per thread: a handler runs on the worker that called serveOne, so
// closeAfterThisRequest() reaches its own request without a lock.
thread_local bool closeAfterRequest = false;

int msUntil(Clock::time_point deadline) {
    // Rounded up, so 0.3 ms left gives 1 and not a zero wait that would spin. A deadline already
    // past gives 0.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 60000));
}

int pollFor(socket_t sock, short events, int timeoutMs) {
    pollfd entry{sock, events, 0};
    int result;
    do {
        result = ::poll(&entry, 1, timeoutMs);
    } while (result < 0 && errno == EINTR);
    return result;
}

// For a family other than IPv4 and IPv6, ip becomes empty and port keeps its value.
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

bool sameNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// Where the head of the buffered request ends (after its blank line), or npos.
std::size_t headEnd(std::string_view bytes) {
    const std::size_t crlf = bytes.find("\r\n\r\n");
    const std::size_t lf = bytes.find("\n\n");
    if (crlf == std::string_view::npos && lf == std::string_view::npos) return std::string_view::npos;
    // The blank line that comes first wins: with "\r\n\r\n" at 10 and "\n\n" at 30, 12 < 30 gives
    // 14, the first byte after it.
    if (lf == std::string_view::npos || (crlf != std::string_view::npos && crlf + 2 < lf)) return crlf + 4;
    return lf + 2;
}

// One accepted socket: first what the watching thread had already read, then the socket,
// with reads bounded by the request's deadline and writes by the answer's.
class SocketStream : public httplib::Stream {
public:
    SocketStream(socket_t sock, std::string buffered, Clock::time_point readDeadline,
                 std::chrono::milliseconds writeTimeout)
        : sock_(sock), buffer_(std::move(buffered)), readDeadline_(readDeadline), writeTimeout_(writeTimeout) {}

    // What was read past the request that was served: the start of the next one.
    std::string leftover() const { return buffer_.substr(offset_); }

    bool is_readable() const override {
        // Buffered bytes count without asking the socket, which may stay silent because the
        // request was already read in full.
        return offset_ < buffer_.size() || pollFor(sock_, POLLIN, msUntil(readDeadline_)) > 0;
    }

    bool is_writable() const override {
        // The deadline is set at the first write and then stays, so it bounds the answer as a
        // whole and not one write alone.
        if (!writing_) {
            writing_ = true;
            writeDeadline_ = Clock::now() + writeTimeout_;
        }
        return pollFor(sock_, POLLOUT, msUntil(writeDeadline_)) > 0;
    }

    // May give fewer bytes than asked for. 0 means the peer closed, -1 a timeout or an error.
    ssize_t read(char* ptr, size_t size) override {
        if (offset_ >= buffer_.size()) {
            buffer_.clear();
            offset_ = 0;
            if (!is_readable()) return -1;
            // Large reads bypass the buffer. Small ones fetch up to 4096 bytes at once, so reading
            // headers in tiny steps doesn't cost a system call each time.
            if (size >= chunk_.size()) return receive(ptr, size);
            const ssize_t n = receive(chunk_.data(), chunk_.size());
            if (n <= 0) return n;
            buffer_.assign(chunk_.data(), static_cast<size_t>(n));
        }
        const size_t n = std::min(size, buffer_.size() - offset_);
        std::memcpy(ptr, buffer_.data() + offset_, n);
        offset_ += n;
        return static_cast<ssize_t>(n);
    }

    ssize_t write(const char* ptr, size_t size) override {
        if (!is_writable()) return -1;
        ssize_t n;
        do {
            // MSG_NOSIGNAL turns a write to a closed peer into an error; SIGPIPE would by default
            // end the process.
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
    std::string buffer_;
    size_t offset_ = 0;
    std::array<char, 4096> chunk_{};
    Clock::time_point readDeadline_;
    std::chrono::milliseconds writeTimeout_;
    mutable bool writing_ = false;
    mutable Clock::time_point writeDeadline_;
};

// The accept loop hands each socket straight to the watching thread.
class HandOver : public httplib::TaskQueue {
public:
    // Runs the job on the accepting thread, which is quick because process_and_close_socket just
    // queues the socket.
    void enqueue(std::function<void()> fn) override { fn(); }
    void shutdown() override {}
};

}  // namespace

StoppableServer::StoppableServer() {
    // httplib takes ownership of the queue it gets here and deletes it.
    new_task_queue = [] { return new HandOver; };
}

StoppableServer::~StoppableServer() {
    // The threads must be joined before wakeFd_ is closed, since they poll it and write to it.
    shutdown();
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

void StoppableServer::widenBacklog() {
    // Calling listen again on a listening socket changes its backlog.
    if (svr_sock_ != INVALID_SOCKET) ::listen(svr_sock_, SOMAXCONN);
}

void StoppableServer::closeAfterThisRequest() { closeAfterRequest = true; }

std::size_t StoppableServer::openConnections() const {
    std::lock_guard lock(mutex_);
    // watched_ can't be read here, because its thread changes it without the lock; watchedCount_
    // is the size that thread last published.
    return watchedCount_ + incoming_.size() + readyQueue_.size() + serving_.size();
}

// Called with mutex_ held, which guards started_. A limit of 0 workers still starts one.
void StoppableServer::startThreads() {
    if (started_) return;
    started_ = true;
    wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    watcher_ = std::thread([this] { watch(); });
    for (std::size_t i = 0; i < std::max<std::size_t>(1, limits_.workers); ++i)
        workers_.emplace_back([this] { serve(); });
}

// The eventfd adds writes up, so several wakes before the next poll cost one round. A write that
// fails on a full counter loses nothing, as a wake is then already pending.
void StoppableServer::wake() {
    if (wakeFd_ < 0) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wakeFd_, &one, sizeof(one));
}

bool StoppableServer::process_and_close_socket(socket_t sock) {
    // Answers go out as headers and body in two writes; without this the second waits for
    // the client's delayed acknowledgement.
    const int yes = 1;
    ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof(yes));
    {
        // shutdown() sets stopping_ under this same lock, so after that no thread is started and
        // no socket queued here.
        std::lock_guard lock(mutex_);
        if (!stopping_) {
            startThreads();
            Connection c;
            c.sock = sock;
            c.deadline = Clock::now() + limits_.idleTimeout;
            c.requestsLeft = std::max<std::size_t>(1, keep_alive_max_count_);
            incoming_.push_back(std::move(c));
            wake();
            return true;
        }
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return false;
}

void StoppableServer::closeConnection(const Connection& connection) {
    ::shutdown(connection.sock, SHUT_RDWR);
    ::close(connection.sock);
}

// False asks the caller to close: the peer ended or recv failed. A socket that is merely empty
// gives true.
bool StoppableServer::receive(Connection& c) {
    char data[RECEIVE_STEP];
    for (std::size_t taken = 0; taken < ROUND_BYTES;) {
        const ssize_t n = ::recv(c.sock, data, sizeof(data), MSG_DONTWAIT);
        if (n > 0) {
            // The clock starts with the request's first byte and later bytes don't reset it, so a
            // client that trickles its request still meets the deadline.
            if (!c.inRequest) {
                c.inRequest = true;
                c.requestStart = Clock::now();
                c.deadline = c.requestStart + limits_.requestTimeout;
            }
            c.buffered.append(data, static_cast<std::size_t>(n));
            taken += static_cast<std::size_t>(n);
            // A short read means the socket is probably empty; poll reports it again when more
            // comes.
            if (static_cast<std::size_t>(n) < sizeof(data)) return true;
            continue;
        }
        if (n == 0) return false;
        if (errno == EINTR) continue;
        return errno == EAGAIN || errno == EWOULDBLOCK;
    }
    return true;
}

// Leaves the deadline alone, so incoming data doesn't prolong the drain. The result means the same
// as that of receive().
bool StoppableServer::drain(Connection& c) {
    char data[RECEIVE_STEP];
    for (;;) {
        const ssize_t n = ::recv(c.sock, data, sizeof(data), MSG_DONTWAIT);
        if (n > 0) continue;
        if (n == 0) return false;
        if (errno == EINTR) continue;
        return errno == EAGAIN || errno == EWOULDBLOCK;
    }
}

namespace {

// ready() holds back Partial alone, so a Broken body goes to a worker without waiting for more
// bytes.
enum class Chunks { Complete, Partial, Broken };

// Walks the whole chunks of a chunked body from `at`, moving `at` and `data` past them.
Chunks scanChunks(std::string_view bytes, std::size_t& at, std::size_t& data, std::size_t max) {
    // For "5\r\nhello\r\n0\r\n\r\n" from 0, the size line ends at 2 and the data at 8, so `at`
    // becomes 10; the size 0 there, followed by a blank line, gives Complete. On Partial, `at`
    // stays at the unfinished chunk and the next call resumes there.
    for (;;) {
        const std::size_t eol = bytes.find('\n', at);
        if (eol == std::string_view::npos) return bytes.size() - at > 64 ? Chunks::Broken : Chunks::Partial;
        std::string_view sizeLine = trimmed(bytes.substr(at, eol - at));
        sizeLine = sizeLine.substr(0, sizeLine.find(';'));
        std::size_t size = 0;
        const auto [ptr, ec] = std::from_chars(sizeLine.data(), sizeLine.data() + sizeLine.size(), size, 16);
        if (ec != std::errc() || ptr != sizeLine.data() + sizeLine.size() || sizeLine.empty()) return Chunks::Broken;
        if (size == 0) {
            // The trailers end with a blank line.
            const std::string_view rest = bytes.substr(eol + 1);
            if (rest.starts_with("\r\n") || rest.starts_with("\n")) return Chunks::Complete;
            return headEnd(rest) == std::string_view::npos ? Chunks::Partial : Chunks::Complete;
        }
        // Subtracting avoids an overflow: with max 100 and data 90, a size of 10 fits and 11 does
        // not.
        if (size > max - std::min(max, data)) return Chunks::Broken;  // the worker refuses it
        const std::size_t end = eol + 1 + size;
        if (bytes.size() < end + 2) return Chunks::Partial;
        data += size;
        at = bytes[end] == '\r' ? end + 2 : end + 1;
    }
}

}  // namespace

// True when a worker should take the request, because it is whole or because its refusal is
// already certain. The headers are read again on each call, but bodyStart, chunksEnd and
// chunkBytes carry the progress between calls; bodyStart 0 means that the end of the head is not
// found yet.
bool StoppableServer::ready(Connection& c) {
    if (c.bodyStart == 0) {
        const std::size_t end = headEnd(c.buffered);
        if (end == std::string::npos) return false;
        c.bodyStart = end;
        c.chunksEnd = end;
        c.chunkBytes = 0;
    }
    std::size_t length = 0;
    bool chunked = false;
    bool badLength = false;
    std::size_t expectStart = 0, expectEnd = 0;
    bool expectContinue = false;
    std::string_view head = std::string_view(c.buffered).substr(0, c.bodyStart);
    // Past the request line, one header a line.
    std::size_t at = std::min(head.size(), head.find('\n') + 1);
    while (at < head.size()) {
        const std::size_t eol = std::min(head.size(), head.find('\n', at));
        const std::string_view line = head.substr(at, eol - at);
        const std::size_t lineStart = at;
        at = eol + 1;
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string_view name = trimmed(line.substr(0, colon));
        const std::string_view value = trimmed(line.substr(colon + 1));
        if (sameNoCase(name, "Transfer-Encoding")) {
            chunked = true;
        } else if (sameNoCase(name, "Content-Length")) {
            const auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), length);
            // The whole value must be a number: "12a" stops early, and an empty or too large one
            // sets ec.
            badLength = ec != std::errc() || ptr != value.data() + value.size();
        } else if (sameNoCase(name, "Expect")) {
            if (!sameNoCase(value, "100-continue")) return true;  // the worker refuses it
            expectContinue = true;
            expectStart = lineStart;
            expectEnd = std::min(at, c.bodyStart);
        }
    }
    const bool refused = badLength || (!chunked && length > limits_.maxBodyBytes);
    if (expectContinue) {
        // The client sends its body only when asked: ask now, so that the request arrives
        // whole before a worker takes it; a body refused by its size is never asked for.
        static constexpr std::string_view CONTINUE = "HTTP/1.1 100 Continue\r\n\r\n";
        if (!refused) {
            [[maybe_unused]] const ssize_t n =
                ::send(c.sock, CONTINUE.data(), CONTINUE.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        }
        // Cut out so that the next call doesn't ask again. The offsets move along: with a line of
        // 22 bytes, bodyStart 120 becomes 98. `head` views the old text and must not be used from
        // here on.
        c.buffered.erase(expectStart, expectEnd - expectStart);
        c.bodyStart -= expectEnd - expectStart;
        c.chunksEnd = c.bodyStart;
    }
    if (refused) return true;  // the worker refuses it unread
    if (chunked) return scanChunks(c.buffered, c.chunksEnd, c.chunkBytes, limits_.maxBodyBytes) != Chunks::Partial;
    // Bytes beyond the length belong to the next request and stay buffered.
    return c.buffered.size() - c.bodyStart >= length;
}

void StoppableServer::toWorkers(Connection connection) {
    {
        std::lock_guard lock(mutex_);
        readyQueue_.push_back(std::move(connection));
    }
    workAvailable_.notify_one();
}

// Each round takes in new connections, hands out requests, closes expired and surplus connections,
// then polls until the nearest deadline.
void StoppableServer::watch() {
    std::vector<pollfd> entries;
    std::vector<std::list<Connection>::iterator> order;
    while (!stopping_) {
        {
            std::lock_guard lock(mutex_);
            for (Connection& c : incoming_) watched_.push_back(std::move(c));
            incoming_.clear();
        }
        const auto now = Clock::now();
        // Requests already in full (the rest of a kept-alive client's burst) go at once;
        // connections past their time go.
        for (auto it = watched_.begin(); it != watched_.end();) {
            if (it->inRequest && !it->draining && ready(*it)) {
                toWorkers(std::move(*it));
                it = watched_.erase(it);
            } else if (it->deadline <= now) {
                closeConnection(*it);
                it = watched_.erase(it);
            } else {
                ++it;
            }
        }
        // Beyond the limit, the connections that wait for nothing make room, oldest first;
        // then, if need be, the oldest of those still sending their request.
        std::size_t busy;
        {
            std::lock_guard lock(mutex_);
            busy = readyQueue_.size() + serving_.size();
        }
        // Checked again after each close: with a limit of 100, 97 watched and 5 busy make 102, so
        // two go. Connections with the workers count but are not closed here.
        const auto over = [&] { return watched_.size() + busy > limits_.maxConnections; };
        for (const bool idleOnly : {true, false}) {
            for (auto it = watched_.begin(); it != watched_.end() && over();) {
                if (!idleOnly || !it->inRequest || it->draining) {
                    closeConnection(*it);
                    it = watched_.erase(it);
                } else {
                    ++it;
                }
            }
        }
        {
            std::lock_guard lock(mutex_);
            watchedCount_ = watched_.size();
        }

        std::size_t held = 0;
        for (const Connection& c : watched_) held += c.buffered.size();
        // Slot 0 is the eventfd, so entries[i] belongs to order[i - 1]. The list iterators in
        // order stay valid when other elements are erased.
        entries.assign(1, pollfd{wakeFd_, POLLIN, 0});
        order.clear();
        Clock::time_point next = now + std::chrono::seconds(60);
        for (auto it = watched_.begin(); it != watched_.end(); ++it) {
            // Done before the budget check, so a connection left out of the poll still expires on
            // time.
            next = std::min(next, it->deadline);
            // Over the budget, bodies wait in their sockets (and may run out of time there).
            if (held >= limits_.heldBytes && it->bodyStart > 0 && !it->draining) continue;
            entries.push_back(pollfd{it->sock, POLLIN, 0});
            order.push_back(it);
        }
        int result;
        do {
            result = ::poll(entries.data(), entries.size(), msUntil(next) + 1);
        } while (result < 0 && errno == EINTR);
        if (stopping_) break;
        if (result <= 0) continue;
        if (entries[0].revents) {
            std::uint64_t count;
            // The first read resets the counter; the next one fails on the non-blocking descriptor
            // and ends the loop.
            while (::read(wakeFd_, &count, sizeof(count)) > 0) {
            }
        }
        for (std::size_t i = 1; i < entries.size(); ++i) {
            if (!entries[i].revents) continue;
            const auto it = order[i - 1];
            if (!(it->draining ? drain(*it) : receive(*it))) {
                closeConnection(*it);
                watched_.erase(it);
            } else if (it->bodyStart == 0 && it->buffered.size() > MAX_HEAD_BYTES &&
                       headEnd(it->buffered) == std::string::npos) {
                // The end of the head is searched again above because this very read may have
                // completed it, and the body behind it must not count as an oversized head.
                closeConnection(*it);
                watched_.erase(it);
            }
        }
    }
    for (const Connection& c : watched_) closeConnection(c);
    watched_.clear();
    std::lock_guard lock(mutex_);
    for (const Connection& c : incoming_) closeConnection(c);
    incoming_.clear();
    watchedCount_ = 0;
}

void StoppableServer::serve() {
    for (;;) {
        Connection c;
        {
            std::unique_lock lock(mutex_);
            workAvailable_.wait(lock, [this] { return stopping_ || !readyQueue_.empty(); });
            if (stopping_) return;
            c = std::move(readyQueue_.front());
            readyQueue_.pop_front();
            // Entered under the lock, so shutdown() can find the socket and break off a blocked
            // read or write.
            serving_.insert(c.sock);
        }
        serveOne(c);
        if (c.draining) {
            ::shutdown(c.sock, SHUT_WR);  // the answer is complete: the client sees the end
            // Closing a socket with unread input can make TCP reset it and destroy the answer
            // before the client reads it, so the connection goes back to be drained first.
            c.deadline = Clock::now() + DRAIN_TIME;
            c.buffered.clear();
        }
        bool keep = false;
        {
            std::lock_guard lock(mutex_);
            // Removed before the close: the system may reuse the number at once, and shutdown()
            // would then hit another connection.
            serving_.erase(c.sock);
            keep = (c.requestsLeft > 0 || c.draining) && !stopping_;
            if (keep) incoming_.push_back(std::move(c));
        }
        if (keep) wake();
        else closeConnection(c);
    }
}

void StoppableServer::serveOne(Connection& c) {
    closeAfterRequest = false;
    SocketStream stream(c.sock, std::move(c.buffered), c.requestStart + limits_.requestTimeout, limits_.writeTimeout);
    bool closed = false;
    // The second argument tells httplib that this is the last request allowed on the connection.
    const bool served = process_request(stream, c.requestsLeft <= 1, closed, nullptr);
    // Without this, the start of a pipelined next request would be lost with the stream.
    c.buffered = stream.leftover();
    --c.requestsLeft;
    // At 0, serve() closes the connection unless it is still to be drained.
    if (!served || closed || closeAfterRequest) c.requestsLeft = 0;
    c.draining = closeAfterRequest && served;
    // Between requests: the wait for the next one, or the next one already begun.
    c.inRequest = !c.buffered.empty();
    c.bodyStart = 0;
    c.requestStart = Clock::now();
    c.deadline = c.requestStart + (c.inRequest ? limits_.requestTimeout : limits_.idleTimeout);
}

void StoppableServer::shutdown() {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock, or a worker between its check and its wait could miss the
        // notification and sleep on.
        stopping_ = true;
        // Shut down but not closed, since the worker still uses the descriptor and closes it
        // itself.
        for (const socket_t sock : serving_) ::shutdown(sock, SHUT_RDWR);
        for (const Connection& c : readyQueue_) closeConnection(c);
        readyQueue_.clear();
        wake();
    }
    workAvailable_.notify_all();
    stop();
    // Joined without holding mutex_, which the threads need in order to finish.
    if (watcher_.joinable()) watcher_.join();
    for (auto& w : workers_)
        if (w.joinable()) w.join();
    workers_.clear();
}

}  // namespace zolkavra::server
