#pragma once
// Translation files written in the test, and a recorder of what I18N signals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/utils/I18N.h"
#include "foundation/utils/Log.h"

namespace zolkavra::test {

// <data> with the language list and the given text elements.
inline std::string langFile(const std::string& texts, const std::string& languages = "en,fr,es,pt,fa") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<data><settings><languages>" + languages +
           "</languages><version>3</version><last_update>2024-01-01 00:00:00</last_update></settings>" + texts +
           "</data>";
}

class I18NTest : public ::testing::Test {
protected:
    void SetUp() override {
        I18N::onLoaded().add([this] { ++loaded; });
        I18N::onError().add([this] { ++failed; });
    }

    int countLog(const std::string& part) const {
        int n = 0;
        for (const auto& line : Log::buffer()) n += line.find(part) != std::string::npos;
        return n;
    }

    int loaded = 0;
    int failed = 0;
};

}  // namespace zolkavra::test
