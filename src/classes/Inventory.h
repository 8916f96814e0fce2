#pragma once
// The avatar items: the catalogue that the game's API server offers and what the player
// owns, each loaded once per run on demand and kept until reset(). updated fires when a
// load finds both present.
#include <map>
#include <optional>

#include "platform/core/Fn.h"
#include "platform/core/Signal.h"
#include "platform/core/Value.h"

namespace zolkavra {

class Inventory {
public:
    // The type of a worn costume.
    static constexpr const char* TYPE_COSTUME = "costume";

    // Makes sure the catalogue and the inventory are loaded, then dispatches updated.
    static void loadCatalog();
    // The same, starting from the inventory.
    static void loadInventory();

    static bool hasItem(int itemId) { return getItemCount(itemId) > 0; }
    // 0 when none is owned or the inventory is not loaded.
    static int getItemCount(int itemId);
    // The catalogue item with that id, or null.
    static Value getItemById(int itemId);
    // Counts the items as owned at once and buys them; callback(success) with the
    // server's answer. When the server refuses or the call fails, the count goes back
    // (unless the inventory was loaded again meanwhile) and the callback gets false.
    static void addItem(int itemId, int quantity = 1, Fn<void(bool success)> callback = nullptr);
    // Forgets both, so the next load asks the server again.
    static void reset();

    // Catalogue items sorted by minLevel, price, order and id, each with its `label` in
    // the user language; an empty list while the first load is under way; null before.
    static const Value& catalog() { return catalog_; }
    // Item id to owned quantity; none until loaded.
    static const std::optional<std::map<int, int>>& inventory() { return inventory_; }

    static inline Signal<> updated;

private:
    static void onCatalog(const Value& answer);
    static void onInventory(const Value& answer);
    static void takeBack(int itemId, int quantity, unsigned generation);

    static inline Value catalog_;
    static inline std::optional<std::map<int, int>> inventory_;
    // Raised whenever the inventory is replaced, so a late refusal leaves a fresh one alone.
    static inline unsigned generation_ = 0;
    // Raised by reset(): answers to the requests made before it are dropped.
    static inline unsigned resets_ = 0;
};

}  // namespace zolkavra
