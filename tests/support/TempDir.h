#pragma once
// A fresh folder under the system's temp folder, removed with the object.
#include <cstdlib>
#include <filesystem>
#include <string>

namespace zolkavra::test {

class TempDir {
public:
    explicit TempDir(const std::string& prefix = "zolkavra-test") {
        std::string tmpl = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (!mkdtemp(tmpl.data())) std::abort();
        path_ = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace zolkavra::test
