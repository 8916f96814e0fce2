/*
 * Writes a Value as compact JSON text and reads such text back. encode walks the tree with a stack
 * of its own and hands each leaf to writeLeaf, which writes the common cases directly and leaves
 * the rest to the library's writer. decode turns the parser's error into DecodeError, the one type
 * its callers need to catch.
 */
#include "JSONUtil.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <vector>

#include "foundation/utils/ValueUtil.h"

namespace zolkavra {

namespace {

// No indentation, and valid non-ASCII characters stay as they are; with the replace handler bad
// UTF-8 does not throw.
std::string libraryText(const Value& v) { return v.dump(-1, ' ', false, Value::error_handler_t::replace); }

// Printable ASCII without quote or backslash is written as it is; every other text goes
// through the library's writer, which escapes and replaces bytes that are not UTF-8.
bool plain(const std::string& s) {
    for (unsigned char c : s)
        if (c < 0x20 || c >= 0x7F || c == '"' || c == '\\') return false;
    return true;
}

void writeText(std::string& out, const std::string& s) {
    if (!plain(s)) {
        out += libraryText(Value(s));
        return;
    }
    out += '"';
    out += s;
    out += '"';
}

template <class N>
void writeInteger(std::string& out, N n) {
    // A 64-bit integer takes at most 20 characters, sign included, so to_chars cannot run out of
    // room.
    char buf[24];
    out.append(buf, std::to_chars(buf, buf + sizeof buf, n).ptr);
}

void writeLeaf(std::string& out, const Value& v) {
    switch (v.type()) {
        case Value::value_t::null: out += "null"; return;
        case Value::value_t::boolean: out += v.get<bool>() ? "true" : "false"; return;
        case Value::value_t::number_integer: writeInteger(out, v.get<std::int64_t>()); return;
        case Value::value_t::number_unsigned: writeInteger(out, v.get<std::uint64_t>()); return;
        case Value::value_t::string: writeText(out, v.get_ref<const std::string&>()); return;
        case Value::value_t::number_float: {
            double d = v.get<double>();
            // JSON has no NaN or infinity.
            if (!std::isfinite(d)) out += "null";
            else if (d == std::trunc(d)) out += ValueUtil::numberText(d);
            else out += libraryText(v);
            return;
        }
        default: out += libraryText(v);
    }
}

}  // namespace

std::string JSONUtil::encode(const Value& value) {
    // The library's writer recurses once per level; this one keeps its path on the heap.
    struct Open {
        // Points into the caller's value, which must not change during the walk.
        const Value* container;
        Value::const_iterator next;
    };
    std::vector<Open> path;
    std::string out;
    const Value* v = &value;
    while (v) {
        if (v->is_structured() && !v->empty()) {
            out += v->is_object() ? '{' : '[';
            path.push_back({v, v->cbegin()});
        } else if (v->is_object()) {
            out += "{}";
        } else if (v->is_array()) {
            out += "[]";
        } else {
            writeLeaf(out, *v);
        }
        // Finds the next value: closes every container that is finished, then stops at the first
        // child still to be written. When the path runs empty v stays null and the walk ends. For
        // [1,[]] the pieces are "[", "1", ",", "[]" and "]".
        v = nullptr;
        while (!path.empty() && !v) {
            Open& open = path.back();
            if (open.next == open.container->cend()) {
                out += open.container->is_object() ? '}' : ']';
                path.pop_back();
                continue;
            }
            if (open.next != open.container->cbegin()) out += ',';
            if (open.container->is_object()) {
                writeText(out, open.next.key());
                out += ':';
            }
            v = &*open.next;
            ++open.next;
        }
    }
    return out;
}

Value JSONUtil::decode(std::string_view text) {
    try {
        return platform::ValueParser::parse(text);
    } catch (const platform::ValueParser::Error& e) {
        throw DecodeError(e.what());
    }
}

}  // namespace zolkavra
