#pragma once
// "/stats/track": the analytics batches of the app's own tracker. Each batch that
// arrives is kept in memory (the newest LIMIT), so that tests can read back what the app
// sent; nothing of it is printed or written.
//
//   auto stats = server::StatsRoutes::addTo(api.routes());  // replaces what served the path
//   ...
//   for (const auto& batch : stats->batches()) batch.events;  // the decoded records
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FormCodec.h"
#include "KeptRecords.h"
#include "RouteRegistry.h"
#include "ServerJson.h"

namespace zolkavra::server {

struct StatsBatch {
    Fields fields;  // the form as it came, in order ("events" among them, as text)
    Json events;    // "events" decoded: a list of records
    std::int64_t receivedMs = 0;

    std::optional<std::string> field(std::string_view name) const;
};

class StatsRoutes {
public:
    static constexpr std::string_view PATH = "/stats/track";
    static constexpr std::size_t LIMIT = 1000;
    static constexpr int ERROR_BAD_EVENTS = 400;

    // Serves PATH (POST) on the routes with a new store of batches, which the route
    // keeps alive.
    static std::shared_ptr<StatsRoutes> addTo(RouteRegistry& routes);

    // {"success": true, "count": n} for a batch whose "events" is a JSON list; else the
    // error envelope, and the batch is not kept.
    ServerAnswer track(const ServerRequest& request);

    // Oldest first; a copy, safe to read while batches come in.
    std::vector<StatsBatch> batches() const;
    std::size_t count() const;
    void clear();

private:
    KeptRecords<StatsBatch> batches_{LIMIT};
};

}  // namespace zolkavra::server
