#pragma once
// One of the four answer zones of a match, into which the players walk. Built on the
// designed clip mcAnswerBox: a frame label per look ("INACTIVE", "OUT", "SELECTED",
// "CORRECT", "WRONG", "EXPLODE"), `bg` (one colour per answer number, frames 1-4),
// `txtAnswer`, `markers` (one frame per mode id) and `shield`, the click shield that shows
// while the zone is locked. The zone's owner listens to its clicks and reads `id()` and
// `locked()`; the zone itself never shows a hand cursor.
//
//   auto zone = std::make_shared<AnswerBox>(board->container_answers, 2);
//   zone->init({{"label", "Paris"}});   // locked, hidden, "INACTIVE"
//   zone->show();                        // fades in, with the sound "apparition_2"
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Geometry.h"
#include "platform/core/Value.h"
#include "view/game/BoardWidget.h"

namespace zolkavra {

class AnswerNeonFX;

class AnswerBox : public BoardWidget {
public:
    static constexpr const char* INACTIVE = "INACTIVE";
    static constexpr const char* OUT = "OUT";
    static constexpr const char* SELECTED = "SELECTED";
    static constexpr const char* CORRECT = "CORRECT";
    static constexpr const char* WRONG = "WRONG";
    static constexpr const char* EXPLODE = "EXPLODE";

    // Where the players of a zone stand, by mode id (1 panic, 2 chaos, 3 private room):
    // slot j is the offset from the zone's position of the j-th player on the zone.
    static const std::vector<platform::Point>& avatarPositions(int modeId);

    AnswerBox(const platform::ContainerPtr& container, int id);

    // The record's `label` becomes the answer text; the zone is locked, hidden, "INACTIVE".
    void init(const Value& data);
    void activate();    // accepts answers: the shield goes
    void deactivate();  // locked: the shield shows
    bool locked() const;

    // The look of the state, with the answer text, the answer's colour and the mode's marks.
    void setState(const std::string& state);
    // The state shown (its frame label).
    std::string state() const;

    // Where the order-th player on this zone stands, in the avatar's container.
    platform::Point getPosition(const platform::DisplayObject& avatar, int order) const;

    void show(bool bSound = true);
    void hide();
    // A blind question's neon overlay on the match effect layer, at the zone's position;
    // it shows only while the zone does.
    void blindMode(bool on);
    const std::shared_ptr<AnswerNeonFX>& neon() const { return neon_; }
    void dispose();

    int id() const { return id_; }
    const std::string& label() const { return label_; }
    int modeId() const { return modeId_; }
    void setModeId(int modeId) { modeId_ = modeId; }

    const char* kind() const override { return "AnswerBox"; }

private:
    void disposeNeon();

    int id_;
    std::string label_;
    int modeId_ = 1;
    std::shared_ptr<AnswerNeonFX> neon_;
};

}  // namespace zolkavra
