/*
 * Answers device questions from the Linux host and from values set by callers, all held in one
 * process-wide state. Machine details are read afresh from the system at each call. The two id
 * requests count themselves, work out the id at once and pass a closure to answer, which posts it
 * to the runtime or parks it while that kind is held. Releasing a hold moves the parked closures
 * to the runtime's queue.
 */
#include "platform/runtime/DeviceServices.h"

#include <openssl/evp.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <utility>

#include "platform/runtime/Runtime.h"

namespace zolkavra::platform {

namespace {

// Parked closures already carry their id, so a later setAdvertisingId does not change an answer
// that is waiting.
struct Held {
    bool hold = false;
    std::vector<std::function<void()>> answers;
};

struct State {
    DisplayMetrics metrics;
    std::string os;
    int networkType = DeviceServices::NETWORK_DESKTOP;
    int coreStarts = 0;
    std::string advertisingId;
    // Tells an empty id that was set from none set: after setAdvertisingId("") a request answers
    // the empty text, not the derived id.
    bool advertisingIdSet = false;
    Held held[2];
    int requests[2] = {0, 0};
    std::vector<std::string> salts;
};

State& state() {
    static State s;
    return s;
}

// Index into the two-element held and requests arrays. A further kind would need wider arrays and
// its own case here, or it would share slot 1.
int slot(DeviceServices::Request kind) { return kind == DeviceServices::Request::AdvertisingId ? 0 : 1; }

std::string trim(const std::string& s) {
    auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return "";
    auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// A file that cannot be opened and a blank first line both give empty text, which is what callers
// test before falling back.
std::string readFirstLine(const char* path) {
    std::ifstream in(path);
    std::string line;
    if (in) std::getline(in, line);
    return trim(line);
}

std::string hostName() {
    char buf[256] = {};
    // One byte of the zeroed buffer is withheld, so the text stays terminated even when a long
    // name is cut.
    if (gethostname(buf, sizeof buf - 1) != 0) return "";
    return buf;
}

// What stays the same for this installation: the machine id, else the host name.
std::string machineId() {
    std::string id = readFirstLine("/etc/machine-id");
    if (id.empty()) id = readFirstLine("/var/lib/dbus/machine-id");
    if (id.empty()) id = hostName();
    return id;
}

// Gives 64 lowercase digits for the 32-byte digest, high half of each byte first (0x3f becomes
// "3f"), or empty text when the digest call fails.
std::string sha256Hex(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &len, EVP_sha256(), nullptr) != 1) return "";
    static const char* hex = "0123456789abcdef";
    std::string out;
    out.reserve(len * 2);
    for (unsigned int i = 0; i < len; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 0xf];
    }
    return out;
}

// Memory figures of /proc/meminfo in bytes (the file gives kB).
double memInfo(const std::string& key) {
    std::ifstream in("/proc/meminfo");
    std::string line;
    while (std::getline(in, line)) {
        // The colon is part of the comparison, so a key cannot match a longer name that starts
        // with it. For "MemTotal: 8000 kB" the rest reads as 8000, giving 8192000 bytes.
        if (line.compare(0, key.size() + 1, key + ":") != 0) continue;
        std::istringstream ss(line.substr(key.size() + 1));
        double kb = 0;
        ss >> kb;
        return kb * 1024;
    }
    return 0;
}

// The year in which a phone with this much memory was typical.
int yearClass(double totalBytes) {
    const double mb = totalBytes / (1024 * 1024);
    // Zero means the memory could not be read and stays an unknown year. The limits below are
    // inclusive: 2048 MB gives 2014, and slightly more gives 2015.
    if (mb <= 0) return 0;
    if (mb <= 768) return 2011;
    if (mb <= 1024) return 2012;
    if (mb <= 1536) return 2013;
    if (mb <= 2048) return 2014;
    if (mb <= 3072) return 2015;
    return 2016;
}

