/*
 * Runs one call to a server from request to callback. load borrows a loader, and start builds the
 * request from the options and sends it; the loader then reports opening, status, answer or error
 * back to the call. onAnswer decodes and judges the body, and an expired key leads through
 * awaitRetry and onRetryTimer back to start on the same loader. Success and failure both pass
 * through end, which updates the shared statistics, runs the callback and disposes of the call. A
 * shared_ptr must own the object, as onAnswer and end take a reference to themselves.
 */
#include "Call.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

#include "CallLoader.h"
#include "CallManager.h"
#include "FormEncoder.h"
#include "UrlOrigin.h"
#include "foundation/timer/Updater.h"
#include "foundation/utils/JSONUtil.h"
#include "foundation/utils/ValueUtil.h"
#include "platform/core/Clock.h"
#include "platform/runtime/Runtime.h"
#include "platform/net/WallTimer.h"

namespace zolkavra {

namespace {

// The HTTP client's own limit comes this long after the call's, so that the call's
// timer always decides and words the time-out.
constexpr double CLIENT_TIMEOUT_MARGIN_MS = 1000;

std::uint64_t& idCounter() {
    static std::uint64_t n = 0;
    return n;
}

std::int64_t wholeMs(double ms) { return static_cast<std::int64_t>(std::floor(ms)); }

std::string text(std::int64_t n) { return std::to_string(n); }

bool isQueryMethod(const std::string& method) { return method == "GET" || method == "HEAD"; }

// Fields go before a fragment, after any query the address already has.
std::string withQuery(const std::string& url, const std::string& query) {
    // With "y=2", "/a?x=1#top" becomes "/a?x=1&y=2#top"; without a "#" the whole address is the
    // base.
    if (query.empty()) return url;
    std::size_t hash = url.find('#');
    std::string base = url.substr(0, hash);
    std::string out = base + (base.find('?') == std::string::npos ? "?" : "&") + query;
    if (hash != std::string::npos) out += url.substr(hash);
    return out;
}

// A raw body: texts and bytes as they are, records and lists as JSON, the rest as text.
std::string rawBody(const Value& data) {
    if (data.is_string()) return data.get<std::string>();
    if (data.is_binary()) {
        const auto& bytes = data.get_binary();
        return std::string(bytes.begin(), bytes.end());
    }
    if (data.is_object() || data.is_array()) return JSONUtil::encode(data);
    return ValueUtil::text(data);
}

// customHeaders: a record name -> value, or a list of {name, value} records or [name, value] pairs.
std::vector<CallManager::Header> customHeaders(const Value& list) {
    std::vector<CallManager::Header> out;
    if (list.is_object()) {
        for (auto it = list.begin(); it != list.end(); ++it) out.emplace_back(it.key(), ValueUtil::text(it.value()));
    } else if (list.is_array()) {
        for (const auto& h : list) {
            if (h.is_object() && h.contains("name"))
                out.emplace_back(ValueUtil::text(h["name"]), ValueUtil::text(ValueUtil::field(h, "value")));
            else if (h.is_array() && h.size() == 2)
                out.emplace_back(ValueUtil::text(h[0]), ValueUtil::text(h[1]));
        }
    }
    return out;
}

std::string withoutQuery(const std::string& url) { return url.substr(0, url.find_first_of("?#")); }

// The text with every CR LF pair removed, copied a run at a time.
std::string withoutCrLf(const std::string& text) {
    // One pass that does not look back: CR CR LF LF loses its inner pair and leaves a new CR LF in
    // the result.
    std::string out;
    out.reserve(text.size());
    std::size_t from = 0;
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", from)) {
        out.append(text, from, at - from);
        from = at + 2;
    }
    out.append(text, from, std::string::npos);
    return out;
}

// An envelope's errorCode as the error's code: a whole number as it came, a fraction cut to
// its whole part, a text as the number it reads as, else 0. A number past the range of
// 64-bit integers stays a number rather than being narrowed into one.
Value errorCodeOf(const Value& raw) {
    if (raw.is_number_integer()) return raw;
    const auto n = ValueUtil::number(raw);
    if (!n || !std::isfinite(*n)) return 0;
    // -3.7 gives -3 and 12.9 gives 12. The upper bound is exclusive because 2^63 itself no longer
    // fits, while -2^63 does.
    const double whole = std::trunc(*n);
    constexpr double kInt64Bound = 9223372036854775808.0;  // 2^63
    if (whole >= -kInt64Bound && whole < kInt64Bound) return static_cast<std::int64_t>(whole);
    return whole;
}

}  // namespace

