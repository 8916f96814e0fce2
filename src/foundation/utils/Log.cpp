#include "Log.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "foundation/timer/Updater.h"
#include "foundation/utils/ValueUtil.h"
#include "platform/core/PlatformLog.h"
#include "platform/runtime/Runtime.h"

namespace zolkavra {

namespace {

std::deque<std::string>& lines() {
    static std::deque<std::string> b;
    return b;
}

// "[hh:mm:ss-mmm]" of the app clock in local time.
std::string stamp() {
    double ms = std::floor(Updater::totalTime());
    if (!std::isfinite(ms)) ms = 0;
    double secs = std::floor(ms / 1000);
    int millis = static_cast<int>(ms - secs * 1000);
    std::time_t t = static_cast<std::time_t>(secs);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::snprintf(buf, sizeof buf, "[%02d:%02d:%02d-%03d]", tm.tm_hour, tm.tm_min, tm.tm_sec, millis);
    return buf;
}

}  // namespace

Signal<const std::string&>& Log::added() {
    static Signal<const std::string&> s;
    return s;
}

const std::deque<std::string>& Log::buffer() { return lines(); }

std::string Log::text(const Value& v) {
    // A record or list is named, never written out: what it holds (answers, options,
    // ids) is not the log's to keep. A caller that wants the content encodes it.
    if (v.is_object()) return "[object Object]";
    if (v.is_array()) return "[object Array]";
    return ValueUtil::text(v);
}

void Log::add(const std::string& message, const std::string& level) { addString(level + ":" + stamp() + message); }

void Log::add(const char* message, const std::string& level) { add(text(message), level); }

void Log::add(const Value& message, const std::string& level) { add(text(message), level); }

void Log::addString(const std::string& line) {
    auto& b = lines();
    b.push_back(line);
    // The caller's text, not the buffer's: a listener that logs may move the buffer on.
    added().dispatch(line);
    if (bufferSize > 0 && b.size() >= static_cast<std::size_t>(bufferSize)) b.pop_front();
}

std::string Log::bufferToString() {
    std::string out;
    const auto& b = lines();
    for (std::size_t i = 0; i < b.size(); ++i) {
        if (i > 0) out += '\n';
        out += b[i];
    }
    return out;
}

Value Log::withoutLinkQueries(const Value& v) {
    if (v.is_string()) {
        const auto& t = v.get_ref<const std::string&>();
        const auto link = t.find("://");
        if (link == std::string::npos) return v;
        return t.substr(0, t.find_first_of("?#", link));
    }
    if (!v.is_structured()) return v;
    Value copy = v;
    for (auto& item : copy) item = withoutLinkQueries(item);
    return copy;
}

void Log::copyBufferToClipboard() { platform::Runtime::get().setClipboardText(bufferToString()); }

void Log::installPlatformSink() {
    platform::setPlatformLogSink([](const std::string& level, const std::string& message) {
        if (level == LEVEL_ERROR) error(message);
        else if (level == LEVEL_DEBUG) debug(message);
        else warning(message);
    });
}

}  // namespace zolkavra
