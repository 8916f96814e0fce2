#pragma once
// A fresh data folder for one test: made with mkdtemp, set as the runtime's data
// folder (a child "data" that the store must create itself), removed afterwards.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/runtime/Runtime.h"
#include "support/TempDir.h"

namespace zolkavra::test {

class TempDataDir {
public:
    TempDataDir() : dir_("zk-store"), root_(dir_.path()), data_(root_ + "/data") {
        platform::Runtime::get().dataDir = data_;
    }
    TempDataDir(const TempDataDir&) = delete;
    TempDataDir& operator=(const TempDataDir&) = delete;

    const std::string& root() const { return root_; }
    const std::string& data() const { return data_; }
    std::string file(const std::string& name) const { return data_ + "/" + name; }

    // File names in the data folder that start with `prefix`.
    std::vector<std::string> filesStartingWith(const std::string& prefix) const {
        std::vector<std::string> out;
        std::error_code ec;
        for (auto& e : std::filesystem::directory_iterator(data_, ec)) {
            std::string n = e.path().filename().string();
            if (n.rfind(prefix, 0) == 0) out.push_back(n);
        }
        return out;
    }

    static std::string read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static void write(const std::string& path, const std::string& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
    }

private:
    TempDir dir_;
    std::string root_;
    std::string data_;
};

}  // namespace zolkavra::test
