/*
 * Checks how the user's language is first determined, stored as the global option "userLanguage"
 * and turned into a text direction, using real storage in a temporary folder.
 */
#include <gtest/gtest.h>

#include "foundation/utils/I18N.h"
#include "foundation/utils/LocalStorage.h"
#include "support/TempDataDir.h"

namespace zolkavra {
namespace {

class UserLanguageTest : public ::testing::Test {
protected:
    // The dir member is built before SetUp runs, so the temporary folder is in place when the
    // storage is set up.
    void SetUp() override { LocalStorage::setup("i18n"); }
    test::TempDataDir dir;
};

TEST_F(UserLanguageTest, FirstReadTakesTheDeviceLanguageAndStoresIt) {
    EXPECT_EQ(I18N::userLanguage(), "fa");
    EXPECT_FALSE(I18N::leftToRight());
    EXPECT_EQ(LocalStorage::getGlobalOption("userLanguage"), "fa");
}

TEST_F(UserLanguageTest, FirstReadTakesTheStoredOption) {
    LocalStorage::setGlobalOption("userLanguage", "pt");
    // Asking for the direction first shows that this call, too, reads the stored option.
    EXPECT_TRUE(I18N::leftToRight());
    EXPECT_EQ(I18N::userLanguage(), "pt");
}

TEST_F(UserLanguageTest, AStoredValueThatIsNoLanguageGivesTheDeviceLanguage) {
    LocalStorage::setGlobalOption("userLanguage", 5);
    EXPECT_EQ(I18N::userLanguage(), "fa");
    // The unusable 5 is overwritten, not just ignored.
    EXPECT_EQ(LocalStorage::getGlobalOption("userLanguage"), "fa");
}

TEST_F(UserLanguageTest, EveryWriteIsStoredAndSetsTheDirection) {
    I18N::setUserLanguage("en");
    EXPECT_TRUE(I18N::leftToRight());
    EXPECT_EQ(LocalStorage::getGlobalOption("userLanguage"), "en");
    I18N::setUserLanguage("fa");
    EXPECT_FALSE(I18N::leftToRight());
    EXPECT_EQ(LocalStorage::getGlobalOption("userLanguage"), "fa");
    // Overrides the direction alone; the language stays "fa".
    I18N::setLeftToRight(true);
    EXPECT_TRUE(I18N::leftToRight());
    EXPECT_EQ(I18N::userLanguage(), "fa");
}

TEST(DeviceCurrency, FollowsTheDeviceCountry) { EXPECT_EQ(I18N::deviceCurrency(), "IRR"); }

}  // namespace
}  // namespace zolkavra
