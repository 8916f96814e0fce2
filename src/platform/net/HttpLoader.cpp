#include "platform/net/HttpLoader.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <exception>
#include <chrono>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/core/PlatformLog.h"
#include "platform/runtime/Runtime.h"

namespace zolkavra::platform {

namespace {

enum class Kind { Open, Status, Progress, Complete, IOError, SecurityError };

// An event waiting for delivery. The loader is reached only while its life token holds and
// its generation is still the one the event was made for.
struct Pending {
    HttpLoader::Impl* impl;
    std::weak_ptr<const void> life;
    std::uint64_t generation;
    Kind kind;
    long number;       // status, or the libcurl error number
    std::string text;  // body, or error text
};

bool isSecurityFailure(CURLcode c) {
    switch (c) {
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_USE_SSL_FAILED:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_SHUTDOWN_FAILED:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
#if LIBCURL_VERSION_NUM >= 0x074d00
        case CURLE_SSL_CLIENTCERT:
#endif
            return true;
        default:
            return false;
    }
}

// The one multi handle of the process and the events it produced. Made on the first
// request and never destroyed: loaders held by static services may outlive any static
// owner, and the process's end closes the sockets anyway.
struct Engine {
    CURLM* multi = nullptr;
    std::size_t active = 0;  // easy handles in the multi
    std::vector<Pending> queue;
    std::vector<Pending> delivering;
    bool polling = false;

    Engine() {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        multi = curl_multi_init();
        const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
        if (!(info->features & CURL_VERSION_ASYNCHDNS))
            platformWarning("[HttpLoader] libcurl has no threaded resolver: name look-ups hold the frame");
    }

    // Lets the transfers move (connect, send) at once instead of at the next frame.
    void kick() {
        int running = 0;
        curl_multi_perform(multi, &running);
    }

