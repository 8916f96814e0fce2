/*
 * Leads a new player through numbered tutorial steps on one panel and ends by saving a pseudo and
 * joining a game. enter() builds the scene once and sets a timer for the first step; from then on
 * nextStep() resets the panel and applies what the given step needs. Buttons and the Enter key go
 * through next(), while the question step advances by play: a tap sends the avatar walking, and
 * its arrival judges the answer. The last step goes from savePseudo() to onSaved(), join() and
 * "/play", and comes back to the input when saving or joining fails. Flags such as acceptTaps_,
 * saving_, joining_ and exited_ decide which late or repeated calls still count, and exit() undoes
 * what enter() registered.
 */
#include "view/page/TutoPage.h"

#include <algorithm>
#include <cmath>

#include "Main.h"
#include "classes/BackKey.h"
#include "classes/Navigation.h"
#include "classes/Player.h"
#include "classes/PlayerManager.h"
#include "classes/SFSManager.h"
#include "classes/social/SocialAPI.h"
#include "classes/tracker/TrackerAPI.h"
#include "foundation/timer/EventTimer.h"
#include "foundation/timer/Updater.h"
#include "foundation/ui/Button.h"
#include "foundation/ui/Screen.h"
#include "foundation/ui/TextUtil.h"
#include "foundation/utils/Config.h"
#include "foundation/utils/Device.h"
#include "foundation/utils/I18N.h"
#include "foundation/utils/Log.h"
#include "foundation/utils/MemoryTracker.h"
#include "foundation/utils/ValueUtil.h"
#include "platform/core/FocusEvent.h"
#include "platform/core/KeyboardEvent.h"
#include "platform/core/MouseEvent.h"
#include "platform/display/Stage.h"
#include "platform/sound/SoundManager.h"
#include "platform/tween/Tween.h"
#include "view/fx/ArrowFX.h"
#include "view/fx/LoaderFX.h"
#include "view/game/AnswerBox.h"
#include "view/game/GameMessager.h"
#include "view/game/PlayerAvatar.h"

