#pragma once
// The right-to-left stand-in of a text field: a container over the field, in the
// field's parent, holding one read-only field laid out right to left in the
// Arabic-script font. TextUtil makes it while the user language is written right to
// left, and the field under it stops drawing its own text; it takes no taps.
// It follows its field: place, rotation, scale, visibility, alpha and colour transform
// are the field's, at every layout and on every frame while it is on the stage.
#include <memory>
#include <string>

#include "platform/display/Sprite.h"
#include "platform/text/TextField.h"

namespace zolkavra {

class TextUtilReplacement : public platform::Sprite {
public:
    // Made through create: the field goes in once the container is held.
    TextUtilReplacement();
    static std::shared_ptr<TextUtilReplacement> create();

    // The text to show; HTML goes through the layout engine's HTML subset.
    void setContent(const std::string& text, bool html);
    const std::string& content() const { return content_; }
    bool isHtml() const { return html_; }

    // Stands where the source field stands (place, rotation, scale, box) and lays the
    // text out in its size, alignment and colour, bold, right to left, at the top or
    // centred vertically.
    void layOut(const platform::TextField& source, bool verticalCenter);
    // Again with the last source and centring, when there was one.
    void layOut();
    // Takes the source field's place, rotation, scale, visibility, alpha and colour
    // transform (the last source when none is given).
    void follow(const platform::TextField& source);
    void follow();

    // The field that shows the text.
    const std::shared_ptr<platform::TextField>& field() const { return field_; }
    bool verticallyCentered() const { return verticalCenter_; }

    const char* kind() const override { return "TextUtilReplacement"; }

private:
    void fixFont();
    void onAddedToStage(platform::Event& e);
    void onRemovedFromStage(platform::Event& e);
    void onFrame(platform::Event& e);

    std::shared_ptr<platform::TextField> field_;
    std::weak_ptr<const platform::DisplayObject> source_;
    std::string content_;
    bool html_ = false, verticalCenter_ = false;
};

}  // namespace zolkavra
