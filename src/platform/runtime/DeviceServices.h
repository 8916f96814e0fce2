#pragma once
// The phone's native device extensions as this desktop stands in for them: display
// metrics, the core mobile services (network type, device details) and the device-id
// extension (advertising id, salted device id). The id extension answers on the next
// frame, between frames as a phone's would; a test can hold its answers back.
#include <functional>
#include <string>
#include <vector>

namespace zolkavra::platform {

struct DisplayMetrics {
    double screenWidth = 540;   // pixels
    double screenHeight = 960;  // pixels
    double screenDPI = 240;     // dots per inch
};

struct DeviceDetails {
    std::string model;
    std::string name;
    double availableMemory = 0;  // bytes
    double totalMemory = 0;      // bytes
    int year = 0;                // device year class
    std::string os;
};

class DeviceServices {
public:
    static constexpr int NETWORK_NONE = 0;
    static constexpr int NETWORK_WIFI = 1;
    static constexpr int NETWORK_MOBILE = 2;
    static constexpr int NETWORK_DESKTOP = 3;

    enum class Request { AdvertisingId, DeviceId };

    // Display metrics; the launcher sets them from its options.
    static DisplayMetrics displayMetrics();
    static void setDisplayMetrics(const DisplayMetrics& m);

    // The operating system's name and version ("Linux 6.1.0-18-amd64"); a set text
    // stands in for it (an empty one goes back to the real system's).
    static std::string os();
    static void setOs(const std::string& os);

    // Core mobile services. The start is recorded; the facts can be read at any time.
    static void startCoreMobileServices();
    static int coreMobileServicesStarts();
    // NETWORK_DESKTOP on a desktop unless a test or the launcher set another.
    static int networkType();
    static void setNetworkType(int type);
    static DeviceDetails deviceDetails();

    // Device-id extension. Each request is answered once, on the next frame.
    static void requestAdvertisingId(std::function<void(std::string)> onAnswer);
    static void requestDeviceId(const std::string& salt, std::function<void(std::string)> onAnswer);
    // The id a device-id request with this salt answers: stable for this machine,
    // user and salt, and unlike for another salt.
    static std::string deviceIdFor(const std::string& salt);
    static void setAdvertisingId(const std::string& id);

    // Test switch: while held, answers of that kind wait (forever, if never released);
    // releasing posts the waiting ones for the next frame, in request order.
    static void holdAnswers(Request kind, bool hold = true);
    static int heldAnswers(Request kind);
    // Requests made so far, and the salts that came with the device-id requests.
    static int requests(Request kind);
    static const std::vector<std::string>& deviceIdSalts();
};

}  // namespace zolkavra::platform
