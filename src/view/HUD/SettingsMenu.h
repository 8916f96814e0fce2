#pragma once
// The settings panel that the menu button opens (route "/settings"): rows that depend on
// the current page, the server configuration and tester mode, sliding in from the left
// straight onto the "popup" layer, so the back key closes it as it closes a popup.
#include <memory>
#include <string>
#include <vector>

#include "foundation/ui/ScrollPanel.h"
#include "platform/display/MovieClip.h"
#include "platform/display/Sprite.h"
#include "view/HUD/SettingsOption.h"

namespace zolkavra {

class SettingsMenu : public platform::Sprite {
public:
    static constexpr const char* NAME = "settings_menu";
    static constexpr double ROW_PITCH = 56;
    static constexpr double SLIDE_X = -400;
    static constexpr double SLIDE_S = 0.2;

    // Builds the menu, puts it on the "popup" layer and slides it in.
    static std::shared_ptr<SettingsMenu> create();
    SettingsMenu() = default;

    void show();
    // Slides out and goes (once; a second call does nothing).
    void hide();

    const platform::MovieClipPtr& clip() const { return clip_; }
    const std::vector<std::shared_ptr<SettingsOption>>& items() const { return items_; }
    std::shared_ptr<SettingsOption> item(const std::string& id) const;
    ScrollPanel* scroller() const { return scroller_.get(); }

private:
    void build();
    void buildRows();
    void addRow(const std::string& id, const char* type, Value data = nullptr);
    void onOption(SettingsOption& row, bool state);
    void onCloseEvent(platform::Event& e);
    void onSwipe(int offsetX, int offsetY);
    void dispose();

    platform::MovieClipPtr clip_;
    std::vector<std::shared_ptr<SettingsOption>> items_;
    std::unique_ptr<ScrollPanel> scroller_;
};

}  // namespace zolkavra
