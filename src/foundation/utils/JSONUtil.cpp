#include "JSONUtil.h"

namespace zolkavra {

namespace {

// The deepest nesting of records and lists, strings skipped; stops past `limit`.
int nesting(std::string_view text, int limit) {
    int depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') inString = true;
        else if (c == '[' || c == '{') {
            if (++depth > deepest && (deepest = depth) > limit) break;
        } else if (c == ']' || c == '}') --depth;
    }
    return deepest;
}

}  // namespace

std::string JSONUtil::encode(const Value& value) { return value.dump(-1, ' ', false, Value::error_handler_t::replace); }

Value JSONUtil::decode(std::string_view text) {
    if (nesting(text, MAX_DEPTH) > MAX_DEPTH)
        throw DecodeError("nesting deeper than " + std::to_string(MAX_DEPTH) + " levels");
    try {
        return Value::parse(text);
    } catch (const Value::exception& e) {
        throw DecodeError(e.what());
    }
}

}  // namespace zolkavra
