/*
 * Buffers views and events as records and posts them in batches to the app's own server. add()
 * filters a call, stores it and starts a timer if none is pending. The timer, a full buffer or the
 * app going inactive leads to flush(), which splits the buffer and hands each batch to post().
 * Request objects are reused once idle, and each post gets a timer that closes it if it takes too
 * long.
 */
#include "ZKTrackerAPI.h"

#include <algorithm>
#include <cmath>

#include "Main.h"
#include "TrackerAPI.h"
#include "foundation/network/FormEncoder.h"
#include "foundation/timer/Updater.h"
#include "foundation/utils/Config.h"
#include "foundation/utils/Device.h"
#include "foundation/utils/JSONUtil.h"
#include "foundation/utils/ValueUtil.h"
#include "platform/net/HttpLoader.h"
#include "platform/net/WallTimer.h"

namespace zolkavra {

namespace {

// The frame clock in whole epoch milliseconds.
std::int64_t frameTime() { return static_cast<std::int64_t>(std::floor(Updater::totalTime())); }

// A whole number is sent without a decimal point.
Value numberValue(double d) {
    // 12.0 becomes the integer 12, while 12.5 stays a double. The bound lies below 2^53, so the
    // cast is exact, and NaN and infinity are turned away before it.
    if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9e15) return static_cast<std::int64_t>(d);
    return d;
}

// On unless the configuration turns it off; it is read afresh at each use, so a change takes
// effect at once.
bool internalOn() { return Config::getBoolean("tracker.internal", true); }

ZKTrackerAPI::Player currentPlayer() {
    return ZKTrackerAPI::playerSource ? ZKTrackerAPI::playerSource() : ZKTrackerAPI::Player{};
}

// Its answer is ignored: no more of it is kept than a short reply needs.
constexpr std::size_t MAX_ANSWER_BYTES = 64 << 10;

}  // namespace

// One request object and the timer that cuts its post short.
struct ZKTrackerAPI::Post {
    platform::HttpLoader http;
    std::uint64_t cutTimer = 0;

    Post() {
        http.onComplete.add([this](const std::string&) { ended(); });
        http.onIOError.add([this](const std::string&, int) { ended(); });
        http.onSecurityError.add([this](const std::string&, int) { ended(); });
    }
    // The timer's callback holds a bare pointer to this object, so it must be cancelled before the
    // object goes.
    ~Post() { ended(); }

    void ended() {
        if (cutTimer) platform::WallTimer::cancel(cutTimer);
        cutTimer = 0;
    }
    void cut() {
        // The timer has already fired, so its id is dropped first and ended() has nothing left to
        // cancel.
        cutTimer = 0;
        http.close();
    }
};

ZKTrackerAPI::ZKTrackerAPI() : Tracker(NAME) { Main::onAppStatus.add(fn(this, &ZKTrackerAPI::onAppStatus)); }

ZKTrackerAPI::~ZKTrackerAPI() {
    // The app status signal and the frame timer both hold callbacks to this object, so both are
    // released here.
    Main::onAppStatus.remove(fn(this, &ZKTrackerAPI::onAppStatus));
    if (flushTimer_) Updater::timer().clearEvent(flushTimer_);
}

int ZKTrackerAPI::batchesUnderWay() const {
    int n = 0;
    for (const auto& p : posts_) n += p->http.running();
    return n;
}

void ZKTrackerAPI::init() {
    // A negative setting wraps round to a very large count, so nothing is refused.
    maxGames_ = static_cast<std::uint32_t>(Config::getInt("tracker.zk.max_games", 0));
    maxBufferLength_ = Config::getInt("tracker.zk.max_buffer_length", DEFAULT_MAX_BUFFER_LENGTH);
    maxBufferTime_ = Config::getNum("tracker.zk.max_buffer_time", CONFIG_MAX_BUFFER_TIME);
}

void ZKTrackerAPI::trackEvent(const TrackingCall& call) { add("event", call); }

void ZKTrackerAPI::trackView(const TrackingCall& call) { add("view", call); }

// Follows game, global, nbGames; a count that is missing or NaN is taken as 0.
double ZKTrackerAPI::playedGames(const Value& stats) {
    const Value& n = ValueUtil::field(ValueUtil::field(ValueUtil::field(stats, "game"), "global"), "nbGames");
    const auto count = ValueUtil::number(n);
    return count && !std::isnan(*count) ? *count : 0;
}

