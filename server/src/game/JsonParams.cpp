/*
 * Turns one message parameter into a whole number, or none when it is missing or something else.
 */
#include "JsonParams.h"

#include <cmath>

#include "TextNumber.h"

namespace zolkavra::server::game {

std::optional<long long> JsonParams::whole(const Json& params, const char* key) {
    if (!params.is_object()) return std::nullopt;
    const auto at = params.find(key);
    if (at == params.end()) return std::nullopt;
    if (at->is_number_integer()) return at->get<long long>();
    if (at->is_number_float()) {
        const double value = at->get<double>();
        // 3.0 gives 3 and 3.5 gives none; below 1e15 a double holds whole numbers exactly and the
        // cast cannot overflow.
        if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15) return static_cast<long long>(value);
        return std::nullopt;
    }
    if (at->is_string()) return readInt(at->get<std::string>());
    return std::nullopt;
}

}  // namespace zolkavra::server::game
