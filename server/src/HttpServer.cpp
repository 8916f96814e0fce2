/*
 * Runs the game's HTTP server on top of httplib. The constructor fills the route registry, and
 * start loads the data, binds the port and begins listening on a thread of its own. One catch-all
 * handler per method takes a request through readBody when it may have a body, then through
 * handle, which copies it into a ServerRequest, logs it, finds its route and writes the answer
 * back. stop wakes whatever is sleeping or streaming before it joins the thread. Requests run on
 * several threads, so the request log and the stop signal have their own mutexes.
 */
#include "HttpServer.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <exception>
#include <iostream>
#include <mutex>
#include <thread>

#include "AuthRoutes.h"
#include "FileRoutes.h"
#include "GameData.h"
#include "ItemRoutes.h"
#include "StatsRoutes.h"
#include "StoppableServer.h"
#include "UserRoutes.h"

namespace zolkavra::server {

namespace {

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               // tolower is undefined for negative values, which a plain char can hold, hence the
               // casts. As only the prefix counts, a content type followed by "; charset=UTF-8"
               // still matches.
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

bool isInternalHeader(const std::string& name) {
    // httplib adds these to every request it reads; no client sent them.
    return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT";
}

// A decoded path may hold line breaks: one request must stay one log line.
std::string printable(std::string text) {
    for (char& c : text) {
        // Without the cast a byte from 0x80 up could count as negative and be replaced, which
        // would spoil UTF-8 paths.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    }
    return text;
}

}  // namespace

// The state behind the server, held by pointer so that its address stays the same: the test
// routes, the handlers and the listening thread keep references to it.
struct HttpServer::Impl {
    explicit Impl(HttpServerOptions opts)
        : options(std::move(opts)), tests([this](std::chrono::milliseconds time) { sleep(time); }) {}

    void sleep(std::chrono::milliseconds time) {
        std::unique_lock lock(sleepMutex);
        // Ends when the time is up or stop has begun, whichever comes first; the condition also
        // covers wake-ups without a cause.
        sleepWake.wait_for(lock, time, [this] { return stopping.load(); });
    }

    ServerRequest read(const httplib::Request& req, std::string body) const {
        ServerRequest request;
        request.method = req.method;
        request.path = req.path;
        // The query is taken from the raw target, still encoded, so that FormCodec decodes it once
        // and keeps the order sent: "/a?x=1&y" gives the text "x=1&y" and the fields x = "1" and y
        // = "".
        if (const auto mark = req.target.find('?'); mark != std::string::npos) {
            request.queryText = req.target.substr(mark + 1);
            request.query = FormCodec::parse(request.queryText);
        }
        for (const auto& [name, value] : req.headers) {
            if (!isInternalHeader(name)) request.headers.emplace_back(name, value);
        }
        request.contentType = request.header("Content-Type").value_or("");
        request.body = std::move(body);
        // For other content types form stays empty and the handler has only the raw body.
        if (startsWithNoCase(request.contentType, "application/x-www-form-urlencoded")) {
            request.form = FormCodec::parse(request.body);
        }
        // Milliseconds since this object was made, by a clock that does not jump when the system
        // time is set; it is no calendar time.
        request.receivedMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - startTime).count();
        return request;
    }

    void record(const ServerRequest& request) {
        if (!options.recordRequests) return;
        std::lock_guard lock(logMutex);
        log.push_back(request);
        // One entry comes in per call, so dropping one from the front is enough to hold the limit.
        // A limit of 0 keeps everything.
        if (options.requestLogLimit > 0 && log.size() > options.requestLogLimit) log.pop_front();
    }