bool ZKTrackerAPI::accepts(const TrackingCall& call, const Player& player) const {
    if (!internalOn()) return false;
    // Only the "game" category is limited, and only for a logged-in player. With a limit of 3, a
    // player with 3 games is still recorded and one with 4 is not.
    if (call.category == "game" && player.loggedIn && playedGames(player.stats) > static_cast<double>(maxGames_))
        return false;
    return true;
}

void ZKTrackerAPI::add(const char* type, const TrackingCall& call) {
    if (!accepts(call, currentPlayer())) return;
    Value record = Value::object();
    record["type"] = type;
    record["category"] = call.category;
    record["action"] = call.action;
    record["ts"] = frameTime();
    if (call.hasLabel()) record["label"] = call.label;
    if (call.hasValue()) record["value"] = numberValue(call.value);
    // Stored as JSON text, so the server finds a string inside the events JSON and has to decode
    // it separately.
    if (!call.extra.is_null()) record["extra"] = JSONUtil::encode(call.extra);
    buffer_.push_back(std::move(record));

    // The first record starts the timer and later ones do not push it back, so steady traffic
    // cannot delay a flush endlessly.
    if (!flushTimer_)
        flushTimer_ = Updater::timer().addEventFromNow(maxBufferTime_, fn(this, &ZKTrackerAPI::onFlushTimer));
    if (static_cast<std::int64_t>(buffer_.size()) >= maxBufferLength_) flush();
}

void ZKTrackerAPI::onFlushTimer() {
    // Cleared before flush(), which would otherwise try to cancel the timer that has just fired.
    flushTimer_ = 0;
    flush();
}

void ZKTrackerAPI::flush() {
    if (flushTimer_) {
        Updater::timer().clearEvent(flushTimer_);
        flushTimer_ = 0;
    }
    // Without a server or while off, the records wait for a later flush.
    if (!Config::exists("server.url") || !internalOn()) return;
    if (buffer_.empty()) return;
    // Read once, so all batches of this flush carry the same player: the one current now, not when
    // each record was made.
    const Player player = currentPlayer();
    std::vector<Value> records;
    // The buffer is emptied before posting, so a record added meanwhile waits for the next flush
    // and none is sent twice.
    records.swap(buffer_);
    // If the batch limit were 100, 250 records would go out as 100, 100 and 50.
    for (std::size_t from = 0; from < records.size(); from += MAX_BATCH_RECORDS) {
        Value events = Value::array();
        const std::size_t to = std::min(records.size(), from + MAX_BATCH_RECORDS);
        for (std::size_t i = from; i < to; ++i) events.push_back(std::move(records[i]));
        post(player, std::move(events));
    }
}

// Several batches can be under way at once, so a new request object is made only when all the
// others are busy.
ZKTrackerAPI::Post& ZKTrackerAPI::freePost() {
    for (auto& p : posts_)
        if (!p->http.running()) return *p;
    posts_.push_back(std::make_unique<Post>());
    return *posts_.back();
}

void ZKTrackerAPI::post(const Player& player, Value events) {
    Value fields = Value::object();
    fields["ts"] = frameTime();
    // Left out for a player who is not logged in; the device and session ids are sent either way.
    if (player.loggedIn) fields["userId"] = player.userId;
    fields["hardDeviceId"] = Device::id();
    fields["sessionId"] = TrackerAPI::sessionId();
    fields["provider"] = Device::provider();
    fields["platform"] = Device::platform();
    fields["nbGames"] = numberValue(playedGames(player.stats));
    fields["events"] = JSONUtil::encode(events);

    platform::HttpRequest request;
    request.url = Config::getStr("server.url") + PATH;
    request.method = "POST";
    request.body = FormEncoder::encode(fields);
    request.maxBodyBytes = MAX_ANSWER_BYTES;
    Post& post = freePost();
    post.http.load(std::move(request));
    // Each Post is allocated on its own, so this pointer stays valid when the list grows.
    Post* p = &post;
    post.cutTimer = platform::WallTimer::start(POST_TIMEOUT_MS, [p] { p->cut(); });
}

void ZKTrackerAPI::onAppStatus(bool active) {
    // Going inactive sends the buffer without waiting for the timer or the length limit.
    if (!active) flush();
}

}  // namespace zolkavra
