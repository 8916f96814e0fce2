#pragma once
// The open record of the app: route data, call answers, server messages, options.
// Ordered so that records keep the field order they were built in (form fields, links).
#include <nlohmann/json.hpp>

namespace zolkavra {
using Value = nlohmann::ordered_json;
}