// Missing or falsy params become a one-field record, so the request still has something to send.
// Options other than a record become an empty one, which option() can search.
Call::Call(std::string url, Value params, CallCallback onComplete, CallCallback onError, Value options)
    : id_(++idCounter()),
      url_(std::move(url)),
      params_(ValueUtil::truthy(params) ? std::move(params) : Value{{"_xxx", 1}}),
      onComplete_(std::move(onComplete)),
      onError_(std::move(onError)),
      options_(options.is_object() ? std::move(options) : Value::object()) {}

// The loader was given a plain pointer to this call, which must not outlive it.
Call::~Call() {
    if (loader_) loader_->detach(this);
}

// An absent key gives a shared null, so callers test is_null for absent and null alike. A
// reference into options_ must not be used after dispose, which replaces them.
const Value& Call::option(const char* key) const {
    static const Value none;
    auto it = options_.find(key);
    return it == options_.end() ? none : *it;
}

Value Call::getOption(const std::string& key, const Value& defaultValue) const {
    auto it = options_.find(key);
    return it == options_.end() || it->is_null() ? defaultValue : *it;
}

bool Call::debug() const {
    const Value& d = option("debug");
    return d.is_null() || ValueUtil::truthy(d);
}

void Call::log(const std::string& line) const {
    if (debug()) CallManager::log(line);
}

std::string Call::method() const {
    const Value& m = option("method");
    return m.is_null() ? std::string("POST") : ValueUtil::text(m);
}

std::string Call::format() const {
    const Value& f = option("format");
    return f.is_null() ? std::string(FORMAT_TEXT) : ValueUtil::text(f);
}

std::string Call::toString() const {
    if (text_.empty()) return "[Call id=" + std::to_string(id_) + " url=\"" + withoutQuery(url_) + "\"]";
    return text_;
}

void Call::load(CallLoader& loader) {
    loader_ = &loader;
    if (text_.empty()) text_ = toString();
    start();
}

// Runs for the first attempt and for each retry, rebuilding the request from options_ and params_,
// so both must stay untouched until the call ends.
void Call::start() {
    attach();
    const std::string verb = method();
    log("[Call::load] " + toString() + " (" + loader_->id() + ") method=" + verb);

    platform::HttpRequest request;
    request.url = url_;
    request.method = verb;
    // The shared headers carry the player's auth key: only the API server itself gets
    // them, and a redirect to another address drops them.
    if (!CallManager::headers.empty() && (option("header").is_null() || ValueUtil::truthy(option("header"))) &&
        UrlOrigin::same(url_, CallManager::baseUrl())) {
        request.headers = CallManager::headers;
        request.headersStayOnOrigin = true;
    }
    const Value& custom = option("customHeaders");
    // Custom headers replace the shared ones instead of joining them, even when the list is empty.
    if (!custom.is_null()) {
        request.headers = customHeaders(custom);
        request.headersStayOnOrigin = false;
    }
    request.maxBodyBytes = CallManager::maxAnswerBytes;

    const Value& contentType = option("contentType");
    if (!contentType.is_null()) {
        request.contentType = ValueUtil::text(contentType);
        // With a contentType of its own, a GET or HEAD sends no params at all.
        if (!isQueryMethod(verb)) request.body = rawBody(params_);
    } else {
        std::string fields = params_.is_object() ? FormEncoder::encode(params_) : rawBody(params_);
        if (isQueryMethod(verb)) request.url = withQuery(url_, fields);
        else request.body = std::move(fields);
    }

    const Value& t = option("timeout");
    // Absent takes the shared default; 0, a negative number or something that is no number means
    // no timer. With 12000 the client's own limit is 13000.
    const double timeout = t.is_null() ? CallManager::defaultTimeout : ValueUtil::number(t).value_or(0);
    if (timeout > 0) {
        std::weak_ptr<Call> self = weak_from_this();
        timeoutTimer_ = platform::WallTimer::start(timeout, [self] {
            if (auto c = self.lock()) c->onTimeout();
        });
        request.timeoutMs = timeout + CLIENT_TIMEOUT_MARGIN_MS;
    }

    // Set anew for each attempt, so the times reported at the end cover the last one and not the
    // waits between. openingTime_ must be 0 again before load(), or onOpen would ignore the new
    // opening.
    startTime_ = static_cast<double>(wholeMs(platform::clock().wallMs()));
    openingTime_ = 0;
    loader_->load(request);
}

