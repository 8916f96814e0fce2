/*
 * Loads one optional data file into the texts under its name: a missing file succeeds without an
 * entry, while an unreadable or empty one fails with a message.
 */
#include "DataFiles.h"

#include <fstream>
#include <sstream>

namespace zolkavra::server {

bool DataFiles::readOne(const std::filesystem::path& dir, const char* name, Texts& out, std::string& error) {
    std::error_code ec;
    if (!std::filesystem::exists(dir / name, ec)) return true;
    std::ifstream in(dir / name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in || text.str().empty()) {
        error = "cannot read " + (dir / name).string();
        return false;
    }
    out[name] = text.str();
    return true;
}

}  // namespace zolkavra::server
