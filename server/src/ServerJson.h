#pragma once
// The server's JSON type: records keep their field order, as the app's do.
#include <nlohmann/json.hpp>

namespace zolkavra::server {

using Json = nlohmann::ordered_json;

// JSON text that never throws on bytes that are not UTF-8 (they come from outside).
inline std::string toJsonText(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace zolkavra::server
