#pragma once
// The settings that the game's HTTP server hands out: one flat map of keys to values,
// read with typed getters whose defaults stand at each call site. Also carries the
// tester-mode flag. Values are never logged; only key names are.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/core/Fn.h"
#include "platform/core/Value.h"

namespace zolkavra {

class Config {
public:
    // Posts url with params and merges the answer into the values. onComplete() on
    // success; onError(code) once a second attempt, 5000 ms after the first error, failed.
    static void load(const std::string& url, Value params = nullptr, const Fn<void()>& onComplete = nullptr,
                     const Fn<void(const Value&)>& onError = nullptr);
    // The call layer's answer to the post: a decoded answer, or an error {msg, code}.
    static void onLoadingComplete(const Value& answer);
    static void onLoadingError(const Value& error);

    // What sends a configuration request: the call layer installs itself here at its
    // set-up (utils must not depend on network). Without one, every request fails at once.
    using Transport = std::function<void(const std::string& url, const Value& params)>;
    static inline Transport transport;
    // Called with "server.url" each time an answer holds it: the call layer's base URL.
    static inline std::function<void(const std::string& baseUrl)> onBaseUrl;

    static constexpr const char* ERROR_INVALID = "config_invalid";
    static constexpr const char* ERROR_NO_TRANSPORT = "config_no_transport";

    // Texts as they are, numbers by their text, booleans "true" or "false".
    static std::string getStr(const std::string& id, const std::string& defaultValue = "");
    // Texts by the decimal reading (blanks around allowed, empty reads 0), booleans 1 or 0.
    static double getNum(const std::string& id, double defaultValue = 0);
    // getNum cut toward zero to 32 bits.
    static std::int32_t getInt(const std::string& id, std::int32_t defaultValue = 0);
    // True for the texts TRUE, 1, Y and ON in any case (and the boolean true).
    static bool getBoolean(const std::string& id, bool defaultValue = false);
    // The stored value unchanged, or null.
    static const Value& getObject(const std::string& id);
    static bool exists(const std::string& id);
    static void setValue(const std::string& key, const Value& value);
    static void deleteValue(const std::string& key);
    static const Value& values();

    // Tester mode, kept as the global option "_trusted".
    static bool trusted();
    static void setTrusted(bool trusted);

private:
    static void send(const std::string& url, Value params);
    static void retry();
};

}  // namespace zolkavra
