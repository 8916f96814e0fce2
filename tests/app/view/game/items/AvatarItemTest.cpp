// The worn items' graphics against the real local server: its own items (server/data/items),
// and descriptors and sheets that tests serve at routes of their own to show each rule.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/timer/Updater.h"
#include "foundation/utils/Config.h"
#include "foundation/utils/Log.h"
#include "platform/render/image/PngWriter.h"
#include "support/ServerFrames.h"
#include "view/game/items/AvatarItem.h"

namespace zolkavra::test {

namespace {

// Tile (row, col) of the test sheets is filled with this colour.
std::uint32_t tileColor(int row, int col) { return 0xFF000000u | static_cast<std::uint32_t>(row * 0x40 + 0x20) << 16 | static_cast<std::uint32_t>(col * 0x30 + 0x10) << 8 | 0x80u; }

// A sheet of cols by rows tiles of w by h pixels, each tile of one colour.
std::string gridPng(int cols, int rows, int w, int h) {
    // Rows run from the top and pixels from the left, four bytes a pixel. Integer division finds
    // the tile: in a 4 by 2 sheet of 100 by 100 tiles, pixel (250, 130) falls in column 2, row 1.
    std::vector<std::uint8_t> px;
    for (int y = 0; y < rows * h; ++y)
        for (int x = 0; x < cols * w; ++x) {
            // For row 1, column 2 this is 0xFF607080. Row and column sit in separate bytes, red
            // and green, so a tile cut from the wrong place shows which one was mistaken.
            const std::uint32_t c = tileColor(y / h, x / w);
            px.insert(px.end(), {static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8),
                                 static_cast<std::uint8_t>(c), 0xFF});
        }
    return PngWriter::encode(cols * w, rows * h, PngWriter::RGBA, px);
}

// The sheet text goes in unescaped, so a test can pass an entity reference such as "&sheet;" and
// have it stand in the XML as one. The prolog comes before the root element, where a document type
// must be.
std::string descriptor(const std::string& sheet, int cols, int rows, const std::string& tiles,
                       const std::string& prolog = "") {
    return prolog + "<item><v1><sheet>" + sheet + "</sheet><tiles cols=\"" + std::to_string(cols) + "\" rows=\"" +
           std::to_string(rows) + "\">" + tiles + "</tiles></v1></item>";
}

}  // namespace

// Points the items at the test server's own address, so that a test can both serve files and count
// what was fetched. The usual path is serve, then loaded, then a look at the cached item's state
// and at the bitmap.
class AvatarItemTest : public ServerFrames {
protected:
    void SetUp() override {
        ServerFrames::SetUp();
        // A fatal assertion leaves just the function it stands in. Without this check a failed
        // base set-up would run on into the use of the server below.
        if (HasFatalFailure()) return;
        dir = server->url() + "/items";
        Config::setValue("items.url", dir);
        // Kept apart from the log itself, so a test can clear the list between cases and look for
        // the message of one call.
        Log::added().add([this](const std::string& line) { log.push_back(line); });
        serve("/items/grid.png", gridPng(4, 2, 100, 100), "image/png");
    }

    // Serves a body at a GET route of the server.
    void serve(const std::string& path, std::string body, const std::string& type = "application/xml") {
        // The handler runs after serve has returned, so it holds copies of the body and the type.
        server->routes().add("GET", path, [body, type](const server::ServerRequest&) {
            return server::ServerAnswer::text(body, 200, type);
        });
    }
    // The query is no part of the path: a request for party_hat.xml?v=7 counts under
    // /items/party_hat.xml.
    std::size_t fetches(const std::string& path) const { return server->requests(path).size(); }

    // Asks for the item and steps frames until its load has ended.
    platform::BitmapPtr loaded(const std::string& id, int evol) {
        // The bitmap is handed out at once, still empty if the files have to be fetched, and is
        // filled in place later. The caller therefore gets the same object whether the load
        // succeeds or fails.
        auto bitmap = AvatarItem::getItem(id, evol);
        EXPECT_TRUE(waitFor([&] { return ended(id); })) << id;
        return bitmap;
    }
    // Failed counts as an end too, so callers check the state themselves. An id missing from the
    // cache has not ended, so waiting on a refused id would run into the time limit.
    static bool ended(const std::string& id) {
        const auto it = AvatarItem::cache().find(id);
        return it != AvatarItem::cache().end() &&
               (it->second->state() == AvatarItem::State::Ready || it->second->state() == AvatarItem::State::Failed);
    }
    // Throws for an id that is not in the cache, so it is for use after a request that was
    // accepted.
    static AvatarItem::State state(const std::string& id) { return AvatarItem::cache().at(id)->state(); }
    bool logged(const std::string& part) const {
        for (const auto& l : log)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }

