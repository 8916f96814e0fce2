/*
 * Builds the answers that routes return. The helpers end in json() or text(), which start from the
 * struct's defaults and leave contentLength and stream unset.
 */
#include "ServerAnswer.h"

#include <utility>

namespace zolkavra::server {

ServerAnswer ServerAnswer::json(const Json& value, int status) {
    ServerAnswer answer;
    answer.status = status;
    answer.body = toJsonText(value);
    return answer;
}

ServerAnswer ServerAnswer::text(std::string body, int status, std::string contentType) {
    ServerAnswer answer;
    answer.status = status;
    answer.contentType = std::move(contentType);
    answer.body = std::move(body);
    return answer;
}

ServerAnswer ServerAnswer::apiError(std::string_view msg, const Json& code) {
    Json envelope = Json::object();
    envelope["error"] = std::string(msg);
    envelope["errorCode"] = code;
    // No status is passed, so an API error goes out as HTTP 200; the client has to read "error"
    // and "errorCode" in the body.
    return json(envelope);
}

ServerAnswer ServerAnswer::redirect(std::string location, int status) {
    // A 304 never has a body.
    ServerAnswer answer =
        text(status == 304 ? "" : "<html><body>moved</body></html>", status, "text/html; charset=utf-8");
    // Added to the extra headers, since text() fills just the status, type and body.
    answer.headers.emplace_back("Location", std::move(location));
    return answer;
}

ServerAnswer ServerAnswer::notFound() { return text("404 Not Found", 404); }

ServerAnswer ServerAnswer::methodNotAllowed() { return text("405 Method Not Allowed", 405); }

}  // namespace zolkavra::server
