#pragma once
// Request fields in the standard form encoding (application/x-www-form-urlencoded, UTF-8),
// the way the call layer sends them, and the runtime's form-variables answer format.
#include <string>
#include <string_view>

#include "platform/core/Value.h"

namespace zolkavra {

class FormEncoder {
public:
    // Letters, digits and * - . _ stay; a blank becomes "+"; every other byte is %XX.
    static std::string escape(std::string_view text);
    // "+" is a blank and %XX a byte; a broken escape stays as it stands.
    static std::string unescape(std::string_view text);
    // A field's value as it is sent: texts as they are, numbers in decimal (a whole one
    // in plain digits, no decimal point), booleans true or false, null as null, records
    // and lists as their JSON text.
    static std::string fieldText(const Value& value);
    // One field per key of the record, in the record's order, joined by "&".
    static std::string encode(const Value& record);
    // name=value pairs split at "&" into a record of texts (a later name wins, in the
    // place of the first).
    static Value decode(std::string_view text);
};

}  // namespace zolkavra