// The hold counts at the moment of the request. Posting instead of calling keeps the callback from
// running inside the caller's own request.
void answer(DeviceServices::Request kind, std::function<void()> f) {
    Held& h = state().held[slot(kind)];
    if (h.hold) h.answers.push_back(std::move(f));
    else Runtime::get().post(std::move(f));
}

}  // namespace

DisplayMetrics DeviceServices::displayMetrics() { return state().metrics; }
void DeviceServices::setDisplayMetrics(const DisplayMetrics& m) { state().metrics = m; }

std::string DeviceServices::os() {
    if (!state().os.empty()) return state().os;
    utsname u{};
    if (uname(&u) != 0) return "Linux";
    return std::string(u.sysname) + " " + u.release;
}

void DeviceServices::setOs(const std::string& os) { state().os = os; }

void DeviceServices::startCoreMobileServices() { ++state().coreStarts; }
int DeviceServices::coreMobileServicesStarts() { return state().coreStarts; }

int DeviceServices::networkType() { return state().networkType; }
void DeviceServices::setNetworkType(int type) { state().networkType = type; }

DeviceDetails DeviceServices::deviceDetails() {
    DeviceDetails d;
    d.model = readFirstLine("/sys/devices/virtual/dmi/id/product_name");
    if (d.model.empty()) d.model = "Desktop";
    d.name = hostName();
    d.availableMemory = memInfo("MemAvailable");
    d.totalMemory = memInfo("MemTotal");
    // Needs totalMemory filled in first.
    d.year = yearClass(d.totalMemory);
    d.os = os();
    return d;
}

std::string DeviceServices::deviceIdFor(const std::string& salt) {
    // The line breaks keep the parts apart: without them user 10 with salt "01" and user 100 with
    // salt "1" would both end in "1001" and share an id. Any change to this text changes every
    // device id.
    return sha256Hex(machineId() + "\n" + std::to_string(getuid()) + "\n" + salt);
}

void DeviceServices::setAdvertisingId(const std::string& id) {
    state().advertisingId = id;
    state().advertisingIdSet = true;
}

void DeviceServices::requestAdvertisingId(std::function<void(std::string)> onAnswer) {
    // Counted before the callback check, so a request without a callback still counts.
    ++state().requests[slot(Request::AdvertisingId)];
    if (!onAnswer) return;
    // A desktop has no advertising id of its own: a stable one in the usual 8-4-4-4-12 form.
    std::string id = state().advertisingId;
    if (!state().advertisingIdSet) {
        // The leading word keeps this text different from the one deviceIdFor hashes for an
        // ordinary salt.
        std::string h = sha256Hex("advertising\n" + machineId() + "\n" + std::to_string(getuid()));
        // Uses the first 32 of the 64 digits, cut at offsets 0, 8, 12, 16 and 20.
        id = h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) + "-" +
             h.substr(20, 12);
    }
    answer(Request::AdvertisingId, [f = std::move(onAnswer), id] { f(id); });
}

void DeviceServices::requestDeviceId(const std::string& salt, std::function<void(std::string)> onAnswer) {
    ++state().requests[slot(Request::DeviceId)];
    state().salts.push_back(salt);
    if (!onAnswer) return;
    answer(Request::DeviceId, [f = std::move(onAnswer), id = deviceIdFor(salt)] { f(id); });
}

void DeviceServices::holdAnswers(Request kind, bool hold) {
    Held& h = state().held[slot(kind)];
    h.hold = hold;
    // Holding again keeps the answers already waiting; those already posted are not called back.
    if (hold) return;
    auto waiting = std::move(h.answers);
    h.answers.clear();
    for (auto& f : waiting) Runtime::get().post(std::move(f));
}

int DeviceServices::heldAnswers(Request kind) { return static_cast<int>(state().held[slot(kind)].answers.size()); }

int DeviceServices::requests(Request kind) { return state().requests[slot(kind)]; }

const std::vector<std::string>& DeviceServices::deviceIdSalts() { return state().salts; }

}  // namespace zolkavra::platform
