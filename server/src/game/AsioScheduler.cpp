#include "AsioScheduler.h"

#include <chrono>
#include <exception>
#include <iostream>

namespace zolkavra::server::game {

AsioScheduler::AsioScheduler(asio::io_context& io) : io_(io) {}

AsioScheduler::~AsioScheduler() { cancelAll(); }

std::int64_t AsioScheduler::nowMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

Scheduler::Id AsioScheduler::after(std::int64_t ms, std::function<void()> call) {
    const Id id = next_++;
    auto timer = std::make_unique<asio::steady_timer>(io_);
    timer->expires_after(std::chrono::milliseconds(ms > 0 ? ms : 0));
    timer->async_wait([this, id, call = std::move(call)](const std::error_code& error) {
        if (error) return;  // cancelled: the entry is gone already
        const auto at = timers_.find(id);
        if (at == timers_.end()) return;
        // The timer goes first, so the call may schedule and cancel freely.
        const std::unique_ptr<asio::steady_timer> done = std::move(at->second);
        timers_.erase(at);
        try {
            call();
        } catch (const std::exception& e) {
            // A failing step is that step's loss; the thread and every other room go on.
            std::cerr << "zolkavra-server: a timed step failed: " << e.what() << std::endl;
        }
    });
    timers_.emplace(id, std::move(timer));
    return id;
}

void AsioScheduler::cancel(Id id) {
    const auto at = timers_.find(id);
    if (at == timers_.end()) return;
    at->second->cancel();
    // Destroying a timer whose wait is pending only aborts the wait.
    timers_.erase(at);
}

void AsioScheduler::cancelAll() {
    for (auto& [id, timer] : timers_) timer->cancel();
    timers_.clear();
}

}  // namespace zolkavra::server::game
