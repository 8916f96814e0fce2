#pragma once
// Turns one asset description (a JSON value) into a checked AssetNode with its
// timelines built. The first fault found throws an AssetError naming its place.
#include <memory>
#include <string>

#include "platform/assets/AssetNode.h"
#include "platform/core/Value.h"

namespace zolkavra::platform {

class AssetParser {
public:
    static std::shared_ptr<const AssetNode> parse(const std::string& name, const Value& description);

    // Frame labels of every button, in frame order.
    static constexpr const char* kButtonLabels[3] = {"UP", "OVER", "DOWN"};
};

}  // namespace zolkavra::platform
