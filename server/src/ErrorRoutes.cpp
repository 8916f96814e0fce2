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
    ErrorReport kept{request.form, request.receivedMs};
    {
        std::lock_guard lock(mutex_);
        reports_.push_back(std::move(kept));
        if (reports_.size() > LIMIT) reports_.pop_front();
    }
    Json out = Json::object();
    out["success"] = true;
    return ServerAnswer::json(out);
}

std::vector<ErrorReport> ErrorRoutes::reports() const {
    std::lock_guard lock(mutex_);
    return {reports_.begin(), reports_.end()};
}

std::size_t ErrorRoutes::count() const {
    std::lock_guard lock(mutex_);
    return reports_.size();
}

void ErrorRoutes::clear() {
    std::lock_guard lock(mutex_);
    reports_.clear();
}

}  // namespace zolkavra::server
