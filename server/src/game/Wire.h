#pragma once
// The game server's wire format: one JSON object per line, at most 1 MiB before the "\n".
// Client lines are a zone login or an extension message; the server answers the login,
// reports the room joined and sends its extension messages in the "json" form.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ServerJson.h"

namespace zolkavra::server::game {

using Line = std::shared_ptr<const std::string>;

struct ClientMessage {
    enum class Kind { Login, Ext };
    Kind kind = Kind::Ext;
    // Login
    std::string zone;
    std::string user;
    std::string password;
    // Ext
    std::string ext;
    std::string cmd;
    Json params = Json::object();
};

// "<userId>#$$#<pseudo>#$$#<Y|N>"
struct LoginName {
    int userId = 0;
    std::string pseudo;
    bool rejoin = false;
};

class Wire {
public:
    static constexpr std::size_t MAX_LINE_BYTES = 1u << 20;
    static constexpr std::string_view ZONE = "zolkavra";
    static constexpr std::string_view SEPARATOR = "#$$#";

    // None when the line is not JSON, not an object, has an unknown "op" or lacks a field
    // of its op; `why` then says which (never quoting the line, which may hold a key).
    static std::optional<ClientMessage> parse(std::string_view line, std::string& why);
    static std::optional<LoginName> parseName(std::string_view user);

    static Line loginOk(int userId);
    static Line loginFailed(std::string_view error);
    static Line roomJoined(int roomId, std::string_view name);
    static Line ext(std::string_view command, const Json& params = Json::object());
};

}  // namespace zolkavra::server::game
