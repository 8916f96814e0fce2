/*
 * Carries one client connection from its socket to its close. Readiness waits lead to bounded
 * reads, the bytes are cut into lines, each line pays a token and is parsed, and the message goes
 * to the handler. Outgoing lines wait in a queue that one write at a time drains in batches.
 * Pending callbacks hold a shared pointer to the session, so one must own it before start().
 * Endings by error, by a broken rule or by request all go through close(), which tells the
 * handler.
 */
#include "Session.h"

#include <array>
#include <cstring>
#include <optional>
#include <asio/post.hpp>
#include <asio/write.hpp>
#include <vector>

#include "SocketStats.h"

namespace zolkavra::server::game {

namespace {

// With the 64 KiB buffer, one connection takes at most 512 KiB per turn.
constexpr std::size_t READS_PER_TURN = 8;  // then the other connections get their turn
constexpr std::size_t LINES_PER_WRITE = 64;

// One buffer for every connection: they all read on the game server's thread, and an
// idle connection then holds no buffer of its own.
thread_local std::array<char, 64 * 1024> readBuffer;

}  // namespace

// The handler and the limits are kept by reference, so both must outlive the session. The message
// allowance starts full.
Session::Session(asio::ip::tcp::socket socket, std::uint64_t id, Handler& handler, const SessionLimits& limits,
                 std::function<void(const std::string&)> log)
    : socket_(std::move(socket)),
      id_(id),
      handler_(handler),
      limits_(limits),
      log_(std::move(log)),
      loginTimer_(socket_.get_executor()),
      tokens_(limits.messageBurst),
      refilledAt_(std::chrono::steady_clock::now()) {}

Session::~Session() = default;

void Session::start() {
    std::error_code ignored;
    socket_.set_option(asio::ip::tcp::no_delay(true), ignored);
    if (limits_.socketBufferBytes > 0) {
        socket_.set_option(asio::socket_base::send_buffer_size(limits_.socketBufferBytes), ignored);
    }
    // A read on a drained socket then returns would_block instead of stalling the thread all
    // connections share.
    socket_.non_blocking(true, ignored);
    loginTimer_.expires_after(limits_.loginTimeout);
    loginTimer_.async_wait([self = shared_from_this()](const std::error_code& error) {
        // Cancelling cannot recall a wait that has already expired, so the user id is checked as
        // well as the error.
        if (!error && self->userId_ == 0) self->drop("no login in time");
    });
    waitForData();
}

void Session::bind(int userId) {
    userId_ = userId;
    loginTimer_.cancel();
}

void Session::log(const std::string& text) const {
    if (log_) log_("connection " + std::to_string(id_) + (userId_ ? " (user " + std::to_string(userId_) + ")" : "") + ": " + text);
}

void Session::waitForData() {
    socket_.async_wait(asio::socket_base::wait_read, [self = shared_from_this()](const std::error_code& error) {
        if (self->state_ != State::Open) return;
        if (error) {
            self->drop(error.message());
            return;
        }
        self->readAvailable();
    });
}

void Session::readAvailable() {
    for (std::size_t turn = 0; turn < READS_PER_TURN; ++turn) {
        std::error_code error;
        const std::size_t n = socket_.read_some(asio::buffer(readBuffer), error);
        if (error == asio::error::would_block || error == asio::error::try_again) break;
        if (error) {
            drop(error == asio::error::eof ? "closed by the client" : error.message());
            return;
        }
        if (!takeLines(readBuffer.data(), n) || state_ != State::Open) return;
    }
    waitForData();
}

// Cuts the bytes into lines, working straight from the read buffer; only a line split between
// reads is gathered in partial_. After "ab" and then "c\n", partial_ holds "abc" for parsing.
// False means the session no longer takes input and the caller must not wait for more.
bool Session::takeLines(const char* data, std::size_t size) {
    const std::shared_ptr<Session> self = shared_from_this();
    std::size_t begin = 0;
    while (begin < size) {
        const char* end = static_cast<const char*>(std::memchr(data + begin, '\n', size - begin));
        const std::size_t length = (end ? static_cast<std::size_t>(end - data) : size) - begin;
        if (partial_.size() + length > Wire::MAX_LINE_BYTES) {
            drop("a line over " + std::to_string(Wire::MAX_LINE_BYTES) + " bytes");
            return false;
        }
        if (!end) {
            partial_.append(data + begin, length);
            return true;
        }
        std::string_view line(data + begin, length);
        if (!partial_.empty()) {
            partial_.append(line);
            line = partial_;
        }
        begin += length + 1;
        if (!allowMessage()) {
            drop("too many messages");
            return false;
        }
        std::string why;
        // The line may point into partial_, so it is parsed before the clear.
        std::optional<ClientMessage> message = Wire::parse(line, why);
        partial_.clear();
        if (!message) {
            drop("malformed line: " + why);
            return false;
        }
        handler_.received(self, std::move(*message));
        if (state_ != State::Open) return false;
    }
    // A long line that ended here leaves no big buffer behind.
    if (partial_.capacity() > 4096) partial_.shrink_to_fit();
    return true;
}

// Token bucket: the time since the last call refills it up to the burst, and each line costs one.
// With the defaults, 60 lines may come at once; after that a token returns every 50 ms (0.05 s at
// 20 per second).
bool Session::allowMessage() {
    const auto now = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(now - refilledAt_).count();
    refilledAt_ = now;
    tokens_ = std::min(limits_.messageBurst, tokens_ + seconds * limits_.messagesPerSecond);
    if (tokens_ < 1) return false;
    tokens_ -= 1;
    return true;
}

void Session::send(const Line& line) {
    if (state_ != State::Open || !line || overflowed_) return;
    if (queuedBytes_ + line->size() > limits_.maxQueuedBytes) {
        overflowed_ = true;
        // Posted, not called here: dropping runs the handler's closed(), which would otherwise
        // happen inside the caller's send.
        asio::post(socket_.get_executor(),
                   [self = shared_from_this()] { self->drop("the client does not read what it is sent"); });
        return;
    }
    queue_.push_back(line);
    queuedBytes_ += line->size();
    if (!writing_) writeQueued();
}

void Session::writeQueued() {
    std::vector<asio::const_buffer> buffers;
    const std::size_t count = std::min(queue_.size(), LINES_PER_WRITE);
    buffers.reserve(count);
    // The buffers only point at the text, so the lines stay queued until the write completes, and
    // still count in queuedBytes_.
    for (std::size_t i = 0; i < count; ++i) buffers.emplace_back(asio::buffer(*queue_[i]));
    writing_ = true;
    asio::async_write(socket_, buffers, [self = shared_from_this(), count](const std::error_code& error, std::size_t) {
        self->writing_ = false;
        if (self->state_ == State::Closed) return;
        if (error) {
            self->drop(error.message());
            return;
        }
        for (std::size_t i = 0; i < count && !self->queue_.empty(); ++i) {
            self->queuedBytes_ -= self->queue_.front()->size();
            self->queue_.pop_front();
        }
        if (!self->queue_.empty()) {
            self->writeQueued();
        } else if (self->state_ == State::Closing) {
            self->close();
        }
    });
}

void Session::closeAfterSending() {
    if (state_ != State::Open) return;
    // From here send() refuses new lines; if a write is under way, its completion closes the
    // connection once the queue is empty.
    state_ = State::Closing;
    if (!writing_ && queue_.empty()) close();
}

void Session::drop(std::string_view reason) {
    if (state_ == State::Closed) return;
    log("dropped: " + std::string(reason));
    close();
}

void Session::close() {
    if (state_ == State::Closed) return;
    const std::shared_ptr<Session> self = shared_from_this();
    // Set before the rest, so a second close() from the handler or a late callback returns at
    // once.
    state_ = State::Closed;
    loginTimer_.cancel();
    std::error_code ignored;
    socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
    queue_.clear();
    queuedBytes_ = 0;
    std::string().swap(partial_);
    handler_.closed(self);
}

Peer::Delivery Session::delivery() const {
    if (state_ == State::Closed) return {};
    return SocketStats::delivery(const_cast<asio::ip::tcp::socket&>(socket_).native_handle());
}

}  // namespace zolkavra::server::game
