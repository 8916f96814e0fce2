/*
 * Answers the app's error reports: addTo binds the path to report, which turns away a form without
 * a code, stores the others with their arrival time and replies with success.
 */
#include "ErrorRoutes.h"

#include <utility>

#include "ServerJson.h"

namespace zolkavra::server {

std::optional<std::string> ErrorReport::field(std::string_view name) const { return FormCodec::field(fields, name); }

void ErrorRoutes::addTo(RouteRegistry& routes) {
    routes.post(PATH, [this](const ServerRequest& request) { return report(request); });
}

ServerAnswer ErrorRoutes::report(const ServerRequest& request) {
    if (!request.formField("code")) return ServerAnswer::apiError("no code", ERROR_NO_CODE);
    // The request is const, so its form is copied here, and the store then takes over that copy.
    ErrorReport kept{request.form, request.receivedMs};
    reports_.add(std::move(kept));
    Json out = Json::object();
    out["success"] = true;
    return ServerAnswer::json(out);
}

std::vector<ErrorReport> ErrorRoutes::reports() const { return reports_.all(); }

std::size_t ErrorRoutes::count() const { return reports_.count(); }

void ErrorRoutes::clear() { reports_.clear(); }

}  // namespace zolkavra::server
