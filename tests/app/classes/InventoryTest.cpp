// The item catalogue and the player's items against the local server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/classes/PlayerFixture.h"
#include "classes/Inventory.h"
#include "foundation/utils/I18N.h"

using namespace zolkavra;

namespace {

// Adds a count of the inventory's update signals to the player fixture, so a test can tell a
// refresh of the views from a load that ended silently.
class Items : public zolkavra::testing::PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        if (HasFatalFailure()) return;
        Inventory::updated.add([this] { ++updates; });
    }
    static std::vector<int> catalogIds() {
        std::vector<int> ids;
        // A catalogue that is not loaded is null, and looping over it gives an empty list.
        for (const Value& item : Inventory::catalog()) ids.push_back(item["id"].get<int>());
        return ids;
    }
    int updates = 0;
};

// Builds a catalogue entry as the server sends it. The content follows from the id, so item 9 has
// "c9".
server::Json item(int id, int minLevel, int price, int order, server::Json labels = {{"en", "Item"}}) {
    return {{"id", id},       {"type", "costume"}, {"content", "c" + std::to_string(id)}, {"minLevel", minLevel},
            {"price", price}, {"order", order},    {"labels", labels}};
}

}  // namespace

TEST_F(Items, OneLoadFetchesBothAndAnotherOnlyTellsTheViews) {
    login();
    Inventory::loadCatalog();
    Inventory::loadCatalog();  // while the first is under way: no second catalogue request
    ASSERT_TRUE(settle());
    EXPECT_EQ(sent("/item/getCatalog"), 1u);
    EXPECT_GE(sent("/item/getUserInventory"), 1u);
    EXPECT_GE(updates, 1);
    ASSERT_TRUE(Inventory::catalog().is_array());
    EXPECT_FALSE(Inventory::catalog().empty());
    ASSERT_TRUE(Inventory::inventory().has_value());

    // Both present: at once, without a request.
    const int before = updates;
    const std::size_t requests = server->requests().size();
    Inventory::loadInventory();
    // The signal comes within the call itself, since nothing has to be fetched.
    EXPECT_EQ(updates, before + 1);
    Inventory::loadCatalog();
    EXPECT_EQ(updates, before + 2);
    EXPECT_EQ(server->requests().size(), requests);

    // reset() makes the next load ask again.
    Inventory::reset();
    EXPECT_TRUE(Inventory::catalog().is_null());
    EXPECT_FALSE(Inventory::inventory().has_value());
    Inventory::loadInventory();
    ASSERT_TRUE(settle());
    // Although the inventory alone was asked for, the catalogue is fetched as well. The two
    // arrivals together give one signal, the third since the count was taken.
    EXPECT_EQ(sent("/item/getCatalog"), 2u);
    EXPECT_EQ(updates, before + 3);
}

TEST_F(Items, TheCatalogueIsSortedByLevelPriceOrderAndIdWithLabelsInTheUserLanguage) {
    login();
    // Picks a language that is not the current one, so the labels really depend on the switch.
    const std::string language = I18N::userLanguage() == "fr" ? "es" : "fr";
    I18N::setUserLanguage(language);
    cannedAnswer("/item/getCatalog",
                 {{"success", true},
                  {"catalog",
                   {item(9, 1, 100, 2, {{"en", "Cap"}, {language, "Casquette"}}), item(5, 2, 0, 1),
                    item(8, 1, 100, 1, {{"en", "Hat"}, {language, ""}}), item(7, 1, 100, 1, {{"en", "Crown"}}),
                    item(4, 1, 500, 1), "not an item", item(3, 0, 900, 9, server::Json::object())}}});
    Inventory::loadCatalog();
    ASSERT_TRUE(settle());
    // Level 1 at 500 coins comes before level 2 for free; equal level and price go by order, then id.
    EXPECT_EQ(catalogIds(), (std::vector<int>{3, 7, 8, 9, 4, 5}));
    EXPECT_EQ(Inventory::getItemById(9)["label"], "Casquette");
    EXPECT_EQ(Inventory::getItemById(8)["label"], "Hat");  // empty in the user language
    EXPECT_EQ(Inventory::getItemById(7)["label"], "Crown");
    // Without labels the result is an empty string, not null.
    EXPECT_EQ(Inventory::getItemById(3)["label"], "");
    EXPECT_EQ(Inventory::getItemById(9)["content"], "c9");
    EXPECT_TRUE(Inventory::getItemById(42).is_null());
}

