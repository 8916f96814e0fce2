/*
 * Keeps the settings in one shared map that a request, answered from outside, fills. load stores
 * the url and the callbacks, send adds the namespace and hands the parameters to the transport,
 * and the answer comes back through onLoadingComplete or onLoadingError. The state has room for
 * one load, so a new one replaces the callbacks of the one before. The first error sets a timer
 * that sends the same request again; the next error reports failure. The getters convert the
 * stored value at each call and treat null as absent.
 */
#include "Config.h"

#include <cctype>
#include <cmath>

#include "foundation/timer/EventTimer.h"
#include "foundation/timer/Updater.h"
#include "foundation/utils/Device.h"
#include "foundation/utils/JSONUtil.h"
#include "foundation/utils/LocalStorage.h"
#include "foundation/utils/Log.h"
#include "foundation/utils/ValueUtil.h"

namespace zolkavra {

namespace {

constexpr double RETRY_DELAY_MS = 5000;

struct State {
    Value values = Value::object();
    // The load in progress.
    std::string url;
    Value params;
    Fn<void()> onComplete;
    Fn<void(const Value&)> onError;
    // Further attempts left for the current load; load sets it to 1 and onLoadingError counts it
    // down.
    int retries = 0;
    // Timer event of the waiting retry, 0 when there is none.
    std::uint32_t retryEvent = 0;
};

State& state() {
    static State s;
    return s;
}

// Returns a reference in both cases: into the map, or to a shared null when the key is missing, so
// callers test is_null and need no lookup of their own.
const Value& stored(const std::string& id) {
    static const Value none;
    const auto& v = state().values;
    auto it = v.find(id);
    return it == v.end() ? none : *it;
}

// ECMAScript's ToInt32: cut toward zero, then wrapped into 32 bits.
std::int32_t toInt32(double d) {
    if (!std::isfinite(d)) return 0;
    // Two examples: 3000000000 stays below 2^32 and ends as -1294967296; -1 becomes 4294967295
    // here and turns back into -1 in the last cast.
    double t = std::fmod(std::trunc(d), 4294967296.0);
    if (t < 0) t += 4294967296.0;
    auto u = static_cast<std::uint32_t>(t);
    return static_cast<std::int32_t>(u);
}

}  // namespace

void Config::load(const std::string& url, Value params, const Fn<void()>& onComplete,
                  const Fn<void(const Value&)>& onError) {
    auto& s = state();
    // A retry of an earlier load would now post this load's request a second time.
    if (s.retryEvent) {
        Updater::timer().clearEvent(s.retryEvent);
        s.retryEvent = 0;
    }
    s.url = url;
    s.onComplete = onComplete;
    s.onError = onError;
    s.retries = 1;
    send(url, std::move(params));
}

void Config::send(const std::string& url, Value params) {
    // Null parameters become an empty record so that the namespace can be added below.
    if (params.is_null()) params = Value::object();
    const Value& nameSpace = LocalStorage::getGlobalOption("namespace", nullptr);
    if (ValueUtil::truthy(nameSpace) && params.is_object()) params["nameSpace"] = nameSpace;
    auto& s = state();
    // Kept with the namespace in it, for retry to send again.
    s.params = params;
    // The request carries the device summary; the device id stays out of the log.
    Log::debug("[Config::_load]", JSONUtil::encode(Device::withoutDeviceId(params)));
    // A missing transport takes the ordinary error path, so one installed before the retry fires
    // still gets the request.
    if (!transport) {
        onLoadingError(Value{{"msg", "no transport for the configuration request"}, {"code", ERROR_NO_TRANSPORT}});
        return;
    }
    transport(url, s.params);
}

void Config::retry() {
    auto& s = state();
    // The event has fired, so a later load must not try to clear it.
    s.retryEvent = 0;
    send(s.url, s.params);
}

void Config::onLoadingComplete(const Value& answer) {
    auto& s = state();
    // An answer that is no record (text that failed to parse, a list) holds no settings:
    // the load failed.
    if (!answer.is_object()) {
        onLoadingError(Value{{"msg", "the configuration answer is not a record"}, {"code", ERROR_INVALID}});
        return;
    }
    std::string keys;
    for (auto it = answer.begin(); it != answer.end(); ++it) keys += (keys.empty() ? "" : ",") + it.key();
    Log::debug("[Config::onLoadingComplete]", keys);
    // Merges: keys that the answer lacks keep their earlier values.
    for (auto it = answer.begin(); it != answer.end(); ++it) setValue(it.key(), it.value());
    // Looks in the merged values, so an url set earlier is announced again even when this answer
    // does not hold it.
    if (exists("server.url") && onBaseUrl) onBaseUrl(getStr("server.url"));
    // Forgotten before the call, so that a load started from it keeps its own callbacks.
    Fn<void()> done = std::move(s.onComplete);
    s.onComplete = nullptr;
    s.onError = nullptr;
    if (done) done();
}

void Config::onLoadingError(const Value& error) {
    auto& s = state();
    // The callbacks stay stored while a retry is pending; they are let go once no attempt is left.
    if (s.retries > 0) {
        --s.retries;
        s.retryEvent = Updater::timer().addEventFromNow(RETRY_DELAY_MS, Fn<void()>(&Config::retry));
        return;
    }
    Log::error("[Config::onLoadingError]", ValueUtil::field(error, "msg"));
    // Moved out before the call, so that a load started from the error callback keeps its own
    // callbacks.
    Fn<void(const Value&)> failed = std::move(s.onError);
    s.onComplete = nullptr;
    s.onError = nullptr;
    if (failed) failed(ValueUtil::field(error, "code"));
}

std::string Config::getStr(const std::string& id, const std::string& defaultValue) {
    const Value& v = stored(id);
    return v.is_null() ? defaultValue : ValueUtil::text(v);
}

double Config::getNum(const std::string& id, double defaultValue) {
    const Value& v = stored(id);
    if (v.is_null()) return defaultValue;
    auto n = ValueUtil::number(v);
    // A value with no numeric reading gives the default, just as a missing one does.
    return n && !std::isnan(*n) ? *n : defaultValue;
}

std::int32_t Config::getInt(const std::string& id, std::int32_t defaultValue) {
    const Value& v = stored(id);
    if (v.is_null()) return defaultValue;
    auto n = ValueUtil::number(v);
    return n && !std::isnan(*n) ? toInt32(*n) : defaultValue;
}

// The default covers a missing or null value and nothing else: a stored text outside the accepted
// list, such as "yes" or "2", reads as false even when the default is true.
bool Config::getBoolean(const std::string& id, bool defaultValue) {
    const Value& v = stored(id);
    if (v.is_null()) return defaultValue;
    if (v.is_boolean() && !v.get<bool>()) return false;
    if (v.is_number() && v.get<double>() == 0) return false;
    std::string t = ValueUtil::text(v);
    if (t.empty()) return false;
    for (char& c : t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return t == "TRUE" || t == "1" || t == "Y" || t == "ON";
}

// The reference may point into the live map: copy the value before setting or deleting that key.
const Value& Config::getObject(const std::string& id) { return stored(id); }

bool Config::exists(const std::string& id) { return !stored(id).is_null(); }

// Storing null keeps the key in values(), but exists then says false and the typed getters return
// their defaults.
void Config::setValue(const std::string& key, const Value& value) {
    if (key.empty()) return;
    state().values[key] = value;
}

void Config::deleteValue(const std::string& key) {
    if (key.empty()) return;
    state().values.erase(key);
}

const Value& Config::values() { return state().values; }

bool Config::trusted() { return ValueUtil::truthy(LocalStorage::getGlobalOption("_trusted", false)); }

void Config::setTrusted(bool trusted) { LocalStorage::setGlobalOption("_trusted", trusted); }

}  // namespace zolkavra
