/*
 * Loads avatar items, each an XML descriptor and a sheet of tiles, and hands out bitmaps that show
 * one tile. getItem() finds or creates the cached item, starts its load and returns a bitmap at
 * once; if the item isn't ready, the bitmap is empty and waits in waiting_. The load goes from
 * Idle through LoadingDescriptor and LoadingSheet to Ready, where onSheet() fills the waiting
 * bitmaps, or to Failed, from where a later load() may start again after a delay. Descriptor text
 * and item ids are checked before they lead to a load.
 */
#include "AvatarItem.h"

#include <charconv>
#include <cmath>
#include <random>
#include <utility>

#include "foundation/files/File.h"
#include "foundation/network/UrlOrigin.h"
#include "foundation/timer/EventTimer.h"
#include "foundation/timer/Updater.h"
#include "foundation/utils/Config.h"
#include "foundation/utils/Device.h"
#include "foundation/utils/Log.h"
#include "platform/runtime/PageBridge.h"

namespace zolkavra {

namespace {

std::map<std::string, AvatarItemPtr>& items() {
    static std::map<std::string, AvatarItemPtr> cache;
    return cache;
}

// For log messages, which thus leave out the query and fragment of an address.
std::string withoutQuery(std::string_view url) { return std::string(url.substr(0, url.find_first_of("?#"))); }

std::string_view trimmed(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// The two parts of "a,b"; a part that is missing, empty or no finite number keeps its default.
std::pair<double, double> pairOf(const std::string* text, double da, double db) {
    std::pair<double, double> out{da, db};
    if (!text) return out;
    const std::string_view s(*text);
    const std::size_t comma = s.find(',');
    const auto read = [](std::string_view part, double& into) {
        part = trimmed(part);
        double v = 0;
        const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), v);
        // The number must take up the whole part: "2x" is refused although its start parses. So
        // "2,x" with defaults 1 and 1 gives 2 and 1.
        if (!part.empty() && ec == std::errc() && end == part.data() + part.size() && std::isfinite(v)) into = v;
    };
    // Without a comma the whole text is the first part, and the second keeps its default.
    read(s.substr(0, comma), out.first);
    if (comma != std::string_view::npos) read(s.substr(comma + 1), out.second);
    return out;
}

// Missing text, trailing characters, a leading plus or a number too large for an int all give 0.
// For the grid size that fails the load; for a tile position it means the first row or column.
int intOf(const std::string* text) {
    if (!text) return 0;
    const std::string_view s = trimmed(*text);
    int v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc() && end == s.data() + s.size() ? v : 0;
}

// Outside a phone and a web page the descriptor is fetched afresh each run.
std::string itemVersion() {
    std::string version = Config::getStr("items.version", "0");
    if (!Device::isMobile() && !platform::PageBridge::available()) {
        std::mt19937_64 engine{std::random_device{}()};
        // The number ends up in the descriptor's query, so a copy cached under another address
        // isn't reused. An item keeps the version it was created with, also when it loads again.
        version = std::to_string(std::uniform_int_distribution<std::uint64_t>(0, 999999999)(engine));
    }
    return version;
}

// At most 40 bytes, each one that is not plain printable ASCII as \xNN.
std::string printable(std::string_view text) {
    static constexpr char HEX[] = "0123456789abcdef";
    std::string out;
    for (const char c : text.substr(0, 40)) {
        const auto u = static_cast<unsigned char>(c);
        // The backslash is escaped too, so an \x in the result always starts an escape. A line
        // feed becomes \x0a, and 40 bytes grow to at most 160 characters.
        if (u >= 0x20 && u < 0x7f && c != '\\') {
            out += c;
        } else {
            out += "\\x";
            out += HEX[u >> 4];
            out += HEX[u & 15];
        }
    }
    return out;
}

double timerNow() { return Updater::timer().currentTime(); }

}  // namespace

