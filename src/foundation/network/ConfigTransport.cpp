/*
 * Points two hooks of Config at the call layer: one posts a request with Config's own handlers,
 * the other passes on a base URL.
 */
#include "ConfigTransport.h"

#include "CallManager.h"
#include "foundation/utils/Config.h"

namespace zolkavra {

void ConfigTransport::install() {
    Config::transport = &ConfigTransport::send;
    Config::onBaseUrl = &CallManager::setBaseUrl;
}

void ConfigTransport::send(const std::string& url, const Value& params) {
    CallManager::httpPost(url, params, fn(&Config::onLoadingComplete), fn(&Config::onLoadingError));
}

}  // namespace zolkavra
