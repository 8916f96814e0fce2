/*
 * Passes log lines to the installed sink, or holds them in order of arrival until
 * setPlatformLogSink hands them over.
 */
#include "platform/core/PlatformLog.h"

#include <utility>
#include <vector>

namespace zolkavra::platform {

namespace {
struct State {
    std::function<void(const std::string&, const std::string&)> sink;
    std::vector<std::pair<std::string, std::string>> pending;
};
// Built on first use, so lines logged while other files' statics are being set up find it ready.
State& state() {
    static State s;
    return s;
}
void emit(const char* level, const std::string& text) {
    auto& s = state();
    // Without a sink the first 1000 lines are kept and later ones dropped.
    if (s.sink) s.sink(level, text);
    else if (s.pending.size() < 1000) s.pending.emplace_back(level, text);
}
}  // namespace

void platformDebug(const std::string& text) { emit("Debug", text); }
void platformWarning(const std::string& text) { emit("Warning", text); }
void platformError(const std::string& text) { emit("Error", text); }

void setPlatformLogSink(std::function<void(const std::string&, const std::string&)> sink) {
    auto& s = state();
    s.sink = std::move(sink);
    if (!s.sink) return;
    // Taken out first, so that the loop walks a list of its own while the sink runs.
    auto pending = std::move(s.pending);
    s.pending.clear();
    for (auto& [level, text] : pending) s.sink(level, text);
}

}  // namespace zolkavra::platform
