#pragma once
// Problems the platform finds (a malformed asset file, an unknown asset name) go to
// the app's log once the app has installed a sink; until then they are kept.
#include <functional>
#include <string>

namespace zolkavra::platform {

// Debug lines, for the services' own debug switches.
void platformDebug(const std::string& text);
void platformWarning(const std::string& text);
void platformError(const std::string& text);
// level is "Debug", "Warning" or "Error". Lines reported before the sink is set are passed on at once.
void setPlatformLogSink(std::function<void(const std::string& level, const std::string& text)> sink);

}  // namespace zolkavra::platform
