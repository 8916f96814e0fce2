#pragma once
// The loose rules of open records that the app relies on.
#include <optional>
#include <string>

#include "platform/core/Value.h"

namespace zolkavra {

class ValueUtil {
public:
    // False for null, false, 0, NaN and the empty text; true for everything else
    // (records and lists included, even empty).
    static bool truthy(const Value& v);
    // A value as text: null is "null", texts as they are, whole numbers without a
    // decimal point, booleans "true"/"false", records and lists as compact JSON
    // (JSONUtil::encode).
    static std::string text(const Value& v);
    // A number read from a value: numbers as they are, booleans 1 or 0, texts by the
    // usual decimal reading with blanks around allowed (the empty text reads 0);
    // nothing for anything else.
    static std::optional<double> number(const Value& v);
    // A number written the way text() writes it: a whole one in plain digits, its exact
    // value however large (1e20 is "100000000000000000000"), -0 as "0"; others in the
    // fewest digits that read back the same; "NaN", "Infinity", "-Infinity".
    static std::string numberText(double d);
    // The field of a record, or null when the value is not a record or lacks it.
    static const Value& field(const Value& record, const std::string& key);
};

}  // namespace zolkavra
