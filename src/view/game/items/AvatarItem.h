#pragma once
// The graphics of a worn item, fetched from the item directory on the first use of its id:
// an XML descriptor that names a tile sheet and, per evolution of the avatar, one tile of
// it with a scale and an offset around the avatar's item anchor. The sheet is cut once and
// every bitmap handed out shares its tiles.
//
// Item ids come from other players, so only [A-Za-z0-9_-] is taken (anything else is no
// item); the sheet must lie on the item directory's own scheme, host and port; a load that
// failed is tried again on a request that comes 30 s or more after the failure.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Alive.h"
#include "platform/core/Signal.h"
#include "platform/core/Value.h"
#include "platform/core/XmlDocument.h"
#include "platform/display/Bitmap.h"

namespace zolkavra {

class AvatarItem : public Alive, public std::enable_shared_from_this<AvatarItem> {
public:
    static constexpr const char* LAYER_MID = "mid";
    // A tile covers this many units of the item container on each side, times its scale.
    static constexpr double TILE_UNITS = 60;
    // How long after a failed load a new request of the item may fetch it again.
    static constexpr double RETRY_DELAY_MS = 30000;
    // Where the items are when the configuration names no "items.url".
    static constexpr const char* DEFAULT_DIRECTORY = "https://static.zolkavra.example/items";

    // A new smoothed bitmap showing the tile of that evolution and layer; empty until the
    // item's files have arrived, then filled and placed (waiting bitmaps in the order of
    // their requests). The first request of an id starts its load. An id that is not
    // [A-Za-z0-9_-] gives an empty bitmap that stays empty (logged).
    static platform::BitmapPtr getItem(const std::string& id, int evol, const std::string& layer = LAYER_MID);
    // Empties the cache: the next request of any id fetches its files again. Bitmaps
    // handed out keep their tiles; waiting ones are still filled when their files arrive.
    static void flush();

    // Whether a text can be an item id: non-empty, letters, digits, "_" and "-" only.
    static bool isValidId(std::string_view id);
    // The item directory: "items.url" of the configuration, else DEFAULT_DIRECTORY.
    static std::string directory();
    // The items in the cache, by id.
    static const std::map<std::string, std::shared_ptr<AvatarItem>>& cache();

    AvatarItem(std::string id, std::string directory, std::string version);
    ~AvatarItem() override;
    AvatarItem(const AvatarItem&) = delete;
    AvatarItem& operator=(const AvatarItem&) = delete;

    enum class State { Idle, LoadingDescriptor, LoadingSheet, Ready, Failed };

    const std::string& id() const { return id_; }
    const std::string& itemDirectory() const { return directory_; }
    const std::string& version() const { return version_; }
    State state() const { return state_; }
    bool ready() const { return state_ == State::Ready; }
    // The descriptor's address: directory + "/" + id + ".xml?v=" + version.
    std::string descriptorUrl() const;
    // The sheet's address from the descriptor ("#DIR" replaced once), empty before it.
    const std::string& sheetUrl() const { return sheetUrl_; }
    int cols() const { return cols_; }
    int rows() const { return rows_; }
    double tileWidth() const { return tileWidth_; }
    double tileHeight() const { return tileHeight_; }
    // The cut tile at (row, col), or null outside the grid or before the tiles are ready.
    platform::BitmapDataPtr tile(int row, int col) const;

    // Fires once each time the tiles become ready.
    Signal<> onReady;

    // Starts fetching the descriptor, then the sheet; nothing while a load runs or once ready.
    void load();
    // A bitmap for (evol, layer): filled at once when ready, else when the tiles arrive.
    platform::BitmapPtr makeBitmap(int evol, const std::string& layer);
    // Shows the tile of (evol, layer) in the bitmap, scaled and placed around the anchor.
    void fill(platform::Bitmap& bitmap, int evol, const std::string& layer) const;

private:
    struct Waiting {
        std::weak_ptr<platform::Bitmap> bitmap;
        int evol;
        std::string layer;
    };

    void onDescriptor(const std::string& text);
    void onSheet(const platform::DisplayObjectPtr& display);
    void onLoadError(const Value& error);
    void failLoad(const std::string& why);
    platform::BitmapDataPtr cut(int row, int col) const;
    // A failed item whose delay has run out goes back to Idle, so the next load fetches again.
    bool retryDue() const;

    std::string id_, directory_, version_;
    State state_ = State::Idle;
    double failedAt_ = 0;  // timer clock of the last failure
    std::optional<platform::XmlDocument::Element> descriptor_;
    std::string sheetUrl_;
    int cols_ = 0, rows_ = 0;
    double tileWidth_ = 0, tileHeight_ = 0;
    platform::BitmapDataPtr sheet_;
    mutable std::map<std::pair<int, int>, platform::BitmapDataPtr> tiles_;  // (row, col), cut on first use
    std::vector<Waiting> waiting_;
};

using AvatarItemPtr = std::shared_ptr<AvatarItem>;

}  // namespace zolkavra
