// The app as it starts.
#include "screens/Scenes.h"

namespace zolkavra::screens {

// The background with the version label that tester mode shows at the bottom.
ZK_SCENE("start", .testerMode = true, .drawsOverStart = false) {}

}  // namespace zolkavra::screens
