#pragma once
// The neon frame of an answer zone in a blind question (mcAnswerNeonFX, a frame per
// answer), drawn with a screen blend; it stays until its answer zone disposes it.
#include <memory>

#include "view/fx/match/MatchFX.h"

namespace zolkavra {

class AnswerNeonFX : public MatchFX {
    struct Key {};

public:
    static constexpr int ANSWERS = 4;

    // For answer 1 to 4, at the zone's own position on the layer.
    static std::shared_ptr<AnswerNeonFX> show(int answerId, double x, double y);
    explicit AnswerNeonFX(Key);

    int answerId() const { return answerId_; }

    const char* kind() const override { return "AnswerNeonFX"; }

private:
    void start(int answerId, double x, double y);

    int answerId_ = 1;
};

}  // namespace zolkavra
