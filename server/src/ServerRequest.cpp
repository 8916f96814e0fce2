/*
 * Looks up fields and headers of a request by name. A missing name gives nullopt, which callers
 * can tell from a value that is there but empty.
 */
#include "ServerRequest.h"

#include <algorithm>
#include <cctype>

namespace zolkavra::server {

namespace {

bool sameText(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal reads as many characters of b as a has. The
    // casts matter: tolower is undefined for negative char values.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

std::optional<std::string> ServerRequest::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (sameText(key, name)) return value;
    }
    return std::nullopt;
}

std::optional<std::string> ServerRequest::formField(std::string_view name) const { return FormCodec::field(form, name); }

std::optional<std::string> ServerRequest::queryField(std::string_view name) const { return FormCodec::field(query, name); }

std::optional<std::string> ServerRequest::param(std::string_view name) const {
    // Tests presence and not content, so an empty form value still wins over the query.
    if (auto value = formField(name)) return value;
    return queryField(name);
}

}  // namespace zolkavra::server
