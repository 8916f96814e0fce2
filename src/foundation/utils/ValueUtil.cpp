/*
 * Converts loosely typed values to truth, text and numbers, and reads record fields without
 * requiring that they exist. The conversions switch on the stored type, so truthy() and text()
 * handle integers in 64 bits without passing through double. Floating-point text comes from
 * numberText(), and records and lists go to JSONUtil::encode. Where there is no answer, number()
 * gives an empty optional and field() a shared null value.
 */
#include "ValueUtil.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "foundation/utils/JSONUtil.h"

namespace zolkavra {

bool ValueUtil::truthy(const Value& v) {
    switch (v.type()) {
        case Value::value_t::null: return false;
        case Value::value_t::boolean: return v.get<bool>();
        case Value::value_t::number_integer: return v.get<std::int64_t>() != 0;
        case Value::value_t::number_unsigned: return v.get<std::uint64_t>() != 0;
        case Value::value_t::number_float: {
            double d = v.get<double>();
            // NaN compares unequal to 0, so it needs its own test to count as false.
            return d != 0 && !std::isnan(d);
        }
        case Value::value_t::string: return !v.get_ref<const std::string&>().empty();
        default: return true;
    }
}

std::string ValueUtil::numberText(double d) {
    if (std::isnan(d)) return "NaN";
    // Must precede the whole-number test below, which infinity would also pass.
    if (std::isinf(d)) return d > 0 ? "Infinity" : "-Infinity";
    if (d == 0) return "0";  // -0 too, as a script runtime prints it
    if (d == std::trunc(d)) {
        // Every double from 2^53 on is whole; its digits are its exact value (up to 309).
        char buf[330];
        auto end = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed, 0).ptr;
        // to_chars writes no terminating zero, so the text is bounded by the returned end.
        return std::string(buf, end);
    }
    // The shortest text that reads back the same, as a script runtime prints numbers.
    char buf[32];
    // Seventeen significant digits always identify a double, so the last round is sure to fit. 0.1
    // stops at 15 digits as "0.1", while the sum 0.1 + 0.2 needs all 17: "0.30000000000000004".
    for (int precision = 15; precision <= 17; ++precision) {
        std::snprintf(buf, sizeof buf, "%.*g", precision, d);
        if (std::strtod(buf, nullptr) == d) break;
    }
    return buf;
}

std::string ValueUtil::text(const Value& v) {
    switch (v.type()) {
        case Value::value_t::null: return "null";
        case Value::value_t::string: return v.get<std::string>();
        case Value::value_t::boolean: return v.get<bool>() ? "true" : "false";
        case Value::value_t::number_integer: return std::to_string(v.get<std::int64_t>());
        case Value::value_t::number_unsigned: return std::to_string(v.get<std::uint64_t>());
        case Value::value_t::number_float: return numberText(v.get<double>());
        default: return JSONUtil::encode(v);
    }
}

std::optional<double> ValueUtil::number(const Value& v) {
    switch (v.type()) {
        case Value::value_t::boolean: return v.get<bool>() ? 1.0 : 0.0;
        // Integers beyond 2^53 may be rounded here: 9007199254740993 reads as 9007199254740992.
        case Value::value_t::number_integer:
        case Value::value_t::number_unsigned:
        case Value::value_t::number_float: return v.get<double>();
        case Value::value_t::string: {
            const std::string& s = v.get_ref<const std::string&>();
            std::size_t b = s.find_first_not_of(" \t\r\n");
            if (b == std::string::npos) return 0.0;
            std::size_t e = s.find_last_not_of(" \t\r\n");
            std::string t = s.substr(b, e - b + 1);
            char* end = nullptr;
            errno = 0;
            double d = std::strtod(t.c_str(), &end);
            // The whole trimmed text has to be consumed: " 42 " gives 42, but "12px" stops at the
            // "p" and gives nothing.
            if (end != t.c_str() + t.size()) return std::nullopt;
            // strtod also takes hexadecimal and "inf"/"nan" texts, which are no decimal numbers.
            for (char c : t)
                if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+' || c == 'e' ||
                      c == 'E'))
                    return std::nullopt;
            // A text too large for a double, such as "1e999", arrives here as infinity, so callers
            // that need a finite number must test for it.
            return d;
        }
        default: return std::nullopt;
    }
}

const Value& ValueUtil::field(const Value& record, const std::string& key) {
    // Static so that the returned reference stays valid. A found field is instead a reference into
    // the record and must not outlive it.
    static const Value none;
    if (!record.is_object()) return none;
    auto it = record.find(key);
    return it == record.end() ? none : *it;
}

}  // namespace zolkavra
