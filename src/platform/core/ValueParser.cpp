#include "platform/core/ValueParser.h"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "platform/core/RecordBuilder.h"

namespace zolkavra::platform {

namespace {

// Builds the value from the library's reader events. The library's own builder files
// each key through the ordered record's scan; this one fills records through
// RecordBuilder, and stops at the nesting limit. The reader itself keeps its nesting on
// the heap.
class Builder {
public:
    explicit Builder(Value& root) : root_(root) {}

    bool null() { return put(nullptr); }
    bool boolean(bool b) { return put(b); }
    bool number_integer(std::int64_t n) { return put(n); }
    bool number_unsigned(std::uint64_t n) { return put(n); }
    bool number_float(double d, const std::string& /*text*/) { return put(d); }
    bool string(std::string& s) { return put(std::move(s)); }
    // JSON text holds no byte strings; only the library's binary formats send them.
    bool binary(Value::binary_t& /*bytes*/) { return false; }

    bool start_object(std::size_t /*size*/) { return open(Value::value_t::object); }
    bool key(std::string& k) {
        slot_ = &open_.back().record->slot(std::move(k));
        return true;
    }
    bool end_object() {
        open_.back().record->finish();
        return close();
    }
    bool start_array(std::size_t /*size*/) { return open(Value::value_t::array); }
    bool end_array() { return close(); }

    template <class Exception>
    bool parse_error(std::size_t byte, const std::string& /*token*/, const Exception& e) {
        error_ = e.what();
        byte_ = byte;
        return false;
    }

    bool tooDeep() const { return tooDeep_; }
    const std::string& error() const { return error_; }
    std::size_t errorByte() const { return byte_; }

private:
    struct Open {
        Value* value;
        std::optional<RecordBuilder> record;  // records only
    };

    template <class T>
    Value* place(T&& v) {
        if (open_.empty()) {
            root_ = Value(std::forward<T>(v));
            return &root_;
        }
        Open& parent = open_.back();
        if (!parent.record) {
            auto& items = parent.value->get_ref<Value::array_t&>();
            items.emplace_back(std::forward<T>(v));
            return &items.back();
        }
        *slot_ = Value(std::forward<T>(v));
        return slot_;
    }

    template <class T>
    bool put(T&& v) {
        place(std::forward<T>(v));
        return true;
    }

    bool open(Value::value_t kind) {
        if (open_.size() >= static_cast<std::size_t>(ValueParser::MAX_DEPTH)) {
            tooDeep_ = true;
            return false;
        }
        Value* v = place(kind);
        open_.push_back({v, std::nullopt});
        if (kind == Value::value_t::object) open_.back().record.emplace(*v);
        return true;
    }

    bool close() {
        open_.pop_back();
        return true;
    }

    Value& root_;
    std::vector<Open> open_;
    Value* slot_ = nullptr;
    bool tooDeep_ = false;
    std::string error_;
    std::size_t byte_ = 0;
};

// Where the nesting first passes `limit`: the byte of that bracket, counted from 1, read
// as the reader does (texts and, when allowed, comments hold no nesting).
std::size_t firstBracketPast(std::string_view text, int limit, bool comments) {
    int depth = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '"') {
            for (++i; i < text.size() && text[i] != '"'; ++i)
                if (text[i] == '\\') ++i;
        } else if (comments && c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
            i = text.find('\n', i);
            if (i == std::string_view::npos) break;
        } else if (comments && c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            i = text.find("*/", i + 2);
            if (i == std::string_view::npos) break;
            ++i;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return i + 1;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return text.size();
}

}  // namespace

Value ValueParser::parse(std::string_view text, bool comments) {
    Value root;
    Builder builder(root);
    const char* begin = text.data();
    if (Value::sax_parse(begin, begin + text.size(), &builder, Value::input_format_t::json, true, comments))
        return root;
    if (builder.tooDeep())
        throw Error("nesting deeper than " + std::to_string(MAX_DEPTH) + " levels",
                    firstBracketPast(text, MAX_DEPTH, comments));
    throw Error(builder.error(), builder.errorByte());
}

}  // namespace zolkavra::platform
