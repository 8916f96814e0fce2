/*
 * Turns folders into GET routes: addTo names three trees, serveDirectory walks each one and
 * serveFile registers a route for each file it is handed. The bodies are read during the walk and
 * held by the route handlers, so a request does not touch the disk and a file changed later is
 * still served as it was. A file that cannot be read is reported on stderr and passed over, and
 * the walk goes on.
 */
#include "FileRoutes.h"

#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>

namespace zolkavra::server {

namespace {

std::string lowerExtension(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    // A dot before the last slash belongs to a folder: "a.b/readme" has no extension, while
    // "a.b/hat.PNG" gives "png".
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return "";
    std::string ext(path.substr(dot + 1));
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return ext;
}

bool readWhole(const std::filesystem::path& file, std::string& out) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

}  // namespace

std::string FileRoutes::contentTypeOf(std::string_view path) {
    const std::string ext = lowerExtension(path);
    if (ext == "xml") return "application/xml; charset=utf-8";
    if (ext == "txt") return "text/plain; charset=utf-8";
    if (ext == "json") return "application/json; charset=utf-8";
    if (ext == "png") return "image/png";
    if (ext == "jpg" || ext == "jpeg") return "image/jpeg";
    if (ext == "gif") return "image/gif";
    return "application/octet-stream";
}

std::filesystem::path FileRoutes::langDir() { return std::filesystem::path(ZOLKAVRA_DATA_DIR) / "lang"; }

void FileRoutes::serveFile(RouteRegistry& routes, std::string_view path, std::string body, std::string contentType) {
    if (contentType.empty()) contentType = contentTypeOf(path);
    // The handler is copied along with its route, so the body is shared rather than copied with
    // it.
    auto shared = std::make_shared<const std::string>(std::move(body));
    routes.add("GET", path, [shared, contentType](const ServerRequest&) {
        return ServerAnswer::text(*shared, 200, contentType);
    });
}

std::size_t FileRoutes::serveDirectory(RouteRegistry& routes, std::string_view urlPrefix,
                                       const std::filesystem::path& dir, std::string_view onlyExtension) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(dir, ec))) return 0;
    std::size_t served = 0;
    // Links are not followed: only what lies in the folder itself is served.
    fs::recursive_directory_iterator it(dir, fs::directory_options::none, ec), end;
    // An error in the walk itself ends it and keeps the routes added so far; one set by the checks
    // on a single entry is overwritten by the next increment.
    for (; !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        const std::string name = p.filename().string();
        if (!name.empty() && name.front() == '.') {
            // Skipping the entry alone would still walk into a hidden folder and serve the files
            // in it.
            if (it->is_directory(ec)) it.disable_recursion_pending();
            continue;
        }
        if (it->is_symlink(ec) || !it->is_regular_file(ec)) continue;
        // The file's extension is lowered first, so onlyExtension has to be given in lower case
        // and without a dot.
        if (!onlyExtension.empty() && lowerExtension(name) != onlyExtension) continue;
        std::string body;
        if (!readWhole(p, body)) {
            std::cerr << "zolkavra-server: cannot read " << p.string() << std::endl;
            continue;
        }
        std::string urlPath(urlPrefix);
        // With the prefix "/items", hats/red.png below dir becomes "/items/hats/red.png"; an empty
        // prefix gives "/hats/red.png".
        urlPath += "/" + fs::relative(p, dir, ec).generic_string();
        serveFile(routes, urlPath, std::move(body));
        ++served;
    }
    return served;
}

void FileRoutes::addTo(RouteRegistry& routes, const std::filesystem::path& dataDir) {
    serveDirectory(routes, "/lang", langDir(), "xml");
    serveDirectory(routes, "", dataDir / "public");
    serveDirectory(routes, "/items", dataDir / "items");
}

}  // namespace zolkavra::server
