#pragma once
// What a route answers.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "FormCodec.h"
#include "ServerJson.h"

namespace zolkavra::server {

struct ServerAnswer {
    int status = 200;
    std::string contentType = "application/json; charset=utf-8";
    std::string body;
    Fields headers;  // extra headers
    // The announced Content-Length. Set above the body's size, the body is sent and the
    // connection is then closed, as a server that dies mid-answer would.
    std::optional<std::size_t> contentLength;
    // Set: the answer goes out in chunks as this gives them (the body is not sent), until
    // it returns false. It runs on the worker thread and may wait between chunks.
    std::function<bool(std::string& chunk)> stream;

    static ServerAnswer json(const Json& value, int status = 200);
    static ServerAnswer text(std::string body, int status = 200,
                             std::string contentType = "text/plain; charset=utf-8");
    // The API's error envelope {"error": msg, "errorCode": code}; a code is a number or a text.
    static ServerAnswer apiError(std::string_view msg, const Json& code);
    // A redirect to `location` with a small page of its own.
    static ServerAnswer redirect(std::string location, int status = 302);
    // The answer of a path or method that nothing serves.
    static ServerAnswer notFound();
    static ServerAnswer methodNotAllowed();
};

}  // namespace zolkavra::server
