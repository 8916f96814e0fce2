#pragma once
// The "internal" tracker: the game's own analytics. It buffers every accepted view and
// event as a record and posts the buffer as one batch to config "server.url" +
// "/stats/track": as soon as it holds maxBufferLength records, at the latest
// maxBufferTime after the first record of the batch, and when the app goes to the
// background. Until the configuration names the server, the records wait.
//
// The batches go through the tracker's own request objects, not through the call layer:
// no shared headers, no call queue, no tester's lag, not counted in the call statistics.
// A batch still under way is never cut off by the next (another request object takes
// it), but a post that never ends is cut after POST_TIMEOUT_MS, so the posts in flight
// stay bounded. Its answer and its failure are ignored: a batch is sent once. A flush of
// more than MAX_BATCH_RECORDS records posts them in several batches.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Tracker.h"
#include "foundation/timer/EventTimer.h"

namespace zolkavra {

class ZKTrackerAPI : public Tracker {
public:
    static constexpr const char* NAME = "internal";
    static constexpr const char* PATH = "/stats/track";
    static constexpr double POST_TIMEOUT_MS = 30000;
    static constexpr std::size_t MAX_BATCH_RECORDS = 100;

    static constexpr std::int32_t DEFAULT_MAX_BUFFER_LENGTH = 5;
    static constexpr double DEFAULT_MAX_BUFFER_TIME = 5000;     // ms, until init
    static constexpr double CONFIG_MAX_BUFFER_TIME = 10000;     // ms, the setting's default

    // The local player as the tracker needs it.
    struct Player {
        bool loggedIn = false;
        Value userId;  // sent only while logged in
        Value stats;   // the player's statistics; game.global.nbGames is the played-games count
    };
    // Where the tracker learns who plays: the login service and the player state answer
    // here once they land. Unset: nobody is logged in.
    static inline std::function<Player()> playerSource;

    ZKTrackerAPI();
    ~ZKTrackerAPI() override;

    // Reads "tracker.zk.max_games", "tracker.zk.max_buffer_length", "tracker.zk.max_buffer_time".
    void init() override;
    void trackEvent(const TrackingCall& call) override;
    void trackView(const TrackingCall& call) override;
    // Posts the buffer now, when the server is known and the tracker is on.
    void flush();

    const std::vector<Value>& buffer() const { return buffer_; }
    EventTimer::Id flushTimer() const { return flushTimer_; }
    std::uint32_t maxGames() const { return maxGames_; }
    std::int32_t maxBufferLength() const { return maxBufferLength_; }
    double maxBufferTime() const { return maxBufferTime_; }
    // Batches posted whose request has not ended yet.
    int batchesUnderWay() const;
    // The request objects made so far; a free one carries the next batch.
    std::size_t requestObjects() const { return posts_.size(); }

    // game.global.nbGames of the statistics; 0 when missing.
    static double playedGames(const Value& stats);

private:
    void add(const char* type, const TrackingCall& call);
    bool accepts(const TrackingCall& call, const Player& player) const;
    struct Post;
    void post(const Player& player, Value events);
    Post& freePost();
    void onFlushTimer();
    void onAppStatus(bool active);

    std::vector<Value> buffer_;
    EventTimer::Id flushTimer_ = 0;
    std::uint32_t maxGames_ = 0;
    std::int32_t maxBufferLength_ = DEFAULT_MAX_BUFFER_LENGTH;
    double maxBufferTime_ = DEFAULT_MAX_BUFFER_TIME;
    std::vector<std::unique_ptr<Post>> posts_;
};

}  // namespace zolkavra
