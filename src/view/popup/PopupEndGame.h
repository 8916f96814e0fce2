#pragma once
// The end-of-match popup, on the designed clip mcPopupEndGame: the match's title, the
// coins won, the offer to watch a video for more, and Home (closes with false) or Replay
// (true; none in a private room). The back key closes it with no result. It shares the
// match data of the board, into which it writes `videoReward`.
#include <memory>
#include <optional>
#include <string>

#include "platform/core/Value.h"
#include "view/popup/BasePopup.h"

namespace zolkavra {

class PopupEndGame : public BasePopup {
public:
    static constexpr const char* PLACEMENT = "AfterGame";

    // Reads the board's match data and writes its `videoReward` into it; keeps no hold
    // on it afterwards (the popup may close after the board has gone).
    explicit PopupEndGame(Value& gameData);
    int videoReward() const { return videoReward_; }

    int nbCoins() const { return nbCoins_; }
    const std::optional<std::string>& videoPlacement() const { return videoPlacement_; }

    void onOpened() override;
    void onClosed() override;

    // The outcome of a watched video: the bonus's coins count once.
    void onVideoReward(bool success, const Value& params);

    const char* kind() const override { return "PopupEndGame"; }

private:
    void showCoins();
    void onVideo();
    void onHome();
    void onReplay();

    Value gameId_;
    int videoReward_ = 0;
    int nbCoins_ = 0;
    std::optional<std::string> videoPlacement_;
};

}  // namespace zolkavra
