/*
 * Checks that a layer exists before an effect is put on it, orders the steps of an effect's end,
 * and turns screen pixels into layer units.
 */
#include "view/fx/match/MatchFX.h"

#include "foundation/ui/Layer.h"
#include "foundation/ui/Screen.h"
#include "foundation/utils/Log.h"

namespace zolkavra {

using namespace platform;

bool MatchFX::putOnLayer(const std::string& name, const std::string& fallback) {
    if (!Layer::getLayer(name, fallback)) {
        Log::error("[MatchFX::putOnLayer]", kind(), "no layer", name);
        return false;
    }
    putOn(name, fallback);
    return true;
}

void MatchFX::dispose() {
    if (disposed()) return;
    auto self = shared_from_this();  // the layer may hold the last reference
    // The hook runs before the base disposal, while the effect is still whole.
    stop();
    AvatarFX::dispose();
}

Point MatchFX::toLayer(double x, double y) { return {x / Screen::zoom(), y / Screen::zoom()}; }

}  // namespace zolkavra
