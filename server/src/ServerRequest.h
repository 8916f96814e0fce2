#pragma once
// One request as the routes see it and as the request log keeps it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "FormCodec.h"

namespace zolkavra::server {

struct ServerRequest {
    std::string method;       // "GET", "HEAD", "POST", "PUT", ...
    std::string path;         // decoded, without the query
    std::string queryText;    // the raw query, without "?"
    Fields query;             // the query's fields, in order
    Fields headers;           // names keep their case; sorted by name, not in arrival order
    std::string contentType;  // empty when none was sent
    Fields form;              // the body's fields when it is form-encoded, in order
    std::string body;         // the raw body
    std::int64_t receivedMs = 0;  // steady milliseconds since the server started

    // Case-insensitive, the first of its name.
    std::optional<std::string> header(std::string_view name) const;
    std::optional<std::string> formField(std::string_view name) const;
    std::optional<std::string> queryField(std::string_view name) const;
    // A form field, else a query field (GET and HEAD carry their fields in the query).
    std::optional<std::string> param(std::string_view name) const;
};

}  // namespace zolkavra::server