    // The item directory's address without a closing slash, which is what #DIR becomes in a
    // sheet's address.
    std::string dir;
    std::vector<std::string> log;
};

TEST_F(AvatarItemTest, TheServersOwnItemsLoadOncePerIdAndFillEveryWaitingBitmap) {
    // Two avatars ask before the files have come: one fetch of each file, both filled.
    auto first = AvatarItem::getItem("party_hat", 1);
    auto second = AvatarItem::getItem("party_hat", 11);
    // No frame has passed since the requests, so neither bitmap can have its tile yet.
    EXPECT_FALSE(first->bitmapData());
    ASSERT_TRUE(waitFor([] { return ended("party_hat"); }));
    ASSERT_EQ(state("party_hat"), AvatarItem::State::Ready);
    EXPECT_EQ(fetches("/items/party_hat.xml"), 1u);
    const AvatarItem& item = *AvatarItem::cache().at("party_hat");
    EXPECT_EQ(item.sheetUrl(), dir + "/party_hat.png");
    EXPECT_EQ(fetches("/items/party_hat.png"), 1u);
    for (const auto& b : {first, second}) {
        ASSERT_TRUE(b->bitmapData());
        EXPECT_TRUE(b->smoothing());
        EXPECT_EQ(b->bitmapData()->width(), static_cast<int>(item.tileWidth()));
        // Something is drawn in the tile, and the tile's middle sits near the anchor.
        bool drawn = false;
        // Looks for a first pixel whose alpha is not zero. A bitmap of the right size but fully
        // transparent would pass the checks above.
        for (int y = 0; y < b->bitmapData()->height() && !drawn; ++y)
            for (int x = 0; x < b->bitmapData()->width() && !drawn; ++x) drawn = (b->bitmapData()->getPixel32(x, y) >> 24) > 0;
        EXPECT_TRUE(drawn);
    }
    // Later requests share the cut tiles and fetch nothing.
    auto third = AvatarItem::getItem("party_hat", 1);
    // Compares pointers: the same bitmap data is shared, not an equal copy.
    EXPECT_EQ(third->bitmapData(), first->bitmapData());
    EXPECT_EQ(fetches("/items/party_hat.xml"), 1u);
}

TEST_F(AvatarItemTest, EachEvolutionsTileIsScaledAndPlacedAroundTheAnchor) {
    // A mid is "row,column", both counted from 0. The grid has rows 0 to 1 and columns 0 to 3, so
    // "2,0" and "0,4" are the first places outside it.
    serve("/items/grid.xml", descriptor("#DIR/grid.png", 4, 2,
                                        "<av2 mid=\"1,2\" scale=\"1.2,1\" offset=\"0,-5\"/>"
                                        "<av3 mid=\"\" scale=\"2,1\" offset=\"0,-10\"/>"
                                        "<av4 mid=\"2,0\"/><av5 mid=\"0,4\"/><av6 mid=\"0,1\" scale=\"x,\" offset=\"nan,3\"/>"));
    struct Case {
        int evol;
        int row, col;  // -1: empty
        double scaleX, scaleY, x, y;
    };
    // The base scale is 60 / 100 = 0.6. For evolution 2 the width is 60 * 1.2 = 72, so x is -36,
    // and y is -30 - 5 = -35. For evolution 6 the offset's "nan" falls back to 0 while its 3 still
    // counts: y is -30 + 3 = -27.
    const std::vector<Case> cases = {
        {1, 0, 0, 0.6, 0.6, -30, -30},     // no child: row 0, column 0, 60 by 60 centred
        {2, 1, 2, 0.72, 0.6, -36, -35},    // a 400 by 200 sheet of 4 by 2 tiles
        {3, 0, 0, 1.2, 0.6, -60, -40},     // twice as wide only, 10 units up
        {4, -1, 0, 0.6, 0.6, -30, -30},    // a row outside the grid
        {5, -1, 0, 0.6, 0.6, -30, -30},    // a column outside the grid
        {6, 0, 1, 0.6, 0.6, -30, -27},     // unreadable numbers keep their defaults
        {0, 0, 0, 0.6, 0.6, -30, -30},     // no child for evolution 0 either
    };
    // One load serves all the cases: the loop's requests find the item ready and get their tile
    // without a wait.
    loaded("grid", 1);
    ASSERT_EQ(state("grid"), AvatarItem::State::Ready);
    for (const Case& c : cases) {
        SCOPED_TRACE("evolution " + std::to_string(c.evol));
        const auto b = AvatarItem::getItem("grid", c.evol);
        EXPECT_NEAR(b->scaleX(), c.scaleX, 1e-9);
        EXPECT_NEAR(b->scaleY(), c.scaleY, 1e-9);
        EXPECT_NEAR(b->x(), c.x, 1e-9);
        EXPECT_NEAR(b->y(), c.y, 1e-9);
        // A tile outside the grid leaves the bitmap without pixels, but its scale and place are
        // still set, as checked above.
        if (c.row < 0) {
            EXPECT_FALSE(b->bitmapData());
            continue;
        }
        ASSERT_TRUE(b->bitmapData());
        EXPECT_EQ(b->bitmapData()->width(), 100);
        // Two opposite corners, one pixel in from the edge, show a cut that is off by more than a
        // pixel in either direction.
        EXPECT_EQ(b->bitmapData()->getPixel32(1, 1), tileColor(c.row, c.col));
        EXPECT_EQ(b->bitmapData()->getPixel32(98, 98), tileColor(c.row, c.col));
    }
}

