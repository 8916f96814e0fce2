/*
 * Answers login and logout requests from scripted settings, at once or after a timer. Both go
 * through answer(), which logs the request and works on the one State that the setters and readers
 * share.
 */
#include "platform/runtime/StoreAccountService.h"

#include <utility>

#include "platform/net/WallTimer.h"

namespace zolkavra::platform {

namespace {

struct State {
    bool connected = true;
    StoreAccountService::Answer login;
    StoreAccountService::Answer logout;
    std::vector<std::string> calls;
    int pending = 0;
};

State& state() {
    static State s;
    return s;
}

void answer(const char* op, const StoreAccountService::Answer& how, StoreAccountService::Result onResult) {
    state().calls.emplace_back(op);
    // A zero or negative delay answers before login() or logout() returns, so the caller must be
    // ready for its callback inside the call.
    if (how.delayMs <= 0) {
        if (onResult) onResult(how.success);
        return;
    }
    ++state().pending;
    // The success value is captured now, so a setter called later leaves a waiting answer as it
    // was.
    WallTimer::start(how.delayMs, [success = how.success, onResult = std::move(onResult)] {
        // Counted down before the callback, which then no longer sees its own answer as pending.
        --state().pending;
        if (onResult) onResult(success);
    });
}

}  // namespace

bool StoreAccountService::isConnected() { return state().connected; }
void StoreAccountService::setConnected(bool connected) { state().connected = connected; }

void StoreAccountService::login(Result onResult) { answer("login", state().login, std::move(onResult)); }
void StoreAccountService::logout(Result onResult) { answer("logout", state().logout, std::move(onResult)); }
void StoreAccountService::setLoginAnswer(Answer answer) { state().login = answer; }
void StoreAccountService::setLogoutAnswer(Answer answer) { state().logout = answer; }

const std::vector<std::string>& StoreAccountService::calls() { return state().calls; }
int StoreAccountService::pendingAnswers() { return state().pending; }

}  // namespace zolkavra::platform
