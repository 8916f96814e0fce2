#pragma once
// Facts about the device that the app sends to its servers and lays out by: provider,
// platform, format, screen, network, device details and the salted device id.
// The salted id is the whole credential of a guest login: it never reaches the log.
#include <string>

#include "platform/core/Fn.h"
#include "platform/core/Value.h"

namespace zolkavra {

class Device {
public:
    static constexpr const char* FORMAT_MONITOR = "monitor";
    static constexpr const char* FORMAT_PHONE = "phone";
    static constexpr const char* FORMAT_TABLET = "tablet";
    static constexpr int NETWORK_NONE = 0;
    static constexpr int NETWORK_WIFI = 1;
    static constexpr int NETWORK_MOBILE = 2;
    static constexpr int NETWORK_DESKTOP = 3;

    // Provider, platform and format from the runtime's version prefix.
    static void setup();
    // Asks for the advertising id and the salted device id; onComplete runs once, when
    // the device id has arrived (never, if it never does).
    static void loadInfo(const Fn<void()>& onComplete);
    static void addIdentifier(const std::string& name, const std::string& id);

    static const std::string& provider();
    static const std::string& platform();  // "IOS", "ANDROID" or "DESKTOP"
    static const std::string& format();
    // The salted device id; empty until the extension has answered.
    static const std::string& id();
    // "gaid" and "deviceId", as they arrive.
    static const Value& identifiers();

    // Read from the platform at each access.
    static bool isMobile();
    static std::string os();
    static int screenWidth();
    static int screenHeight();
    static int screenDPI();
    static std::string runtimeVersion();  // "32.0.0.100" for "LNX 32,0,0,100"
    static int networkType();
    static Value details();
    // The body of the configuration request; a new record at each read.
    static Value summary();

    // A copy of a record fit for the log: every text holding the device id or the
    // advertising id (the ids themselves, identifiers.deviceId and identifiers.gaid, a
    // JSON text carrying one) is left out.
    static Value withoutDeviceId(const Value& record);

private:
    static void handleAdvertisingId(const std::string& id);
    static void handleDeviceId(const std::string& id);
};

}  // namespace zolkavra