TEST_F(AvatarItemTest, TilesThatAreNotSquareStartEachRowAWholeTileHeightDown) {
    // Row 3, column 1 starts at x 100 and y 3 * 50 = 150. Stepping by the tile's width instead
    // would give y 300, below the sheet's 200 pixels.
    serve("/items/tall.png", gridPng(3, 4, 100, 50), "image/png");
    serve("/items/tall.xml", descriptor("#DIR/tall.png", 3, 4, "<av1 mid=\"3,1\"/>"));
    const auto b = loaded("tall", 1);
    ASSERT_TRUE(b->bitmapData());
    EXPECT_EQ(b->bitmapData()->width(), 100);
    EXPECT_EQ(b->bitmapData()->height(), 50);
    EXPECT_EQ(b->bitmapData()->getPixel32(50, 0), tileColor(3, 1));
    EXPECT_EQ(b->bitmapData()->getPixel32(50, 49), tileColor(3, 1));
    // The tile is stretched to 60 by 60 whatever its shape: 60 / 100 = 0.6 across and 60 / 50 =
    // 1.2 down.
    EXPECT_NEAR(b->scaleX(), 0.6, 1e-9);
    EXPECT_NEAR(b->scaleY(), 1.2, 1e-9);
}

TEST_F(AvatarItemTest, OnlyTheFirstDirMarkIsReplaced) {
    serve("/items/twice.xml", descriptor("#DIR/a#DIR.png", 1, 1, ""));
    // Just the address matters here, so the load may end either way.
    loaded("twice", 1);
    EXPECT_EQ(AvatarItem::cache().at("twice")->sheetUrl(), dir + "/a#DIR.png");
}

TEST_F(AvatarItemTest, AnIdOtherThanLettersDigitsUnderscoreAndDashIsNoItem) {
    // With this file served, the id "hat.xml?x=" would reach a real descriptor if it were let
    // through, as the ".xml" added to it would land in the query.
    serve("/items/hat.xml", descriptor("#DIR/grid.png", 4, 2, ""));
    for (const std::string id : {"../config", "hat.xml?x=", "a/b", "hat#x", "hat ", "%2e%2e", "h\xc3\xa4t", "hat\n", "x:y"}) {
        SCOPED_TRACE(id);
        log.clear();
        const auto b = AvatarItem::getItem(id, 1);
        EXPECT_FALSE(b->bitmapData());
        EXPECT_TRUE(logged("[AvatarItem::getItem] refused item id"));
        // A refused id leaves no entry behind, so bad ids cannot fill the cache.
        EXPECT_TRUE(AvatarItem::cache().empty());
    }
    log.clear();
    // An empty id returns without the refusal message, which is why the log was cleared just
    // before.
    AvatarItem::getItem("", 1);  // none worn
    EXPECT_FALSE(logged("refused"));
    stage->advance(1);
    for (const auto& r : server->requests()) ADD_FAILURE() << "fetched " << r.path;
    EXPECT_TRUE(AvatarItem::isValidId("Party_hat-2"));
}

