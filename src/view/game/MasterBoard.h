#pragma once
// The host panel of a private room, in the banner's place while the room waits: the room
// code (`txtPrivateId` under the label `tf`), the invitation button `btnInvite` and the
// start button `btnStart`, which shows only from host level 2, with a double pulse the
// first time. Built on the designed clip mcMasterBoard.
#include <optional>
#include <string>

#include "platform/core/Value.h"
#include "view/game/BoardWidget.h"

namespace zolkavra {

class MasterBoard : public BoardWidget {
public:
    explicit MasterBoard(const platform::ContainerPtr& container);

    void updateLayout();  // the banner's place: top centre, 90 units down

    // The room code (text or number); null for none.
    void setPrivateId(const Value& id);
    const std::optional<std::string>& gameCode() const { return gameCode_; }
    // Another player named hides the panel; the local player shows it, with the start
    // button from level 2 on.
    void setMasterStatus(int level, const Value& userId);

    void show();  // visible and attached
    void hide();  // invisible and detached
    bool showing() const { return visible() && parent() != nullptr; }
    void dispose();

    const char* kind() const override { return "MasterBoard"; }

private:
    void onStart();
    void onStartAnswer(const std::vector<Value>& result);
    void onInvite();

    std::optional<std::string> gameCode_;
};

}  // namespace zolkavra