    ServerAnswer answer(const ServerRequest& request) {
        const RouteRegistry::Lookup lookup = routes.find(request.method, request.path);
        // A path that exists for another method is told apart from an unknown one.
        if (!lookup.handler) return lookup.pathKnown ? ServerAnswer::methodNotAllowed() : ServerAnswer::notFound();
        try {
            // An exception must not leave this method: its text goes to stderr, while the client
            // gets only a general error.
            return lookup.handler(request);
        } catch (const std::exception& e) {
            std::cerr << "zolkavra-server: " << request.method << " " << request.path << " failed: " << e.what()
                      << std::endl;
        } catch (...) {
            std::cerr << "zolkavra-server: " << request.method << " " << request.path << " failed" << std::endl;
        }
        return ServerAnswer::apiError("internal error", 500);
    }

    // Reads the body up to the limit: false, with the answer set, when it is too large or broken.
    bool readBody(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader,
                  std::string& body) const {
        const std::size_t max = options.maxBodyBytes;
        const bool chunked = req.get_header_value("Transfer-Encoding").find("chunked") != std::string::npos;
        if (!chunked && !req.has_header("Content-Length")) return true;  // no body: nothing to wait for
        bool tooLarge = false;
        bool read = true;
        if (req.has_header("Content-Length") && !chunked) {
            const std::string announced = req.get_header_value("Content-Length");
            std::size_t length = 0;
            // "12abc" stops at the "a" and is refused as broken, while a number too big for size_t
            // counts as too large, like one above the limit.
            const auto [ptr, ec] = std::from_chars(announced.data(), announced.data() + announced.size(), length);
            tooLarge = ec == std::errc::result_out_of_range || (ec == std::errc() && length > max);
            // A length that is no number is refused before anything is read.
            read = !tooLarge && ec == std::errc() && ptr == announced.data() + announced.size() && !announced.empty();
            // length is at most max here, so an announced size cannot make this reserve more than
            // the limit.
            if (read) body.reserve(length);
        }
        if (read) {
            auto keep = [&](const char* data, size_t n) {
                // Compares with the room left, which avoids a sum that could overflow: with max 10
                // and 8 bytes held, a piece of 3 exceeds the 2 left. Returning false ends the
                // reading.
                if (n > max - std::min(max, body.size())) {
                    tooLarge = true;
                    return false;
                }
                body.append(data, n);
                return true;
            };
            // Parts of a multipart body are counted against the limit, not kept.
            std::size_t parts = 0;
            // httplib hands a multipart body to a pair of callbacks instead of one. As nothing of
            // it is stored, body stays empty and the handler sees no content.
            read = req.is_multipart_form_data()
                       ? reader([](const httplib::MultipartFormData&) { return true; },
                                [&](const char*, size_t n) {
                                    parts += n;
                                    tooLarge = parts > max;
                                    return !tooLarge;
                                })
                       : reader(keep);
        }
        if (read) return true;
        // What is left of the body is never read: the connection cannot carry another request.
        StoppableServer::closeAfterThisRequest();
        // Tells the client as well, so that it does not send its next request on this connection.
        res.set_header("Connection", "close");
        const ServerAnswer refusal = tooLarge ? ServerAnswer::text("413 Payload Too Large", 413)
                                              : ServerAnswer::text("400 Bad Request", 400);
        res.status = refusal.status;
        res.set_content(refusal.body, refusal.contentType);
        // A refused request does not get to handle, so this line is its only trace: it is missing
        // from the kept requests.
        if (options.accessLog)
            options.accessLog(printable(req.method) + " " + printable(req.path) + " " + std::to_string(res.status));
        return false;
    }

