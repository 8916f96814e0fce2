#pragma once
// The open record of the app: route data, call answers, server messages, options.
// Ordered so that records keep the field order they were built in (form fields, links).
// JSON text becomes a value through ValueParser (JSONUtil::decode above the platform)
// only: it bounds the nesting and reads big records in linear time. Finding a key in
// a record is still a scan, fine for the few look-ups the app makes per record.
#include <nlohmann/json.hpp>

namespace zolkavra {
using Value = nlohmann::ordered_json;
}
