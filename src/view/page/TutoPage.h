#pragma once
// The first-run tutorial, on the designed clip mcTutoPage. Step 2 greets the player with a
// new avatar in a random colour; step 3 plays one sample question with the match's own
// answer zones and banner and stays until the right answer is reached; step 4 explains a
// match; step 5 asks for a pseudo, saves it with the avatar, marks "tutoIntro" as done and
// joins a first match of mode 1. The tutorial counts as done only after that save, so an
// app closed earlier starts it again.
//
// The pseudo is trimmed and counted in Unicode characters (3 to 30); one the server
// refuses keeps the player on step 5 with the server's reason on the hint bar. A join that
// fails goes to the home page (should no page take over, the tutorial stays, on step 5).
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Event.h"
#include "platform/core/Value.h"
#include "platform/display/MovieClip.h"
#include "platform/text/TextField.h"
#include "view/page/BasePage.h"

namespace zolkavra {

class AnswerBox;
class GameMessager;
class PlayerAvatar;

class TutoPage : public BasePage {
public:
    static constexpr int FIRST_STEP = 2;
    static constexpr int PSEUDO_STEP = 5;
    static constexpr int RIGHT_ANSWER = 1;
    static constexpr int MIN_PSEUDO_CHARS = 3;
    static constexpr int MAX_PSEUDO_CHARS = 30;
    static constexpr double START_DELAY_MS = 500;
    static constexpr double HINT_DELAY_MS = 8000;
    static constexpr double CONGRATS_DELAY_MS = 3000;
    static constexpr double QUESTION_REVEAL_MS = 2000;
    static constexpr int MODE_ID = 1;

    TutoPage();

    std::string pageName() const override { return "tuto"; }
    void enter() override;
    void exit() override;

    // The next handler of the panel's buttons and the Enter key.
    void next();
    // Goes to step n (with none: the current step plus one).
    void nextStep(int n = 0);

    int step() const { return step_; }
    const std::shared_ptr<PlayerAvatar>& avatar() const { return avatar_; }
    std::shared_ptr<AnswerBox> answerBox(int id) const;
    const std::shared_ptr<GameMessager>& messager() const { return messager_; }
    platform::TextFieldPtr pseudoField() const;
    bool saving() const { return saving_; }

    // The pseudo as it is saved: without blanks at either end.
    static std::string trimPseudo(const std::string& text);

    const char* kind() const override { return "TutoPage"; }

private:
    void layout();
    void showQuestion();
    void hideQuestion();
    void showHint();
    void showTip(const std::string& textId, const Value& params = nullptr, bool fade = false);
    void onAnswerClicked(platform::Event& e);
    void onTargetReached(class PlayerAvatar& avatar);
    void onPlayerUpdated();
    void onPseudoKey(platform::Event& e);
    void onPseudoFocusIn(platform::Event& e);
    void onPseudoFocusOut(platform::Event& e);
    void listenToField(bool on);
    void updatePlaceholder();
    void savePseudo();
    void onSaved(const Value& answer);
    void onSaveFailed(const Value& error);
    void join();
    void onServerEvent(const std::string& command, const Value& params);
    void onSkip();
    void startStep() { nextStep(FIRST_STEP); }
    void goStep4() { nextStep(4); }
    platform::MovieClipPtr panel() const { return part<platform::MovieClip>("tuto"); }
    platform::MovieClipPtr tip() const { return part<platform::MovieClip>("tip"); }
    platform::MovieClipPtr inputBg() const;

    int step_ = 0;
    bool entered_ = false;
    bool exited_ = false;
    bool acceptTaps_ = false;
    bool hintCancelled_ = false;
    bool saving_ = false;
    bool joining_ = false;
    std::shared_ptr<PlayerAvatar> avatar_;
    std::vector<std::shared_ptr<AnswerBox>> answers_;
    std::shared_ptr<GameMessager> messager_;
    platform::TextFieldPtr listenedField_;
    std::string pseudoBefore_, avatarBefore_;  // the local player's, back after a refusal
};

}  // namespace zolkavra
