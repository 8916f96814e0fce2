#pragma once
// File loads against the real local server and a package of the test's own: a manual
// clock (so time-outs are stepped), a stage driving the frames, and a recorder of every
// callback. HTTP transfers take real time, so waits step 1 ms frames until an answer is in.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/ServerFrames.h"
#include "FileRoutes.h"
#include "HttpServer.h"
#include "foundation/files/File.h"
#include "foundation/timer/Updater.h"
#include "foundation/utils/Log.h"
#include "platform/core/Clock.h"
#include "platform/net/HttpLoader.h"
#include "platform/runtime/Runtime.h"
#include "platform/display/Stage.h"
#include "support/TempDir.h"

namespace zolkavra::test {

class FileFixture : public ServerFrames {
protected:
    void SetUp() override {
        ServerFrames::SetUp();
        oldPackage = platform::Runtime::get().packagedDir;
        platform::Runtime::get().packagedDir = package.path();
    }
    void TearDown() override {
        ServerFrames::TearDown();
        platform::Runtime::get().packagedDir = oldPackage;
    }

    // A file of the package.
    void put(const std::string& path, const std::string& bytes) {
        const auto full = std::filesystem::path(package.path()) / path;
        std::filesystem::create_directories(full.parent_path());
        std::ofstream(full, std::ios::binary) << bytes;
    }
    // A file of the server.
    void serve(const std::string& path, const std::string& body, const std::string& type = "") {
        server::FileRoutes::serveFile(server->routes(), path, body, type);
    }
    std::string url(const std::string& path) const { return server->url() + path; }

    FileSettings recording(const std::string& type = "") {
        FileSettings s;
        s.type = type;
        s.onComplete = [this](const FileContent& c) { completes.push_back(c); };
        s.onError = [this](const Value& e) { errors.push_back(e); };
        return s;
    }
    std::size_t heard() const { return completes.size() + errors.size(); }

    // Steps frames 1 ms apart until `done` holds, waiting on the network between frames.
    bool waitHeard(std::size_t n = 1) {
        return waitFor([&] { return heard() >= n; });
    }
    // Steps frames for a while of real time, for checks that nothing more arrives.
    void idle(double realMs) {
        waitFor(
            [] {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                return false;
            },
            realMs);
    }
    int countLog(const std::string& part) const {
        int n = 0;
        for (const auto& line : Log::buffer()) n += line.find(part) != std::string::npos;
        return n;
    }

    TempDir package{"zk-package"};
    std::string oldPackage;
    std::vector<FileContent> completes;
    std::vector<Value> errors;
};

}  // namespace zolkavra::test
