/*
 * Keeps a list of the page calls made while the bridge is switched on; calls made while it is off
 * are dropped, not queued for later.
 */
#include "platform/runtime/PageBridge.h"

namespace zolkavra::platform {

namespace {
bool available_ = false;
std::vector<PageBridge::PageCall> calls_;
}  // namespace

bool PageBridge::available() { return available_; }

void PageBridge::setAvailable(bool available) { available_ = available; }

void PageBridge::call(const std::string& function, const std::vector<std::string>& args) {
    if (!available_) return;
    calls_.push_back({function, args});
}

const std::vector<PageBridge::PageCall>& PageBridge::calls() { return calls_; }

}  // namespace zolkavra::platform
