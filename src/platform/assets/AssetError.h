#pragma once
#include <stdexcept>
#include <string>

namespace zolkavra::platform {

// A fault in an asset description, with the place of the fault as a path of keys
// and indices from the asset's name ("mcFoo/children/2/x").
class AssetError : public std::runtime_error {
public:
    AssetError(std::string path, const std::string& message) : std::runtime_error(message), path_(std::move(path)) {}
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace zolkavra::platform
