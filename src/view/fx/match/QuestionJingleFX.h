#pragma once
// The announcement of a special question (mcQuestionJingleFX, a frame per type: "glu",
// "blind", "ghost", "panic", "bad", "bomb"): the special's title and description in the
// middle of the screen, coming in and going out in the type's own way, with its jingle.
// A "panic" question also turns the app's background to its panic frame, and a "bomb"
// shakes and ends in an explosion that plays to its end on its own.
#include <memory>
#include <string>

#include "platform/core/Value.h"
#include "view/fx/match/MatchFX.h"

namespace zolkavra {

class QuestionJingleFX : public MatchFX {
    struct Key {};

public:
    static constexpr int PANIC_BACKGROUND_FRAME = 2;
    static constexpr double DROP_FROM_Y = -200;
    static constexpr double EXPLOSION_SCALE = 4;

    // One step of the header's flicker in a blind announcement: at `atMs` its opacity
    // jumps to `from` and goes to `to` in 100 ms.
    struct Flicker {
        double atMs, from, to;
    };
    static const std::vector<Flicker>& blindFlicker();
    // When the announcement of a type ends, in ms from its start; 0 for an unknown type.
    static double lifetime(const std::string& type);

    static std::shared_ptr<QuestionJingleFX> show(const std::string& type, const Value& params = nullptr);
    explicit QuestionJingleFX(Key);

    const std::string& type() const { return type_; }
    // The shake's amplitude (0 until the bomb shakes).
    double shakeAmplitude() const { return amplitude_; }

    const char* kind() const override { return "QuestionJingleFX"; }

protected:
    void stop() override;

private:
    void start(const std::string& type, const Value& params);
    void setTexts(const Value& params);
    void goOut();
    void flicker(double from, double to);
    void startShake();
    void shake();
    void explode();
    platform::DisplayObjectPtr header() const;

    std::string type_;
    platform::Point docked_{};
    double amplitude_ = 0;
    double baseScale_ = 1;
};

}  // namespace zolkavra
