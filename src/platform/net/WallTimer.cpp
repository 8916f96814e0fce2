#include "platform/net/WallTimer.h"

#include <exception>
#include <map>
#include <unordered_map>
#include <utility>

#include "platform/core/Clock.h"
#include "platform/runtime/Runtime.h"

namespace zolkavra::platform {

namespace {

struct Due {
    double at;
    std::uint64_t id;  // timers due at the same time fire in the order they were started
    bool operator<(const Due& o) const { return at < o.at || (at == o.at && id < o.id); }
};

struct Timers {
    std::uint64_t lastId = 0;
    std::map<Due, std::function<void()>> byDue;
    std::unordered_map<std::uint64_t, double> dueOf;
};

Timers& timers() {
    static Timers t;
    return t;
}

}  // namespace

std::uint64_t WallTimer::start(double delayMs, std::function<void()> f) {
    Timers& t = timers();
    const std::uint64_t id = ++t.lastId;
    // A negative or unreadable delay means as soon as possible.
    const double at = clock().runtimeMs() + (delayMs > 0 ? delayMs : 0);
    t.byDue.emplace(Due{at, id}, std::move(f));
    t.dueOf.emplace(id, at);
    return id;
}

void WallTimer::cancel(std::uint64_t id) {
    Timers& t = timers();
    auto it = t.dueOf.find(id);
    if (it == t.dueOf.end()) return;
    t.byDue.erase(Due{it->second, id});
    t.dueOf.erase(it);
}

void WallTimer::poll() {
    Timers& t = timers();
    const double now = clock().runtimeMs();
    // One timer at a time: a callback may start or cancel others, the map stays current.
    while (!t.byDue.empty() && t.byDue.begin()->first.at <= now) {
        auto node = t.byDue.extract(t.byDue.begin());
        t.dueOf.erase(node.key().id);
        try {
            if (node.mapped()) node.mapped()();
        } catch (...) {
            Runtime::get().reportUncaughtError(std::current_exception());
        }
    }
}

std::size_t WallTimer::pending() { return timers().dueOf.size(); }

}  // namespace zolkavra::platform
