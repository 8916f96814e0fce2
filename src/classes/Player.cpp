/*
 * Turns loosely typed values into the typed fields of a player record and back. A table pairs a
 * field's name with a setter and a getter made from its member pointer, so update(), get() and
 * toValue() walk or search that table instead of naming fields one by one. An incoming "avatar"
 * goes to setAvatar(), a key found in the table to its setter, and the rest to the extras. The
 * assign() overloads pick the conversion by the C++ type of the field.
 */
#include "classes/Player.h"

#include <cmath>
#include <limits>

#include "foundation/utils/ValueUtil.h"

namespace zolkavra {

namespace {

// A number cut toward zero and wrapped at 32 bits, as a script runtime stores an int.
std::uint32_t wrap32(const Value& v) {
    // The cast keeps the low 32 bits: 4294967297 becomes 1 and -1 becomes 4294967295.
    if (v.is_number_integer()) return static_cast<std::uint32_t>(v.get<std::int64_t>());
    if (v.is_number_unsigned()) return static_cast<std::uint32_t>(v.get<std::uint64_t>());
    const double d = ValueUtil::number(v).value_or(0);
    if (!std::isfinite(d)) return 0;
    // fmod keeps the sign, so a negative remainder is lifted by 2^32 before the cast, which would
    // be undefined for a negative double. -1.5 is cut to -1, becomes 4294967295, and toInt() reads
    // that back as -1.
    double m = std::fmod(std::trunc(d), 4294967296.0);
    if (m < 0) m += 4294967296.0;
    return static_cast<std::uint32_t>(m);
}

// Ids keep 64 bits, and a fractional or huge number is cut and clamped rather than wrapped: 1e30
// ends at 9.2e18.
std::int64_t toId(const Value& v) {
    if (v.is_number_integer()) return v.get<std::int64_t>();
    const double d = ValueUtil::number(v).value_or(0);
    if (!std::isfinite(d)) return 0;
    constexpr double limit = 9.2e18;  // inside int64, so the cast is defined
    return static_cast<std::int64_t>(std::trunc(std::fmax(-limit, std::fmin(limit, d))));
}

std::optional<std::string> optText(const Value& v) {
    if (v.is_null()) return std::nullopt;
    return ValueUtil::text(v);
}

// A plain text field cannot hold "none", so null empties it; the optional overload below keeps the
// difference.
void assign(std::string& f, const Value& v) { f = v.is_null() ? std::string() : ValueUtil::text(v); }
void assign(std::optional<std::string>& f, const Value& v) { f = optText(v); }
void assign(std::uint32_t& f, const Value& v) { f = Player::toUint(v); }
void assign(std::int32_t& f, const Value& v) { f = Player::toInt(v); }
void assign(std::int64_t& f, const Value& v) { f = toId(v); }
void assign(double& f, const Value& v) { f = Player::toNumber(v); }
void assign(bool& f, const Value& v) { f = ValueUtil::truthy(v); }
void assign(Value& f, const Value& v) { f = v; }

Value toJson(const std::optional<std::string>& f) { return f ? Value(*f) : Value(); }
template <class T>
Value toJson(const T& f) {
    return Value(f);
}

// The member is a template argument, so every instance is an ordinary function whose address fits
// the table.
template <auto M>
void setField(Player& p, const Value& v) {
    assign(p.*M, v);
}
template <auto M>
Value getField(const Player& p) {
    return toJson(p.*M);
}

}  // namespace

struct Player::Field {
    const char* name;
    void (*set)(Player&, const Value&);
    Value (*get)(const Player&);
};

const Player::Field* Player::fields() {
// ZK_FIELD(score) pairs the key "score" with score_. The features entry is written by hand so that
// its values pass through setFeatures().
#define ZK_FIELD(name) Field{#name, &setField<&Player::name##_>, &getField<&Player::name##_>}
    // In their declared order: toValue() writes them so.
    static const Field table[] = {
        ZK_FIELD(pseudo),     ZK_FIELD(color),      ZK_FIELD(item),       ZK_FIELD(level),
        ZK_FIELD(evol),       ZK_FIELD(maxEvol),    ZK_FIELD(userId),     ZK_FIELD(score),
        ZK_FIELD(answerId),   ZK_FIELD(answerTime), ZK_FIELD(result),     ZK_FIELD(isMe),
        ZK_FIELD(status),     ZK_FIELD(rank),       ZK_FIELD(answerRank), ZK_FIELD(fuid),
        ZK_FIELD(gpid),       ZK_FIELD(gcid),       ZK_FIELD(rating),     ZK_FIELD(sponsorId),
        ZK_FIELD(sponsorLink), ZK_FIELD(sponsorReward), ZK_FIELD(sponsorUserId), ZK_FIELD(vipLevel),
        Field{"features", [](Player& p, const Value& v) { p.setFeatures(v); }, &getField<&Player::features_>},
        Field{nullptr, nullptr, nullptr},
    };
#undef ZK_FIELD
    return table;
}

const Player::Field* Player::findField(const std::string& key) {
    for (const Field* f = fields(); f->name; ++f)
        if (key == f->name) return f;
    return nullptr;
}

Player::Player(const Value& data) { update(data); }

std::shared_ptr<Player> Player::me() {
    static const std::shared_ptr<Player> local = [] {
        auto p = std::make_shared<Player>();
        // The flag is written directly. Going through update() would dispatch, and a listener
        // calling me() would then re-enter this unfinished initialiser.
        p->isMe_ = true;
        return p;
    }();
    return local;
}

void Player::update(const Value& data, bool dispatchUpdate) {
    if (data.is_object()) {
        for (auto it = data.begin(); it != data.end(); ++it) {
            const std::string& key = it.key();
            // The avatar is stored as color_ and item_. When data also holds "color" or "item",
            // the key visited later wins.
            if (key == "avatar") {
                if (!it->is_null()) setAvatar(ValueUtil::text(*it));
            } else if (const Field* f = findField(key)) {
                f->set(*this, *it);
            } else {
                extras_[key] = *it;
            }
        }
    }
    // Tested after the loop, so an isMe inside data already counts. On the local record the signal
    // goes out even when data was null.
    if (isMe_ && dispatchUpdate) updated.dispatch();
}

std::string Player::avatar() const { return std::to_string(color_) + "|" + item_.value_or(""); }

void Player::setAvatar(const std::string& avatar) {
    if (avatar.empty()) return;
    // "255|hat|x" gives colour 255 and item "hat", and the rest is dropped. Without a bar the
    // whole text is the colour and the item is cleared.
    const auto bar = avatar.find('|');
    color_ = toUint(Value(avatar.substr(0, bar)));
    std::string item;
    if (bar != std::string::npos) {
        item = avatar.substr(bar + 1);
        item = item.substr(0, item.find('|'));
    }
    if (item.empty()) item_.reset();
    else item_ = std::move(item);
}

void Player::resetBeforeGame() {
    score_ = 0;
    status_.reset();
    answerId_ = 0;
    answerTime_ = 0;
    rank_ = 0;
}

Value Player::get(const std::string& key) const {
    if (key == "avatar") return avatar();
    if (const Field* f = findField(key)) return f->get(*this);
    auto it = extras_.find(key);
    return it == extras_.end() ? Value() : *it;
}

Value Player::toValue() const {
    Value out = Value::object();
    for (const Field* f = fields(); f->name; ++f) out[f->name] = f->get(*this);
    // Extras cannot overwrite a declared field here, because update() never files a declared key
    // among them.
    for (auto it = extras_.begin(); it != extras_.end(); ++it) out[it.key()] = *it;
    return out;
}

void Player::setFeatures(Value v) { features_ = v.is_object() ? std::move(v) : Value::object(); }

std::int32_t Player::toInt(const Value& v) { return static_cast<std::int32_t>(wrap32(v)); }

std::uint32_t Player::toUint(const Value& v) { return wrap32(v); }

double Player::toNumber(const Value& v) {
    // Null counts as 0 but unreadable text as NaN, which fails comparisons such as left > 0 in the
    // callers.
    if (v.is_null()) return 0;
    return ValueUtil::number(v).value_or(std::numeric_limits<double>::quiet_NaN());
}

}  // namespace zolkavra