    void handle(const httplib::Request& req, httplib::Response& res, std::string body = {}) {
        const ServerRequest request = read(req, std::move(body));
        record(request);
        ServerAnswer answer = this->answer(request);
        res.status = answer.status;
        for (const auto& [name, value] : answer.headers) res.set_header(name, value);
        if (answer.stream) {
            // The provider runs after this method has returned, so it takes the stream over and
            // may not refer to the local answer. It is called again and again until it reports the
            // end.
            res.set_chunked_content_provider(answer.contentType,
                                             [this, next = std::move(answer.stream)](size_t, httplib::DataSink& sink) {
                                                 std::string chunk;
                                                 // Checking stopping between chunks ends an endless
                                                 // stream, which would otherwise hold up the
                                                 // shutdown.
                                                 if (stopping || !next(chunk)) {
                                                     sink.done();
                                                     return true;
                                                 }
                                                 // An empty chunk means nothing to send yet. It is
                                                 // not written, because a chunk of length zero marks
                                                 // the end of a chunked body.
                                                 return chunk.empty() || sink.write(chunk.data(), chunk.size());
                                             });
        } else if (answer.contentLength && *answer.contentLength > answer.body.size()) {
            // Sends what there is and fails the rest, which drops the connection.
            res.set_content_provider(*answer.contentLength, answer.contentType,
                                     [body = std::move(answer.body)](size_t offset, size_t, httplib::DataSink& sink) {
                                         if (offset == 0 && !body.empty()) sink.write(body.data(), body.size());
                                         return false;
                                     });
        } else {
            res.set_content(answer.body, answer.contentType);
        }
        // Written once the answer is set up, before its body goes out, so a stream is logged at
        // its start.
        if (options.accessLog) {
            options.accessLog(printable(request.method) + " " + printable(request.path) + " " +
                              std::to_string(answer.status));
        }
    }

    HttpServerOptions options;
    RouteRegistry routes;
    ServerConfig config;
    TestRoutes tests;
    // Shared, because the route groups hold the store too and sharedPlayers hands it to callers,
    // for whom it may outlive the server.
    std::shared_ptr<PlayerStore> players = std::make_shared<PlayerStore>();
    StoppableServer http;
    std::thread thread;
    std::chrono::steady_clock::time_point startTime = std::chrono::steady_clock::now();
    // Stays 0 until start has bound a port, and keeps that port after stop.
    int port = 0;
    // Set once the port is bound and not cleared by stop: a stopped server cannot start again, but
    // a start that failed before that point can be tried anew.
    bool started = false;
    std::atomic<bool> running{false};
    std::string error;

    mutable std::mutex sleepMutex;
    mutable std::condition_variable sleepWake;
    // Changed under sleepMutex for the sake of the sleepers; atomic because the streams read it
    // without the lock.
    std::atomic<bool> stopping{false};

