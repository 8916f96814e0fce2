/*
 * Loads the item catalogue and the player's owned counts one after the other and keeps both in
 * static state. When one load is answered it starts the other if that is still absent, or else
 * dispatches updated, so both entry points lead to the same end. Purchases are counted before the
 * server answers and taken back on refusal. Two counters deal with late answers: resets_ drops
 * loads requested before a reset, and generation_ stops a take-back from touching an inventory
 * replaced since.
 */
#include "classes/Inventory.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "foundation/network/CallManager.h"
#include "foundation/utils/I18N.h"
#include "foundation/utils/Log.h"
#include "foundation/utils/ValueUtil.h"

namespace zolkavra {

namespace {

// A field as a number for ordering; missing or unreadable counts as 0.
double orderOf(const Value& item, const char* key) {
    const double d = ValueUtil::number(ValueUtil::field(item, key)).value_or(0);
    // NaN is unequal even to itself and would break the consistent ordering that the catalogue
    // sort relies on.
    return std::isnan(d) ? 0 : d;
}

// A whole number from the server that fits an int, or nothing.
std::optional<int> idOf(const Value& v) {
    const auto d = ValueUtil::number(v);
    // The range is tested before the cast because converting an out-of-range double to int is
    // undefined. 3.5 and 3000000000 both give nothing, and NaN fails the first comparison.
    if (!d || *d != std::trunc(*d) || *d < INT32_MIN || *d > INT32_MAX) return std::nullopt;
    return static_cast<int>(*d);
}

// The display name in the user language, else the English one.
std::string labelOf(const Value& item) {
    const Value& labels = ValueUtil::field(item, "labels");
    const Value& own = ValueUtil::field(labels, I18N::userLanguage());
    // An empty own label counts as missing, so the English one is tried next.
    if (own.is_string() && !own.get_ref<const std::string&>().empty()) return own.get<std::string>();
    const Value& en = ValueUtil::field(labels, "en");
    return en.is_string() ? en.get<std::string>() : std::string();
}

bool succeeded(const Value& answer) { return ValueUtil::truthy(ValueUtil::field(answer, "success")); }

}  // namespace

void Inventory::loadCatalog() {
    if (!catalog_.is_null()) {
        if (inventory_) updated.dispatch();
        else loadInventory();
        return;
    }
    // A second load while this one is under way asks nothing.
    catalog_ = Value::array();
    CallManager::httpPost("/item/getCatalog", nullptr, [resets = resets_](const Value& answer) {
        // An answer to a request from before reset() belongs to nothing any more.
        if (resets == resets_) onCatalog(answer);
    });
}

// A refused answer leaves the catalogue an empty but non-null list, so the chain moves on to the
// inventory instead of asking for the catalogue again.
void Inventory::onCatalog(const Value& answer) {
    if (succeeded(answer)) {
        const Value& items = ValueUtil::field(answer, "catalog");
        if (!items.is_array() && !items.is_null()) Log::error("[Inventory::loadCatalog] catalog is no list");
        if (items.is_array()) {
            for (const Value& entry : items) {
                if (!entry.is_object()) {
                    Log::error("[Inventory::loadCatalog] item is no record");
                    continue;
                }
                Value item = entry;
                // The name is chosen once, at load, so a change of language shows only after
                // reset() and a new load.
                item["label"] = labelOf(item);
                catalog_.push_back(std::move(item));
            }
        }
        // The first differing key decides: at equal minLevel, price 50 comes before price 80
        // whatever the order fields say. Items equal in all four keep the server's sequence.
        std::stable_sort(catalog_.begin(), catalog_.end(), [](const Value& a, const Value& b) {
            for (const char* key : {"minLevel", "price", "order", "id"}) {
                const double x = orderOf(a, key), y = orderOf(b, key);
                if (x != y) return x < y;
            }
            return false;
        });
    }
    if (inventory_) updated.dispatch();
    else loadInventory();
}

void Inventory::loadInventory() {
    // The two loaders call each other but cannot loop: each hands over only when the other's data
    // is absent, and the other then posts a request instead of calling back.
    if (inventory_) {
        if (!catalog_.is_null()) updated.dispatch();
        else loadCatalog();
        return;
    }
    CallManager::httpPost("/item/getUserInventory", nullptr, [resets = resets_](const Value& answer) {
        if (resets == resets_) onInventory(answer);
    });
}

void Inventory::onInventory(const Value& answer) {
    std::map<int, int> owned;
    if (succeeded(answer)) {
        const Value& entries = ValueUtil::field(answer, "userInventory");
        if (entries.is_array()) {
            for (const Value& entry : entries) {
                const auto id = idOf(ValueUtil::field(entry, "itemId"));
                const auto qty = idOf(ValueUtil::field(entry, "qty"));
                if (!id || !qty) {
                    Log::error("[Inventory::loadInventory] bad entry");
                    continue;
                }
                // The last entry for an id wins; quantities are not summed, so 2 followed by 5
                // gives 5.
                owned[*id] = *qty;
            }
        }
    }
    // Swapped in whole, so counts raised early by addItem give way to the server's. After a
    // refusal the map is empty but counts as loaded.
    inventory_ = std::move(owned);
    ++generation_;
    if (!catalog_.is_null()) updated.dispatch();
    else loadCatalog();
}

int Inventory::getItemCount(int itemId) {
    if (!inventory_) return 0;
    auto it = inventory_->find(itemId);
    return it == inventory_->end() ? 0 : it->second;
}

Value Inventory::getItemById(int itemId) {
    if (!catalog_.is_array()) return nullptr;
    // An unreadable id is an empty optional, which equals no int, so that item is passed over.
    for (const Value& item : catalog_)
        if (idOf(ValueUtil::field(item, "id")) == itemId) return item;
    return nullptr;
}

// Owning 2 and buying 3 shows 5 at once; a refusal or failed call brings it back to 2, and success
// changes nothing more.
void Inventory::addItem(int itemId, int quantity, Fn<void(bool)> callback) {
    if (!inventory_) inventory_.emplace();
    (*inventory_)[itemId] += quantity;
    const unsigned generation = generation_;
    CallManager::httpPost(
        "/item/addUserInventory", {{"itemId", itemId}, {"qty", quantity}},
        [itemId, quantity, generation, callback](const Value& answer) {
            const bool success = succeeded(answer);
            // Runs before the callback, so the callback already sees the corrected count.
            if (!success) takeBack(itemId, quantity, generation);
            if (callback) callback(success);
        },
        [itemId, quantity, generation, callback](const Value&) {
            takeBack(itemId, quantity, generation);
            if (callback) callback(false);
        });
}

void Inventory::takeBack(int itemId, int quantity, unsigned generation) {
    // An inventory loaded since holds the server's own count already.
    if (!inventory_ || generation != generation_) return;
    auto it = inventory_->find(itemId);
    // The count stops at 0 and the entry stays in the map, which hasItem treats as not owned.
    if (it != inventory_->end()) it->second = std::max(0, it->second - quantity);
}

void Inventory::reset() {
    catalog_ = nullptr;
    inventory_.reset();
    // Without this, a purchase refused after reset() could lower a count that a newer addItem has
    // raised since.
    ++generation_;
    ++resets_;
}

}  // namespace zolkavra
