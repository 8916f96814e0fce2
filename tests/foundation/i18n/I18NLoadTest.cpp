// Translation files fetched from the local server, the way the loading page asks for them.
#include <gtest/gtest.h>

#include <string>

#include "foundation/files/FileFixture.h"
#include "foundation/i18n/I18NSupport.h"
#include "foundation/utils/Config.h"
#include "foundation/utils/I18N.h"

namespace zolkavra {
namespace {

class I18NLoadTest : public test::FileFixture {
protected:
    // The base SetUp has to run first, since the server is used right after it. The two handlers
    // only count, which lets a test wait on the totals.
    void SetUp() override {
        FileFixture::SetUp();
        Config::setValue("server.url", server->url());
        I18N::onLoaded().add([this] { ++loaded; });
        I18N::onError().add([this] { ++failed; });
        I18N::setUserLanguage("en");
    }
    // The number n is the running total of both signals since SetUp, not of new ones: after one
    // signal, the next wait asks for 2. Failures count too, so a load that goes wrong also ends
    // the wait.
    bool waitSignals(int n) {
        return waitFor([&] { return loaded + failed >= n; });
    }
    int loaded = 0;
    int failed = 0;
};

// The placeholder in the address is filled from the Config value set in SetUp. The query must
// reach the server, although the log leaves it out.
TEST_F(I18NLoadTest, LoadsThePackagedTableFromTheServer) {
    I18N::load("{server.url}/lang/lang.xml?v=1.0.0.0");
    ASSERT_TRUE(waitSignals(1));
    EXPECT_EQ(loaded, 1);
    const auto requests = server->requests("/lang/lang.xml");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].queryText, "v=1.0.0.0");
    EXPECT_EQ(I18N::translate("ui.buttons.retry"), "Retry");
    EXPECT_EQ(countLog("[I18N::load]|" + server->url() + "/lang/lang.xml"), 1);
    EXPECT_EQ(countLog("v=1.0.0.0"), 0);  // logged without the query
    EXPECT_EQ(countLog("[I18N::onLangLoadingComplete]|en,fr,es,pt,fa"), 1);
}

// Waiting for the first load before starting the second fixes the order of arrival. The override
// holds a single id, so "ui.loading" keeps its earlier text.
TEST_F(I18NLoadTest, FilesApplyInTheOrderTheyArrive) {
    server::FileRoutes::serveFile(server->routes(), "/lang/override.xml",
                                  test::langFile(R"(<text id="ui.connecting"><en trad="Dialling in…"/></text>)"));
    I18N::load("{server.url}/lang/lang.xml");
    ASSERT_TRUE(waitSignals(1));
    I18N::load("{server.url}/lang/override.xml");
    ASSERT_TRUE(waitSignals(2));
    EXPECT_EQ(I18N::translate("ui.connecting"), "Dialling in…");
    EXPECT_EQ(I18N::translate("ui.loading"), "Loading…");
}

TEST_F(I18NLoadTest, AFailedOrMalformedFileLeavesTheTableAndSaysSo) {
    I18N::load("{server.url}/lang/lang.xml");
    ASSERT_TRUE(waitSignals(1));
    // The en element is never closed, so the closing tag of text does not match it and the file is
    // malformed.
    server::FileRoutes::serveFile(server->routes(), "/lang/broken.xml",
                                  test::langFile(R"(<text id="ui.loading"><en trad="Broken"></text>)"));
    I18N::load("{server.url}/lang/missing.xml");
    I18N::load("{server.url}/lang/broken.xml");
    // One earlier success and two failures make 3. The two requests may finish in either order,
    // because the checks below only count signals and search the log.
    ASSERT_TRUE(waitSignals(3));
    EXPECT_EQ(loaded, 1);
    EXPECT_EQ(failed, 2);
    EXPECT_EQ(countLog("[I18N::onLangLoadingError]|HTTP 404|404"), 1);
    EXPECT_EQ(countLog("[I18N::onLangLoadingError]|malformed translation file " + server->url() + "/lang/broken.xml"),
              1);
    EXPECT_EQ(I18N::translate("ui.loading"), "Loading…");
}

TEST_F(I18NLoadTest, ServerAnswersTheTablesAsXml) {
    I18N::load("{server.url}/lang/lang-trads.xml?v=2.0");
    ASSERT_TRUE(waitSignals(1));
    EXPECT_EQ(loaded, 1);
    EXPECT_EQ(I18N::translate("duration.days", Value::array({3})), "3 days");
    // The folder's notes are no table.
    I18N::load("{server.url}/lang/README.md");
    // The total of 2 is the table loaded above plus the error expected here.
    ASSERT_TRUE(waitSignals(2));
    EXPECT_EQ(failed, 1);
}

}  // namespace
}  // namespace zolkavra
