#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/assets/Assets.h"
#include "platform/core/PlatformLog.h"

// Collects what the platform reports, so a test can check the place of each fault.
class AssetsTest : public ::testing::Test {
protected:
    void SetUp() override {
        zolkavra::platform::setPlatformLogSink(
            [this](const std::string& level, const std::string& text) { reports.push_back(level + ": " + text); });
    }
    void TearDown() override { zolkavra::platform::setPlatformLogSink(nullptr); }

    std::string allReports() const {
        std::string s;
        for (auto& r : reports) s += r + "\n";
        return s;
    }

    std::vector<std::string> reports;
};
