#include "app/WithoutStartUp.h"

#include <memory>

#include "classes/Navigation.h"
#include "platform/display/DisplayObject.h"
#include "platform/display/DisplayObjectContainer.h"

namespace zolkavra::test {

void withoutStartUp() {
    auto page = std::dynamic_pointer_cast<platform::DisplayObject>(Navigation::currentPage());
    Navigation::switchPage(nullptr);
    // Off the display at once: nothing of it lies over what the test shows or taps.
    if (auto layer = page ? page->parent() : nullptr) layer->removeChild(page);
}

}  // namespace zolkavra::test
