/*
 * Holds the configuration and turns it into the answer for the app. Text is parsed and checked in
 * full before the lock is taken and the values are swapped, so a failed load changes nothing and
 * readers don't wait for the parsing. Placeholders stay in the stored values and are filled anew
 * for each answer.
 */
#include "ServerConfig.h"

#include <fstream>
#include <sstream>
#include <utility>

namespace zolkavra::server {

namespace {

std::string fillBase(std::string text, std::string_view base) {
    const std::string_view placeholder = ServerConfig::BASE_PLACEHOLDER;
    // The search goes on behind the inserted text, so a base that itself holds the placeholder
    // can't loop: "x{base}y" with "ab" becomes "xaby", and the next search starts at 3.
    for (std::size_t at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + base.size())) {
        text.replace(at, placeholder.size(), base);
    }
    return text;
}

}  // namespace

bool ServerConfig::load(const std::filesystem::path& file, std::string& error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = "cannot read " + file.string();
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (!loadText(text.str(), error)) {
        error = file.string() + ": " + error;
        return false;
    }
    return true;
}

bool ServerConfig::loadText(std::string_view text, std::string& error) {
    // The false turns exceptions off: bad text gives a discarded value instead. An empty file ends
    // here too, as "not JSON".
    Json parsed = Json::parse(text, nullptr, false);
    if (parsed.is_discarded()) {
        error = "not JSON";
        return false;
    }
    if (!parsed.is_object()) {
        error = "not a JSON object";
        return false;
    }
    for (const auto& [key, value] : parsed.items()) {
        if (key.empty()) {
            error = "a key is empty";
            return false;
        }
    }
    std::lock_guard lock(mutex_);
    values_ = std::move(parsed);
    return true;
}

void ServerConfig::set(std::string_view key, Json value) {
    // Keeps the rule of loadText that no key is empty.
    if (key.empty()) return;
    std::lock_guard lock(mutex_);
    values_[std::string(key)] = std::move(value);
}

void ServerConfig::remove(std::string_view key) {
    std::lock_guard lock(mutex_);
    values_.erase(std::string(key));
}

Json ServerConfig::values() const {
    std::lock_guard lock(mutex_);
    return values_;
}

Json ServerConfig::answer(std::string_view base) const {
    std::lock_guard lock(mutex_);
    Json out = Json::object();
    for (const auto& [key, value] : values_.items()) {
        if (value.is_string()) {
            out[key] = fillBase(value.get<std::string>(), base);
        } else if (value.is_structured()) {
            // A list such as [1,2] becomes the text "[1,2]", with placeholders inside it filled as
            // well. Numbers, booleans and null keep their type below.
            out[key] = fillBase(toJsonText(value), base);
        } else {
            out[key] = value;
        }
    }
    return out;
}

}  // namespace zolkavra::server
