#include "HealthTracker.h"

#include <cmath>
#include <cstdio>
#include <optional>

#include "foundation/timer/EventTimer.h"
#include "foundation/timer/Updater.h"
#include "foundation/utils/Config.h"
#include "foundation/utils/JSONUtil.h"
#include "foundation/utils/LocalStorage.h"
#include "foundation/utils/Log.h"
#include "foundation/utils/ValueUtil.h"

namespace zolkavra {

namespace {

struct Settings {
    double bufferSize = HealthTracker::DEFAULT_BUFFER_SIZE;
    double interval = HealthTracker::DEFAULT_INTERVAL;
    bool debug = false;
};

struct State {
    Settings settings;
    EventTimer::Id pulseId = 0;
    long long frames = 0;
    bool initialized = false;
    bool pulsePaused = false;
};

State& state() {
    static State s;
    return s;
}

bool isTrue(const Value& v) { return v.is_boolean() && v.get<bool>(); }

// A whole number of at least 1 from the setting, else the default (0 and absent mean
// the default; fractions are cut as the scheduler cuts them).
double wholeSetting(const Value& v, double defaultValue) {
    auto n = ValueUtil::number(v);
    if (!n || !std::isfinite(*n)) return defaultValue;
    double whole = std::trunc(*n);
    return whole >= 1 ? whole : defaultValue;
}

// The settings when the tracker is enabled. A text that is no JSON record turns it off
// like a missing one: the loading page's start-up must go on.
std::optional<Settings> readSettings() {
    const Value& raw = Config::getObject(HealthTracker::CONFIG_KEY);
    Value config;
    if (raw.is_string()) {
        try {
            config = JSONUtil::decode(raw.get<std::string>());
        } catch (const JSONUtil::DecodeError&) {
            // The value itself stays out of the log, as every configuration value does.
            Log::warning("[HealthTracker::init] configuration is not JSON: tracker off");
            return std::nullopt;
        }
    } else {
        config = raw;
    }
    if (!config.is_object() || !isTrue(ValueUtil::field(config, "enabled"))) return std::nullopt;
    Settings s;
    s.bufferSize = wholeSetting(ValueUtil::field(config, "bufferSize"), HealthTracker::DEFAULT_BUFFER_SIZE);
    s.interval = wholeSetting(ValueUtil::field(config, "interval"), HealthTracker::DEFAULT_INTERVAL);
    s.debug = isTrue(ValueUtil::field(config, "debug"));
    return s;
}

// The stored record, with a record under "data" and a list under "pulses" whatever the
// store held.
Value readRecord() {
    Value record = LocalStorage::getGlobalOption(HealthTracker::STORAGE_KEY);
    if (!record.is_object()) record = Value::object();
    if (!record["pulses"].is_array()) record["pulses"] = Value::array();
    if (!record["data"].is_object()) record["data"] = Value::object();
    return record;
}

void storeRecord(const Value& record) { LocalStorage::setGlobalOption(HealthTracker::STORAGE_KEY, record); }

// Hours (not capped), minutes and seconds, each at least two digits.
std::string durationText(long long seconds) {
    if (seconds < 0) seconds = 0;
    char buf[48];
    std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return buf;
}

long long cut(double v) { return std::isfinite(v) ? static_cast<long long>(std::trunc(v)) : 0; }

}  // namespace

void HealthTracker::init() {
    auto& s = state();
    // A second init would pulse twice and take its own fresh record for a freeze.
    if (s.initialized) return;
    auto settings = readSettings();
    if (!settings) return;
    s.settings = *settings;
    s.pulseId = Updater::timer().addInterval(s.settings.interval, 0, fn(&HealthTracker::pulse), nullptr);
    Updater::addListener(fn(&HealthTracker::countFrame));
    s.initialized = true;

    checkPrevious();

    Value record = Value::object();
    record["pulses"] = Value::array();
    record["data"] = Value{{"status", "foreground"}};
    storeRecord(record);
    setData("sessionId", sessionIdSource ? sessionIdSource() : std::string());
}

void HealthTracker::checkPrevious() {
    const Value previous = LocalStorage::getGlobalOption(STORAGE_KEY);
    const Value& data = ValueUtil::field(previous, "data");
    if (ValueUtil::field(data, "status") != "foreground") return;
    Log::debug("[HealthTracker::check] error detected");
    const Value& view = ValueUtil::field(data, "view");
    if (freezeReporter) freezeReporter(view.is_null() ? std::string() : ValueUtil::text(view));
}

void HealthTracker::setData(const std::string& key, const Value& value) {
    if (!state().initialized) return;
    Value record = readRecord();
    record["data"][key] = value;
    storeRecord(record);
}

void HealthTracker::dump() {
    if (!state().initialized) return;
    const Value record = readRecord();
    const std::string head = "[HealthTracker::dump] ";
    Log::debug(head + std::string(98, '#'));
    Log::debug(head + JSONUtil::encode(record["data"]));
    Log::debug(head + std::string(98, '-'));
    for (const Value& pulse : record["pulses"]) Log::debug(head + JSONUtil::encode(pulse));
    Log::debug(head + std::string(98, '#'));
}

void HealthTracker::onAppStatus(bool active) {
    auto& s = state();
    if (!s.initialized) return;
    EventTimer& timer = Updater::timer();
    // Only the first of several pauses measures the time left (deactivate then suspend
    // both arrive), and only a paused pulse is resumed: a repeated status leaves the
    // pulse where it is.
    if (active) {
        if (s.pulsePaused) timer.resumeEvent(s.pulseId);
        s.pulsePaused = false;
        Updater::addListener(fn(&HealthTracker::countFrame));
    } else {
        if (!s.pulsePaused) timer.pauseEvent(s.pulseId);
        s.pulsePaused = true;
        Updater::removeListener(fn(&HealthTracker::countFrame));
    }
    setData("status", active ? "foreground" : "background");
}

bool HealthTracker::initialized() { return state().initialized; }

void HealthTracker::countFrame() { ++state().frames; }

void HealthTracker::pulse() {
    auto& s = state();
    Value pulse = Value::object();
    pulse["time"] = Updater::getTimeString();
    // The timer clock at the start of this frame.
    pulse["uptime"] = durationText(cut(std::floor((Updater::totalTime() - Updater::offsetTime()) / 1000)));
    pulse["fps"] = std::llround(static_cast<double>(s.frames) * 1000 / s.settings.interval);
    pulse["memory"] = std::to_string(cut(Updater::totalMemory() / 1048576)) + "MB";
    pulse["avgCallTime"] = cut(callTimeSource ? callTimeSource() : 0);
    s.frames = 0;
    if (s.settings.debug) Log::debug("[HealthTracker::pulse]", JSONUtil::encode(pulse));

    Value record = readRecord();
    Value& pulses = record["pulses"];
    pulses.push_back(std::move(pulse));
    while (static_cast<double>(pulses.size()) > s.settings.bufferSize) pulses.erase(pulses.begin());
    storeRecord(record);
}

}  // namespace zolkavra