// The id becomes part of the descriptor's path. With no slash, dot, percent sign or question mark
// allowed, it stays a single name inside the directory and can't start a query.
bool AvatarItem::isValidId(std::string_view id) {
    if (id.empty()) return false;
    for (const char c : id) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

std::string AvatarItem::directory() {
    std::string dir = Config::getStr("items.url");
    return dir.empty() ? std::string(DEFAULT_DIRECTORY) : dir;
}

const std::map<std::string, AvatarItemPtr>& AvatarItem::cache() { return items(); }

// Never returns null: a refused id gives a bitmap that stays empty and leaves no entry in the
// cache.
platform::BitmapPtr AvatarItem::getItem(const std::string& id, int evol, const std::string& layer) {
    if (!isValidId(id)) {
        // Another player's text: never part of an address. Logged short, it may be anything.
        if (!id.empty()) Log::warning("[AvatarItem::getItem] refused item id", printable(id));
        return std::make_shared<platform::Bitmap>(nullptr, true);
    }
    AvatarItemPtr& item = items()[id];
    if (!item) item = std::make_shared<AvatarItem>(id, directory(), itemVersion());
    // Called on each request, which is also what gives a failed item its next chance. A load
    // already under way or finished is left alone.
    item->load();
    return item->makeBitmap(evol, layer);
}

void AvatarItem::flush() { items().clear(); }

AvatarItem::AvatarItem(std::string id, std::string directory, std::string version)
    : id_(std::move(id)), directory_(std::move(directory)), version_(std::move(version)) {}

AvatarItem::~AvatarItem() = default;

std::string AvatarItem::descriptorUrl() const { return directory_ + "/" + id_ + ".xml?v=" + version_; }

bool AvatarItem::retryDue() const { return timerNow() - failedAt_ >= RETRY_DELAY_MS; }

// Only an Idle item starts loading. After a failure nothing runs by itself: a call within
// RETRY_DELAY_MS returns at once, a later one starts over from the descriptor. Bitmaps queued
// before the failure stay in waiting_ and are filled if that attempt succeeds.
void AvatarItem::load() {
    if (state_ == State::Failed && retryDue()) state_ = State::Idle;
    if (state_ != State::Idle) return;
    // Set before the request goes out, so another call meanwhile doesn't load the descriptor
    // twice.
    state_ = State::LoadingDescriptor;
    descriptor_.reset();
    sheetUrl_.clear();
    FileSettings settings;
    settings.type = File::TYPE_TEXT;
    // The load keeps the item alive: flush() drops the cache, not the loads under way.
    AvatarItemPtr self = shared_from_this();
    settings.onComplete = [self](const FileContent& content) { self->onDescriptor(content.text); };
    settings.onError = [self](const Value& error) { self->onLoadError(error); };
    File::loadFile(descriptorUrl(), std::move(settings));
}

void AvatarItem::onDescriptor(const std::string& text) {
    std::string error;
    // The document type is never read and no entity of it expanded: no file or address
    // outside the descriptor is ever opened while parsing.
    descriptor_ = platform::XmlDocument::parse(text, &error);
    if (!descriptor_) return failLoad("descriptor is no XML: " + error);
    const platform::XmlDocument::Element* v1 = descriptor_->child("v1");
    const platform::XmlDocument::Element* sheet = v1 ? v1->child("sheet") : nullptr;
    const platform::XmlDocument::Element* tiles = v1 ? v1->child("tiles") : nullptr;
    if (!sheet || !tiles) return failLoad("descriptor without v1.sheet and v1.tiles");
    std::string url(trimmed(sheet->text));
    static constexpr std::string_view DIR = "#DIR";
    // Done before the origin check, so that the check sees the final address. With the directory
    // "items", "#DIR/hat.png" becomes "items/hat.png"; only the first mark is replaced.
    if (const std::size_t at = url.find(DIR); at != std::string::npos) url.replace(at, DIR.size(), directory_);
    // The descriptor may name any address: the sheet is taken only from the directory's own
    // scheme, host and port (or, for a directory in the package, from the package).
    const bool sameOrigin = UrlOrigin::isWebAddress(directory_) ? UrlOrigin::same(url, directory_)
                                                                 : !UrlOrigin::isWebAddress(url) && !url.empty();
    if (!sameOrigin) return failLoad("sheet outside the item directory: " + withoutQuery(url));
    if (File::getFileType(url) != File::TYPE_GRAPHIC) return failLoad("sheet is no image: " + withoutQuery(url));
    cols_ = intOf(tiles->attribute("cols"));
    rows_ = intOf(tiles->attribute("rows"));
    // Both counts must be at least 1, as onSheet() divides by them.
    if (cols_ < 1 || rows_ < 1) return failLoad("tile grid of " + std::to_string(cols_) + " by " + std::to_string(rows_));
    sheetUrl_ = std::move(url);
    state_ = State::LoadingSheet;
    FileSettings settings;
    settings.type = File::TYPE_GRAPHIC;
    AvatarItemPtr self = shared_from_this();
    settings.onComplete = [self](const FileContent& content) { self->onSheet(content.display); };
    settings.onError = [self](const Value& error) { self->onLoadError(error); };
    File::loadFile(sheetUrl_, std::move(settings));
}

void AvatarItem::onSheet(const platform::DisplayObjectPtr& display) {
    const auto bitmap = std::dynamic_pointer_cast<platform::Bitmap>(display);
    if (!bitmap || !bitmap->bitmapData() || bitmap->bitmapData()->empty()) return failLoad("sheet is no image");
    const platform::BitmapData& sheet = *bitmap->bitmapData();
    // A sheet of 256 by 128 pixels with 4 columns and 2 rows has tiles of 64 by 64. The sizes stay
    // fractional when the sheet doesn't divide evenly.
    tileWidth_ = static_cast<double>(sheet.width()) / cols_;
    tileHeight_ = static_cast<double>(sheet.height()) / rows_;
    // Tiles are whole pixels: a grid finer than the sheet's pixels has nothing to show.
    if (tileWidth_ < 1 || tileHeight_ < 1) return failLoad("tile grid finer than the sheet");
    sheet_ = bitmap->bitmapData();
    tiles_.clear();
    // Must come before the filling below, because fill() and tile() do nothing useful until the
    // item is ready.
    state_ = State::Ready;
    // The queue is moved out first, so filling works on a list of its own and the member is empty
    // again. Bitmaps dropped in the meantime are passed over, and listeners of onReady run last,
    // when the others have their tiles.
    std::vector<Waiting> waiting = std::move(waiting_);
    waiting_.clear();
    for (const Waiting& w : waiting)
        if (const auto b = w.bitmap.lock()) fill(*b, w.evol, w.layer);
    onReady.dispatch();
}

// Shifts the sheet so that the wanted tile lands on the origin; the small target crops the rest.
// For tiles of 64 by 64, row 1 and column 2 give a shift of -128 and -64. A fractional size is cut
// down to whole pixels for the target, while the shift keeps the fraction.
platform::BitmapDataPtr AvatarItem::cut(int row, int col) const {
    auto tile = std::make_shared<platform::BitmapData>(static_cast<int>(tileWidth_), static_cast<int>(tileHeight_), true, 0);
    platform::Matrix m;
    m.tx = -col * tileWidth_;
    m.ty = -row * tileHeight_;
    tile->draw(*sheet_, m, nullptr, true);
    return tile;
}

void AvatarItem::onLoadError(const Value& error) {
    // An error object with a msg is logged by that message alone, anything else as a whole.
    failLoad(Log::text(error.is_object() && error.contains("msg") ? error["msg"] : error));
}

void AvatarItem::failLoad(const std::string& why) {
    Log::warning("[AvatarItem] item " + id_ + " not loaded", why);
    state_ = State::Failed;
    failedAt_ = timerNow();
}

// Null before the item is ready or for a position outside the grid, so such a bitmap is left
// without a picture.
platform::BitmapDataPtr AvatarItem::tile(int row, int col) const {
    if (state_ != State::Ready || row < 0 || col < 0 || row >= rows_ || col >= cols_) return nullptr;
    // Each tile is cut on its first use and then shared, so a fine grid costs only the
    // tiles that avatars show.
    platform::BitmapDataPtr& tile = tiles_[{row, col}];
    if (!tile) tile = cut(row, col);
    return tile;
}

platform::BitmapPtr AvatarItem::makeBitmap(int evol, const std::string& layer) {
    auto bitmap = std::make_shared<platform::Bitmap>(nullptr, true);
    if (ready()) {
        fill(*bitmap, evol, layer);
    } else {
        // The queue holds bitmaps weakly, so it doesn't keep those of discarded avatars alive.
        // Their entries are dropped here, or the list would keep growing while an item fails to
        // load.
        std::erase_if(waiting_, [](const Waiting& w) { return w.bitmap.expired(); });
        waiting_.push_back({bitmap, evol, layer});
    }
    return bitmap;
}

void AvatarItem::fill(platform::Bitmap& bitmap, int evol, const std::string& layer) const {
    if (!ready() || !descriptor_) return;
    // Neither step needs a null test: onDescriptor() fails the load when v1 or its tiles are
    // missing, so a ready item has both.
    const platform::XmlDocument::Element* tiles = descriptor_->child("v1")->child("tiles");
    const platform::XmlDocument::Element* av = tiles->child("av" + std::to_string(evol));
    // Without an entry for this evol or layer the first tile is used. "1,2" means row 1, column 2,
    // and "3" alone means row 3, column 0.
    int row = 0, col = 0;
    if (const std::string* at = av ? av->attribute(layer) : nullptr; at && !trimmed(*at).empty()) {
        const std::size_t comma = at->find(',');
        const std::string r = at->substr(0, comma);
        const std::string c = comma == std::string::npos ? std::string() : at->substr(comma + 1);
        row = intOf(&r);
        col = intOf(&c);
    }
    const auto [sx, sy] = pairOf(av ? av->attribute("scale") : nullptr, 1, 1);
    const auto [ox, oy] = pairOf(av ? av->attribute("offset") : nullptr, 0, 0);
    // Dividing by the tile's pixel size makes it cover TILE_UNITS times the descriptor's scale,
    // however finely the sheet is drawn.
    const double scaleX = sx * TILE_UNITS / tileWidth_;
    const double scaleY = sy * TILE_UNITS / tileHeight_;
    bitmap.setSmoothing(true);
    bitmap.setBitmapData(tile(row, col));
    bitmap.setScaleX(scaleX);
    bitmap.setScaleY(scaleY);
    // Centres the scaled tile on the parent's origin, then adds the offset, which isn't scaled
    // itself. A tile 64 wide at scale 0.5 starts at -16, and with an offset of 3 at -13.
    bitmap.setX(-(tileWidth_ / 2) * scaleX + ox);
    bitmap.setY(-(tileHeight_ / 2) * scaleY + oy);
}

}  // namespace zolkavra
