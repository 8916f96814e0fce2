#pragma once
// The configuration that the "config" request answers: a flat map of keys to texts, read
// from config.json in the data folder. Texts may name "{base}", the server's own address,
// which is only known once it listens. Safe to change while the server runs.
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

#include "ServerJson.h"

namespace zolkavra::server {

class ServerConfig {
public:
    static constexpr std::string_view BASE_PLACEHOLDER = "{base}";

    // Replaces every value. The file holds one JSON object; a value that is a record or a
    // list is sent as its JSON text (the app decodes such settings itself). On failure the
    // values stay as they were and error tells why.
    bool load(const std::filesystem::path& file, std::string& error);
    bool loadText(std::string_view text, std::string& error);

    void set(std::string_view key, Json value);
    void remove(std::string_view key);
    // The values as loaded and set, placeholders unfilled.
    Json values() const;
    // The answer: records and lists as JSON texts, every "{base}" replaced by base.
    Json answer(std::string_view base) const;

private:
    mutable std::mutex mutex_;
    Json values_ = Json::object();
};

}  // namespace zolkavra::server