    void deliver();
};

Engine* engine = nullptr;

Engine& theEngine() {
    if (!engine) engine = new Engine;
    return *engine;
}

bool validHeaderName(std::string_view n) {
    if (n.empty()) return false;
    for (unsigned char c : n)
        if (c <= ' ' || c >= 0x7f || c == ':' || c == ';') return false;
    return true;
}

bool validHeaderValue(std::string_view v) {
    return v.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string upper(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && sameName(text.substr(0, prefix.size()), prefix);
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

}  // namespace

struct HttpLoader::Impl {
    HttpLoader* owner;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    bool inMulti = false;
    bool running = false;
    bool opened = false;
    bool progressQueued = false;
    std::uint64_t generation = 0;
    char error[CURL_ERROR_SIZE] = {};

    // The request as the current hop sends it; libcurl reads its body in place.
    HttpRequest request;
    std::string method;  // upper case
    std::string origin;  // of the first address
    int hops = 0;
    bool hasDeadline = false;
    std::chrono::steady_clock::time_point deadline;

    // The current hop's answer.
    int lineStatus = 0;  // of the last status line, 1xx included
    bool headersDone = false;
    std::string location;
    bool redirecting = false;  // a redirect to follow: its page is not read
    bool refused = false;      // a 3xx not followed: a failure, its page not read
    bool tooLarge = false;
    long status = 0;
    std::string received;       // the answer so far
    std::size_t bodyBytes = 0;  // its size, kept when the body has been handed on

    explicit Impl(HttpLoader* o) : owner(o) {}

    ~Impl() {
        detach();
        if (easy) curl_easy_cleanup(easy);
        curl_slist_free_all(headers);
    }

    void queue(Kind kind, long number = 0, std::string text = {}) {
        theEngine().queue.push_back(Pending{this, owner->lifeToken(), generation, kind, number, std::move(text)});
    }

    void markOpen() {
        if (opened) return;
        opened = true;
        queue(Kind::Open);
    }

    void noteData() {
        if (progressQueued) return;
        progressQueued = true;
        queue(Kind::Progress);
    }

    void detach() {
        if (!inMulti) return;
        curl_multi_remove_handle(engine->multi, easy);
        inMulti = false;
        --engine->active;
    }

    void cancel() {
        ++generation;
        detach();
        running = false;
        progressQueued = false;
        received = std::string();
    }

    void failWith(long number, std::string text) {
        received = std::string();
        queue(Kind::IOError, number, std::move(text));
    }

    void start(HttpRequest& r);
    void transfer();
    void follow();
    void finish(CURLcode rc);
    // At the blank line after a final answer's headers; false stops the transfer.
    bool onHeadersEnd();

    // libcurl's callbacks only record; user code runs later, from pollHttp.
    static int onConnected(void* self, char*, char*, int, int) {
        static_cast<Impl*>(self)->markOpen();
        return CURL_PREREQFUNC_OK;
    }

    static std::size_t onHeader(char* data, std::size_t size, std::size_t n, void* self) {
        auto* impl = static_cast<Impl*>(self);
        const std::size_t len = size * n;
        std::string_view line(data, len);
        impl->markOpen();  // older libcurl: the first header is the first sign of a connection
        impl->noteData();
        if (line.starts_with("HTTP/")) {
            // "HTTP/1.1 404 Not Found", "HTTP/2 200"
            long code = 0;
            if (auto sp = line.find(' '); sp != std::string_view::npos) {
                std::string_view digits = line.substr(sp + 1, 3);
                for (char c : digits) {
                    if (!std::isdigit(static_cast<unsigned char>(c))) break;
                    code = code * 10 + (c - '0');
                }
            }
            impl->lineStatus = static_cast<int>(code);
            impl->location.clear();
        } else if (line == "\r\n" || line == "\n") {
            // Interim answers (100 Continue and the like) are not the request's; trailers
            // after the body end with a blank line too.
            if (impl->lineStatus >= 200 && !impl->headersDone) {
                impl->headersDone = true;
                if (!impl->onHeadersEnd()) return 0;
            }
        } else if (impl->lineStatus >= 300 && impl->lineStatus < 400 && startsWithNoCase(line, "location:")) {
            impl->location = std::string(trim(line.substr(9)));
        }
        return len;
    }

    static std::size_t onBody(char* data, std::size_t size, std::size_t n, void* self) {
        auto* impl = static_cast<Impl*>(self);
        const std::size_t len = size * n;
        if (impl->redirecting || impl->refused) return 0;  // a redirect's page is never read
        const std::size_t max = impl->request.maxBodyBytes;
        if (max > 0 && len > max - std::min(max, impl->received.size())) {
            impl->tooLarge = true;
            impl->received = std::string();  // freed now, not when the request ends
            return 0;
        }
        impl->received.append(data, len);
        impl->bodyBytes = impl->received.size();
        impl->noteData();
        return len;
    }
};

namespace {

bool followed(int status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

// The address, its scheme, and its origin (scheme, host and port), through libcurl's own
// URL parser, so that what is compared is what libcurl will reach. A relative address is
// resolved against `base`.
struct Address {
    std::string url, scheme, origin;
};

std::optional<Address> parseAddress(const std::string& url, const std::string& base = {}) {
    CURLU* u = curl_url();
    if (!u) return std::nullopt;
    struct Free {
        CURLU* u;
        ~Free() { curl_url_cleanup(u); }
    } release{u};
    if (!base.empty() && curl_url_set(u, CURLUPART_URL, base.c_str(), 0) != CURLUE_OK) return std::nullopt;
    if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return std::nullopt;
    auto part = [u](CURLUPart what, unsigned flags) -> std::optional<std::string> {
        char* text = nullptr;
        if (curl_url_get(u, what, &text, flags) != CURLUE_OK || !text) return std::nullopt;
        std::string out(text);
        curl_free(text);
        return out;
    };
    auto full = part(CURLUPART_URL, 0);
    auto scheme = part(CURLUPART_SCHEME, 0);
    auto host = part(CURLUPART_HOST, 0);
    auto port = part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (!full || !scheme) return std::nullopt;
    Address a{*full, lower(*scheme), {}};
    if (host) a.origin = a.scheme + "://" + lower(*host) + ":" + port.value_or("");
    return a;
}

}  // namespace

void HttpLoader::Impl::start(HttpRequest& r) {
    running = true;
    opened = false;
    progressQueued = false;
    hops = 0;
    request = std::move(r);
    method = request.method.empty() ? std::string("POST") : upper(request.method);
    if (method != "POST" && method != "PUT" && method != "GET" && method != "HEAD") {
        failWith(CURLE_BAD_FUNCTION_ARGUMENT, "unsupported method " + method);
        return;
    }
    const auto address = parseAddress(request.url);
    origin = address ? address->origin : std::string();
    hasDeadline = request.timeoutMs > 0;
    if (hasDeadline) {
        constexpr double kMaxMs = 2147483647.0;
        deadline = std::chrono::steady_clock::now() +
                   std::chrono::milliseconds(static_cast<long long>(std::ceil(std::min(request.timeoutMs, kMaxMs))));
    }
    transfer();
}

void HttpLoader::Impl::transfer() {
    Engine& e = theEngine();
    status = 0;
    lineStatus = 0;
    headersDone = false;
    location.clear();
    redirecting = refused = tooLarge = false;
    received.clear();
    bodyBytes = 0;

    long timeoutMs = 0;
    if (hasDeadline) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            failWith(ERROR_TIMED_OUT, "timed out after " + std::to_string(hops) + " redirects");
            return;
        }
        timeoutMs = static_cast<long>(left.count());
    }
    if (!easy) easy = curl_easy_init();
    if (!easy) {
        failWith(CURLE_OUT_OF_MEMORY, curl_easy_strerror(CURLE_OUT_OF_MEMORY));
        return;
    }

    // A reused handle keeps the multi's connections and name cache; its options start afresh.
    curl_easy_reset(easy);
    error[0] = 0;
    curl_easy_setopt(easy, CURLOPT_PRIVATE, this);
    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    // Only the web's schemes: a URL from a server answer never reaches a local file.
#if LIBCURL_VERSION_NUM >= 0x075500
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
#else
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS, static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS));
#endif
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Impl::onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Impl::onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
#if LIBCURL_VERSION_NUM >= 0x075000
    curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &Impl::onConnected);
    curl_easy_setopt(easy, CURLOPT_PREREQDATA, this);
