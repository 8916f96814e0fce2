#pragma once
// A text file, from an http(s) address or from the app's package.
#include <string>

#include "File.h"

namespace zolkavra {

class TextFile : public File {
public:
    TextFile(std::string url, FileSettings settings);

    void load() override;

protected:
    void received(const std::string& bytes, const std::string& source) override;
};

}  // namespace zolkavra
