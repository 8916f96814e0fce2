#include "platform/net/HttpLoader.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <exception>
#include <memory>
#include <string_view>

#include "platform/core/PlatformLog.h"
#include "platform/runtime/Runtime.h"

namespace zolkavra::platform {

namespace {

enum class Kind { Open, Status, Complete, IOError, SecurityError };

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

}  // namespace

struct HttpLoader::Impl {
    HttpLoader* owner;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    bool inMulti = false;
    bool running = false;
    bool opened = false;
    long status = 0;
    std::uint64_t generation = 0;
    std::string body;      // the request body; libcurl reads it in place
    std::string received;  // the answer so far
    char error[CURL_ERROR_SIZE] = {};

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
    }

    void fail(Kind kind, CURLcode code, const char* text) {
        queue(kind, static_cast<long>(code), text);
    }

    void start(HttpRequest& r);
    void finish(CURLcode rc);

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
            // Interim answers (100 Continue and the like) are not the request's status.
            if (code >= 200) {
                impl->status = code;
                impl->queue(Kind::Status, code);
            }
        } else if ((line == "\r\n" || line == "\n") && impl->status >= 200) {
            curl_off_t expected = -1;
            curl_easy_getinfo(impl->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &expected);
            constexpr curl_off_t kMaxReserve = 64 << 20;
            if (expected > 0) impl->received.reserve(static_cast<std::size_t>(std::min(expected, kMaxReserve)));
        }
        return len;
    }

    static std::size_t onBody(char* data, std::size_t size, std::size_t n, void* self) {
        static_cast<Impl*>(self)->received.append(data, size * n);
        return size * n;
    }
};

void HttpLoader::Impl::start(HttpRequest& r) {
    Engine& e = theEngine();
    running = true;
    opened = false;
    status = 0;
    received.clear();
    body = std::move(r.body);

    const std::string method = r.method.empty() ? std::string("POST") : upper(r.method);
    const bool hasBody = method == "POST" || method == "PUT";
    if (!hasBody && method != "GET" && method != "HEAD") {
        queue(Kind::IOError, CURLE_BAD_FUNCTION_ARGUMENT, "unsupported method " + method);
        return;
    }
    if (!easy) easy = curl_easy_init();
    if (!easy) {
        fail(Kind::IOError, CURLE_OUT_OF_MEMORY, curl_easy_strerror(CURLE_OUT_OF_MEMORY));
        return;
    }

    // A reused handle keeps the multi's connections and name cache; its options start afresh.
    curl_easy_reset(easy);
    error[0] = 0;
    curl_easy_setopt(easy, CURLOPT_PRIVATE, this);
    curl_easy_setopt(easy, CURLOPT_URL, r.url.c_str());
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
    if (r.timeoutMs > 0) {
        constexpr double kMaxMs = 2147483647.0;
        long ms = static_cast<long>(std::ceil(std::min(r.timeoutMs, kMaxMs)));
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, ms);
    }

    if (method == "GET") {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else {
        if (method == "PUT") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "PUT");
        else curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.data());
    }

    curl_slist_free_all(headers);
    headers = nullptr;
    // No 100-continue round trip before big bodies.
    headers = curl_slist_append(headers, "Expect:");
    if (hasBody && !r.contentType.empty() && validHeaderValue(r.contentType))
        headers = curl_slist_append(headers, ("Content-Type: " + r.contentType).c_str());
    for (const auto& [name, value] : r.headers) {
        // A line break in a header would start a header (or a request) of its own.
        if (!validHeaderName(name) || !validHeaderValue(value)) {
            platformWarning("[HttpLoader] malformed request header dropped: " +
                            std::string(validHeaderName(name) ? name : "(bad name)"));
            continue;
        }
        if (hasBody && !r.contentType.empty() && sameName(name, "Content-Type")) continue;
        // "Name;" is libcurl's form for a header with an empty value ("Name:" would remove it).
        headers = curl_slist_append(headers, (value.empty() ? name + ";" : name + ": " + value).c_str());
    }
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);

    CURLMcode mc = curl_multi_add_handle(e.multi, easy);
    if (mc != CURLM_OK) {
        queue(Kind::IOError, static_cast<long>(mc), curl_multi_strerror(mc));
        return;
    }
    inMulti = true;
    ++e.active;
    e.kick();
}

void HttpLoader::Impl::finish(CURLcode rc) {
    detach();
    if (rc == CURLE_OK) {
        markOpen();
        queue(Kind::Complete, 0, std::move(received));
        received = std::string();
        return;
    }
    const char* text = error[0] ? error : curl_easy_strerror(rc);
    fail(isSecurityFailure(rc) ? Kind::SecurityError : Kind::IOError, rc, text);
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
        if (p.kind != Kind::Open && p.kind != Kind::Status) impl.running = false;
        // A listener may close the loader, load again or destroy it (the signal then stops
        // its dispatch); nothing of the loader is touched after the call.
        try {
            switch (p.kind) {
                case Kind::Open:
                    loader.onOpen.dispatch();
                    break;
                case Kind::Status:
                    loader.onStatus.dispatch(static_cast<int>(p.number));
                    break;
                case Kind::Complete:
                    loader.onComplete.dispatch(p.text);
                    break;
                case Kind::IOError:
                    loader.onIOError.dispatch(p.text, static_cast<int>(p.number));
                    break;
                case Kind::SecurityError:
                    loader.onSecurityError.dispatch(p.text, static_cast<int>(p.number));
                    break;
            }
        } catch (const std::exception& ex) {
            Runtime::get().reportUncaughtError(ex.what());
        } catch (...) {
            Runtime::get().reportUncaughtError("unknown exception");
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

void waitHttp(double maxMs) {
    if (!engine || engine->active == 0 || !engine->queue.empty() || !(maxMs > 0)) return;
    int ms = static_cast<int>(std::min(maxMs, 60000.0));
    curl_multi_poll(engine->multi, nullptr, 0, ms, nullptr);
}

}  // namespace zolkavra::platform
