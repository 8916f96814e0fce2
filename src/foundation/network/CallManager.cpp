/*
 * Turns the HTTP verbs into queued calls and hands them to free loaders. A verb merges its options
 * over the defaults and goes through call(), which either refuses at once or queues the call and
 * runs checkQueue(). That moves the head of the queue to the running list and starts it when a
 * suitable loader is available. When a call is disposed, callEnded() forgets it and schedules
 * another checkQueue() for the next frame, which keeps the queue moving. Queue, running list,
 * loaders, base URL and parser sit in one shared state that nothing here locks.
 */
#include "CallManager.h"

#include <algorithm>
#include <cctype>
#include <deque>
#include <exception>
#include <iterator>
#include <map>

#include "Call.h"
#include "CallLoader.h"
#include "ConfigTransport.h"
#include "UrlOrigin.h"
#include "foundation/timer/EventTimer.h"
#include "foundation/timer/Updater.h"
#include "foundation/utils/JSONUtil.h"
#include "foundation/utils/ValueUtil.h"
#include "platform/runtime/Runtime.h"

namespace zolkavra {

namespace {

Value decodeJson(const std::string& text) { return JSONUtil::decode(text); }

struct State {
    std::string baseUrl;
    CallManager::ParseFunction parse = &decodeJson;
    // Held by pointer so that a loader keeps its address when the vector grows; running calls
    // refer to their loader by address.
    std::vector<std::unique_ptr<CallLoader>> pool;
    std::map<std::string, std::vector<std::unique_ptr<CallLoader>>> dedicated;
    std::deque<std::shared_ptr<Call>> queue;
    std::vector<std::shared_ptr<Call>> running;  // started and not yet disposed
};

// Lives for the run and is never destroyed: loaders and calls hold platform resources
// whose own services may already be gone when statics are torn down at exit.
State& state() {
    static State* s = new State;
    return *s;
}

bool optionSet(const Value& options, const char* key) {
    return ValueUtil::truthy(ValueUtil::field(options, key));
}

}  // namespace

void CallManager::setup(const std::string& baseUrl, int pollSize, double timeout, LoggerFunction logger,
                        ParseFunction parser, unsigned maxQueue, const Value& options) {
    // A null parser is passed on as it is, since setParseFunction() replaces it by the JSON
    // decoder.
    setParseFunction(std::move(parser));
    loggerFunction = std::move(logger);
    defaultTimeout = timeout;
    queueSize = maxQueue;
    defaultOptions = options.is_object() ? options : Value::object();
    // An empty argument keeps the base URL of an earlier setup; clearing it takes setBaseUrl("").
    if (!baseUrl.empty()) setBaseUrl(baseUrl);
    auto& pool = state().pool;
    // Clamped before the cast, because a negative size would become a huge unsigned one: -3 gives
    // a pool of one loader.
    const auto size = static_cast<std::size_t>(std::max(1, pollSize));
    while (pool.size() < size) pool.push_back(std::make_unique<CallLoader>(std::to_string(pool.size())));
    ConfigTransport::install();
}

Value CallManager::mergeOptions(const Value& options, const char* method) {
    // Works on a copy, so the options of one call never leak into the defaults. A null option is
    // skipped and leaves the default in force, so a caller cannot unset a default by passing null.
    Value merged = defaultOptions.is_object() ? defaultOptions : Value::object();
    if (options.is_object())
        for (auto it = options.begin(); it != options.end(); ++it)
            if (!it->is_null()) merged[it.key()] = *it;
    // Written last, so the verb wins over a "method" found in the defaults or the caller's
    // options.
    merged["method"] = method;
    return merged;
}

bool CallManager::httpGet(const std::string& url, const Value& params, const CallCallback& onComplete,
                          const CallCallback& onError, const Value& options) {
    return call(url, params, onComplete, onError, mergeOptions(options, "GET"));
}

bool CallManager::httpHead(const std::string& url, const Value& params, const CallCallback& onComplete,
                           const CallCallback& onError, const Value& options) {
    return call(url, params, onComplete, onError, mergeOptions(options, "HEAD"));
}

bool CallManager::httpPut(const std::string& url, const Value& params, const CallCallback& onComplete,
                          const CallCallback& onError, const Value& options) {
    return call(url, params, onComplete, onError, mergeOptions(options, "PUT"));
}

bool CallManager::httpPost(const std::string& url, const Value& params, const CallCallback& onComplete,
                           const CallCallback& onError, const Value& options) {
    return call(url, params, onComplete, onError, mergeOptions(options, "POST"));
}

bool CallManager::postData(const std::string& url, const Value& data, const std::string& contentType,
                           const CallCallback& onComplete, const CallCallback& onError, const Value& options) {
    Value merged = mergeOptions(options, "POST");
    // Overrides a contentType from the options; an empty argument leaves that one in place.
    if (!contentType.empty()) merged["contentType"] = contentType;
    return call(url, data, onComplete, onError, merged);
}

// The order of checks matters: the empty URL is refused before front() reads it, and "unique"
// compares the joined URL. The result tells whether some call was started, which need not be the
// one just queued, since checkQueue() takes the head.
bool CallManager::call(const std::string& url, const Value& params, const CallCallback& onComplete,
                       const CallCallback& onError, const Value& options) {
    auto& s = state();
    if (url.empty()) return refuse("url is empty", ERROR_URL_EMPTY, onError, options);
    // Only waiting calls count, not running ones. With a limit of 3 and 3 calls waiting, the next
    // one is refused as "queue is full (3/3)" unless it is marked important.
    if (queueSize > 0 && s.queue.size() >= queueSize && !optionSet(options, "important"))
        return refuse("queue is full (" + std::to_string(s.queue.size()) + "/" + std::to_string(queueSize) + ")",
                      ERROR_QUEUE_FULL, onError, options);

    // One leading slash is dropped because a base URL set through setBaseUrl() ends with one:
    // "/user/me" becomes "user/me" and is joined without a double slash.
    std::string finalUrl = url.front() == '/' ? url.substr(1) : url;
    if (!s.baseUrl.empty() && !UrlOrigin::isWebAddress(finalUrl) && !finalUrl.starts_with("."))
        finalUrl = s.baseUrl + finalUrl;

    if (optionSet(options, "unique")) {
        // Parameters and method are not compared, so the same URL with other parameters still
        // counts as a duplicate. A call stays a match until it is disposed.
        auto sameUrl = [&](const std::shared_ptr<Call>& c) { return c->url() == finalUrl; };
        if (std::any_of(s.running.begin(), s.running.end(), sameUrl) ||
            std::any_of(s.queue.begin(), s.queue.end(), sameUrl))
            return refuse("already called (unique)", ERROR_UNIQUE, onError, options);
    }

    auto c = std::make_shared<Call>(std::move(finalUrl), params, onComplete, onError, options);
    // Later priority calls overtake earlier ones: with A waiting, adding B and then C by priority
    // gives C, B, A.
    if (optionSet(options, "priority")) s.queue.push_front(std::move(c));
    else s.queue.push_back(std::move(c));
    return checkQueue();
}

// The error callback runs before the verb returns false, so callers must be ready for it inside
// their own request. With no error callback the refusal is not logged either.
bool CallManager::refuse(const std::string& msg, int code, const CallCallback& onError, const Value& options) {
    if (!onError) return false;
    log("[CallManager::error] " + msg + " (" + std::to_string(code) + ")");
    CallExtras extras;
    if (optionSet(options, "info")) extras.stats = Value{{"totalTime", 0}};
    extras.parameters = CallExtras::parametersOf(ValueUtil::field(options, "parameters"));
    invoke(onError, Value{{"msg", msg}, {"code", code}}, extras);
    return false;
}

void CallManager::invoke(const CallCallback& callback, const Value& first, const CallExtras& extras) {
    if (!callback) return;
    // An exception from a caller's callback stops here, so the call layer's own steps after the
    // callback still run.
    try {
        callback(first, extras);
    } catch (...) {
        platform::Runtime::get().reportUncaughtError(std::current_exception());
    }
}

// Only the head is considered, which keeps the order: while its loader is busy, the calls behind
// it wait too, even if another loader is free for them.
bool CallManager::checkQueue() {
    auto& s = state();
    if (s.queue.empty()) return false;
    // A shared copy, so the call outlives pop_front() and stays valid through load() even if it
    // leaves the running list meanwhile.
    const std::shared_ptr<Call> head = s.queue.front();
    CallLoader* loader = nullptr;
    const Value loaderId = head->getOption("loaderId");
    if (!loaderId.is_null()) {
        const std::string id = ValueUtil::text(loaderId);
        // The first use of an id creates its entry and one loader; addDedicatedLoader() beforehand
        // allows more calls in parallel under that id.
        auto& list = s.dedicated[id];
        if (list.empty()) list.push_back(std::make_unique<CallLoader>(id));
        for (auto& l : list)
            if (l->available()) {
                loader = l.get();
                break;
            }
    } else {
        for (auto& l : s.pool)
            if (l->available()) {
                loader = l.get();
                break;
            }
        if (!loader) log("[CallManager::getAvailableLoader] no loader available");
    }
    if (!loader) return false;
    s.queue.pop_front();
    // Listed as running before load(), so that a call ending during load() is found and removed by
    // callEnded() instead of being listed afterwards for good.
    s.running.push_back(head);
    head->load(*loader);
    return true;
}

void CallManager::callEnded(Call& call) {
    auto& s = state();
    // Compares addresses only. The erase may release the last owner, so the call must not be used
    // after it.
    auto mine = [&](const std::shared_ptr<Call>& c) { return c.get() == &call; };
    // Only a call disposed before it started is still queued.
    if (std::erase_if(s.running, mine) == 0) std::erase_if(s.queue, mine);
    // Waiting a frame keeps the next call from starting inside the disposal of this one.
    Updater::timer().addEventNextFrame(&CallManager::checkQueue);
}

void CallManager::addHeader(const std::string& name, const std::string& value) { headers.emplace_back(name, value); }

void CallManager::setHeader(const std::string& name, const std::string& value) {
    // Header names are case-insensitive on the wire.
    auto same = [&](const Header& h) {
        // The four-iterator form also compares lengths, so a mere prefix does not match. The cast
        // is needed because tolower() is undefined for negative char values.
        return std::equal(h.first.begin(), h.first.end(), name.begin(), name.end(), [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        });
    };
    auto first = std::find_if(headers.begin(), headers.end(), same);
    if (first == headers.end()) {
        addHeader(name, value);
        return;
    }
    // The stored spelling and position stay. From a=1, B=2, A=3, setting "A" to 9 leaves a=9, B=2.
    first->second = value;
    headers.erase(std::remove_if(std::next(first), headers.end(), same), headers.end());
}

void CallManager::addDedicatedLoader(const std::string& id, int nb) {
    auto& list = state().dedicated[id];
    while (list.size() < static_cast<std::size_t>(std::max(0, nb))) list.push_back(std::make_unique<CallLoader>(id));
}

void CallManager::log(const std::string& msg) {
    if (loggerFunction) loggerFunction(msg);
}

const std::string& CallManager::baseUrl() { return state().baseUrl; }

void CallManager::setBaseUrl(const std::string& url) {
    auto& b = state().baseUrl;
    b = url;
    // call() joins by plain concatenation and relies on this slash. An empty base stays empty,
    // which turns joining off.
    if (!b.empty() && b.back() != '/') b += '/';
}

const CallManager::ParseFunction& CallManager::parseFunction() { return state().parse; }

void CallManager::setParseFunction(ParseFunction parser) {
    // The stored parser can thus always be called without a null check.
    state().parse = parser ? std::move(parser) : ParseFunction(&decodeJson);
}

std::size_t CallManager::queueLength() { return state().queue.size(); }

std::size_t CallManager::runningCalls() { return state().running.size(); }

std::vector<CallLoader*> CallManager::pool() {
    std::vector<CallLoader*> out;
    for (auto& l : state().pool) out.push_back(l.get());
    return out;
}

std::vector<CallLoader*> CallManager::dedicatedLoaders(const std::string& id) {
    std::vector<CallLoader*> out;
    auto& d = state().dedicated;
    // Uses find() because operator[] would add an empty entry for an unknown id.
    if (auto it = d.find(id); it != d.end())
        for (auto& l : it->second) out.push_back(l.get());
    return out;
}

}  // namespace zolkavra
