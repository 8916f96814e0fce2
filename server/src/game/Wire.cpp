/*
 * Turns client lines into checked messages and server answers into finished lines. parse() tests
 * shape before content: JSON, object, op, then the fields of that op; the login's user field is
 * taken apart separately by parseName(). Every answer goes through finish(), which adds the line
 * end.
 */
#include "Wire.h"

#include <cstdint>

#include "TextNumber.h"

namespace zolkavra::server::game {

namespace {

// Shared and constant, so one encoded line can sit in many sessions' queues without being copied.
Line finish(const Json& message) { return std::make_shared<const std::string>(toJsonText(message) + "\n"); }

// The out argument changes only on success; a value of another type counts as missing.
bool text(const Json& record, const char* key, std::string& out) {
    const auto at = record.find(key);
    if (at == record.end() || !at->is_string()) return false;
    out = at->get<std::string>();
    return true;
}

}  // namespace

std::optional<ClientMessage> Wire::parse(std::string_view line, std::string& why) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Exceptions are off: bad input gives a discarded value instead of a throw.
    const Json root = Json::parse(line, nullptr, false);
    if (root.is_discarded()) {
        why = "not JSON";
        return std::nullopt;
    }
    if (!root.is_object()) {
        why = "not a JSON object";
        return std::nullopt;
    }
    std::string op;
    if (!text(root, "op", op)) {
        why = "no op";
        return std::nullopt;
    }
    ClientMessage message;
    if (op == "login") {
        message.kind = ClientMessage::Kind::Login;
        if (!text(root, "zone", message.zone) || !text(root, "user", message.user) ||
            !text(root, "password", message.password)) {
            why = "a login without zone, user or password";
            return std::nullopt;
        }
        return message;
    }
    if (op == "ext") {
        message.kind = ClientMessage::Kind::Ext;
        if (!text(root, "ext", message.ext) || !text(root, "cmd", message.cmd)) {
            why = "an extension message without ext or cmd";
            return std::nullopt;
        }
        // Absent or null params leave the default, so params is an object in every accepted
        // message.
        if (const auto params = root.find("params"); params != root.end() && !params->is_null()) {
            if (!params->is_object()) {
                why = "extension params that are not a record";
                return std::nullopt;
            }
            message.params = *params;
        }
        return message;
    }
    why = "unknown op";
    return std::nullopt;
}

// The id ends at the first separator and the flag starts after the last, so the pseudo may itself
// contain one: 7#$$#a#$$#b#$$#Y gives 7, a#$$#b and Y.
std::optional<LoginName> Wire::parseName(std::string_view user) {
    const std::size_t first = user.find(SEPARATOR);
    const std::size_t last = user.rfind(SEPARATOR);
    if (first == std::string_view::npos || first == last) return std::nullopt;
    const std::string_view id = user.substr(0, first);
    const std::string_view flag = user.substr(last + SEPARATOR.size());
    const auto userId = readInt(id);
    // Checked before the narrowing to int. Zero is refused, since a session with user id 0 counts
    // as not logged in.
    if (!userId || *userId < 1 || *userId > INT32_MAX || (flag != "Y" && flag != "N")) return std::nullopt;
    LoginName name;
    name.userId = static_cast<int>(*userId);
    name.pseudo = std::string(user.substr(first + SEPARATOR.size(), last - first - SEPARATOR.size()));
    name.rejoin = flag == "Y";
    return name;
}

Line Wire::loginOk(int userId) { return finish({{"op", "login"}, {"success", true}, {"userId", userId}}); }

Line Wire::loginFailed(std::string_view error) {
    return finish({{"op", "login"}, {"success", false}, {"error", error}});
}

Line Wire::roomJoined(int roomId, std::string_view name) {
    return finish({{"op", "roomJoined"}, {"room", {{"id", roomId}, {"name", name}}}});
}

Line Wire::ext(std::string_view command, const Json& params) {
    return finish({{"op", "ext"}, {"form", "json"}, {"data", {{"_cmd", command}, {"params", params}}}});
}

}  // namespace zolkavra::server::game
