/*
 * Builds awkward answers from the parameters of a request and registers them under the test
 * prefix. addTo() ties each path to a free function, a small lambda or a member function, and
 * numeric parameters go through intParam(), so a bad number falls back or is clamped instead of
 * failing the call. Only the expired route keeps state between requests: a hit count per key,
 * guarded by the mutex, which expiredHits() reads back. The handlers for the slow and expired
 * routes hold this object's address, so it must outlive them.
 */
#include "TestRoutes.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "TextNumber.h"

namespace zolkavra::server {

namespace {

// A missing or unreadable number gives the fallback as it stands, while a readable one is pulled
// to the nearer bound: 700 with the range 400 to 599 becomes 599. The clamp works on long long
// before the cast, so a huge value cannot wrap around into the range.
int intParam(const ServerRequest& request, std::string_view name, int fallback, int low, int high) {
    const auto text = request.param(name);
    if (!text) return fallback;
    const auto value = readInt(*text);
    if (!value) return fallback;
    return static_cast<int>(std::clamp<long long>(*value, low, high));
}

std::string reasonOf(int status) {
    switch (status) {
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 500: return "Internal Server Error";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        case 504: return "Gateway Timeout";
        default: return "Error";
    }
}

// A name that occurs twice keeps its last value, as each assignment replaces the one before.
Json fieldsObject(const Fields& fields) {
    Json out = Json::object();
    for (const auto& [name, value] : fields) out[name] = value;
    return out;
}

ServerAnswer echo(const ServerRequest& request) {
    Json out = Json::object();
    out["method"] = request.method;
    out["path"] = request.path;
    out["query"] = fieldsObject(request.query);
    out["headers"] = fieldsObject(request.headers);
    out["contentType"] = request.contentType;
    out["form"] = fieldsObject(request.form);
    out["body"] = request.body;
    return ServerAnswer::json(out);
}

ServerAnswer apiError(const ServerRequest& request) {
    const std::string msg = request.param("msg").value_or("error");
    const std::string codeText = request.param("code").value_or("1");
    // readInt() takes the whole text or nothing, so "12a" stays a text code while "007" becomes
    // the number 7.
    const auto number = readInt(codeText);
    // Codes come as numbers or texts; "codeType=text" sends a numeric code as a text.
    if (number && request.param("codeType").value_or("") != "text") {
        return ServerAnswer::apiError(msg, *number);
    }
    return ServerAnswer::apiError(msg, codeText);
}

ServerAnswer htmlError(const ServerRequest& request) {
    const int status = intParam(request, "status", 500, 400, 599);
    const std::string title = std::to_string(status) + " " + reasonOf(status);
    return ServerAnswer::text("<!DOCTYPE html>\n<html><head><title>" + title + "</title></head>\n<body><h1>" + title +
                                  "</h1><p>The server could not answer.</p></body></html>\n",
                              status, "text/html; charset=utf-8");
}

ServerAnswer cut(const ServerRequest& request) {
    // The start of a JSON record whose end never comes.
    const int sent = intParam(request, "bytes", 16, 0, 65536);
    // The announced length always exceeds the bytes sent by at least one, or the answer would be
    // complete: bytes=2000 with length=1024 announces 2001.
    const int announced = std::max(intParam(request, "length", 1024, 1, 1 << 20), sent + 1);
    std::string body = "{\"text\": \"";
    // The opening is 10 bytes long. With bytes=16 six x's are added; with bytes=4 this line leaves
    // it alone and the next one cuts it to 4.
    body.resize(std::max<std::size_t>(body.size(), static_cast<std::size_t>(sent)), 'x');
    body.resize(static_cast<std::size_t>(sent));
    ServerAnswer answer = ServerAnswer::text(std::move(body), 200, "application/json; charset=utf-8");
    answer.contentLength = static_cast<std::size_t>(announced);
    return answer;
}

// "/test/redirect?to=X&status=S&hops=N": N redirects to itself, then one to X.
ServerAnswer redirect(const ServerRequest& request) {
    const int status = intParam(request, "status", 302, 300, 399);
    const int hops = intParam(request, "hops", 0, 0, 100);
    const auto to = request.param("to");
    if (hops > 0) {
        // The status and the target travel along in the query, so every hop can repeat them:
        // hops=2 leads to hops=1, then hops=0, and that request goes on to the target.
        Fields next = {{"status", std::to_string(status)}, {"hops", std::to_string(hops - 1)}};
        if (to) next.emplace_back("to", *to);
        return ServerAnswer::redirect(request.path + "?" + FormCodec::build(next), status);
    }
    // A 304 answer may carry no body in HTTP, so its text is left empty.
    if (!to) return ServerAnswer::text(status == 304 ? "" : "<html><body>moved, no one knows where</body></html>",
                                       status, "text/html; charset=utf-8");
    return ServerAnswer::redirect(*to, status);
}

ServerAnswer bytes(const ServerRequest& request) {
    // The whole body is built in memory, so the clamp also bounds what one request can allocate,
    // at 64 MiB.
    const int n = intParam(request, "n", 1024, 0, TestRoutes::MAX_BYTES);
    return ServerAnswer::text(std::string(static_cast<std::size_t>(n), 'x'));
}

ServerAnswer raw(const ServerRequest& request) {
    // Only two types: a reflected body must never become a page.
    const std::string type = request.param("type").value_or("text") == "json" ? "application/json; charset=utf-8"
                                                                               : "text/plain; charset=utf-8";
    // The range starts at 200 because 1xx statuses are interim and cannot be the final answer.
    return ServerAnswer::text(request.param("body").value_or(""), intParam(request, "status", 200, 200, 599), type);
}

}  // namespace

TestRoutes::TestRoutes(Sleeper sleeper) : sleeper_(std::move(sleeper)) {}

const std::string& TestRoutes::crlfBody() {
    // The break between "first" and "second" is a real CR LF inside a JSON string, not an escaped
    // one, so a strict parser refuses this body. The static is built once, and the reference
    // returned stays good until the program ends.
    static const std::string body = "{\r\n  \"ok\": true,\r\n  \"text\": \"first\r\nsecond\",\r\n  \"n\": 2\r\n}\r\n";
    return body;
}

void TestRoutes::addTo(RouteRegistry& routes) {
    const std::string prefix(PREFIX);
    routes.any(prefix + "slow", [this](const ServerRequest& request) { return slow(request); });
    routes.any(prefix + "error", apiError);
    routes.any(prefix + "expired", [this](const ServerRequest& request) { return expired(request); });
    routes.any(prefix + "notfound", [](const ServerRequest& request) {
        return ServerAnswer::text("404 Not Found", intParam(request, "status", 404, 200, 599));
    });
    routes.any(prefix + "text", [](const ServerRequest&) {
        return ServerAnswer::text("this answer is not JSON");
    });
    routes.any(prefix + "empty", [](const ServerRequest&) { return ServerAnswer::text(""); });
    routes.any(prefix + "html-error", htmlError);
    routes.any(prefix + "cut", cut);
    routes.any(prefix + "echo", echo);
    routes.any(prefix + "crlf", [](const ServerRequest&) {
        return ServerAnswer::text(crlfBody(), 200, "application/json; charset=utf-8");
    });
    routes.any(prefix + "raw", raw);
    routes.any(prefix + "redirect", redirect);
    routes.any(prefix + "bytes", bytes);
    routes.any(prefix + "endless", [](const ServerRequest&) {
        ServerAnswer answer = ServerAnswer::text("");
        // Captures nothing, so it can be called long after the handler has returned. Each call
        // overwrites the chunk with one shared 64 KiB block.
        answer.stream = [](std::string& chunk) {
            static const std::string block(64 << 10, 'x');
            chunk = block;
            return true;  // until the client goes or the server stops
        };
        return answer;
    });
}

ServerAnswer TestRoutes::slow(const ServerRequest& request) const {
    const int ms = intParam(request, "ms", 1000, 0, MAX_SLOW_MS);
    // An empty sleeper means no wait at all. The answer reports the clamped time asked for, not a
    // measured one, so ms=90000 reports 60000 even if the sleeper returned early.
    if (sleeper_) sleeper_(std::chrono::milliseconds(ms));
    Json out = Json::object();
    out["slept"] = ms;
    return ServerAnswer::json(out);
}

ServerAnswer TestRoutes::expired(const ServerRequest& request) {
    const std::string key = request.param("key").value_or("");
    int hits;
    {
        // The lock covers only the count. The decision below uses the local copy, so each of
        // several simultaneous requests acts on its own number.
        std::lock_guard lock(mutex_);
        hits = ++expiredHits_[key];
    }
    // With "times", the key is expired only for that many requests, then the call succeeds.
    const auto times = request.param("times");
    // With times=2 hits 1 and 2 get the error and hit 3 succeeds; times=0 succeeds at once. If it
    // is absent or unreadable, the key stays expired for good.
    if (times && readInt(*times) && hits > *readInt(*times)) {
        Json out = Json::object();
        out["ok"] = true;
        out["hits"] = hits;
        return ServerAnswer::json(out);
    }
    return ServerAnswer::apiError("auth key expired", AUTH_KEY_EXPIRED);
}

int TestRoutes::expiredHits(std::string_view key) const {
    std::lock_guard lock(mutex_);
    // find() rather than [] keeps an unknown key from being added by a mere question. The map's
    // std::less<> lets it search by string_view without building a string.
    const auto at = expiredHits_.find(key);
    return at == expiredHits_.end() ? 0 : at->second;
}

}  // namespace zolkavra::server
