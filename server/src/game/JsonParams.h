#pragma once
// The parameters of a client's extension message, read leniently as the app may send them.
#include <optional>

#include "ServerJson.h"

namespace zolkavra::server::game {

class JsonParams {
public:
    // A whole number from a JSON number (a float only when it is whole) or a text of digits.
    static std::optional<long long> whole(const Json& params, const char* key);
};

}  // namespace zolkavra::server::game
