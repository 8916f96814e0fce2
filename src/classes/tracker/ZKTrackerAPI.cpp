#include "ZKTrackerAPI.h"

#include <algorithm>
#include <cmath>

#include "Main.h"
#include "TrackerAPI.h"
#include "foundation/network/CallLoader.h"
#include "foundation/network/CallManager.h"
#include "foundation/timer/Updater.h"
#include "foundation/utils/Config.h"
#include "foundation/utils/Device.h"
#include "foundation/utils/JSONUtil.h"
#include "foundation/utils/ValueUtil.h"

namespace zolkavra {

namespace {

// The frame clock in whole epoch milliseconds.
std::int64_t frameTime() { return static_cast<std::int64_t>(std::floor(Updater::totalTime())); }

// A whole number is sent without a decimal point.
Value numberValue(double d) {
    if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9e15) return static_cast<std::int64_t>(d);
    return d;
}

bool internalOn() { return Config::getBoolean("tracker.internal", true); }

ZKTrackerAPI::Player currentPlayer() {
    return ZKTrackerAPI::playerSource ? ZKTrackerAPI::playerSource() : ZKTrackerAPI::Player{};
}

}  // namespace

ZKTrackerAPI::ZKTrackerAPI() : Tracker(NAME) { Main::onAppStatus.add(fn(this, &ZKTrackerAPI::onAppStatus)); }

ZKTrackerAPI::~ZKTrackerAPI() {
    Main::onAppStatus.remove(fn(this, &ZKTrackerAPI::onAppStatus));
    if (flushTimer_) Updater::timer().clearEvent(flushTimer_);
}

void ZKTrackerAPI::init() {
    // A negative setting wraps round to a very large count, so nothing is refused.
    maxGames_ = static_cast<std::uint32_t>(Config::getInt("tracker.zk.max_games", 0));
    maxBufferLength_ = Config::getInt("tracker.zk.max_buffer_length", DEFAULT_MAX_BUFFER_LENGTH);
    maxBufferTime_ = Config::getNum("tracker.zk.max_buffer_time", CONFIG_MAX_BUFFER_TIME);
}

void ZKTrackerAPI::trackEvent(const TrackingCall& call) { add("event", call); }

void ZKTrackerAPI::trackView(const TrackingCall& call) { add("view", call); }

double ZKTrackerAPI::playedGames(const Value& stats) {
    const Value& n = ValueUtil::field(ValueUtil::field(ValueUtil::field(stats, "game"), "global"), "nbGames");
    const auto count = ValueUtil::number(n);
    return count && !std::isnan(*count) ? *count : 0;
}

bool ZKTrackerAPI::accepts(const TrackingCall& call, const Player& player) const {
    if (!internalOn()) return false;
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
    if (!call.extra.is_null()) record["extra"] = JSONUtil::encode(call.extra);
    buffer_.push_back(std::move(record));

    if (!flushTimer_)
        flushTimer_ = Updater::timer().addEventFromNow(maxBufferTime_, fn(this, &ZKTrackerAPI::onFlushTimer));
    if (static_cast<std::int64_t>(buffer_.size()) >= maxBufferLength_) flush();
}

void ZKTrackerAPI::onFlushTimer() {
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
    post(currentPlayer());
}

void ZKTrackerAPI::post(const Player& player) {
    Value events = Value::array();
    for (auto& r : buffer_) events.push_back(std::move(r));
    buffer_.clear();

    Value fields = Value::object();
    fields["ts"] = frameTime();
    if (player.loggedIn) fields["userId"] = player.userId;
    fields["hardDeviceId"] = Device::id();
    fields["sessionId"] = TrackerAPI::sessionId();
    fields["provider"] = Device::provider();
    fields["platform"] = Device::platform();
    fields["nbGames"] = numberValue(playedGames(player.stats));
    fields["events"] = JSONUtil::encode(events);

    // A loader of its own for each batch under way: reusing a busy one would cut off
    // the batch it carries.
    const auto loaders = CallManager::dedicatedLoaders(LOADER_ID);
    const bool free = std::any_of(loaders.begin(), loaders.end(), [](CallLoader* l) { return l->available(); });
    if (!free) CallManager::addDedicatedLoader(LOADER_ID, static_cast<int>(loaders.size()) + 1);

    const Value options = {
        {"loaderId", LOADER_ID},
        {"priority", true},       // straight to a free loader, never behind other calls
        {"important", true},      // a full call queue does not refuse it
        {"header", false},
        {"customHeaders", Value::array()},  // no shared headers
        {"timeout", 0},
        {"format", "text"},
        {"parse", false},
        {"debug", false},
    };
    ++underWay_;
    const CallCallback ended{fn(this, &ZKTrackerAPI::onBatchEnded)};
    CallManager::httpPost(Config::getStr("server.url") + PATH, fields, ended, ended, options);
}

void ZKTrackerAPI::onBatchEnded(const Value&) {
    if (underWay_ > 0) --underWay_;
}

void ZKTrackerAPI::onAppStatus(bool active) {
    if (!active) flush();
}

}  // namespace zolkavra
