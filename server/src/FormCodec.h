#pragma once
// application/x-www-form-urlencoded, both ways, keeping the fields in the order sent.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zolkavra::server {

using Fields = std::vector<std::pair<std::string, std::string>>;

class FormCodec {
public:
    // "+" is a blank and %XX a byte; a broken escape stays as it stands.
    static std::string decode(std::string_view text);
    // Every byte but A-Z a-z 0-9 - . _ ~ is escaped; a blank becomes "+".
    static std::string encode(std::string_view text);
    // Splits at "&"; a pair without "=" is a field with an empty value; empty pairs are skipped.
    static Fields parse(std::string_view text);
    static std::string build(const Fields& fields);
    // The value of the first field of that name.
    static std::optional<std::string> field(const Fields& fields, std::string_view name);
};

}  // namespace zolkavra::server
