#pragma once
// The call layer: every request to the game's HTTP API server goes through here. A small
// pool of loaders, a queue of waiting calls, the shared request headers, the base URL,
// a default time-out and the answer parser. Each call ends in exactly one callback: the
// completion with the decoded answer (the raw text when it is no JSON), or the error
// with {msg, code}; see CallCallback.h for the values that may follow.
//
// Call options (an absent or null option counts as not given):
//   method "GET"|"HEAD"|"PUT"|"POST" (set by the verb); header (true: send the shared
//   headers); customHeaders (sent instead of the shared ones: a record name -> value, or a
//   list of {name, value} records or [name, value] pairs); contentType (the parameters go
//   unchanged as the body); format "text"|"binary"|"variables"; timeout (ms, 0 or less:
//   none); parse (true); info; parameters; loaderId; priority; important; unique; debug (true).
//
// The shared headers carry the player's auth key, so they go only to the base URL's own
// scheme, host and port (a redirect elsewhere drops them); a request to any other address
// sends only its custom headers. A path is joined to the base URL unless it is an
// absolute http:// or https:// address, or begins with ".".
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "CallCallback.h"
#include "platform/core/Signal.h"
#include "platform/core/Value.h"

namespace zolkavra {

class Call;
class CallLoader;

// The call layer's running statistics.
struct CallStats {
    double nbCalls = 0;      // calls that reached a callback (refusals not counted)
    double averageTime = 0;  // their mean totalTime, ms
};

class CallManager {
public:
    using Header = std::pair<std::string, std::string>;
    // Answer text to value; throws on text it cannot read.
    using ParseFunction = std::function<Value(const std::string&)>;
    using LoggerFunction = std::function<void(const std::string&)>;

    static constexpr int ERROR_URL_EMPTY = 10005;
    static constexpr int ERROR_QUEUE_FULL = 10006;
    static constexpr int ERROR_UNIQUE = 10007;

    // Stores the parser (none: JSONUtil::decode), logger, default time-out, queue limit
    // (0: none) and default options; sets the base URL when one is given; grows the pool
    // to pollSize loaders (0 counts as 1; it never shrinks). Also makes Config's load post
    // through this layer and move the base URL to a loaded "server.url".
    static void setup(const std::string& baseUrl = "", int pollSize = 2, double timeout = 10000,
                      LoggerFunction logger = nullptr, ParseFunction parser = nullptr, unsigned maxQueue = 0,
                      const Value& options = nullptr);

    // Each returns true when the check of the queue that followed started a call.
    static bool httpGet(const std::string& url, const Value& params = nullptr, const CallCallback& onComplete = nullptr,
                        const CallCallback& onError = nullptr, const Value& options = nullptr);
    static bool httpHead(const std::string& url, const Value& params = nullptr, const CallCallback& onComplete = nullptr,
                         const CallCallback& onError = nullptr, const Value& options = nullptr);
    static bool httpPut(const std::string& url, const Value& params = nullptr, const CallCallback& onComplete = nullptr,
                        const CallCallback& onError = nullptr, const Value& options = nullptr);
    static bool httpPost(const std::string& url, const Value& params = nullptr, const CallCallback& onComplete = nullptr,
                         const CallCallback& onError = nullptr, const Value& options = nullptr);
    // A POST whose data (a text, bytes or a record as JSON) is the raw body with this type.
    static bool postData(const std::string& url, const Value& data = nullptr, const std::string& contentType = "",
                         const CallCallback& onComplete = nullptr, const CallCallback& onError = nullptr,
                         const Value& options = nullptr);

    // Appends one shared header.
    static void addHeader(const std::string& name, const std::string& value);
    // The shared header of that name (any case) takes this value in its place, and no
    // other of that name is left; appended when there is none.
    static void setHeader(const std::string& name, const std::string& value);
    // Makes sure at least nb loaders exist under this id.
    static void addDedicatedLoader(const std::string& id, int nb = 1);
    // Starts the head of the queue when a loader is free for it (at most one call).
    static bool checkQueue();
    static void log(const std::string& msg);

    // Empty: none. Set, it always ends with "/".
    static const std::string& baseUrl();
    static void setBaseUrl(const std::string& url);
    static const ParseFunction& parseFunction();
    // None installs JSONUtil::decode.
    static void setParseFunction(ParseFunction parser);

    static inline std::vector<Header> headers;
    static inline double defaultTimeout = 10000;
    static inline LoggerFunction loggerFunction;
    static inline unsigned queueSize = 0;
    static inline Value defaultOptions = Value::object();
    // The largest answer body a call takes; past it the call fails with the HTTP client's
    // error 63 and what had arrived is freed. 0: no limit.
    static inline std::size_t maxAnswerBytes = 16u << 20;
    // At the first auth-expired answer of a call.
    static inline Signal<> authKeyExpired;
    static inline CallStats stats;

    // For diagnostics and tests.
    static std::size_t queueLength();
    static std::size_t runningCalls();
    static std::vector<CallLoader*> pool();
    static std::vector<CallLoader*> dedicatedLoaders(const std::string& id);

private:
    friend class Call;

    static Value mergeOptions(const Value& options, const char* method);
    static bool call(const std::string& url, const Value& params, const CallCallback& onComplete,
                     const CallCallback& onError, const Value& options);
    static bool refuse(const std::string& msg, int code, const CallCallback& onError, const Value& options);
    // A disposed call leaves the running set; the queue is looked at on the next frame.
    static void callEnded(Call& call);
    // Calls a caller's callback; what it throws goes to the uncaught-error handling.
    static void invoke(const CallCallback& callback, const Value& first, const CallExtras& extras);
};

}  // namespace zolkavra
