// Text as the app shows it: the fonts, sizes and directions of both languages.
#include <cstdint>
#include <memory>

#include "foundation/ui/TextUtil.h"
#include "platform/display/Sprite.h"
#include "platform/text/TextField.h"
#include "screens/Scenes.h"

namespace zolkavra::screens {

namespace {

using platform::TextField;

// A field of the palette's text styles, put into `parent` before its text goes in, so a
// right-to-left language gets its replacement.
std::shared_ptr<TextField> field(platform::Sprite& parent, double y, double height, double size, bool bold,
                                 std::uint32_t color, const char* align, bool multiline) {
    auto tf = std::make_shared<TextField>();
    platform::TextFormat format;
    format.font = "DejaVu Sans";
    format.size = size;
    format.bold = bold;
    format.color = color;
    format.align = align;
    tf->setDefaultTextFormat(format);
    tf->setMultiline(multiline);
    tf->setWordWrap(multiline);
    tf->setSelectable(false);
    tf->setX(24);
    tf->setY(y);
    tf->setBoxSize(432, height);
    parent.addChild(tf);
    return tf;
}

}  // namespace

// A title, two paragraphs and small print at the top of the background.
ZK_SCENE("text-sample") {
    auto sample = std::make_shared<platform::Sprite>();
    app.layer("game")->addChild(sample);

    auto title = field(*sample, 40, 48, 32, true, 0xffffff, "center", false);
    TextUtil::setText(title, "popup.lang." + app.language());
    auto paragraph = field(*sample, 110, 100, 22, false, 0xffffff, "left", true);
    TextUtil::setText(paragraph, "errors.VERSION_OUTDATED");
    auto second = field(*sample, 230, 70, 22, false, 0xd7ccff, "left", true);
    TextUtil::setText(second, "popup.exit_app.message");
    auto small = field(*sample, 315, 44, 14, false, 0xd7ccff, "left", true);
    TextUtil::setText(small, "errors.freeze");

    for (const auto& tf : {title, paragraph, second, small}) app.checkDirection(tf);
}

}  // namespace zolkavra::screens
