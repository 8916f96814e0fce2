#pragma once
// The Scheduler on an asio io_context: one steady timer per pending call.
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <memory>
#include <unordered_map>

#include "Scheduler.h"

namespace zolkavra::server::game {

class AsioScheduler : public Scheduler {
public:
    explicit AsioScheduler(asio::io_context& io);
    ~AsioScheduler() override;

    std::int64_t nowMs() const override;
    Id after(std::int64_t ms, std::function<void()> call) override;
    void cancel(Id id) override;
    // Drops every pending call without running it.
    void cancelAll();
    std::size_t pending() const { return timers_.size(); }

private:
    asio::io_context& io_;
    Id next_ = 1;
    std::unordered_map<Id, std::unique_ptr<asio::steady_timer>> timers_;
};

}  // namespace zolkavra::server::game