namespace zolkavra {

using namespace platform;

namespace {

constexpr const char* FACEBOOK = "facebook";
constexpr const char* PANEL_BUTTONS[] = {"btnNext", "btnPlay", "btnOk"};

// Builds the translation ids of a step: stepKey(3, "tip") gives "tuto.step3.tip".
std::string stepKey(int n, const std::string& what) { return "tuto.step" + std::to_string(n) + "." + what; }

// The hint texts' parameter: 1 picks the phone's wording, 2 the plural variant elsewhere.
Value phoneParam() { return Value::array({Device::isMobile() ? 1 : 2}); }

// A missing clip or child gives null, which showIf() accepts, so the steps can name buttons
// without testing for each one.
DisplayObjectPtr child(const MovieClipPtr& clip, const char* name) {
    return clip ? clip->getChildByName(name) : nullptr;
}

TextFieldPtr field(const MovieClipPtr& clip, const char* name) {
    return clip ? clip->getChild<TextField>(name) : nullptr;
}

void showIf(const DisplayObjectPtr& obj, bool visible) {
    if (obj) obj->setVisible(visible);
}


// May be null, and a session may exist without being connected, so callers test the pointer, and
// isConnected() before they read user data.
std::shared_ptr<SocialAPI> facebook() { return SocialAPI::getSocialAPI(FACEBOOK); }

}  // namespace

TutoPage::TutoPage() : BasePage("mcTutoPage") {
    setName("tuto");
    MemoryTracker::track(*this, "tuto_page");
    TrackerAPI::trackView("page", "enter", "tuto");
}

// Moves two byte offsets inwards from the ends and cuts once. Each move is a whole blank wide, so
// no multi-byte character is split: a no-break space, "Bob" and a space are 6 bytes, from becomes
// 2, to becomes 5, and "Bob" is left. Text of blanks alone brings from up to the end and gives an
// empty string.
std::string TutoPage::trimPseudo(const std::string& text) {
    // ASCII blanks, and the no-break and ideographic spaces a phone keyboard may give.
    auto blankAt = [&](std::size_t i, bool back) -> std::size_t {
        static const std::string wide[] = {"\xC2\xA0", "\xE3\x80\x80"};
        const unsigned char c = static_cast<unsigned char>(back ? text[i - 1] : text[i]);
        if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
        for (const std::string& w : wide) {
            // Going backwards, the size test must come first: i - w.size() is unsigned and would
            // wrap round near the start of the text. Forwards, compare() itself stops at the end
            // of the text.
            if (back ? i >= w.size() && text.compare(i - w.size(), w.size(), w) == 0
                     : text.compare(i, w.size(), w) == 0)
                return w.size();
        }
        return 0;
    };
    std::size_t from = 0, to = text.size();
    while (from < to)
        if (std::size_t n = blankAt(from, false)) from += n;
        else break;
    while (to > from)
        if (std::size_t n = blankAt(to, true)) to -= n;
        else break;
    return text.substr(from, to - from);
}

// Ids count from 1 and the vector from 0, so box 1 is answers_[0]. Id 0 (no answer yet) gives
// null, as does every id once exit() has emptied the vector.
std::shared_ptr<AnswerBox> TutoPage::answerBox(int id) const {
    if (id < 1 || id > static_cast<int>(answers_.size())) return nullptr;
    return answers_[static_cast<std::size_t>(id - 1)];
}

TextFieldPtr TutoPage::pseudoField() const { return field(panel(), "txtPseudo"); }

MovieClipPtr TutoPage::inputBg() const {
    auto tuto = panel();
    return tuto ? tuto->getChild<MovieClip>("clipInputBG") : nullptr;
}

// ---------------------------------------------------------------------------------------
// Entering

void TutoPage::enter() {
    // A second run would add four more boxes and register the listeners again, which would break
    // the link between id and index in answerBox().
    if (entered_) return;
    entered_ = true;
    auto tuto = panel();
    showIf(tuto, false);
    showIf(tip(), false);
    // The hint bar only tells: a tap through it still reaches the panel's buttons.
    if (auto t = tip()) {
        t->setMouseEnabled(false);
        t->setMouseChildren(false);
    }
    // All three buttons share one handler; next() decides by step_, not by the button that was
    // tapped.
    for (const char* name : PANEL_BUTTONS) Button::setup(child(tuto, name), fn(this, &TutoPage::next));
    Button::setup(part("btnSkip"), fn(this, &TutoPage::onSkip));

    auto ui = part<DisplayObjectContainer>("container_ui");
    messager_ = GameMessager::create(ui);
    if (messager_) {
        messager_->display("");
        messager_->setVisible(false);
    }
    // The boxes are pushed in the order of their ids, which answerBox() and the offsets in
    // layout() rely on. They stay without a label until showQuestion() gives them one.
    for (int id = 1; id <= 4; ++id) {
        auto box = std::make_shared<AnswerBox>(ui, id);
        box->init(Value::object());
        box->setState(AnswerBox::OUT);
        box->addEventListener(MouseEvent::CLICK, fn(this, &TutoPage::onAnswerClicked));
        answers_.push_back(box);
    }

    auto player = std::make_shared<Player>(Value{{"pseudo", ""}, {"isMe", true}});
    const auto colour = static_cast<std::size_t>(PlayerAvatar::random() * PlayerAvatar::COLORS.size());
    // The random number times the number of colours is cut to an index. A random value of exactly
    // 1 would point one past the last colour, so the index is capped at size - 1.
    player->setColor(PlayerAvatar::COLORS[std::min(colour, PlayerAvatar::COLORS.size() - 1)]);
    avatar_ = std::make_shared<PlayerAvatar>(player, 2, false, "tuto");
    avatar_->update();
    avatar_->hidePseudo();
    avatar_->animate();
    avatar_->setVisible(false);
    // The arrival signal drives both the greeting in the first step and the judging of an answer,
    // so it has to be connected before the first walk starts.
    avatar_->targetReached().add(fn(this, &TutoPage::onTargetReached));
    if (auto box = part<DisplayObjectContainer>("container_avatar")) {
        // The avatar walks over the answer zones, so its container takes no mouse input that is
        // meant for them.
        box->setMouseEnabled(false);
        box->setMouseChildren(false);
        box->addChild(avatar_);
    }
    if (auto arena = part<MovieClip>("arena")) {
        arena->gotoAndStop(1);
        arena->setVisible(false);
    }

    showIf(part("btnSkip"), Config::trusted());
    if (auto* m = Main::instance(); m && m->bg) m->bg->gotoAndStop(2);
    // The back key asks whether to quit: the tutorial has nowhere to go back to, and
    // the handler of a page that was before it must not run over it.
    BackKey::setBackHandler(nullptr);
    // Needs the four boxes in place, because the avatar's height on the screen is worked out from
    // theirs.
    layout();

    Updater::timer().addEventFromNow(START_DELAY_MS, fn(this, &TutoPage::startStep));
    Player::updated.add(fn(this, &TutoPage::onPlayerUpdated));
}

void TutoPage::layout() {
    for (const auto& [obj, dock, x, y] :
         {std::tuple{panel(), Screen::MIDDLE_CENTER, 0.0, 0.0}, std::tuple{tip(), Screen::BOTTOM_CENTER, 0.0, 65.0}}) {
        if (!obj) continue;
        Screen::attach(obj, dock, x, y);
        if (auto bg = obj->getChildByName("bg")) bg->setWidth(Screen::screenWidth());
    }
    if (auto bg = child(tip(), "bg")) bg->setHeight(125);
    // Read from the right, the hint's bulb stands at the right and the text beside it.
    if (auto bulb = child(tip(), "bulb"); bulb && !I18N::leftToRight() && bulb->scaleX() > 0) {
        // The negative scale also marks the mirroring as done: another layout() fails the scaleX()
        // > 0 test and leaves bulb and text alone, where a second flip would undo the first.
        bulb->setScaleX(-bulb->scaleX());
        // Mirrors the whole box around x = 0, not just its left edge: a box at 20 with width 200
        // covers 20 to 220 and moves to -220, so it then covers -220 to -20.
        if (auto tf = field(tip(), "tf")) tf->setX(-(tf->x() + tf->boxWidth()));
    }
    ArrowFX::pointReadingWay(child(panel(), "btnNext"));
    if (messager_) messager_->updateLayout();
    const double offsets[4][2] = {{-105, 265}, {105, 265}, {-105, 230}, {105, 230}};
    for (std::size_t i = 0; i < answers_.size(); ++i)
        Screen::attach(std::static_pointer_cast<DisplayObject>(answers_[i]), i < 2 ? Screen::TOP_CENTER : Screen::BOTTOM_CENTER,
                       offsets[i][0], offsets[i][1]);
    // Places the avatar halfway between the upper and the lower row: boxes at y 265 and 770 give
    // 517.5. Without the full set of boxes the middle of the screen serves instead.
    const double middle = answers_.size() == 4 ? (answers_[1]->y() + answers_[3]->y()) / 2 : Screen::screenHeight() / 2;
    for (const char* name : {"container_avatar", "arena"}) Screen::attach(part(name), Screen::TOP_CENTER, 0, middle);
    Screen::attach(part("btnSkip"), Screen::BOTTOM_RIGHT, 40, 40);
}

// ---------------------------------------------------------------------------------------
// Steps

void TutoPage::nextStep(int n) {
    // An n of 0 or less means the step after the current one. Whatever the step, the panel, hint
    // and field listeners are first put back to a common state, then the switch changes what
    // differs, and the texts come last so that they reach the fields of the frame now shown.
    if (exited_) return;
    if (n <= 0) n = step_ + 1;
    step_ = n;
    Log::debug("[TutoPage::nextStep]", n);
    TrackerAPI::trackView("tuto", "next", "step/" + std::to_string(n), n);
    auto tuto = panel();

    if (n == FIRST_STEP && tuto) {
        tuto->setVisible(true);
        tuto->setAlpha(0);
        Tween::to(tuto, 1, {.alpha = 1, .delay = 1.5});
        // Position and target both start at -300, left of the middle, and moveTo() then sends the
        // avatar to 0. Its arrival there calls onTargetReached(), which plays the greeting.
        avatar_->setX(-300);
        avatar_->setTarget({-300, 0});
        avatar_->setVisible(true);
        avatar_->moveTo(0, 0, std::nullopt, false);
    }
    if (tuto) tuto->gotoAndStop(1);
    if (auto t = tip()) {
        // A fade started by showTip() may still be running and would go on changing the hint's
        // alpha after the step has changed.
        Tween::killTweensOf(t);
        t->gotoAndStop(1);
        t->setVisible(false);
    }
    listenToField(false);
    showIf(child(tuto, "btnNext"), true);
    showIf(child(tuto, "btnPlay"), false);
    showIf(child(tuto, "btnOk"), false);

    switch (n) {
        case 2:
            avatar_->setVisible(true);
            break;
        case 3:
            // The panel and its buttons are hidden here, so this step is left through the right
            // answer, which schedules goStep4. The timed hint is for a player who has not tapped
            // anything by then.
            showIf(tuto, false);
            showQuestion();
            Updater::timer().addEventFromNow(HINT_DELAY_MS, fn(this, &TutoPage::showHint));
            break;
        case 4:
            showIf(tuto, true);
            hideQuestion();
            showIf(child(tuto, "btnNext"), false);
            showIf(child(tuto, "btnPlay"), true);
            break;
        case PSEUDO_STEP: {
            showIf(tuto, true);
            if (tuto) tuto->gotoAndStop("INPUT");
            if (auto tf = pseudoField()) {
                tf->setMaxChars(MAX_PSEUDO_CHARS);
                // The field is filled with the player's own pseudo if there is one, else with the
                // first name from a connected Facebook session. Both are cut to the length that
                // savePseudo() accepts; the name is used only if it is a string.
                std::string pseudo = TextUtil::firstChars(Player::me()->pseudo(), MAX_PSEUDO_CHARS);
                if (pseudo.empty())
                    if (auto fb = facebook(); fb && fb->isConnected()) {
                        const Value name = ValueUtil::field(fb->getUserData(), "first_name");
                        if (name.is_string()) pseudo = TextUtil::firstChars(name.get<std::string>(), MAX_PSEUDO_CHARS);
                    }
                tf->setText(pseudo);
                listenToField(true);
            }
            updatePlaceholder();
            if (auto bg = inputBg()) bg->gotoAndStop(1);
            showIf(child(tuto, "btnNext"), false);
            showIf(child(tuto, "btnOk"), true);
            if (auto tf = pseudoField()) {
                const Point at = tf->localToGlobal({0, 0});
                ArrowFX::show(at.x + 50, at.y + 50, 135);
            }
            break;
        }
        default:
            break;
    }
    TextUtil::setHtmlText(field(tuto, "tf"), stepKey(n, "label"));
    TextUtil::setHtmlText(field(tip(), "tf"), stepKey(n, "tip"), phoneParam());
    if (auto play = child(tuto, "btnPlay"))
        if (auto c = std::dynamic_pointer_cast<DisplayObjectContainer>(play))
            TextUtil::setText(c->getChild<TextField>("tf"), stepKey(n, "button"));
}

// An empty textId keeps the text already in the hint and only shows it. Without a fade the alpha
// is set to 1 by hand, because a fade that was stopped halfway would leave the hint half
// transparent.
void TutoPage::showTip(const std::string& textId, const Value& params, bool fade) {
    auto t = tip();
    if (!t) return;
    Tween::killTweensOf(t);
    if (!textId.empty()) TextUtil::setHtmlText(field(t, "tf"), textId, params);
    t->setVisible(true);
    if (fade) Tween::fromTo(t, 0.5, {.alpha = 0}, {.alpha = 1});
    else t->setAlpha(1);
}

void TutoPage::showHint() {
    // The timer may fire after the step has changed, and a tap on any answer cancels the hint for
    // good, so that it cannot replace the "wrong" or "congrats" text.
    if (step_ != 3 || hintCancelled_) return;
    showTip(stepKey(3, "tip"), phoneParam(), true);
}

void TutoPage::showQuestion() {
    if (messager_) {
        messager_->setVisible(true);
        messager_->display(stepKey(3, "question"), nullptr, QUESTION_REVEAL_MS);
    }
    showIf(part("arena"), true);
    SoundManager::play("fx", "question_start");
    for (const auto& box : answers_) {
        box->init({{"label", TextUtil::translate(stepKey(3, "answer" + std::to_string(box->id())))}});
        box->activate();
        box->show(false);
        box->setState(AnswerBox::OUT);
        if (auto markers = box->clip() ? box->clip()->getChildByName("markers") : nullptr) markers->setVisible(false);
    }
    // Set last, so that a tap counts only once every box has its label and state.
    acceptTaps_ = true;
}

// The container moves from between the answer rows to the middle of the screen, and the avatar
// goes back to 0,0 inside it. Without that reset it would keep the offset of the zone it walked
// to.
void TutoPage::hideQuestion() {
    acceptTaps_ = false;
    if (messager_) messager_->setVisible(false);
    showIf(part("arena"), false);
    for (const auto& box : answers_) box->hide();
    Screen::attach(part("container_avatar"), Screen::MIDDLE_CENTER, 0, 0);
    avatar_->setX(0);
    avatar_->setY(0);
    avatar_->setTarget({0, 0});
}

void TutoPage::onAnswerClicked(Event& e) {
    if (step_ != 3 || !acceptTaps_) return;
    std::shared_ptr<AnswerBox> box;
    for (const auto& b : answers_)
        if (e.currentTarget() == b.get()) box = b;
    if (!box) return;
    hintCancelled_ = true;
    Updater::timer().clearEvents(fn(this, &TutoPage::showHint));
    // Closed until the avatar arrives: a second tap during the walk would change the answer id
    // that onTargetReached() is about to judge.
    acceptTaps_ = false;
    avatar_->player()->setAnswerId(box->id());
    box->setState(AnswerBox::SELECTED);
    TrackerAPI::trackEvent("tuto", "click", "answer", box->id());
    // The zone's point in the avatar's container, a little below its middle.
    Point target{box->x(), box->y() + 20};
    // Box and container share one coordinate space while the avatar moves inside the container, so
    // the container's position is taken off. A box at 425,265 and a container at 320,517 give a
    // target of 105,-232, the 20 included.
    if (auto c = avatar_->parent()) target = {box->x() - c->x(), box->y() - c->y() + 20};
    // Already standing there (the same wrong zone again): no walk and no arrival, so it
    // is judged at once; else the zones would never take taps again.
    if (avatar_->target().x == target.x && avatar_->target().y == target.y) return onTargetReached(*avatar_);
    avatar_->moveTo(target.x, target.y, std::nullopt, false);
}

void TutoPage::onTargetReached(PlayerAvatar& avatar) {
    if (exited_) return;
    avatar.hidePseudo();  // the new player has no name yet
    if (step_ == FIRST_STEP) {
        avatar.animate("happy");
        SoundManager::play("fx/hello", "hello_5");
        return;
    }
    if (step_ != 3) return;
    // The answer is read back from the avatar's player, where onAnswerClicked() stored it. Without
    // a player the id is 0, answerBox() returns null and nothing is judged.
    auto box = answerBox(avatar.player() ? avatar.player()->answerId() : 0);
    if (!box) return;
    if (box->id() == RIGHT_ANSWER) {
        avatar.animate("very_happy");
        SoundManager::playRandom("fx/ypee_1");
        box->setState(AnswerBox::CORRECT);
        showTip(stepKey(3, "congrats"));
        // Taps stay closed after the right answer, so this timer is set once and no other zone can
        // be chosen while the congratulations show.
        Updater::timer().addEventFromNow(CONGRATS_DELAY_MS, fn(this, &TutoPage::goStep4));
    } else {
        acceptTaps_ = true;
        avatar.say("[angry]");
        box->setState(AnswerBox::WRONG);
        showTip(stepKey(3, "wrong"));
    }
}

void TutoPage::onPlayerUpdated() {
    // Shows the question again in full, with a reveal time of 0 instead of the slow first display.
    // The messager is visible only during the question step, so the key built from step_ names an
    // existing question.
    if (messager_ && messager_->visible()) messager_->display(stepKey(step_, "question"), nullptr, 0);
}

// ---------------------------------------------------------------------------------------
// The pseudo

void TutoPage::listenToField(bool on) {
    // The field that was listened to is remembered, because a lookup after a frame change might
    // find another field or none. Removing first also means that entering the pseudo step twice
    // does not register the handlers twice.
    if (listenedField_) {
        listenedField_->removeEventListener(KeyboardEvent::KEY_DOWN, fn(this, &TutoPage::onPseudoKey));
        listenedField_->removeEventListener(FocusEvent::FOCUS_IN, fn(this, &TutoPage::onPseudoFocusIn));
        listenedField_->removeEventListener(FocusEvent::FOCUS_OUT, fn(this, &TutoPage::onPseudoFocusOut));
        listenedField_.reset();
    }
    if (!on) return;
    listenedField_ = pseudoField();
    if (!listenedField_) return;
    listenedField_->addEventListener(KeyboardEvent::KEY_DOWN, fn(this, &TutoPage::onPseudoKey));
    listenedField_->addEventListener(FocusEvent::FOCUS_IN, fn(this, &TutoPage::onPseudoFocusIn));
    listenedField_->addEventListener(FocusEvent::FOCUS_OUT, fn(this, &TutoPage::onPseudoFocusOut));
}

void TutoPage::updatePlaceholder() {
    auto tf = pseudoField();
    TextUtil::setText(field(panel(), "txtPseudoDefault"), tf && tf->text().empty() ? "tuto.pseudo.default" : "");
}

void TutoPage::onPseudoKey(Event& e) {
    auto* key = e.as<KeyboardEvent>();
    if (key && key->keyCode == KeyboardEvent::ENTER) next();
}

void TutoPage::onPseudoFocusIn(Event&) {
    auto placeholder = field(panel(), "txtPseudoDefault");
    // Read before the placeholder is cleared below: the edit is tracked while the default text
    // still shows, and a later focus finds it empty and is not counted.
    if (placeholder && !placeholder->text().empty()) TrackerAPI::trackEvent("tuto", "edit", "pseudo");
    if (auto bg = inputBg()) bg->gotoAndStop(2);
    ArrowFX::hide();
    TextUtil::setText(placeholder, "");
}

void TutoPage::onPseudoFocusOut(Event&) {
    if (auto bg = inputBg()) bg->gotoAndStop(1);
}

// Steps before the pseudo step simply move on; at the pseudo step the same tap or Enter key saves.
// Any later step ignores it.
void TutoPage::next() {
    if (exited_) return;
    if (step_ < PSEUDO_STEP) return nextStep();
    if (step_ == PSEUDO_STEP) savePseudo();
}

void TutoPage::savePseudo() {
    // saving_ covers the time until the server answers and joining_ the time after that, so
    // repeated taps on the button or Enter presses send one request.
    if (saving_ || joining_) return;
    auto tf = pseudoField();
    const std::string pseudo = trimPseudo(tf ? tf->text() : "");
    // Measured after the trim, so a field of blanks alone counts as 0. Both limits are themselves
    // allowed lengths.
    const int length = TextUtil::countChars(pseudo);
    if (length < MIN_PSEUDO_CHARS || length > MAX_PSEUDO_CHARS) {
        showTip(stepKey(PSEUDO_STEP, "tip"), phoneParam());
        return;
    }
    if (tf) tf->setText(pseudo);
    saving_ = true;
    TrackerAPI::trackView("tuto", "complete");
    if (tf && tf->hasFocus() && tf->stage()) tf->stage()->setFocus(nullptr);
    ArrowFX::hide();
    LoaderFX::start("ui.loading");
    // The local player keeps its pseudo until the server took the new one.
    auto me = Player::me();
    // Both old values are kept for onSaveFailed(). saveAvatar() is given nothing but its
    // callbacks, so the new values have to be on the local player before the call.
    pseudoBefore_ = me->pseudo();
    avatarBefore_ = me->avatar();
    me->setPseudo(pseudo);
    me->setAvatar(avatar_->player()->avatar());
    PlayerManager::saveAvatar(fn(this, &TutoPage::onSaved), fn(this, &TutoPage::onSaveFailed));
}

void TutoPage::onSaved(const Value&) {
    saving_ = false;
    if (exited_) return;
    if (auto fb = facebook())
        fb->logAppEvent("fb_mobile_tutorial_completion", 0, {{"fb_success", true}, {"fb_content_id", "tutoIntro"}});
    // Takes over from saving_ as the lock on savePseudo() and stays set until a join error. The
    // tutorial event is burnt first, and its callback then starts the join.
    joining_ = true;
    PlayerManager::burnEvent(PlayerManager::EVENT_TUTO_INTRO, 1, fn(this, &TutoPage::join));
}

void TutoPage::onSaveFailed(const Value& error) {
    saving_ = false;
    auto me = Player::me();
    // The old values go back before the exited_ test, because the player outlives this page and
    // must not keep a refused pseudo after it has closed.
    me->setPseudo(pseudoBefore_);
    me->setAvatar(avatarBefore_);
    LoaderFX::stop();
    if (exited_) return;
    const std::string msg = ValueUtil::text(ValueUtil::field(error, "msg"));
    // The server's reason becomes part of the id: "taken" would look up "tuto.errors.taken".
    const std::string key = "tuto.errors." + msg;
    // A reason without a text of its own still tells the player the name was not saved.
    showTip(I18N::hasTranslation(key) ? key : "tuto.errors.unknown");
    TrackerAPI::trackEvent("tuto", "pseudo", "error", ValueUtil::number(ValueUtil::field(error, "code")).value_or(0));
    Log::warning("[TutoPage] pseudo refused:", msg);
}

// ---------------------------------------------------------------------------------------
// Joining and leaving

void TutoPage::join() {
    if (exited_) return;
    // Connected before the navigation starts, so that a join error is heard however early it
    // comes.
    SFSManager::onEvent.add(fn(this, &TutoPage::onServerEvent));
    Navigation::go("/play", Value{{"modeId", MODE_ID}});
}

void TutoPage::onServerEvent(const std::string& command, const Value&) {
    if (exited_ || (command != "joinError" && command != "joinFailed")) return;
    // join() adds this listener again on the next try, so it is taken off here. joining_ must also
    // be cleared, or savePseudo() would turn that try away.
    SFSManager::onEvent.remove(fn(this, &TutoPage::onServerEvent));
    LoaderFX::stop();
    joining_ = false;
    Navigation::go("/page/home");
    // Without a home page to take over, the player stays here and may try again.
    if (Navigation::currentPage().get() == this) nextStep(PSEUDO_STEP);
}

void TutoPage::onSkip() {
    // Burnt without a callback: leaving for the home page does not wait for the answer.
    PlayerManager::burnEvent(PlayerManager::EVENT_TUTO_INTRO);
    Navigation::go("/page/home");
}

void TutoPage::exit() {
    if (exited_) return;
    // Set before the clean-up, so that answers still on their way, such as those of the save or
    // the burnt event, find the page closed and start no step or navigation.
    exited_ = true;
    auto& timer = Updater::timer();
    // Timers and listeners are found again by the same object and method they were added with, so
    // each pair here must match its registration exactly. A new timer or listener in this class
    // needs its counterpart in this method.
    timer.clearEvents(fn(this, &TutoPage::startStep));
    timer.clearEvents(fn(this, &TutoPage::showHint));
    timer.clearEvents(fn(this, &TutoPage::goStep4));
    if (avatar_) {
        avatar_->targetReached().remove(fn(this, &TutoPage::onTargetReached));
        avatar_->dispose();
    }
    ArrowFX::hide();
    auto tuto = panel();
    for (const char* name : PANEL_BUTTONS) Button::release(child(tuto, name));
    Button::release(part("btnSkip"));
    Player::updated.remove(fn(this, &TutoPage::onPlayerUpdated));
    listenToField(false);
    SFSManager::onEvent.remove(fn(this, &TutoPage::onServerEvent));
    if (messager_) messager_->dispose();
    for (const auto& box : answers_) {
        box->removeEventListener(MouseEvent::CLICK, fn(this, &TutoPage::onAnswerClicked));
        box->dispose();
    }
    answers_.clear();
    // Stops the panel's fade-in, which waits 1.5 s and could otherwise still be running on a page
    // that has left the display.
    if (tuto) Tween::killTweensOf(tuto);
    if (auto t = tip()) Tween::killTweensOf(t);
    if (auto p = parent()) p->removeChild(this);
}

}  // namespace zolkavra
