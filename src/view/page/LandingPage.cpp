/*
 * Picks the first screen from the tutorial event and opens it one frame after entering, so enter()
 * has returned before the route changes.
 */
#include "view/page/LandingPage.h"

#include "classes/Navigation.h"
#include "classes/PlayerManager.h"
#include "classes/tracker/TrackerAPI.h"
#include "foundation/timer/EventTimer.h"
#include "foundation/timer/Updater.h"
#include "view/fx/LoaderFX.h"

namespace zolkavra {

void LandingPage::enter() {
    TrackerAPI::trackView("page", "enter", "landing");
    const bool tutorialSeen = PlayerManager::getEvent(PlayerManager::EVENT_TUTO_INTRO) != 0;
    Updater::timer().addEventNextFrame(fn(this, &LandingPage::go), std::string(tutorialSeen ? "/page/home" : "/page/tuto"));
}

void LandingPage::exit() {
    // Leaving within that frame cancels the jump, which would otherwise replace the newer page.
    Updater::timer().clearEvents(fn(this, &LandingPage::go));
    LoaderFX::stop();
}

void LandingPage::go(const std::string& uri) { Navigation::go(uri); }

}  // namespace zolkavra
