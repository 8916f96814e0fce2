/*
 * Loads text and graphics from a local HTTP server and from a package folder, and checks what
 * reaches the callbacks. A typical test puts its content in place, calls File::loadFile with
 * settings that record the answers, then steps the stage until one is heard. Packaged files answer
 * in the next frame, while HTTP answers need real time, so those tests wait with waitHeard or
 * waitFor. Time-outs run on the manual clock and are stepped to the millisecond. Slow answers come
 * from a helper that hands out chunks as the test lets them go.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "ServerAnswer.h"
#include "foundation/files/FileFixture.h"
#include "platform/display/Bitmap.h"
#include "platform/display/MovieClip.h"
#include "platform/core/UncaughtErrorEvent.h"
#include "platform/render/image/PngWriter.h"

namespace zolkavra {
namespace {

using test::FileFixture;
using test::PngWriter;

using FileLoadTest = FileFixture;

// An answer the test sends a chunk at a time: each release lets the next chunk go, and
// the answer ends after the last. The route shares the state, so a request still under
// way when the test ends never reaches a destroyed object.
class Drip {
public:
    explicit Drip(std::vector<std::string> chunks) : state_(std::make_shared<State>()) {
        state_->chunks = std::move(chunks);
    }
    // A handler still waiting for a chunk is let go at once, instead of sitting out the wait in
    // next.
    ~Drip() { end(); }

    void serveAt(server::HttpServer& server, const std::string& path) {
        server.routes().add("GET", path, [state = state_](const server::ServerRequest&) {
            server::ServerAnswer answer = server::ServerAnswer::text("");
            answer.stream = [state](std::string& chunk) { return state->next(chunk); };
            return answer;
        });
    }
    void release() { state_->release(1); }
    // Asks for as many chunks as there are in all; State::release cuts the count to what is left.
    void end() { state_->release(state_->chunks.size()); }
    // Counts the chunks let go so far, sent or not, for comparing with the file's bytesLoaded.
    std::size_t bytesReleased() {
        std::lock_guard lock(state_->mutex);
        std::size_t n = 0;
        for (std::size_t i = 0; i < state_->released; ++i) n += state_->chunks[i].size();
        return n;
    }

private:
    // Shared between the test, which raises released, and the server's handler, which raises sent.
    // sent never passes released, and released never passes the number of chunks.
    struct State {
        std::vector<std::string> chunks;
        std::mutex mutex;
        std::condition_variable wake;
        std::size_t released = 0;
        std::size_t sent = 0;

        void release(std::size_t n) {
            std::lock_guard lock(mutex);
            released = std::min(chunks.size(), released + n);
            wake.notify_all();
        }
        bool next(std::string& chunk) {
            std::unique_lock lock(mutex);
            // Waiting gives up the lock, so release can get in. It ends when a chunk may go, when
            // all have gone, or after 5 s, which keeps a forgotten answer from holding the server
            // for good.
            wake.wait_for(lock, std::chrono::seconds(5), [this] { return released > sent || sent >= chunks.size(); });
            // Either all chunks are sent or the wait ran out, and both end the answer. With one of
            // two chunks released, the first call sends it and the second waits for another
            // release.
            if (sent >= released) return false;
            chunk = chunks[sent++];
            return true;
        }
    };
    std::shared_ptr<State> state_;
};

std::vector<std::string> split(const std::string& bytes, std::size_t parts) {
    std::vector<std::string> out;
    // Rounded up, so there can be fewer pieces than parts but not more: 12 bytes in 5 parts give a
    // step of 3 and 4 pieces. parts must not be zero; empty input gives no pieces.
    const std::size_t step = (bytes.size() + parts - 1) / parts;
    for (std::size_t at = 0; at < bytes.size(); at += step) out.push_back(bytes.substr(at, step));
    return out;
}

TEST_F(FileLoadTest, TextOverHttpAnswersOnceAndLetsGo) {
    serve("/texts/hello.txt", "hello, world");
    auto file = File::loadFile(url("/texts/hello.txt?v=2"), recording());
    ASSERT_TRUE(file);
    // recording() leaves the type empty, so it is worked out from the address, and the query after
    // .txt must not upset that.
    EXPECT_EQ(file->type(), File::TYPE_TEXT);
    EXPECT_EQ(heard(), 0u);  // never from inside loadFile
    EXPECT_EQ(File::pending(), 1u);
    ASSERT_TRUE(waitHeard());
    ASSERT_EQ(completes.size(), 1u);
    EXPECT_EQ(completes[0].text, "hello, world");
    EXPECT_EQ(File::pending(), 0u);
    EXPECT_FALSE(file->settings().onComplete);  // the settings are dropped
    const auto requests = server->requests("/texts/hello.txt");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].queryText, "v=2");
    idle(50);
    EXPECT_EQ(heard(), 1u);
}

TEST_F(FileLoadTest, NothingIsCached) {
    serve("/texts/a.txt", "a");
    File::loadFile(url("/texts/a.txt"), recording());
    File::loadFile(url("/texts/a.txt"), recording());
    ASSERT_TRUE(waitHeard(2));
    EXPECT_EQ(server->requests("/texts/a.txt").size(), 2u);
}

TEST_F(FileLoadTest, HttpErrorStatusIsAnError) {
    struct Case {
        std::string path;
        int status;
    };
    // The type is given because /test/raw has no extension. The message holds the status only; the
    // body oops must not turn into a completed load.
    const std::vector<Case> cases = {{"/lang/missing.xml", 404}, {"/test/raw?status=500&body=oops", 500}};
    for (const Case& c : cases) {
        errors.clear();
        File::loadFile(url(c.path), recording(File::TYPE_TEXT));
        ASSERT_TRUE(waitHeard()) << c.path;
        ASSERT_EQ(errors.size(), 1u) << c.path;
        EXPECT_EQ(errors[0], (Value{{"msg", "HTTP " + std::to_string(c.status)}, {"code", c.status}}));
    }
    EXPECT_TRUE(completes.empty());
}

TEST_F(FileLoadTest, AnAnswerThatNeverComesTimesOut) {
    struct Case {
        std::string type;
        double timeout;
        std::string msg;
    };
    const std::vector<Case> cases = {
        {File::TYPE_TEXT, 12000, "file timeout (12000ms)"},
        {File::TYPE_GRAPHIC, 12000, "file timeout (12000ms)"},
        {File::TYPE_TEXT, 250, "file timeout (250ms)"},
    };
    for (const Case& c : cases) {
        server->clearRequests();
        errors.clear();
        FileSettings settings = recording(c.type);
        if (c.timeout != 12000) settings.timeout = c.timeout;
        else EXPECT_EQ(settings.timeout, 12000);  // the call layer's default
        const double start = clock->runtimeMs();
        File::loadFile(url("/test/slow?ms=20000"), settings);
        ASSERT_TRUE(waitFor([&] { return !server->requests("/test/slow").empty(); })) << c.type;
        // The wait above has already moved the clock by some frames, so only the rest is stepped.
        // If it took 7 ms of a 250 ms time-out, this advances 242 ms and stops at 249; the next
        // millisecond must bring the error.
        stage->advance(start + c.timeout - 1 - clock->runtimeMs());
        EXPECT_TRUE(errors.empty()) << c.type;
        stage->advance(1);
        ASSERT_EQ(errors.size(), 1u) << c.type;
        EXPECT_EQ(errors[0], (Value{{"msg", c.msg}, {"code", File::ERROR_TIMEOUT}}));
        EXPECT_EQ(File::pending(), 0u);
    }
    EXPECT_TRUE(completes.empty());
}

TEST_F(FileLoadTest, TheTimeOutCountsOnlyWhileNoDataArrives) {
    const std::string png = PngWriter::solidRgba(64, 64, 0xFF00FF00);
    struct Case {
        std::string type, path;
        std::vector<std::string> chunks;
    };
    const std::vector<Case> cases = {
        {File::TYPE_TEXT, "/slow/lang.xml", {"<data>", "<text id=\"a\">", "<en trad=\"A\"/>", "</text>", "</data>"}},
        {File::TYPE_GRAPHIC, "/slow/news.png", split(png, 5)},
    };
    constexpr double TIMEOUT = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        completes.clear();
        errors.clear();
        Drip drip(c.chunks);
        drip.serveAt(*server, c.path);
        FileSettings settings = recording();
        settings.timeout = TIMEOUT;
        auto file = File::loadFile(url(c.path), settings);
        // Much longer in all than the time-out, but never that long without data.
        for (std::size_t i = 0; i + 1 < c.chunks.size(); ++i) {
            drip.release();
            ASSERT_TRUE(waitFor([&] { return file->bytesLoaded() >= drip.bytesReleased(); })) << i;
            // 90 ms of silence after each of the first four chunks makes at least 360 ms in all,
            // well past the 100 ms limit. The 10 ms left over are for the 1 ms frames stepped
            // while the next chunk travels.
            stage->advance(TIMEOUT - 10);
            // The message after << is built only when the check fails, so errors[0] exists when it
            // is read.
            ASSERT_TRUE(errors.empty()) << i << ": " << errors[0].dump();
        }
        drip.release();
        ASSERT_TRUE(waitHeard());
        ASSERT_EQ(completes.size(), 1u) << errors[0].dump();
        if (c.type == File::TYPE_TEXT) {
            EXPECT_EQ(completes[0].text, c.chunks[0] + c.chunks[1] + c.chunks[2] + c.chunks[3] + c.chunks[4]);
        } else {
            auto bmp = std::dynamic_pointer_cast<platform::Bitmap>(completes[0].display);
            ASSERT_TRUE(bmp);
            EXPECT_EQ(bmp->bitmapData()->width(), 64);
        }
    }

    // Data that stops coming: the time-out runs from the last of it.
    errors.clear();
    Drip stalled({"first", "never sent"});
    stalled.serveAt(*server, "/slow/stalled.txt");
    FileSettings settings = recording();
    settings.timeout = TIMEOUT;
    auto file = File::loadFile(url("/slow/stalled.txt"), settings);
    stalled.release();
    ASSERT_TRUE(waitFor([&] { return file->bytesLoaded() == 5; }));
    // The wait stopped in the frame where the bytes showed up, so 99 ms later the load is still
    // running and at 100 ms it fails.
    stage->advance(TIMEOUT - 1);
    EXPECT_TRUE(errors.empty());
    stage->advance(1);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], (Value{{"msg", "file timeout (100ms)"}, {"code", File::ERROR_TIMEOUT}}));
}

TEST_F(FileLoadTest, FilesBehindARedirectLoad) {
    serve("/lang/moved.xml", R"(<data><text id="k"><en trad="moved"/></text></data>)");
    serve("/items/moved.png", PngWriter::solidRgba(3, 3, 0xFF0000FF), "image/png");
    struct Case {
        std::string url;
        std::string type;  // what comes: text or graphic
    };
    // The path /test/redirect has no extension, so for the images only the target named in the
    // query tells the type. The targets are given as a path, as a full address and behind three
    // hops.
    const std::vector<Case> cases = {
        {url("/test/redirect?to=%2Flang%2Fmoved.xml"), File::TYPE_TEXT},
        {url("/test/redirect?status=301&to=" + url("/items/moved.png")), File::TYPE_GRAPHIC},
        {url("/test/redirect?hops=3&to=%2Fitems%2Fmoved.png"), File::TYPE_GRAPHIC},
    };
    for (const Case& c : cases) {
        completes.clear();
        errors.clear();
        EXPECT_EQ(File::getFileType(c.url), c.type);
        File::loadFile(c.url, recording());
        ASSERT_TRUE(waitHeard()) << c.url;
        ASSERT_EQ(completes.size(), 1u) << c.url << ": " << errors[0].dump();
        if (c.type == File::TYPE_TEXT) {
            EXPECT_EQ(completes[0].text, R"(<data><text id="k"><en trad="moved"/></text></data>)");
        } else {
            EXPECT_TRUE(std::dynamic_pointer_cast<platform::Bitmap>(completes[0].display)) << c.url;
        }
    }
}

TEST_F(FileLoadTest, AFilePastTheSizeLimitFails) {
    EXPECT_EQ(FileSettings{}.maxBytes, 32u << 20);
    serve("/items/big.png", PngWriter::solidRgba(64, 64, 0xFFFFFFFF), "image/png");
    struct Case {
        std::string url;
        std::size_t setting;  // 0: the default
        bool success;
    };
    // 33554432 bytes. An answer of exactly that size still completes; one byte more fails.
    const std::string limit = std::to_string(32 << 20);
    const std::vector<Case> cases = {
        {url("/test/bytes?n=" + limit + "&f.txt"), 0, true},
        {url("/test/bytes?n=" + std::to_string((32 << 20) + 1) + "&f.txt"), 0, false},
        {url("/test/endless?f.txt"), 0, false},
        {url("/items/big.png"), 1000, false},
    };
    for (const Case& c : cases) {
        completes.clear();
        errors.clear();
        FileSettings settings = recording();
        if (c.setting) settings.maxBytes = c.setting;
        // Read back from the settings so that the expected message names the limit in force, the
        // default or the case's own 1000.
        const std::size_t max = settings.maxBytes;
        File::loadFile(c.url, settings);
        ASSERT_TRUE(waitHeard(1)) << c.url;
        if (c.success) {
            ASSERT_EQ(completes.size(), 1u) << c.url << ": " << errors[0].dump();
            EXPECT_EQ(completes[0].text.size(), 32u << 20);
        } else {
            ASSERT_EQ(errors.size(), 1u) << c.url;
            EXPECT_EQ(errors[0], (Value{{"msg", "answer larger than " + std::to_string(max) + " bytes"}, {"code", 63}}))
                << c.url;
        }
    }
}

TEST_F(FileLoadTest, OnlyHttpAndHttpsAddressesGoToTheWeb) {
    // Once a leading data/ is dropped, both names begin with http yet carry no scheme, so they
    // must be read from the package.
    put("httpdocs/readme.txt", "packaged");
    put("https-notes.txt", "also packaged");
    for (const std::string path : {"httpdocs/readme.txt", "data/https-notes.txt"}) {
        completes.clear();
        errors.clear();
        File::loadFile(path, recording());
        stage->advance(1);
        ASSERT_EQ(completes.size(), 1u) << path << ": " << (errors.empty() ? "" : errors[0].dump());
    }
    EXPECT_EQ(completes[0].text, "also packaged");
}

TEST_F(FileLoadTest, AnUnknownTypeAnswersWithAnError) {
    auto file = File::loadFile(url("/texts/a.txt"), recording("video"));
    EXPECT_FALSE(file);
    EXPECT_TRUE(errors.empty());  // not from inside loadFile
    stage->advance(1);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], (Value{{"msg", "unknown file type video"}, {"code", File::ERROR_UNKNOWN_TYPE}}));
    EXPECT_EQ(countLog("[File::loadFile] unknown file type|video"), 1);
    EXPECT_TRUE(server->requests("/texts/a.txt").empty());
    // Calling an empty std::function would throw std::bad_function_call, so the late error has to
    // check for a handler first.
    File::loadFile("x.bin", FileSettings{"video", nullptr, nullptr, 0});  // no callbacks: nothing happens
    stage->advance(1);
}

TEST_F(FileLoadTest, PackagedTextFile) {
    // The name has no extension and still loads as text. data/ stands for the package folder
    // itself, and the leading blank and the line break must come through untouched.
    put("TARGET", " dist\n");
    File::loadFile("data/TARGET", recording());
    EXPECT_EQ(heard(), 0u);
    stage->advance(1);
    ASSERT_EQ(completes.size(), 1u);
    EXPECT_EQ(completes[0].text, " dist\n");

    File::loadFile("data/none.txt", recording());
    stage->advance(1);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], (Value{{"msg", "file not found: none.txt"}, {"code", File::ERROR_NOT_FOUND}}));
}

TEST_F(FileLoadTest, RootPathPrefixesPackagePathsButNeverLeavesTheDataFolder) {
    // With a root the path becomes beta/data/TARGET, which no longer starts with data/, so that
    // part is kept and the file has to lie in a data folder below beta.
    put("beta/data/TARGET", "BETA");
    auto& runtime = platform::Runtime::get();
    runtime.setParameter("root_path", "beta");
    auto file = File::loadFile("data/TARGET", recording());
    EXPECT_EQ(file->url(), "beta/data/TARGET");
    stage->advance(1);
    ASSERT_EQ(completes.size(), 1u);
    EXPECT_EQ(completes[0].text, "BETA");

    // Addresses of the web are left alone.
    serve("/t.txt", "web");
    File::loadFile(url("/t.txt"), recording());
    ASSERT_TRUE(waitHeard(2));
    EXPECT_EQ(completes[1].text, "web");

    // An absolute root, one that climbs at once and one that climbs after going down into beta:
    // beta/../../passwd ends one level above the package. Each is refused rather than reported as
    // not found.
    for (const std::string root : {"/etc", "../..", "beta/../.."}) {
        errors.clear();
        runtime.setParameter("root_path", root);
        File::loadFile("passwd", recording());
        stage->advance(1);
        ASSERT_EQ(errors.size(), 1u) << root;
        EXPECT_EQ(errors[0]["code"], File::ERROR_REFUSED) << root;
    }
    EXPECT_EQ(countLog("[File::load] refused path"), 3);
    runtime.setParameter("root_path", "");
}

TEST_F(FileLoadTest, GraphicOverHttpIsABitmap) {
    serve("/items/hat.png", PngWriter::solidRgba(4, 2, 0x80FF0000), "image/png");
    auto file = File::loadFile(url("/items/hat.png"), recording());
    EXPECT_EQ(file->type(), File::TYPE_GRAPHIC);
    ASSERT_TRUE(waitHeard());
    ASSERT_EQ(completes.size(), 1u) << (errors.empty() ? "" : errors[0].dump());
    auto bmp = std::dynamic_pointer_cast<platform::Bitmap>(completes[0].display);
    ASSERT_TRUE(bmp);
    EXPECT_EQ(bmp->bitmapData()->width(), 4);
    // The far corner of the 4 by 2 image; the half-transparent alpha 0x80 must survive decoding
    // together with the full red.
    EXPECT_EQ(bmp->bitmapData()->getPixel32(3, 1), 0x80FF0000u);
}

TEST_F(FileLoadTest, DesignedClipOverHttp) {
    serve("/news/panel.json", R"({"mcNewsOffer": {"kind": "clip", "width": 100, "height": 50, "fill": "#112233",
                                  "children": [{"name": "txtTitle", "kind": "text"}]}})");
    File::loadFile(url("/news/panel.json"), recording(File::TYPE_GRAPHIC));
    ASSERT_TRUE(waitHeard());
    ASSERT_EQ(completes.size(), 1u) << (errors.empty() ? "" : errors[0].dump());
    auto clip = std::dynamic_pointer_cast<platform::MovieClip>(completes[0].display);
    ASSERT_TRUE(clip);
    EXPECT_TRUE(clip->getChildByName("txtTitle"));
}

TEST_F(FileLoadTest, GraphicFailures) {
    serve("/items/bad.png", "this is no image", "image/png");
    // 40 bytes hold the 8 byte signature, the 25 byte header chunk and 7 bytes more, so the size
    // can be read but no pixel data follows.
    put("news/cut.png", PngWriter::solidRgba(8, 8, 0xFFFFFFFF).substr(0, 40));
    struct Case {
        std::string url;
        Value code;
    };
    // A packaged graphic fails with the same codes as one from the web: 404 when absent, 415 when
    // it cannot be decoded. The last path would come to an existing file if .. were resolved, yet
    // it is refused.
    const std::vector<Case> cases = {
        {url("/items/none.png"), 404},
        {url("/items/bad.png"), 415},
        {"data/news/cut.png", 415},
        {"data/news/none.png", 404},
        {"data/../news/cut.png", File::ERROR_REFUSED},
    };
    for (const Case& c : cases) {
        errors.clear();
        File::loadFile(c.url, recording());
        ASSERT_TRUE(waitHeard()) << c.url;
        ASSERT_EQ(errors.size(), 1u) << c.url;
        EXPECT_EQ(errors[0]["code"], c.code) << c.url << ": " << errors[0].dump();
    }
    EXPECT_TRUE(completes.empty());
}

TEST_F(FileLoadTest, NoCallbackAfterDispose) {
    serve("/t.txt", "late");
    put("p.txt", "packaged");
    auto web = File::loadFile(url("/t.txt"), recording());
    auto local = File::loadFile("p.txt", recording());
    // Both loads are dropped before the first frame. The 100 ms of real time below give the
    // server's answer the chance to come in.
    web->dispose();
    local->dispose();
    EXPECT_EQ(File::pending(), 0u);
    idle(100);
    EXPECT_EQ(heard(), 0u);
}

TEST_F(FileLoadTest, ACallbackThatThrowsStillEndsTheLoad) {
    std::vector<std::string> uncaught;
    platform::Runtime::get().addEventListener(platform::UncaughtErrorEvent::UNCAUGHT_ERROR,
                                              platform::EventListener([&](platform::Event& e) {
                                                  uncaught.push_back(
                                                      static_cast<platform::UncaughtErrorEvent&>(e).message);
                                              }));
    put("p.txt", "x");
    FileSettings settings;
    // The exception must not escape from advance or leave the load pending; it arrives as an
    // UNCAUGHT_ERROR event on Runtime, with the text of what() as its message.
    settings.onComplete = [](const FileContent&) { throw std::runtime_error("view gone wrong"); };
    File::loadFile("p.txt", settings);
    stage->advance(1);
    EXPECT_EQ(File::pending(), 0u);
    EXPECT_EQ(uncaught, std::vector<std::string>{"view gone wrong"});
}

}  // namespace
}  // namespace zolkavra