#endif
    if (timeoutMs > 0) curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, timeoutMs);

    const bool hasBody = method == "POST" || method == "PUT";
    if (method == "GET") {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else {
        if (method == "PUT") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "PUT");
        else curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.data());
    }

    curl_slist_free_all(headers);
    headers = nullptr;
    // No 100-continue round trip before big bodies.
    headers = curl_slist_append(headers, "Expect:");
    const std::string& contentType = request.contentType;
    if (hasBody && !contentType.empty() && validHeaderValue(contentType))
        headers = curl_slist_append(headers, ("Content-Type: " + contentType).c_str());
    for (const auto& [name, value] : request.headers) {
        // A line break in a header would start a header (or a request) of its own.
        if (!validHeaderName(name) || !validHeaderValue(value)) {
            platformWarning("[HttpLoader] malformed request header dropped: " +
                            std::string(validHeaderName(name) ? name : "(bad name)"));
            continue;
        }
        if (hasBody && !contentType.empty() && sameName(name, "Content-Type")) continue;
        // "Name;" is libcurl's form for a header with an empty value ("Name:" would remove it).
        headers = curl_slist_append(headers, (value.empty() ? name + ";" : name + ": " + value).c_str());
    }
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);

    CURLMcode mc = curl_multi_add_handle(e.multi, easy);
    if (mc != CURLM_OK) {
        failWith(static_cast<long>(mc), curl_multi_strerror(mc));
        return;
    }
    inMulti = true;
    ++e.active;
    // From inside a poll the next poll moves it; libcurl's messages are being read now.
    if (!e.polling) e.kick();
}

bool HttpLoader::Impl::onHeadersEnd() {
    const int code = lineStatus;
    if (code >= 300 && code < 400) {
        if (followed(code) && !location.empty()) {
            redirecting = true;
            return true;
        }
        refused = true;
    }
    status = code;
    queue(Kind::Status, code);
    if (refused || method == "HEAD") return true;
    curl_off_t expected = -1;
    curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &expected);
    const std::size_t max = request.maxBodyBytes;
    if (max > 0 && expected > 0 && static_cast<std::uint64_t>(expected) > max) {
        tooLarge = true;  // announced too large: not one byte of it is read
        return false;
    }
    constexpr curl_off_t kMaxReserve = 64 << 20;
    curl_off_t reserve = std::min(expected, kMaxReserve);
    if (max > 0) reserve = std::min(reserve, static_cast<curl_off_t>(max));
    if (reserve > 0) received.reserve(static_cast<std::size_t>(reserve));
    return true;
}

void HttpLoader::Impl::follow() {
    const int code = lineStatus;
    if (++hops > request.maxRedirects) {
        failWith(ERROR_TOO_MANY_REDIRECTS, "more than " + std::to_string(std::max(0, request.maxRedirects)) +
                                               " redirects");
        return;
    }
    const auto target = parseAddress(location, request.url);
    if (!target) {
        failWith(ERROR_REDIRECT_ADDRESS, "redirect to a malformed address");
        return;
    }
    if (target->scheme != "http" && target->scheme != "https") {
        failWith(ERROR_BAD_REDIRECT, "redirect to " + target->scheme + " refused: only http and https are followed");
        return;
    }
    // As browsers do: a 303 fetches the answer with GET, and so do 301 and 302 after a POST.
    if ((code == 303 && method != "HEAD") || ((code == 301 || code == 302) && method == "POST")) {
        method = "GET";
        request.body = std::string();
        request.contentType.clear();
    }
    if (request.headersStayOnOrigin && target->origin != origin) request.headers.clear();
    request.url = target->url;
    transfer();
}

