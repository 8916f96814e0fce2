/*
 * Sends the close event from a local, so listeners must copy its values.
 */
#include "classes/PopupEvent.h"

namespace zolkavra {

void PopupEvent::close(platform::DisplayObject& from, std::vector<Value> resultArgs) {
    PopupEvent e(CLOSE, std::move(resultArgs));
    from.dispatchEvent(e);
}

}  // namespace zolkavra
