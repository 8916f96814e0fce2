/*
 * Shows a room's code and the invite and start buttons to the one player the status names. The
 * panel is built hidden, and setMasterStatus decides whether it shows and whether the start button
 * is on it. A tap on start opens a confirmation popup, and the start event goes out from
 * onStartAnswer only when the answer is true. setPrivateId keeps the code that onInvite relies on.
 */
#include "view/game/MasterBoard.h"

#include <memory>

#include "classes/Player.h"
#include "classes/Popup.h"
#include "classes/SFSManager.h"
#include "classes/event/SFSEvent.h"
#include "foundation/ui/Button.h"
#include "foundation/ui/Screen.h"
#include "foundation/ui/TextUtil.h"
#include "foundation/utils/Log.h"
#include "foundation/utils/ValueUtil.h"
#include "platform/text/TextField.h"
#include "platform/tween/Tween.h"
#include "view/popup/PopupYesNo.h"


namespace zolkavra {

using namespace platform;

MasterBoard::MasterBoard(const ContainerPtr& container) : BoardWidget("mcMasterBoard", container) {
    setName("masterBoard");
    if (auto tf = part<TextField>("tf")) TextUtil::setText(tf, "masterboard.code.label");
    if (auto code = part<TextField>("txtPrivateId")) code->setText("");
    Button::setup(part("btnInvite"), fn(this, &MasterBoard::onInvite), Value{{"textId", "ui.buttons.invite"}});
    Button::setup(part("btnStart"), fn(this, &MasterBoard::onStart), Value{{"textId", "ui.buttons.start"}});
    setVisible(false);
}

void MasterBoard::updateLayout() { Screen::attach(this, Screen::TOP_CENTER, 0, 90); }

void MasterBoard::setPrivateId(const Value& id) {
    // Null leaves gameCode_ unset, which empties the field and makes onInvite do nothing; an empty
    // string still counts as a code.
    if (id.is_null()) gameCode_.reset();
    else gameCode_ = id.is_string() ? id.get<std::string>() : ValueUtil::text(id);
    // A code from the server is shown as it is, never looked up as a text key.
    if (auto code = part<TextField>("txtPrivateId")) code->setText(gameCode_.value_or(""));
}

void MasterBoard::setMasterStatus(int level, const Value& userId) {
    auto me = Player::me();
    auto named = ValueUtil::number(userId);
    // With no local player, or an id that gives no number, the panel is hidden just as for another
    // user.
    if (!me || !named || *named != static_cast<double>(me->userId())) {
        hide();
        return;
    }
    show();
    auto start = part("btnStart");
    if (!start) return;
    if (level < 2) {
        start->setVisible(false);
        return;
    }
    // hide() leaves the button's own flag alone, so showing the panel again brings no new pulse; a
    // drop below level 2 clears the flag, and the next rise pulses again.
    if (start->visible()) return;
    start->setVisible(true);
    // Two pulses, 0.8 s in all, the first time the host may start.
    Tween::killTweensOf(start);
    // A pulse killed midway would leave the button at an in-between size.
    start->setScaleX(1);
    start->setScaleY(1);
    // The steps start at 0, 0.2, 0.4 and 0.6 s and go to 1.2, 1, 1.2 and 1, so the button ends at
    // its normal size.
    for (int step = 0; step < 4; ++step)
        Tween::to(start, 0.2, TweenVars{.delay = 0.2 * step, .ease = Ease::Linear}.scale(step % 2 == 0 ? 1.2 : 1));
}

void MasterBoard::show() {
    setVisible(true);
    attach();
}

void MasterBoard::hide() {
    setVisible(false);
    detach();
}

void MasterBoard::dispose() {
    forgetContainer();
    hide();
    Button::release(part("btnInvite"));
    Button::release(part("btnStart"));
    if (auto start = part("btnStart")) Tween::killTweensOf(start);
}

void MasterBoard::onStart() {
    Popup::show(std::make_shared<PopupYesNo>("masterboard.start.confirm"), fn(this, &MasterBoard::onStartAnswer),
                "popup_start_game");
}

void MasterBoard::onStartAnswer(const std::vector<Value>& result) {
    if (result.empty() || result[0] != true) return;
    SFSManager::sendEvent(SFSEvent::FORCE_START_GAME);
}

void MasterBoard::onInvite() {
    if (!gameCode_) return;
    // The private-game invitation panel ("popup_game_notifier", for gameCode_, without a
    // close callback) comes with the mode chooser; until then the tap is only logged.
    Log::warning("[MasterBoard::onInvite] no invitation panel yet for", *gameCode_);
}

}  // namespace zolkavra
