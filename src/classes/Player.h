#pragma once
// One player as an open record: the declared fields below with their types and defaults,
// and every other key copied in kept as an extra field. Player::me() is the local player
// for the whole run; other records come from server data (match players, friends) or
// are display copies (avatar previews).
//
// A value copied into a declared field takes the field's type: an integer field cuts a
// number's fraction and wraps it at 32 bits, a text that is no number gives 0; a number
// field gives NaN for such a text; a text field takes a value's text (null stays none).
// The avatar text is the colour in decimal, "|", then the worn item or nothing.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/Signal.h"
#include "platform/core/Value.h"

namespace zolkavra {

class Player {
public:
    static constexpr const char* STATUS_FIRST = "FIRST";
    static constexpr const char* STATUS_LAST = "LAST";
    static constexpr const char* STATUS_ELIMINATED = "ELIMINATED";

    // The defaults, then update(data): a record made from data with isMe true dispatches
    // updated (display copies of the local player do).
    explicit Player(const Value& data = nullptr);

    // The local player: made once, isMe true and userId 0; making it dispatches nothing.
    static std::shared_ptr<Player> me();
    // After every change of the local player that dispatches.
    static inline Signal<> updated;

    // Copies every key of data (declared fields converted, "avatar" through setAvatar,
    // the rest kept as extras); then dispatches updated when this is the local player's
    // record and dispatchUpdate is true. Null or a value that is no record copies nothing.
    void update(const Value& data, bool dispatchUpdate = true);

    // "colour|item", or "colour|" without an item.
    std::string avatar() const;
    // Splits a non-empty text on "|": the colour, then the item (none when missing or
    // empty). An empty text changes nothing.
    void setAvatar(const std::string& avatar);
    bool isEliminated() const { return status_ && *status_ == STATUS_ELIMINATED; }
    // score 0, status none, answerId 0, answerTime 0, rank 0.
    void resetBeforeGame();

    // Any key: a declared field as a value (none as null), "avatar" as the avatar text,
    // else the extra field or null.
    Value get(const std::string& key) const;
    // The declared fields in their order, then the extras; update() of it gives an equal record.
    Value toValue() const;
    // The keys without a declared field.
    const Value& extras() const { return extras_; }

    const std::string& pseudo() const { return pseudo_; }
    void setPseudo(std::string v) { pseudo_ = std::move(v); }
    std::uint32_t color() const { return color_; }
    void setColor(std::uint32_t v) { color_ = v; }
    const std::optional<std::string>& item() const { return item_; }
    void setItem(std::optional<std::string> v) { item_ = std::move(v); }
    std::uint32_t level() const { return level_; }
    void setLevel(std::uint32_t v) { level_ = v; }
    std::uint32_t evol() const { return evol_; }
    void setEvol(std::uint32_t v) { evol_ = v; }
    std::uint32_t maxEvol() const { return maxEvol_; }
    void setMaxEvol(std::uint32_t v) { maxEvol_ = v; }
    std::int64_t userId() const { return userId_; }
    void setUserId(std::int64_t v) { userId_ = v; }
    std::int32_t score() const { return score_; }
    void setScore(std::int32_t v) { score_ = v; }
    std::int32_t answerId() const { return answerId_; }
    void setAnswerId(std::int32_t v) { answerId_ = v; }
    double answerTime() const { return answerTime_; }
    void setAnswerTime(double v) { answerTime_ = v; }
    const Value& result() const { return result_; }
    void setResult(Value v) { result_ = std::move(v); }
    bool isMe() const { return isMe_; }
    void setIsMe(bool v) { isMe_ = v; }
    const std::optional<std::string>& status() const { return status_; }
    void setStatus(std::optional<std::string> v) { status_ = std::move(v); }
    std::int32_t rank() const { return rank_; }
    void setRank(std::int32_t v) { rank_ = v; }
    std::int32_t answerRank() const { return answerRank_; }
    void setAnswerRank(std::int32_t v) { answerRank_ = v; }
    const std::optional<std::string>& fuid() const { return fuid_; }
    void setFuid(std::optional<std::string> v) { fuid_ = std::move(v); }
    const std::optional<std::string>& gpid() const { return gpid_; }
    void setGpid(std::optional<std::string> v) { gpid_ = std::move(v); }
    const std::optional<std::string>& gcid() const { return gcid_; }
    void setGcid(std::optional<std::string> v) { gcid_ = std::move(v); }
    double rating() const { return rating_; }
    void setRating(double v) { rating_ = v; }
    const std::optional<std::string>& sponsorId() const { return sponsorId_; }
    void setSponsorId(std::optional<std::string> v) { sponsorId_ = std::move(v); }
    const std::optional<std::string>& sponsorLink() const { return sponsorLink_; }
    void setSponsorLink(std::optional<std::string> v) { sponsorLink_ = std::move(v); }
    double sponsorReward() const { return sponsorReward_; }
    void setSponsorReward(double v) { sponsorReward_ = v; }
    std::int64_t sponsorUserId() const { return sponsorUserId_; }
    void setSponsorUserId(std::int64_t v) { sponsorUserId_ = v; }
    std::int32_t vipLevel() const { return vipLevel_; }
    void setVipLevel(std::int32_t v) { vipLevel_ = v; }
    // The server's switches displayAds, watchVideo, rateApp; always a record.
    const Value& features() const { return features_; }
    void setFeatures(Value v);

    // The conversions into declared fields, for records of the same kind elsewhere.
    static std::int32_t toInt(const Value& v);
    static std::uint32_t toUint(const Value& v);
    // Number fields: NaN for a text that is no number or a record.
    static double toNumber(const Value& v);

private:
    struct Field;
    // The declared fields in order, ended by one without a name.
    static const Field* fields();
    static const Field* findField(const std::string& key);

    std::string pseudo_;
    std::uint32_t color_ = 0;
    std::optional<std::string> item_;
    std::uint32_t level_ = 1;
    std::uint32_t evol_ = 1;
    std::uint32_t maxEvol_ = 1;
    std::int64_t userId_ = 0;
    std::int32_t score_ = 0;
    std::int32_t answerId_ = 0;
    double answerTime_ = 0;
    Value result_;
    bool isMe_ = false;
    std::optional<std::string> status_;
    std::int32_t rank_ = 0;
    std::int32_t answerRank_ = 0;
    std::optional<std::string> fuid_;
    std::optional<std::string> gpid_;
    std::optional<std::string> gcid_;
    double rating_ = 5;
    std::optional<std::string> sponsorId_;
    std::optional<std::string> sponsorLink_;
    double sponsorReward_ = 0;
    std::int64_t sponsorUserId_ = 0;
    std::int32_t vipLevel_ = 0;
    Value features_ = Value::object();
    Value extras_ = Value::object();
};

using PlayerPtr = std::shared_ptr<Player>;

}  // namespace zolkavra