void HttpLoader::Impl::finish(CURLcode rc) {
    detach();
    if (redirecting) {
        follow();
        return;
    }
    if (refused) {
        failWith(status, "HTTP " + std::to_string(status));
        return;
    }
    if (tooLarge) {
        failWith(ERROR_TOO_LARGE, "answer larger than " + std::to_string(request.maxBodyBytes) + " bytes");
        return;
    }
    if (rc == CURLE_OK) {
        markOpen();
        queue(Kind::Complete, 0, std::move(received));
        received = std::string();
        return;
    }
    received = std::string();
    const char* text = error[0] ? error : curl_easy_strerror(rc);
    queue(isSecurityFailure(rc) ? Kind::SecurityError : Kind::IOError, static_cast<long>(rc), text);
}

HttpLoader::HttpLoader() : impl_(new Impl(this)) {}

HttpLoader::~HttpLoader() { delete impl_; }

void HttpLoader::load(const HttpRequest& request) {
    HttpRequest copy = request;
    load(std::move(copy));
}

void HttpLoader::load(HttpRequest&& request) {
    impl_->cancel();
    impl_->start(request);
}

void HttpLoader::close() { impl_->cancel(); }

bool HttpLoader::running() const { return impl_->running; }

namespace {

void Engine::deliver() {
    // Only what is here now: a listener that starts a request waits for the next poll.
    delivering.clear();
    delivering.swap(queue);
    for (Pending& p : delivering) {
        if (p.life.expired() || p.impl->generation != p.generation) continue;
        HttpLoader::Impl& impl = *p.impl;
        HttpLoader& loader = *impl.owner;
        if (p.kind != Kind::Open && p.kind != Kind::Status && p.kind != Kind::Progress) impl.running = false;
        std::size_t bytes = 0;
        if (p.kind == Kind::Progress) {
            impl.progressQueued = false;
            bytes = impl.bodyBytes;
        }
        // A listener may close the loader, load again or destroy it (the signal then stops
        // its dispatch); nothing of the loader is touched after the call.
        // A listener that throws is reported; the loader's other listeners still hear.
        auto report = [](std::exception_ptr error) { Runtime::get().reportUncaughtError(error); };
        try {
            switch (p.kind) {
                case Kind::Open:
                    loader.onOpen.dispatchGuarded(report);
                    break;
                case Kind::Status:
                    loader.onStatus.dispatchGuarded(report, static_cast<int>(p.number));
                    break;
                case Kind::Progress:
                    loader.onProgress.dispatchGuarded(report, bytes);
                    break;
                case Kind::Complete:
                    loader.onComplete.dispatchGuarded(report, p.text);
                    break;
                case Kind::IOError:
                    loader.onIOError.dispatchGuarded(report, p.text, static_cast<int>(p.number));
                    break;
                case Kind::SecurityError:
                    loader.onSecurityError.dispatchGuarded(report, p.text, static_cast<int>(p.number));
                    break;
            }
        } catch (...) {
            Runtime::get().reportUncaughtError(std::current_exception());
        }
    }
    delivering.clear();
}

}  // namespace

void pollHttp() {
    if (!engine || engine->polling) return;
    Engine& e = *engine;
    if (e.active == 0 && e.queue.empty()) return;
    e.polling = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{e.polling};

    if (e.active > 0) {
        int running = 0;
        curl_multi_perform(e.multi, &running);
        int left = 0;
        while (CURLMsg* m = curl_multi_info_read(e.multi, &left)) {
            if (m->msg != CURLMSG_DONE) continue;
            // The message does not outlive the handle's removal: read it first.
            CURL* easy = m->easy_handle;
            CURLcode rc = m->data.result;
            HttpLoader::Impl* impl = nullptr;
            curl_easy_getinfo(easy, CURLINFO_PRIVATE, &impl);
            if (impl && impl->inMulti && impl->easy == easy) impl->finish(rc);
        }
    }
    e.deliver();
}

void progressHttp(double maxMs) {
    if (!engine || engine->polling || engine->active == 0 || !(maxMs > 0)) return;
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double, std::milli>(std::min(maxMs, 60000.0));
    for (;;) {
        int running = 0;
        curl_multi_perform(engine->multi, &running);
        if (running == 0) return;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
        if (left <= 0) return;
        curl_multi_poll(engine->multi, nullptr, 0, static_cast<int>(left), nullptr);
    }
}

void waitHttp(double maxMs) {
    if (!engine || engine->active == 0 || !engine->queue.empty() || !(maxMs > 0)) return;
    int ms = static_cast<int>(std::min(maxMs, 60000.0));
    curl_multi_poll(engine->multi, nullptr, 0, ms, nullptr);
}

}  // namespace zolkavra::platform
