/*
 * Reports completed missions to GameAnalytics. init() decodes the JSON setting, hands key and
 * secret to the service and starts it, and the result is kept in a flag. trackEvent() reads that
 * flag first, so nothing is sent before a successful start.
 */
#include "GameAnalyticsTrackerAPI.h"

#include <exception>

#include "Main.h"
#include "foundation/utils/Config.h"
#include "foundation/utils/JSONUtil.h"
#include "foundation/utils/Log.h"
#include "foundation/utils/ValueUtil.h"
#include "platform/runtime/AnalyticsServices.h"

namespace zolkavra {

using GameAnalytics = platform::AnalyticsServices::GameAnalytics;

namespace {

// A missing field or one that is not text gives "", which init() then refuses.
std::string textField(const Value& record, const char* key) {
    const Value& v = ValueUtil::field(record, key);
    return v.is_string() ? v.get<std::string>() : std::string();
}

}  // namespace

void GameAnalyticsTrackerAPI::init() {
    // Cleared first, so that each early return below leaves the tracker off, even when init() runs
    // again.
    enabled_ = false;
    if (!Config::exists(CONFIG_KEY)) return;
    Value config;
    try {
        config = JSONUtil::decode(Config::getStr(CONFIG_KEY));
    } catch (const std::exception&) {
        // Not the reader's message: it quotes the text it read, secret and all.
        Log::warning("[GameAnalyticsTrackerAPI::init] unreadable configuration");
        return;
    }
    GameAnalytics::Settings settings;
    settings.build = Main::VERSION;
    settings.gameKey = textField(config, "appId");
    settings.gameSecret = textField(config, "appSecret");
    settings.logs = Config::trusted();
    if (settings.gameKey.empty() || settings.gameSecret.empty()) {
        Log::warning("[GameAnalyticsTrackerAPI::init] configuration without appId and appSecret");
        return;
    }
    GameAnalytics::configure(settings);
    enabled_ = GameAnalytics::start();
    Log::info("[GameAnalyticsTrackerAPI::init]", enabled_ ? "started" : "start failed");
}

void GameAnalyticsTrackerAPI::trackEvent(const TrackingCall& call) {
    if (!enabled_ || call.category != "mission" || call.action != "complete") return;
    // Mission "m3" completed at level 12 gives "level_12", then "mission_m3".
    GameAnalytics::addProgressionEvent(GameAnalytics::STATUS_COMPLETE, "level_" + ValueUtil::numberText(call.value));
    GameAnalytics::addProgressionEvent(GameAnalytics::STATUS_COMPLETE, "mission_" + call.label);
}

}  // namespace zolkavra