TEST_F(Items, WhatIsOwnedIsCountedAndWhatIsNotIsZero) {
    const int userId = login();
    server->players().give(userId, server::Reward{500, 0, 0});
    // Bought directly on the server, so the client knows nothing of it until it loads.
    ASSERT_TRUE(server->players().buyItem(userId, 2, 1).ok());
    EXPECT_EQ(Inventory::getItemCount(2), 0);  // not loaded
    Inventory::loadInventory();
    ASSERT_TRUE(settle());
    EXPECT_EQ(Inventory::getItemCount(2), 1);
    EXPECT_TRUE(Inventory::hasItem(2));
    EXPECT_EQ(Inventory::getItemCount(4), 0);
    EXPECT_FALSE(Inventory::hasItem(4));
}

TEST_F(Items, APurchaseCountsAtOnceAndTheServerKeepsIt) {
    const int userId = login();
    Inventory::loadCatalog();
    ASSERT_TRUE(settle());
    std::vector<bool> results;
    Inventory::addItem(2, 1, [&](bool ok) { results.push_back(ok); });
    EXPECT_EQ(Inventory::getItemCount(2), 1);  // before the answer
    ASSERT_TRUE(settle());
    EXPECT_EQ(results, std::vector<bool>{true});
    EXPECT_EQ(lastField("/item/addUserInventory", "itemId"), "2");
    EXPECT_EQ(lastField("/item/addUserInventory", "qty"), "1");
    // Still 1 after the answer: the confirmation must not add the item a second time.
    EXPECT_EQ(Inventory::getItemCount(2), 1);
    EXPECT_EQ(server->players().inventory(userId).answer["userInventory"][0]["itemId"], 2);
}

TEST_F(Items, APurchaseTheServerRefusesOrThatFailsGivesBackWhatWasCounted) {
    struct Case {
        const char* name;
        int itemId;
        int owned;  // before
        const char* deviceId;  // null: not logged in
    };
    // Not logged in first: a login's key stays among the shared headers.
    const Case cases[] = {
        {"not logged in", 2, 0, nullptr},  // the call itself fails
        {"too few coins", 6, 0, "device-poor"},  // 300 coins, a new player has 100
        {"costume owned already", 1, 1, "device-owner"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Forgets the previous case's items, since each case has a different owner or none.
        Inventory::reset();
        if (c.deviceId) {
            const int userId = login(c.deviceId);
            if (c.owned) {
                // The server already holds the costume, so the client loads a count of 1 and the
                // second purchase is refused.
                ASSERT_TRUE(server->players().buyItem(userId, c.itemId, 1).ok());
            }
            Inventory::loadInventory();
            ASSERT_TRUE(settle());
        }
        ASSERT_EQ(Inventory::getItemCount(c.itemId), c.owned);
        std::vector<bool> results;
        Inventory::addItem(c.itemId, 1, [&](bool ok) { results.push_back(ok); });
        // The count goes up before the server has judged the purchase: an owned costume reads 2
        // here and returns to 1 after the refusal, while the callback gets a single false.
        EXPECT_EQ(Inventory::getItemCount(c.itemId), c.owned + 1);
        ASSERT_TRUE(settle());
        EXPECT_EQ(results, std::vector<bool>{false});
        EXPECT_EQ(Inventory::getItemCount(c.itemId), c.owned);
    }
}

TEST_F(Items, FailedLoadsDispatchNothingAndOnlyTheInventoryIsAskedAgain) {
    // Not logged in: each request fails.
    Inventory::loadInventory();
    ASSERT_TRUE(settle());
    EXPECT_FALSE(Inventory::inventory().has_value());
    // A failed inventory load stops there and does not go on to the catalogue.
    EXPECT_EQ(sent("/item/getCatalog"), 0u);
    Inventory::loadCatalog();
    ASSERT_TRUE(settle());
    // A failed catalogue load leaves an empty array instead of null. That counts as loaded, which
    // is why the load after the login asks for the inventory alone.
    EXPECT_EQ(Inventory::catalog(), Value::array());
    EXPECT_EQ(sent("/item/getUserInventory"), 1u);
    EXPECT_EQ(updates, 0);

    login();
    Inventory::loadCatalog();
    ASSERT_TRUE(settle());
    EXPECT_EQ(sent("/item/getCatalog"), 1u);
    EXPECT_EQ(sent("/item/getUserInventory"), 2u);
    EXPECT_TRUE(Inventory::inventory().has_value());
    // The one signal comes from the inventory's arrival.
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(Inventory::catalog(), Value::array());  // until reset()
}
