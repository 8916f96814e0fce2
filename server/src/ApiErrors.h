#pragma once
// The game API's refusals: the text goes out as the envelope's "error" (the app shows it
// as the toast "errors." + text, or routes on it: NO_COIN and NO_TOKEN open their popups),
// the number as its "errorCode". 40002 is the one the call layer acts on: it retries.
#include <string_view>

namespace zolkavra::server {

struct ApiError {
    std::string_view msg;
    int code = 0;

    friend bool operator==(const ApiError&, const ApiError&) = default;
};

namespace api_errors {

inline constexpr ApiError NOT_LOGGED_IN{"NOT_LOGGED_IN", 40001};
inline constexpr ApiError AUTH_KEY_EXPIRED{"AUTH_KEY_EXPIRED", 40002};
inline constexpr ApiError BAD_PARAMS{"BAD_PARAMS", 40003};
inline constexpr ApiError NO_COIN{"NO_COIN", 40004};
inline constexpr ApiError NO_TOKEN{"NO_TOKEN", 40005};
inline constexpr ApiError MIN_LEVEL_REQUIRED{"MIN_LEVEL_REQUIRED", 40006};
inline constexpr ApiError UNKNOWN_ITEM{"UNKNOWN_ITEM", 40007};
inline constexpr ApiError ALREADY_OWNED{"ALREADY_OWNED", 40008};
inline constexpr ApiError NOT_FOR_SALE{"NOT_FOR_SALE", 40009};
inline constexpr ApiError ITEM_NOT_OWNED{"ITEM_NOT_OWNED", 40010};
inline constexpr ApiError TOKENS_FULL{"TOKENS_FULL", 40011};
inline constexpr ApiError UNKNOWN_MISSION{"UNKNOWN_MISSION", 40012};
inline constexpr ApiError MISSION_NOT_DONE{"MISSION_NOT_DONE", 40013};
inline constexpr ApiError MISSION_CLOSED{"MISSION_CLOSED", 40014};
inline constexpr ApiError NOT_ALLOWED{"NOT_ALLOWED", 40015};
inline constexpr ApiError BAD_PSEUDO{"BAD_PSEUDO", 40016};
inline constexpr ApiError UNKNOWN_ACCOUNT_TYPE{"UNKNOWN_ACCOUNT_TYPE", 40017};
inline constexpr ApiError INVALID_SPONSOR{"INVALID_SPONSOR", 40018};
inline constexpr ApiError UNKNOWN_MODE{"UNKNOWN_MODE", 40019};
inline constexpr ApiError MODE_CLOSED{"MODE_CLOSED", 40020};
inline constexpr ApiError MODE_NOT_AVAILABLE{"MODE_NOT_AVAILABLE", 40021};
inline constexpr ApiError MODE_MAINTENANCE{"MODE_MAINTENANCE", 40022};
inline constexpr ApiError UNKNOWN_DEVICE{"UNKNOWN_DEVICE", 40023};

}  // namespace api_errors

}  // namespace zolkavra::server
