#pragma once
// One HTTP loader of the call layer's pool (or a dedicated loader). It is busy from the
// moment it receives a request until it is closed, including the tester's network lag
// and the wait before an auth-expired retry, which the running call spends on it.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/net/HttpLoader.h"

namespace zolkavra {

class Call;

class CallLoader : public platform::HttpLoader {
public:
    // Tester mode with the global option "_lag" delays each request by this much.
    static constexpr double LAG_MS = 1500;

    explicit CallLoader(std::string id);
    ~CallLoader() override;

    // Notes the request's URL (the loader is busy from now on) and starts it, 1500 ms
    // later in tester mode with "_lag" set.
    void load(const platform::HttpRequest& request);
    // Cancels the request (or the lag before it) and makes the loader available.
    void close();
    // Cancels the request (or the lag before it); the loader stays busy until closed.
    void cancel();

    // The call that hears this loader's events (one at a time); detach forgets it only
    // when it is still the one attached.
    void attach(Call* call) { call_ = call; }
    void detach(const Call* call) {
        if (call_ == call) call_ = nullptr;
    }

    const std::string& id() const { return id_; }
    const std::optional<std::string>& url() const { return url_; }
    bool available() const { return !url_.has_value(); }
    // "[CallLoader id=" + id + " available=" + true/false + "]"
    std::string toString() const;

private:
    // Subscribed once: a call attaches by pointer instead of adding and removing five listeners.
    void forwardOpen();
    void forwardStatus(int status);
    void forwardComplete(const std::string& body);
    void forwardIOError(const std::string& msg, int code);
    void forwardSecurityError(const std::string& msg, int code);

    std::string id_;
    Call* call_ = nullptr;
    std::optional<std::string> url_;
    std::uint64_t lagTimer_ = 0;
};

}  // namespace zolkavra
