#pragma once
// For the tests of the app's services, which want the app as Main sets it up but not its
// start-up sequence: the loading page that Main opened leaves the display at once, so
// nothing is sent and no step's failure shows. Call it right after Main is on the stage.

namespace zolkavra::test {

void withoutStartUp();

}  // namespace zolkavra::test
