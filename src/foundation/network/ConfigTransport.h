#pragma once
// Makes the configuration load post through the call layer: Config posts its request
// with CallManager::httpPost, hears the answer or the error, and a loaded "server.url"
// becomes the call layer's base URL. CallManager::setup installs it.
#include <string>

#include "platform/core/Value.h"

namespace zolkavra {

class ConfigTransport {
public:
    static void install();

private:
    static void send(const std::string& url, const Value& params);
};

}  // namespace zolkavra
