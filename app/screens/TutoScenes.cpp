// The first-run tutorial, step by step, its pointer and its bubble.
#include <memory>
#include <string>

#include "classes/Navigation.h"
#include "classes/Player.h"
#include "classes/Popup.h"
#include "platform/display/DisplayObjectContainer.h"
#include "platform/display/MovieClip.h"
#include "platform/text/TextField.h"
#include "screens/Scenes.h"
#include "view/components/PopupTuto.h"
#include "view/fx/ArrowFX.h"
#include "view/game/AnswerBox.h"
#include "view/page/TutoPage.h"

namespace zolkavra::screens {

namespace {

// The tutorial by its route, at step n, once its fades are over.
std::shared_ptr<TutoPage> tutoAt(SceneApp& app, int n) {
    Navigation::go("/page/tuto");
    auto page = std::dynamic_pointer_cast<TutoPage>(Navigation::currentPage());
    if (!page) return nullptr;
    app.advance(600);
    if (n > 2) page->nextStep(n);
    app.advance(n == 2 ? 3000 : 2500);
    auto panel = page->clip()->getChild<platform::MovieClip>("tuto");
    if (auto tf = panel && panel->visible() ? panel->getChild<platform::TextField>("tf") : nullptr) app.checkDirection(tf);
    return page;
}

void checkTip(SceneApp& app, const std::shared_ptr<TutoPage>& page) {
    auto tip = page->clip()->getChild<platform::DisplayObjectContainer>("tip");
    if (auto tf = tip && tip->visible() ? tip->getChild<platform::TextField>("tf") : nullptr) app.checkDirection(tf);
}

}  // namespace

// The greeting: the new avatar has walked in, the panel with its next arrow.
ZK_SCENE("tuto-step2") { tutoAt(app, 2); }

// The sample question on its floor, with the hint that comes after eight seconds.
ZK_SCENE("tuto-step3-question") {
    auto page = tutoAt(app, 3);
    if (!page) return;
    app.advance(8000);
    checkTip(app, page);
}

// A wrong answer: the avatar stands on a red zone, angry, with the wrong-answer hint.
ZK_SCENE("tuto-step3-wrong") {
    auto page = tutoAt(app, 3);
    if (!page) return;
    app.stage().tap(page->answerBox(3));
    app.advance(2500);
    checkTip(app, page);
}

// The right answer: the zone is green and the avatar cheers.
ZK_SCENE("tuto-step3-correct") {
    auto page = tutoAt(app, 3);
    if (!page) return;
    app.stage().tap(page->answerBox(1));
    app.advance(2000);
    checkTip(app, page);
}

// How a match goes, with the Play button.
ZK_SCENE("tuto-step4") { tutoAt(app, 4); }

// The pseudo entry with its placeholder and the pointer at the field.
ZK_SCENE("tuto-step5") { tutoAt(app, 5); }

// A name too short: the field holds it and the hint bar says why.
ZK_SCENE("tuto-step5-short") {
    auto page = tutoAt(app, 5);
    if (!page) return;
    if (auto tf = page->pseudoField()) {
        app.stage().setFocus(tf);
        app.stage().typeText(app.language() == "fa" ? "کی" : "Ki");
    }
    page->next();
    app.advance(300);
    checkTip(app, page);
}

// The pointer alone, turned as the tutorial turns it.
ZK_SCENE("tuto-arrow") {
    ArrowFX::show(200, 300, 135);
    ArrowFX::show(300, 500);
    app.advance(300);
}

// The bubble with a text and both buttons.
ZK_SCENE("tuto-bubble") {
    auto bubble = std::make_shared<PopupTuto>("tuto.bubble.avatar", nullptr, true, true);
    Popup::show(bubble);
    app.advance(800);
    if (auto tf = bubble->clip()->getChild<platform::TextField>("txtMessage")) app.checkDirection(tf);
}

// The bubble with a picture, not modal, with its close button only.
ZK_SCENE("tuto-bubble-image") {
    auto bubble = std::make_shared<PopupTuto>("tuto.bubble.avatar", nullptr, false, true, false, "MISSION");
    Popup::show(bubble);
    app.advance(800);
    if (auto tf = bubble->clip()->getChild<platform::TextField>("txtMessage")) app.checkDirection(tf);
}

}  // namespace zolkavra::screens
