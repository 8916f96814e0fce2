#pragma once
// One request of the call layer: its options, time-out, auth-expired retries and
// callbacks. Made and owned by CallManager; it ends in exactly one callback and is then
// disposed, which frees its loader.
#include <cstdint>
#include <memory>
#include <string>

#include "CallCallback.h"
#include "platform/core/Alive.h"
#include "platform/core/Value.h"

namespace zolkavra {

class CallLoader;

class Call : public Alive, public std::enable_shared_from_this<Call> {
public:
    // The error code of an expired auth key, retried RETRY_MAX times RETRY_DELAY_MS apart.
    static constexpr int AUTH_KEY_EXPIRED = 40002;
    static constexpr int RETRY_MAX = 2;
    static constexpr double RETRY_DELAY_MS = 4000;

    static constexpr const char* FORMAT_TEXT = "text";
    static constexpr const char* FORMAT_BINARY = "binary";
    static constexpr const char* FORMAT_VARIABLES = "variables";

    // url is final (the base URL already joined). Params that count as false become
    // {"_xxx": 1}, so that the request sends one form field.
    Call(std::string url, Value params = nullptr, CallCallback onComplete = nullptr, CallCallback onError = nullptr,
         Value options = nullptr);
    ~Call() override;
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    // Starts the request on the loader, which stays with the call until it is disposed.
    void load(CallLoader& loader);
    // The option, or defaultValue when it is absent or null.
    Value getOption(const std::string& key, const Value& defaultValue = nullptr) const;
    // Cancels the time-out timer.
    void close();
    // Cancels the timers, leaves and frees the loader, drops callbacks, parameters and
    // options, and asks the manager to look at its queue on the next frame.
    void dispose();
    // "[Call id=N url="..."]"; the URL without its query part, which may carry secrets.
    std::string toString() const;

    std::uint64_t ID() const { return id_; }
    const std::string& url() const { return url_; }
    const Value& params() const { return params_; }
    int retries() const { return retries_; }
    // Once the call has reached its callback.
    bool ended() const { return ended_; }

private:
    friend class CallLoader;

    void start();
    void attach();
    void detach();
    // The option, or null when it is absent; no copy.
    const Value& option(const char* key) const;
    bool debug() const;
    void log(const std::string& line) const;
    std::string method() const;
    std::string format() const;

    void onOpen();
    void onStatus(int status);
    void onAnswer(const std::string& body);
    void onIOError(const std::string& msg, int code);
    void onSecurityError(const std::string& msg, int code);
    void onTimeout();
    void onRetryTimer();
    void awaitRetry();

    void complete(const Value& answer);
    void fail(const Value& msg, const Value& code);
    void end(bool success, const Value& value);

    std::uint64_t id_;
    std::string url_;
    Value params_;
    CallCallback onComplete_;
    CallCallback onError_;
    Value options_;
    std::string text_;  // toString(), made once

    CallLoader* loader_ = nullptr;
    std::uint64_t timeoutTimer_ = 0;
    std::uint64_t retryTimer_ = 0;
    double startTime_ = 0;    // wall clock when the request went to the loader
    double openingTime_ = 0;  // frame clock when the connection opened; 0 until then
    int status_ = -1;
    int retries_ = 0;
    bool ended_ = false;
    bool disposed_ = false;
};

}  // namespace zolkavra
