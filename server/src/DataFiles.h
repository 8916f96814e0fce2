#pragma once
// The seed files of a data folder, read whole: each part of the server parses its own.
#include <filesystem>
#include <map>
#include <string>

namespace zolkavra::server {

class DataFiles {
public:
    using Texts = std::map<std::string, std::string, std::less<>>;

    // The text of each named file that is there (a missing one is left out: its part keeps
    // its defaults); false with the reason when one is there but cannot be read, or is empty.
    template <class Names>
    static bool read(const std::filesystem::path& dir, const Names& names, Texts& out, std::string& error) {
        for (const char* name : names) {
            if (!readOne(dir, name, out, error)) return false;
        }
        return true;
    }

    // Reads Data::FILES from the folder and parses them with Data::parse; a failure names
    // the folder and the file.
    template <class Data>
    static bool load(const std::filesystem::path& dir, Data& out, std::string& error) {
        Texts files;
        if (!read(dir, Data::FILES, files, error)) return false;
        if (Data::parse(files, out, error)) return true;
        error = (dir / "").string() + error;
        return false;
    }

private:
    static bool readOne(const std::filesystem::path& dir, const char* name, Texts& out, std::string& error);
};

}  // namespace zolkavra::server