void Call::attach() { loader_->attach(this); }

void Call::detach() { loader_->detach(this); }

void Call::close() {
    if (timeoutTimer_) {
        platform::WallTimer::cancel(timeoutTimer_);
        timeoutTimer_ = 0;
    }
}

void Call::onOpen() {
    if (ended_ || openingTime_ != 0) return;
    openingTime_ = static_cast<double>(wholeMs(Updater::totalTime()));
}

void Call::onStatus(int status) {
    if (!ended_) status_ = status;
}

void Call::onIOError(const std::string& msg, int code) {
    if (ended_) return;
    fail(msg, code);
}

void Call::onSecurityError(const std::string& msg, int code) {
    if (ended_) return;
    fail(msg, code);
}

void Call::onTimeout() {
    timeoutTimer_ = 0;
    if (ended_) return;
    // Started at 1000 and fired at 13005 gives "call timeout (12005ms)": the time elapsed, not the
    // limit.
    const std::int64_t elapsed = wholeMs(platform::clock().wallMs()) - static_cast<std::int64_t>(startTime_);
    // The request stops now, so that no late answer can come; the loader stays with
    // this call until it is disposed.
    if (loader_) loader_->cancel();
    fail("call timeout (" + text(elapsed) + "ms)", 0);
}

void Call::onAnswer(const std::string& body) {
    if (ended_) return;
    auto keep = shared_from_this();
    close();
    const std::string fmt = format();
    Value answer;
    if (fmt == FORMAT_TEXT) {
        // A text that begins with 404 is a failure whatever the HTTP status, and the text itself
        // is the message.
        if (body.starts_with("404")) {
            fail(body, 404);
            return;
        }
        bool parsed = false;
        if (option("parse").is_null() || ValueUtil::truthy(option("parse"))) {
            try {
                const bool crlf = body.find("\r\n") != std::string::npos;
                // Line ends are cut from a copy for the parser alone; if parsing throws, the
                // caller gets the body with its CR LF pairs intact.
                answer = CallManager::parseFunction()(crlf ? withoutCrLf(body) : body);
                parsed = true;
            } catch (...) {
                // not JSON: the caller gets the text as it came
            }
        }
        if (!parsed) answer = body;
    } else if (fmt == FORMAT_BINARY) {
        answer = Value::binary(std::vector<std::uint8_t>(body.begin(), body.end()));
    } else if (fmt == FORMAT_VARIABLES) {
        answer = FormEncoder::decode(body);
    } else {
        answer = body;
    }

    // Looked at before the HTTP status, so an error record sent with status 400 or more still
    // gives its own message and code, and an expired key still gets its retry.
    if (answer.is_object()) {
        auto error = answer.find("error");
        if (error != answer.end() && ValueUtil::truthy(*error)) {
            const Value& rawCode = ValueUtil::field(answer, "errorCode");
            const auto code = ValueUtil::number(rawCode);
            if (code && *code == AUTH_KEY_EXPIRED) {
                awaitRetry();
                return;
            }
            fail(ValueUtil::text(*error), errorCodeOf(rawCode));
            return;
        }
    }
    // An error page is no answer, whatever it holds.
    if (status_ >= 400) {
        fail("HTTP " + std::to_string(status_), status_);
        return;
    }
    complete(answer);
}

void Call::awaitRetry() {
    // Listeners hear of the expired key once per call, not at each retry, and one that throws is
    // reported without costing the call its retry.
    if (retries_ == 0) {
        try {
            CallManager::authKeyExpired.dispatch();
        } catch (...) {
            platform::Runtime::get().reportUncaughtError(std::current_exception());
        }
    }
    close();
    std::weak_ptr<Call> self = weak_from_this();
    retryTimer_ = platform::WallTimer::start(RETRY_DELAY_MS, [self] {
        if (auto c = self.lock()) c->onRetryTimer();
    });
}

