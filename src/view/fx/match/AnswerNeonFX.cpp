/*
 * Shows one still frame of a clip, chosen by the answer number, at coordinates taken as they are,
 * without dividing by the zoom.
 */
#include "view/fx/match/AnswerNeonFX.h"

#include <algorithm>

#include "foundation/utils/Log.h"
#include "platform/display/Filters.h"

namespace zolkavra {

using namespace platform;

AnswerNeonFX::AnswerNeonFX(Key) {}

std::shared_ptr<AnswerNeonFX> AnswerNeonFX::show(int answerId, double x, double y) {
    auto fx = std::make_shared<AnswerNeonFX>(Key{});
    fx->start(answerId, x, y);
    return fx;
}

void AnswerNeonFX::start(int answerId, double x, double y) {
    setClip("mcAnswerNeonFX");
    if (answerId < 1 || answerId > ANSWERS) Log::error("[AnswerNeonFX::start]", "no answer", answerId);
    // A number out of range is logged but still shows a frame: 0 becomes 1 and 7 becomes 4.
    answerId_ = std::clamp(answerId, 1, ANSWERS);
    setName("answerNeonFX" + std::to_string(answerId_));
    setX(x);
    setY(y);
    setBlendMode(BlendMode::Screen);
    clip()->gotoAndStop(answerId_);
    putOnLayer(GAME_FX, FX);
}

}  // namespace zolkavra