TEST_F(AvatarItemTest, TheDescriptorsDocumentTypeIsNeverRead) {
    // Neither an outside entity nor one declared inside becomes the sheet's address.
    const std::string outside = "<!DOCTYPE item [<!ENTITY sheet SYSTEM \"" + dir + "/grid.png\">]>";
    const std::string inside = "<!DOCTYPE item [<!ENTITY sheet \"#DIR/grid.png\">]>";
    // Each entity is ten times the one before: a is 10 letters, d is 10,000. The sheet text below
    // names d eight times, so expanding it would give 80,000 letters.
    const std::string laughs = "<!DOCTYPE item [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
                               "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]>";
    serve("/items/outside.xml", descriptor("&sheet;", 4, 2, "", outside));
    serve("/items/inside.xml", descriptor("&sheet;", 4, 2, "", inside));
    serve("/items/laughs.xml", descriptor("&d;&d;&d;&d;&d;&d;&d;&d;.png", 4, 2, "", laughs));
    for (const std::string id : {"outside", "inside", "laughs"}) {
        SCOPED_TRACE(id);
        const auto b = loaded(id, 1);
        EXPECT_EQ(state(id), AvatarItem::State::Failed);
        EXPECT_FALSE(b->bitmapData());
    }
    // The outside entity names this very file and the inside one expands to its address, so a
    // single fetch would mean that an entity had been followed.
    EXPECT_EQ(fetches("/items/grid.png"), 0u);
}

