#include "view/game/MatchInbox.h"

#include "foundation/timer/EventTimer.h"
#include "foundation/timer/Updater.h"
#include "platform/core/Fn.h"

namespace zolkavra {

namespace {
constexpr const char* CREATE_GAME = "createGame";
}

MatchInbox::MatchInbox(Handler handler) : handler_(std::move(handler)) {}

MatchInbox::~MatchInbox() = default;

void MatchInbox::receive(const std::string& command, const Value& params) {
    if (command == CREATE_GAME || waiting()) {
        queue_.emplace_back(command, params);
        if (!waiting()) schedule();
        return;
    }
    if (handler_) handler_(command, params);
}

void MatchInbox::clear() {
    queue_.clear();
    if (scheduled_ != 0) Updater::timer().clearEvent(scheduled_);
    scheduled_ = 0;
}

void MatchInbox::schedule() { scheduled_ = Updater::timer().addEventNextFrame(fn(this, &MatchInbox::flush)); }

void MatchInbox::flush() {
    scheduled_ = 0;
    // A handler may end the match, and with it this inbox.
    auto alive = lifeToken();
    bool first = true;
    while (!queue_.empty()) {
        // A later "createGame" waits for a frame of its own, the rest behind it.
        if (!first && queue_.front().first == CREATE_GAME) {
            schedule();
            return;
        }
        first = false;
        auto [command, params] = std::move(queue_.front());
        queue_.pop_front();
        if (handler_) handler_(command, params);
        if (alive.expired()) return;
    }
}

}  // namespace zolkavra