    // Guards log, which request threads append to while callers copy or clear it.
    mutable std::mutex logMutex;
    std::deque<ServerRequest> log;
    ErrorRoutes errors;
};

HttpServer::HttpServer(HttpServerOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {
    // url() is asked at each request, since the port is not known yet when the route is added.
    impl_->routes.post("/config", [this](const ServerRequest&) { return ServerAnswer::json(impl_->config.answer(url())); });
    StatsRoutes::addTo(impl_->routes);
    AuthRoutes::addTo(impl_->routes, impl_->players, impl_->options.testRoutes);
    UserRoutes::addTo(impl_->routes, impl_->players);
    ItemRoutes::addTo(impl_->routes, impl_->players);
    impl_->errors.addTo(impl_->routes);
    if (impl_->options.testRoutes) impl_->tests.addTo(impl_->routes);
    // The files are read here, not in start, so they have to be in the folder before the server
    // object is made.
    FileRoutes::addTo(impl_->routes, impl_->options.dataDir.empty() ? defaultDataDir() : impl_->options.dataDir);
}

// The thread has to be joined before it is destroyed, as a std::thread that is still joinable ends
// the program.
HttpServer::~HttpServer() { stop(); }

std::filesystem::path HttpServer::defaultDataDir() { return ZOLKAVRA_SERVER_DATA_DIR; }

bool HttpServer::isLoopbackHost(std::string_view host) {
    if (host == "localhost" || host == "::1") return true;
    in_addr address{};
    if (::inet_pton(AF_INET, std::string(host).c_str(), &address) != 1) return false;
    return (ntohl(address.s_addr) >> 24) == 127;
}

bool HttpServer::start() {
    Impl& d = *impl_;
    if (d.started) {
        d.error = "the server was started already";
        return false;
    }
    if (!d.options.allowAnyHost && !isLoopbackHost(d.options.host)) {
        d.error = "refusing to listen on " + d.options.host + ": not a loopback address";
        return false;
    }
    if (d.options.port < 0 || d.options.port > 65535) {
        d.error = "bad port " + std::to_string(d.options.port);
        return false;
    }
    const std::filesystem::path dataDir = d.options.dataDir.empty() ? defaultDataDir() : d.options.dataDir;
    if (!d.config.load(dataDir / "config.json", d.error)) return false;
    GameData game;
    if (!GameData::load(dataDir, game, d.error)) return false;
    // The option wins over the environment variable, and that over server.json. An empty value
    // from either of the first two still replaces the file's password.
    if (d.options.adminPassword) {
        game.settings.adminPassword = *d.options.adminPassword;
    } else if (const char* password = std::getenv("ZOLKAVRA_ADMIN_PASSWORD")) {
        game.settings.adminPassword = password;
    }
    // Done before the port is bound, so that the first request already finds the game data.
    d.players->setData(std::move(game));

    // httplib's own options add SO_REUSEPORT, with which a second server on a taken port
    // starts fine and quietly shares its requests: allow only the quick rebind.
    d.http.set_socket_options([](socket_t sock) {
        const int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    });
    StoppableServer::Limits limits;
    limits.idleTimeout = d.options.idleTimeout;
    limits.requestTimeout = d.options.readTimeout;
    limits.writeTimeout = d.options.writeTimeout;
    // A setting of 0 would leave no connection or no worker at all, so 1 is the least for both.
    limits.maxConnections = std::max<std::size_t>(1, d.options.maxConnections);
    limits.workers = std::max<std::size_t>(1, d.options.workerThreads);
    limits.maxBodyBytes = d.options.maxBodyBytes;
    // Four full bodies, but at least 64 MiB: a body limit of 10 MiB gives 64 MiB, one of 20 MiB
    // gives 80 MiB.
    limits.heldBytes = std::max<std::size_t>(64u << 20, 4 * d.options.maxBodyBytes);
    d.http.setLimits(limits);
    // Only for the Keep-Alive header that clients read: the wait itself is the idle time-out.
    const auto idleMs = std::max<long long>(1, d.options.idleTimeout.count());
    // The header counts whole seconds: 2500 ms is told as 2, and 300 ms as 1 rather than 0.
    d.http.set_keep_alive_timeout(static_cast<time_t>(std::max<long long>(1, idleMs / 1000)));
    d.http.set_keep_alive_max_count(std::max<std::size_t>(1, d.options.keepAliveMaxCount));
    // httplib's own reader refuses bodies past this too; ours reads them (its form limit is far lower).
    d.http.set_payload_max_length(d.options.maxBodyBytes);
    // Capturing d by reference binds the Impl itself, not this local name, so the handlers stay
    // valid after start returns.
    const auto handler = [&d](const httplib::Request& req, httplib::Response& res) { d.handle(req, res); };
    const auto reading = [&d](const httplib::Request& req, httplib::Response& res,
                              const httplib::ContentReader& reader) {
        std::string body;
        // When readBody returns false it has already filled in the refusal, so there is nothing
        // left to handle.
        if (d.readBody(req, res, reader, body)) d.handle(req, res, std::move(body));
    };
    const std::string all = R"([\s\S]*)";  // "." would miss paths holding a line break
    // httplib matches every path here and leaves the choice to the route registry, which can then
    // tell a wrong method from an unknown path. HEAD requests come through the Get handler.
    d.http.Get(all, handler);
    d.http.Post(all, reading);
    d.http.Put(all, reading);
    d.http.Patch(all, reading);
    d.http.Delete(all, reading);
    d.http.Options(all, handler);

    if (d.options.port == 0) {
        // Port 0 lets the system pick a free one; the number it chose is what port() and url()
        // report. Both branches give -1 on failure.
        d.port = d.http.bind_to_any_port(d.options.host);
    } else {
        d.port = d.http.bind_to_port(d.options.host, d.options.port) ? d.options.port : -1;
    }
    if (d.port <= 0) {
        d.port = 0;
        d.error = "cannot listen on " + d.options.host + " port " + std::to_string(d.options.port);
        return false;
    }
    d.http.widenBacklog();
    // Has to come after the bind, because url() needs the final port.
    d.players->setSponsorLinkBase(url() + "/sponsor/");
    d.started = true;
    // Set before the thread begins, so that a stop from here on does its work instead of returning
    // at once.
    d.running = true;
    d.thread = std::thread([&d] { d.http.listen_after_bind(); });
    // httplib's stop() does nothing until its accept loop has begun, so a stop right after
    // the start would never wake it: wait for the loop here.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!d.http.is_running() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void HttpServer::stop() {
    Impl& d = *impl_;
    // Makes a second stop, or one without a start, do nothing; the destructor relies on this.
    if (!d.running) return;
    {
        // Without the lock, a sleeper that had just checked stopping but was not yet waiting would
        // miss the notification and sleep out its full time.
        std::lock_guard lock(d.sleepMutex);
        d.stopping = true;
    }
    d.sleepWake.notify_all();
    // Comes after the wake-up, so that request threads held in a sleep or a stream can finish
    // while the server closes down.
    d.http.shutdown();
    if (d.thread.joinable()) d.thread.join();
    d.running = false;
}

bool HttpServer::running() const { return impl_->running; }

const std::string& HttpServer::lastError() const { return impl_->error; }

const std::string& HttpServer::host() const { return impl_->options.host; }

int HttpServer::port() const { return impl_->port; }

std::string HttpServer::url() const {
    const std::string& host = impl_->options.host;
    const bool v6 = host.find(':') != std::string::npos;
    return "http://" + (v6 ? "[" + host + "]" : host) + ":" + std::to_string(impl_->port);
}

std::string HttpServer::baseUrl() const { return url() + "/"; }

RouteRegistry& HttpServer::routes() { return impl_->routes; }

ServerConfig& HttpServer::config() { return impl_->config; }

const TestRoutes& HttpServer::testRoutes() const { return impl_->tests; }

PlayerStore& HttpServer::players() { return *impl_->players; }

std::shared_ptr<PlayerStore> HttpServer::sharedPlayers() { return impl_->players; }
const ErrorRoutes& HttpServer::errorReports() const { return impl_->errors; }

std::vector<ServerRequest> HttpServer::requests() const {
    std::lock_guard lock(impl_->logMutex);
    // Returns copies, oldest first, so the caller can go through them without the lock while new
    // requests arrive.
    return {impl_->log.begin(), impl_->log.end()};
}

std::vector<ServerRequest> HttpServer::requests(std::string_view path) const {
    // The wanted path and the logged ones go through the same normalize, so spellings that it
    // makes equal match each other.
    const std::string wanted = RouteRegistry::normalize(path);
    std::vector<ServerRequest> out;
    std::lock_guard lock(impl_->logMutex);
    for (const ServerRequest& request : impl_->log) {
        if (RouteRegistry::normalize(request.path) == wanted) out.push_back(request);
    }
    return out;
}

void HttpServer::clearRequests() {
    std::lock_guard lock(impl_->logMutex);
    impl_->log.clear();
}

// Returns early when the server stops, and at once after that, because stopping is not reset.
void HttpServer::sleepFor(std::chrono::milliseconds time) const { impl_->sleep(time); }

std::size_t HttpServer::openConnections() const { return impl_->http.openConnections(); }

}  // namespace zolkavra::server
