#pragma once
// Files the app fetches by address rather than through the API: the translation tables
// that the configuration value "texts.files" names, and graphics (item descriptors and
// tile sheets, news images). Served by GET (and HEAD) at exact paths; the query ("?v=...")
// is ignored, as a static host would.
//
//   /lang/<file>.xml   the app's packaged tables (data/lang of the source tree)
//   /<path>            every file below <data folder>/public, e.g. public/items/hat.xml
//                      at /items/hat.xml
//   /items/<file>      the worn items' descriptors and tile sheets, <data folder>/items
//                      (what scripts/make-items writes), the configuration's "items.url"
// Files are read once, when the server is made; links and hidden files are skipped.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "RouteRegistry.h"

namespace zolkavra::server {

class FileRoutes {
public:
    // Adds the trees above. Missing folders add nothing.
    static void addTo(RouteRegistry& routes, const std::filesystem::path& dataDir);

    // Serves every regular file below `dir` (of that extension, when one is given) at
    // urlPrefix + "/" + its relative path. Returns how many.
    static std::size_t serveDirectory(RouteRegistry& routes, std::string_view urlPrefix,
                                      const std::filesystem::path& dir, std::string_view onlyExtension = "");
    // Serves one body at `path`; an empty type is taken from the path's extension.
    static void serveFile(RouteRegistry& routes, std::string_view path, std::string body, std::string contentType = "");

    // By extension: xml, txt, json, png, jpg/jpeg, gif; anything else as bytes.
    static std::string contentTypeOf(std::string_view path);

    // The packaged tables' folder.
    static std::filesystem::path langDir();
};

}  // namespace zolkavra::server