void Call::onRetryTimer() {
    retryTimer_ = 0;
    // A listener of authKeyExpired may dispose of the call before the retry timer is set; then
    // there is no loader, though ended_ is still false.
    if (ended_ || !loader_) return;
    // The first attempt is followed by up to RETRY_MAX more; when the last also finds the key
    // expired, the failure comes after one further delay. The log counts from #0.
    if (retries_ < RETRY_MAX) {
        log("[Call::retry] #" + std::to_string(retries_));
        ++retries_;
        start();
    } else {
        fail("failed after " + std::to_string(retries_) + " retries", 0);
    }
}

void Call::complete(const Value& answer) { end(true, answer); }

void Call::fail(const Value& msg, const Value& code) { end(false, Value{{"msg", msg}, {"code", code}}); }

void Call::end(bool success, const Value& value) {
    if (ended_) return;
    // Set before the callback runs, so neither it nor a late signal can end the call twice.
    ended_ = true;
    auto keep = shared_from_this();
    close();
    if (retryTimer_) {
        platform::WallTimer::cancel(retryTimer_);
        retryTimer_ = 0;
    }

    // A duration never reads below 0, though the frame clock is fixed at the frame's start.
    const std::int64_t now = wholeMs(Updater::totalTime());
    const auto start = static_cast<std::int64_t>(startTime_);
    const auto opened = static_cast<std::int64_t>(openingTime_);
    // Started at 1000, opened at 1200 and ended at 1500: total 500, opening 200, receipt 300. A
    // call that never opened reports 0 for the last two.
    const std::int64_t totalTime = std::max<std::int64_t>(0, now - start);
    const std::int64_t openingTime = opened ? std::max<std::int64_t>(0, opened - start) : 0;
    const std::int64_t receiptTime = opened ? std::max<std::int64_t>(0, now - opened) : 0;

    auto& s = CallManager::stats;
    // A running mean over successes and failures alike, so nbCalls must rise after it: two calls
    // averaging 100 and a third of 400 give (2 * 100 + 400) / 3 = 200.
    s.averageTime = (s.nbCalls * s.averageTime + static_cast<double>(totalTime)) / (s.nbCalls + 1);
    s.nbCalls += 1;

    const std::string times = "(status=" + std::to_string(status_) + " totalTime=" + text(totalTime) +
                              "ms openingTime=" + text(openingTime) + " receiptTime=" + text(receiptTime) + ")";
    if (success) {
        log("[Call::complete] " + toString() + " " + times);
    } else {
        log("[Call::error] " + toString() + " : " + ValueUtil::text(value.at("msg")) + " (" +
            ValueUtil::text(value.at("code")) + ") " + times);
    }

    CallExtras extras;
    if (ValueUtil::truthy(option("info")))
        extras.stats = Value{{"totalTime", totalTime}, {"openingTime", openingTime}, {"receiptTime", receiptTime},
                             {"status", status_}};
    extras.parameters = CallExtras::parametersOf(option("parameters"));
    // Moved out first, since a dispose from within the callback clears both members.
    CallCallback callback = success ? std::move(onComplete_) : std::move(onError_);
    // A callback that throws still leaves the call disposed and its loader free.
    CallManager::invoke(callback, value, extras);
    dispose();
}

void Call::dispose() {
    // Reached from end, or called directly to drop a call without a callback; the flag keeps
    // callEnded to one run.
    if (disposed_) return;
    disposed_ = true;
    // Clearing the callbacks may release the last reference to this object, so one is held to the
    // end.
    auto keep = weak_from_this().lock();
    close();
    if (retryTimer_) {
        platform::WallTimer::cancel(retryTimer_);
        retryTimer_ = 0;
    }
    if (loader_) {
        // Detached before closing, so that nothing the closing sets off reaches this call.
        detach();
        loader_->close();
        loader_ = nullptr;
    }
    onComplete_ = nullptr;
    onError_ = nullptr;
    params_ = nullptr;
    options_ = Value::object();
    CallManager::callEnded(*this);
}

}  // namespace zolkavra