TEST_F(AvatarItemTest, TheSheetLoadsOnlyFromTheItemDirectorysOrigin) {
    const std::string port = std::to_string(server->port());
    struct Case {
        const char* id;
        std::string sheet;
        bool loads;
    };
    // Scheme, host and port must all match. "localhost" is refused although it can reach the same
    // server, since the names differ. In "in-disguise" the part before the @ is user information,
    // so the host is really example.com.
    const std::vector<Case> cases = {
        {"other-port", "http://127.0.0.1:" + std::to_string(server->port() + 1) + "/items/grid.png", false},
        {"other-scheme", "https://127.0.0.1:" + port + "/items/grid.png", false},
        {"other-host", "http://localhost:" + port + "/items/grid.png", false},
        {"no-host", "http:///items/grid.png", false},
        {"package", "data/assets/grid.png", false},
        {"in-disguise", "http://127.0.0.1:" + port + "@example.com/items/grid.png", false},
        {"same", "http://127.0.0.1:" + port + "/items/grid.png", true},
        {"same-by-dir", "#DIR/grid.png", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        serve(std::string("/items/") + c.id + ".xml", descriptor(c.sheet, 4, 2, ""));
        // Forgets the requests of earlier cases, so the sheet's count below belongs to this one.
        server->clearRequests();
        const auto b = loaded(c.id, 1);
        EXPECT_EQ(state(c.id) == AvatarItem::State::Ready, c.loads);
        EXPECT_EQ(b->bitmapData() != nullptr, c.loads);
        EXPECT_EQ(fetches("/items/grid.png"), c.loads ? 1u : 0u);
    }
}

TEST_F(AvatarItemTest, BrokenFilesLeaveTheItemEmpty) {
    // One pixel wider than the largest side a bitmap may have.
    serve("/items/huge.png", PngWriter::claimingSize(platform::BitmapData::MAX_SIDE + 1, 1), "image/png");
    serve("/items/huge.xml", descriptor("#DIR/huge.png", 1, 1, ""));
    serve("/items/notxml.xml", "<item><v1><sheet>#DIR/grid.png</sheet>");
    serve("/items/nogrid.xml", descriptor("#DIR/grid.png", 0, 2, ""));
    // 500 columns in a sheet 400 pixels wide would make tiles narrower than one pixel.
    serve("/items/fine.xml", descriptor("#DIR/grid.png", 500, 2, ""));
    serve("/items/text.xml", descriptor("#DIR/grid.xml", 1, 1, ""));
    // The body is a clip's description in JSON. The image type in the answer's header does not
    // make it a picture.
    serve("/items/clip.png", R"({"mcX": {"kind": "sprite"}})", "image/png");
    serve("/items/clip.xml", descriptor("#DIR/clip.png", 1, 1, ""));
    for (const std::string id : {"huge", "notxml", "nogrid", "fine", "text", "clip", "missing"}) {
        SCOPED_TRACE(id);
        const auto b = loaded(id, 1);
        EXPECT_EQ(state(id), AvatarItem::State::Failed);
        EXPECT_FALSE(b->bitmapData());
    }
    EXPECT_EQ(fetches("/items/huge.png"), 1u);  // refused by its size, once fetched
}

TEST_F(AvatarItemTest, AFailedItemIsFetchedAgainOnARequestThirtySecondsLater) {
    // The handler reads this at each request, so setting it changes the answer at the same route.
    // It is atomic so that handler and test may run on different threads.
    std::atomic<bool> up{false};
    const std::string good = descriptor("#DIR/grid.png", 4, 2, "");
    server->routes().add("GET", "/items/flaky.xml", [&up, good](const server::ServerRequest&) {
        return up ? server::ServerAnswer::text(good, 200, "application/xml") : server::ServerAnswer::text("down", 503);
    });
    const auto early = loaded("flaky", 1);
    ASSERT_EQ(state("flaky"), AvatarItem::State::Failed);
    up = true;
    // Within the delay the item stays failed and nothing is fetched.
    stage->advance(AvatarItem::RETRY_DELAY_MS - 100);
    const auto within = AvatarItem::getItem("flaky", 1);
    // Twenty short steps give a fetch started by mistake the time to reach the server, and still
    // end 80 ms short of the delay.
    for (int i = 0; i < 20; ++i) stage->advance(1);
    EXPECT_EQ(state("flaky"), AvatarItem::State::Failed);
    EXPECT_EQ(fetches("/items/flaky.xml"), 1u);
    // After it, the next request fetches again, and every bitmap still waiting is filled.
    stage->advance(100);
    const auto after = loaded("flaky", 1);
    EXPECT_EQ(fetches("/items/flaky.xml"), 2u);
    ASSERT_EQ(state("flaky"), AvatarItem::State::Ready);
    // The first bitmap was asked for before the failure, and it is filled by the later load
    // without a new request of its own.
    for (const auto& b : {early, within, after}) EXPECT_TRUE(b->bitmapData());
}

TEST_F(AvatarItemTest, FlushFetchesAgainAndKeepsWhatWasHandedOut) {
    serve("/items/grid.xml", descriptor("#DIR/grid.png", 4, 2, ""));
    const auto before = loaded("grid", 1);
    ASSERT_TRUE(before->bitmapData());
    AvatarItem::flush();
    EXPECT_TRUE(AvatarItem::cache().empty());
    EXPECT_TRUE(before->bitmapData());
    // A load under way when the cache is emptied still fills its bitmaps.
    const auto waiting = AvatarItem::getItem("grid", 1);
    // The load now has no cache entry, so it must itself keep alive what it needs to finish.
    AvatarItem::flush();
    // Waits on the bitmap and not on ended(), which looks in the cache and would not find the id.
    ASSERT_TRUE(waitFor([&] { return waiting->bitmapData() != nullptr; }));
    EXPECT_EQ(fetches("/items/grid.xml"), 2u);
    // The tiles were cut anew from the second load, so they are other objects than those handed
    // out before the flush.
    EXPECT_NE(waiting->bitmapData(), before->bitmapData());
}

TEST_F(AvatarItemTest, TheDescriptorAddressCarriesTheVersionAndTheSheetsDoesNot) {
    // Set before the request, since the descriptor's address can already be read from the item
    // before its load has ended.
    Config::setValue("items.version", "7");
    AvatarItem::getItem("party_hat", 1);
    const AvatarItem& item = *AvatarItem::cache().at("party_hat");
    EXPECT_EQ(item.descriptorUrl(), dir + "/party_hat.xml?v=7");
    ASSERT_TRUE(waitFor([] { return ended("party_hat"); }));
    ASSERT_EQ(fetches("/items/party_hat.xml"), 1u);
    EXPECT_EQ(server->requests("/items/party_hat.xml")[0].queryText, "v=7");
    ASSERT_EQ(fetches("/items/party_hat.png"), 1u);
    EXPECT_EQ(server->requests("/items/party_hat.png")[0].queryText, "");
}

}  // namespace zolkavra::test
