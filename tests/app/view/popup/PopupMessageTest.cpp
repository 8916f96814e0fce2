// The two message boxes, PopupMessage and PopupBigMessage, which differ only in their clip.
#include <gtest/gtest.h>

#include "app/view/popup/DialogFixture.h"
#include "foundation/ui/Button.h"
#include "foundation/utils/I18N.h"
#include "platform/text/TextField.h"
#include "view/popup/PopupBigMessage.h"
#include "view/popup/PopupMessage.h"

using namespace zolkavra;
using namespace zolkavra::platform;
using namespace zolkavra::test;

namespace {

// Each TYPED_TEST below runs once per box type. The base members are reached through this->,
// because the base class depends on the template parameter.
template <class Box>
struct MessageBox : DialogApp {
    // An empty titleId, the default, means a box without a title.
    void open(const std::string& messageId, const Value& messageParams = nullptr, const std::string& titleId = "",
              const Value& titleParams = nullptr) {
        DialogApp::open<Box>(messageId, messageParams, titleId, titleParams);
    }
};

using Boxes = ::testing::Types<PopupMessage, PopupBigMessage>;
// A box type added to the list gets every typed test without further code.
TYPED_TEST_SUITE(MessageBox, Boxes);

}  // namespace

TYPED_TEST(MessageBox, ATitleOfNothingShowsNoneAndItsRibbonGoes) {
    I18N::setUserLanguage("en");
    this->open("errors.VERSION_OUTDATED");
    EXPECT_EQ(this->text("txtTitle"), "");
    EXPECT_EQ(this->text("txtMessage"), "A new version of the game is out. Please update it to keep playing.");
    EXPECT_FALSE(this->part("ribbon")->visible());
    EXPECT_TRUE(this->part("badge")->visible());
    EXPECT_EQ(this->label("btnOk"), "OK");
    // The first box is closed before the second opens, so the lookups that follow see the titled
    // one.
    this->answerBy("back");

    // $0 takes the first array element and $1 the second, giving "<b>chaos</b>" and 3. The title
    // has its own array, so its $0 is "Kia".
    this->open("Read the $0 rules: $1", Value::array({"<b>chaos</b>", 3}), "Help for $0", Value::array({"Kia"}));
    EXPECT_EQ(this->text("txtTitle"), "Help for Kia");
    EXPECT_EQ(this->text("txtMessage"), "Read the <b>chaos</b> rules: 3") << "parameters stay text";
    EXPECT_TRUE(this->part("ribbon")->visible());
    EXPECT_FALSE(this->part("badge")->visible());
}

TYPED_TEST(MessageBox, OkAndTheBackKeyCloseWithNoResult) {
    for (const char* how : {"btnOk", "back"}) {
        this->open("errors.GENERIC");
        // The expected list is empty, not a list with one null.
        EXPECT_EQ(this->answerBy(how), std::vector<Value>{}) << how;
        EXPECT_EQ(Button::getButton(this->part("btnOk")), nullptr) << how;
    }
}

TEST(MessageBoxes, TheBigOneHasTheRoomOfALongText) {
    // This test has no fixture, so it loads the assets that the clips are built from itself.
    platform::Assets::loadDirectory(std::string(ZOLKAVRA_DATA_DIR) + "/assets");
    auto area = [](const BasePopup& box) {
        auto tf = box.clip()->getChild<TextField>("txtMessage");
        // A missing field counts as area 0, so a big box without one fails the comparison below.
        return tf ? tf->boxWidth() * tf->boxHeight() : 0;
    };
    PopupMessage small("errors.GENERIC");
    PopupBigMessage big("errors.GENERIC");
    EXPECT_STREQ(big.kind(), "PopupBigMessage");
    EXPECT_GT(area(big), 3 * area(small));
}
