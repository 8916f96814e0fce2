/*
 * Tests the item catalogue, purchases and the inventory through the HTTP game API. Set-up starts
 * the server, logs in one guest and copies the server's game data. The tests pick items from that
 * copy by their properties rather than by fixed ids, set the player's coins on the server, buy
 * through the API, and read coins and inventory back. Refusals are compared as whole JSON objects,
 * so the message and the code are checked together.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "server/GameApiFixture.h"

namespace zolkavra::server {
namespace {

namespace e = api_errors;

class ItemRoutes : public testing::GameApiFixture {
protected:
    // The base set-up has to run first: it starts the server that the login and the data come
    // from.
    void SetUp() override {
        GameApiFixture::SetUp();
        session = login("device-i");
        data = server().players().data();
    }

    long long coins() { return coinsOf(session); }
    void setCoins(long long wanted) { setCoinsOf(session, wanted); }
    // The amount is a text, so that wrong ones such as "-1" can be sent. Extra fields go after the
    // real ones.
    Json buy(int itemId, const std::string& qty = "1", Fields extra = {}) {
        Fields fields = {{"itemId", std::to_string(itemId)}, {"qty", qty}};
        fields.insert(fields.end(), extra.begin(), extra.end());
        return call("/item/addUserInventory", fields, session.key);
    }
    Json inventory() { return call("/item/getUserInventory", {}, session.key); }
    // The first item of the seed that fits.
    const CatalogItem& itemWhere(const std::function<bool(const CatalogItem&)>& fits) {
        for (const CatalogItem& item : data.items) {
            if (fits(item)) return item;
        }
        // A seed without a fitting item fails the test but does not stop it, as the function must
        // return some item. The seed may not be empty, or there would be no first item to return.
        // The reference points into the fixture's copy, so it stays valid for the whole test.
        ADD_FAILURE() << "no such item in the seed";
        return data.items.front();
    }

    Session session;
    GameData data;
};

TEST_F(ItemRoutes, CatalogueListsEveryItemWithItsLabels) {
    const Json answer = call("/item/getCatalog", {}, session.key);
    ASSERT_EQ(answer["success"], true);
    const Json& catalog = answer["catalog"];
    ASSERT_EQ(catalog.size(), data.items.size());
    for (const Json& item : catalog) {
        for (const char* field : {"id", "type", "content", "labels", "minLevel", "price", "order", "hidden", "enabled"})
            EXPECT_TRUE(item.contains(field)) << item.dump() << " " << field;
        for (const char* language : {"en", "fr", "es", "pt", "fa"})
            EXPECT_FALSE(item["labels"].value(language, "").empty()) << item["id"] << " " << language;
    }
    EXPECT_EQ(inventory(), Json({{"success", true}, {"userInventory", Json::array()}}));
}

TEST_F(ItemRoutes, APurchaseTakesTheCataloguesPriceOnce) {
    const CatalogItem& item = itemWhere([](const CatalogItem& i) { return i.price > 0 && i.minLevel <= 1 && i.enabled && !i.hidden && !i.inProduct; });
    // Exactly the price, so the balance must end at 0: charging twice or charging the wrong price
    // would show.
    setCoins(item.price);
    // A price or a flag of the app's own counts for nothing.
    EXPECT_EQ(buy(item.id, "1", {{"price", "0"}, {"trusted", "true"}}),
              Json({{"success", true}, {"itemId", item.id}, {"qty", 1}, {"coins", 0}}));
    EXPECT_EQ(coins(), 0);
    EXPECT_EQ(inventory()["userInventory"], Json::array({{{"itemId", item.id}, {"qty", 1}}}));

    // A costume once: a second purchase, even with the coins, is refused and costs nothing.
    setCoins(item.price);
    EXPECT_EQ(buy(item.id), refusal(e::ALREADY_OWNED));
    EXPECT_EQ(coins(), item.price);

    // Owned, it may be worn.
    EXPECT_EQ(call("/user/saveAvatar", {{"pseudo", "Ali"}, {"avatar", "1|" + item.content}, {"evol", "1"}}, session.key)["success"], true);
}

TEST_F(ItemRoutes, RefusalsChangeNothing) {
    const CatalogItem& priced = itemWhere([](const CatalogItem& i) { return i.price > 0 && i.minLevel <= 1 && i.enabled && !i.hidden && !i.inProduct; });
    const CatalogItem& freeAbove = itemWhere([](const CatalogItem& i) { return i.price == 0 && i.minLevel > 1 && i.enabled; });
    const CatalogItem& hidden = itemWhere([](const CatalogItem& i) { return i.hidden; });
    const CatalogItem& product = itemWhere([](const CatalogItem& i) { return i.inProduct; });
    const CatalogItem& disabled = itemWhere([](const CatalogItem& i) { return !i.enabled; });
    // One coin short, so that the purchase fails on the coins alone.
    setCoins(priced.price - 1);
    struct Case {
        int itemId;
        std::string qty;
        ApiError code;
    };
    // Asking for 2 of an item is answered with ALREADY_OWNED although none is owned, and although
    // the coins do not even cover one. The free item is refused for its level; a priced one above
    // the level is another matter, tested below.
    const std::vector<Case> cases = {
        {priced.id, "1", e::NO_COIN},           {freeAbove.id, "1", e::MIN_LEVEL_REQUIRED},
        {hidden.id, "1", e::NOT_FOR_SALE},      {product.id, "1", e::NOT_FOR_SALE},
        {disabled.id, "1", e::UNKNOWN_ITEM},    {9999, "1", e::UNKNOWN_ITEM},
        {priced.id, "0", e::BAD_PARAMS},        {priced.id, "-1", e::BAD_PARAMS},
        {priced.id, "2", e::ALREADY_OWNED},
    };
    for (const Case& c : cases) EXPECT_EQ(buy(c.itemId, c.qty), refusal(c.code)) << c.itemId << " x" << c.qty;
    EXPECT_EQ(call("/item/addUserInventory", {{"itemId", "two"}}, session.key), refusal(e::BAD_PARAMS));
    // Checked once after all the cases: none of them may have taken a coin or left an item behind.
    EXPECT_EQ(coins(), priced.price - 1);
    EXPECT_EQ(inventory()["userInventory"], Json::array());
}

TEST_F(ItemRoutes, APricedItemAboveTheLevelSellsUnlessTheSettingSaysNo) {
    const CatalogItem& item = itemWhere([](const CatalogItem& i) { return i.price > 0 && i.minLevel > 1 && i.enabled && !i.hidden && !i.inProduct; });
    // Enough for two, so exactly one price is left only if the refused attempt cost nothing and
    // the second one was charged once.
    setCoins(2 * item.price);
    // A changed copy of the data is given to the running server and later replaced by the
    // original, so the setting is seen to take effect without a restart.
    GameData strict = data;
    strict.settings.buyAboveLevel = false;
    server().players().setData(strict);
    EXPECT_EQ(buy(item.id), refusal(e::MIN_LEVEL_REQUIRED));
    server().players().setData(data);
    EXPECT_EQ(buy(item.id)["success"], true);
    EXPECT_EQ(coins(), item.price);
}

TEST_F(ItemRoutes, ConcurrentPurchasesSpendTheCoinsOnce) {
    std::vector<const CatalogItem*> items;
    for (const CatalogItem& item : data.items) {
        if (item.price > 0 && item.enabled && !item.hidden && !item.inProduct && item.minLevel <= 1) items.push_back(&item);
    }
    ASSERT_FALSE(items.empty());
    const CatalogItem& item = *items.front();
    setCoins(item.price);  // enough for one
    std::atomic<int> bought{0};
    std::vector<std::thread> buyers;
    for (int i = 0; i < 8; ++i) {
        // The threads share the item, the session and the counter by reference, so all of them
        // must be joined before the test goes on. Only the counter is changed here, and it is
        // atomic.
        buyers.emplace_back([&] {
            // An answer without "success", such as one for a failed transport, counts as not
            // bought.
            if (buy(item.id).value("success", false)) ++bought;
        });
    }
    for (auto& buyer : buyers) buyer.join();
    // Which of the eight wins is open, and so is the reason the others are refused: the coins are
    // gone and the item is owned by then. Only the totals are checked.
    EXPECT_EQ(bought, 1);
    EXPECT_EQ(coins(), 0);
    EXPECT_EQ(inventory()["userInventory"], Json::array({{{"itemId", item.id}, {"qty", 1}}}));
}

}  // namespace
}  // namespace zolkavra::server
