#pragma once
// "/sendError": the app's error reports. Each report that arrives is kept in memory (the
// newest LIMIT), so that tests can read back what the app sent; nothing of it is printed
// or written, as a report carries the app's log.
//
//   for (const auto& report : api.errorReports().reports()) report.field("code");
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FormCodec.h"
#include "KeptRecords.h"
#include "RouteRegistry.h"

namespace zolkavra::server {

struct ErrorReport {
    // The form as it came, in order: userId, version, code, category, text (the app's
    // log), message ("null" when the app had none) and gameId.
    Fields fields;
    std::int64_t receivedMs = 0;

    std::optional<std::string> field(std::string_view name) const;
};

class ErrorRoutes {
public:
    static constexpr std::string_view PATH = "/sendError";
    static constexpr std::size_t LIMIT = 100;
    static constexpr int ERROR_NO_CODE = 400;

    // Serves PATH (POST) on the routes, answered by this store, which must outlive them.
    void addTo(RouteRegistry& routes);

    // {"success": true} for a report with a code; else the error envelope, and the
    // report is not kept.
    ServerAnswer report(const ServerRequest& request);

    // Oldest first; a copy, safe to read while reports come in.
    std::vector<ErrorReport> reports() const;
    std::size_t count() const;
    void clear();

private:
    KeptRecords<ErrorReport> reports_{LIMIT};
};

}  // namespace zolkavra::server
