/*
 * Receives analytics batches and keeps them for reading back. A request passes from the registered
 * route to track(), which checks "events" and stores the batch after the last check, so a refused
 * one leaves no trace.
 */
#include "StatsRoutes.h"

#include <exception>
#include <utility>

namespace zolkavra::server {

std::optional<std::string> StatsBatch::field(std::string_view name) const { return FormCodec::field(fields, name); }

std::shared_ptr<StatsRoutes> StatsRoutes::addTo(RouteRegistry& routes) {
    auto stats = std::make_shared<StatsRoutes>();
    // The lambda shares ownership, so the store lives as long as the route or a caller holds it.
    routes.post(PATH, [stats](const ServerRequest& request) { return stats->track(request); });
    return stats;
}

ServerAnswer StatsRoutes::track(const ServerRequest& request) {
    StatsBatch batch;
    batch.fields = request.form;
    batch.receivedMs = request.receivedMs;
    const auto events = request.formField("events");
    // The 400 is the envelope's errorCode; the HTTP status stays 200, the default of apiError.
    if (!events) return ServerAnswer::apiError("no events", ERROR_BAD_EVENTS);
    try {
        batch.events = Json::parse(*events);
    } catch (const std::exception&) {
        return ServerAnswer::apiError("events is not JSON", ERROR_BAD_EVENTS);
    }
    if (!batch.events.is_array()) return ServerAnswer::apiError("events is not a list", ERROR_BAD_EVENTS);
    // Counted before the move below, which leaves batch.events without its records.
    const std::size_t n = batch.events.size();
    batches_.add(std::move(batch));
    Json out = Json::object();
    out["success"] = true;
    out["count"] = n;
    return ServerAnswer::json(out);
}

std::vector<StatsBatch> StatsRoutes::batches() const { return batches_.all(); }

std::size_t StatsRoutes::count() const { return batches_.count(); }

void StatsRoutes::clear() { batches_.clear(); }

}  // namespace zolkavra::server
