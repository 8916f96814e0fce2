/*
 * Adds to the platform HTTP loader a busy flag, an optional artificial delay and a route for
 * events to one attached call. The stored URL is the flag: load() sets it, cancel() leaves it, and
 * only close() clears it. Events reach the call through a plain pointer, so they are dropped while
 * no call is attached. A call must therefore attach before it loads if it is to hear everything.
 */
#include "CallLoader.h"

#include <utility>

#include "Call.h"
#include "foundation/utils/Config.h"
#include "foundation/utils/LocalStorage.h"
#include "foundation/utils/ValueUtil.h"
#include "platform/net/WallTimer.h"

namespace zolkavra {

CallLoader::CallLoader(std::string id) : id_(std::move(id)) {
    onOpen.add(fn(this, &CallLoader::forwardOpen));
    onStatus.add(fn(this, &CallLoader::forwardStatus));
    onComplete.add(fn(this, &CallLoader::forwardComplete));
    onIOError.add(fn(this, &CallLoader::forwardIOError));
    onSecurityError.add(fn(this, &CallLoader::forwardSecurityError));
}

// The pointer is read at each event, so a call that has detached hears nothing more, even if the
// transfer goes on.
void CallLoader::forwardOpen() {
    if (call_) call_->onOpen();
}
void CallLoader::forwardStatus(int status) {
    if (call_) call_->onStatus(status);
}
void CallLoader::forwardComplete(const std::string& body) {
    if (call_) call_->onAnswer(body);
}
void CallLoader::forwardIOError(const std::string& msg, int code) {
    if (call_) call_->onIOError(msg, code);
}
void CallLoader::forwardSecurityError(const std::string& msg, int code) {
    if (call_) call_->onSecurityError(msg, code);
}

// Loaders live for the run; the lag timer is cancelled by close(), never at exit.
CallLoader::~CallLoader() = default;

void CallLoader::load(const platform::HttpRequest& request) {
    // A delayed request still waiting is replaced; otherwise its timer would fire later and send
    // the old request as well.
    if (lagTimer_) {
        platform::WallTimer::cancel(lagTimer_);
        lagTimer_ = 0;
    }
    url_ = request.url;
    if (Config::trusted() && ValueUtil::truthy(LocalStorage::getGlobalOption("_lag"))) {
        // The loader lives for the run; close() cancels the timer before it could outlive a request.
        lagTimer_ = platform::WallTimer::start(LAG_MS, [this, request] {
            // Cleared before the request starts, so that a later cancel() or load() does not try
            // to cancel a timer that has already fired.
            lagTimer_ = 0;
            platform::HttpLoader::load(request);
        });
        return;
    }
    platform::HttpLoader::load(request);
}

void CallLoader::cancel() {
    if (lagTimer_) {
        platform::WallTimer::cancel(lagTimer_);
        lagTimer_ = 0;
    }
    platform::HttpLoader::close();
}

void CallLoader::close() {
    cancel();
    url_.reset();
}

std::string CallLoader::toString() const {
    return "[CallLoader id=" + id_ + " available=" + (available() ? "true" : "false") + "]";
}

}  // namespace zolkavra
