/*
 * Gathers facts about the device into shared state and builds from them the record sent to the
 * servers. setup derives platform and format from the runtime's version text, and loadInfo asks
 * for two ids that arrive through callbacks. Until they do, summary carries a null id and lacks
 * the matching identifiers. Screen, network and detail values are read afresh at each call and not
 * stored. withoutDeviceId uses the ids received so far to strip a record before it is logged.
 */
#include "Device.h"

#include <cctype>
#include <cmath>
#include <ctime>

#include "foundation/utils/I18N.h"
#include "foundation/utils/JSONUtil.h"
#include "foundation/utils/LocalStorage.h"
#include "foundation/utils/Log.h"
#include "platform/core/Clock.h"
#include "platform/runtime/DeviceServices.h"
#include "platform/runtime/Runtime.h"

namespace zolkavra {

namespace {

// Mixed into the device id so that it is stable for this app on this device only.
constexpr const char* DEVICE_ID_SALT = "qorvendalix";

// The ids here serve two ends: they are sent in summary, and they are the search texts for
// withoutDeviceId.
struct State {
    std::string provider, platform, format, id;
    Value identifiers = Value::object();
    Fn<void()> onComplete;
};

State& state() {
    static State s;
    return s;
}

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Removes in place each text that contains secret, at any depth of records and lists. The secret
// must not be empty, since an empty text is found in every string and all texts would go. Record
// keys are not looked at, and a bare string passed as v stays as it is.
void scrub(Value& v, const std::string& secret) {
    auto holds = [&](const Value& x) {
        return x.is_string() && x.get_ref<const std::string&>().find(secret) != std::string::npos;
    };
    if (!v.is_object() && !v.is_array()) return;
    for (auto it = v.begin(); it != v.end();) {
        if (holds(*it)) {
            // erase returns the element after the removed one, so the iterator moves on by itself
            // here and is stepped in the other branch alone.
            it = v.erase(it);
        } else {
            scrub(*it, secret);
            ++it;
        }
    }
}

}  // namespace

// The first three characters choose the branch, whatever their case; a text that starts with
// neither IOS nor AND counts as desktop.
void Device::setup() {
    auto& s = state();
    const std::string prefix = upper(platform::Runtime::get().versionText.substr(0, 3));
    if (prefix == "IOS") {
        s.provider = "Apple";
        s.platform = "IOS";
        s.format = os().find("Pad") != std::string::npos ? FORMAT_TABLET : FORMAT_PHONE;
    } else if (prefix == "AND") {
        s.provider = "Google";
        s.platform = "ANDROID";
        const int dpi = screenDPI();
        // Width in inches: 1600 pixels at 320 dpi is exactly 5 and a tablet, 1080 at 420 is about
        // 2.6 and a phone. An unknown density of 0 counts as a phone and is kept out of the
        // division.
        const bool large = dpi > 0 && static_cast<double>(screenWidth()) / dpi >= 5;
        s.format = large ? FORMAT_TABLET : FORMAT_PHONE;
    } else {
        const auto& params = platform::Runtime::get().parameters();
        auto it = params.find("provider");
        s.provider = it != params.end() && !it->second.empty() ? it->second : "Other";
        s.platform = "DESKTOP";
        s.format = FORMAT_MONITOR;
    }
    // This edition is built for one store, whatever the device.
    s.provider = "Radova";
}

void Device::loadInfo(const Fn<void()>& onComplete) {
    // Stored before the requests, so that an answer given during the call already finds it. A
    // second loadInfo before the device id arrives replaces the first callback.
    state().onComplete = onComplete;
    platform::DeviceServices::requestAdvertisingId([](std::string id) { handleAdvertisingId(id); });
    platform::DeviceServices::requestDeviceId(DEVICE_ID_SALT, [](std::string id) { handleDeviceId(id); });
}

// onComplete does not wait for this id, so a summary built there may still lack "gaid".
void Device::handleAdvertisingId(const std::string& id) { addIdentifier("gaid", id); }

void Device::handleDeviceId(const std::string& id) {
    auto& s = state();
    // Set before the log line below, because withoutDeviceId can strip the id only once it is
    // known here.
    s.id = id;
    LocalStorage::setGlobalOption("deviceId", id);
    addIdentifier("deviceId", id);
    Log::debug("[Device::handleDeviceId]", JSONUtil::encode(withoutDeviceId(summary())));
    // Taken out of the state before it runs: a repeated answer does not call it again, and a
    // loadInfo started inside it keeps its own callback.
    Fn<void()> done = std::move(s.onComplete);
    s.onComplete = nullptr;
    if (done) done();
}

void Device::addIdentifier(const std::string& name, const std::string& id) { state().identifiers[name] = id; }

const std::string& Device::provider() { return state().provider; }
const std::string& Device::platform() { return state().platform; }
const std::string& Device::format() { return state().format; }
const std::string& Device::id() { return state().id; }
const Value& Device::identifiers() { return state().identifiers; }

bool Device::isMobile() { return true; }

std::string Device::os() { return platform::DeviceServices::os(); }

int Device::screenWidth() { return static_cast<int>(std::lround(platform::DeviceServices::displayMetrics().screenWidth)); }
int Device::screenHeight() {
    return static_cast<int>(std::lround(platform::DeviceServices::displayMetrics().screenHeight));
}
int Device::screenDPI() { return static_cast<int>(std::lround(platform::DeviceServices::displayMetrics().screenDPI)); }

std::string Device::runtimeVersion() {
    std::string out, group;
    // The added space closes the last group of digits; without it "LNX 32,0,0,100" would give
    // "32.0.0".
    for (char c : platform::Runtime::get().versionText + " ") {
        if (std::isdigit(static_cast<unsigned char>(c))) {
            group += c;
        } else if (!group.empty()) {
            out += (out.empty() ? "" : ".") + group;
            group.clear();
        }
    }
    return out;
}

int Device::networkType() { return platform::DeviceServices::networkType(); }

Value Device::details() {
    auto d = platform::DeviceServices::deviceDetails();
    return Value{{"model", d.model},
                 {"name", d.name},
                 {"availableMemory", d.availableMemory},
                 {"totalMemory", d.totalMemory},
                 {"year", d.year},
                 {"os", d.os}};
}

// Builds the record from the state and the platform at the moment of the call, so call it again
// after an id has arrived instead of keeping an old copy.
Value Device::summary() {
    const double wallMs = platform::clock().wallMs();
    // Whole seconds since the epoch, in UTC despite the name; the zone goes separately in
    // timeOffset.
    const auto localTime = static_cast<std::int64_t>(std::floor(wallMs / 1000));
    std::time_t t = static_cast<std::time_t>(localTime);
    std::tm local{};
    // Fills the local struct and not the C library's shared one; it is needed for the zone offset,
    // daylight saving included.
    localtime_r(&t, &local);

    Value s = Value::object();
    s["provider"] = provider();
    s["platform"] = platform();
    s["format"] = format();
    s["isMobile"] = isMobile();
    s["os"] = os();
    s["screenWidth"] = screenWidth();
    s["screenHeight"] = screenHeight();
    s["screenDPI"] = screenDPI();
    s["runtimeVersion"] = runtimeVersion();
    // Null, not an empty text, marks an id that has not arrived.
    s["id"] = id().empty() ? Value() : Value(id());
    s["networkType"] = networkType();
    s["details"] = details();
    s["identifiers"] = identifiers();
    s["locale"] = I18N::deviceLocale();
    s["localTime"] = localTime;
    // UTC minus local time: -210 at UTC+3:30.
    s["timeOffset"] = static_cast<int>(-local.tm_gmtoff / 60);
    return s;
}

// Works on a copy, so the record about to be sent keeps its ids. A text that merely contains an id
// is dropped whole, not cut: with the id "abc", the entry "x-abc-y" disappears with its key.
Value Device::withoutDeviceId(const Value& record) {
    Value copy = record;
    // An empty id would match every text and empty the record of them; the loop below checks for
    // the same reason.
    if (!state().id.empty()) scrub(copy, state().id);
    // The advertising id (identifiers.gaid) is as personal as the device id.
    for (const auto& id : state().identifiers)
        if (id.is_string() && !id.get_ref<const std::string&>().empty()) scrub(copy, id.get_ref<const std::string&>());
    return copy;
}

}  // namespace zolkavra
