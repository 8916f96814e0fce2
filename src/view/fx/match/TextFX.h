#pragma once
// A centred text that comes in letter by letter (mcTextFX, its field `tf`) and fades out
// after a time. Each letter becomes a block of its own that flies into place, the blocks
// started first to last over half a second. A right-to-left text, whose letters join,
// comes in as one block.
#include <memory>
#include <string>
#include <vector>

#include "platform/text/TextField.h"
#include "view/fx/match/MatchFX.h"

namespace zolkavra {

class TextFX : public MatchFX {
    struct Key {};

public:
    static constexpr std::uint32_t WHITE = 16777215;
    static constexpr double DEFAULT_DURATION = 4000;
    static constexpr double SPREAD_SECONDS = 0.5;  // the last block starts this late
    static constexpr double BLOCK_SECONDS = 0.3;
    static constexpr double BLOCK_SHIFT = 40;  // units left of its place it starts from
    static constexpr double BLOCK_SCALE = 3;
    static constexpr double FADE_OUT_SECONDS = 0.5;

    // `text` is a translation key or a plain text; `offsetY` from the screen's middle.
    static std::shared_ptr<TextFX> show(const std::string& text, double offsetY = 0, std::uint32_t color = WHITE,
                                        double duration = DEFAULT_DURATION);
    explicit TextFX(Key);

    // The blocks that come in, first to last.
    const std::vector<platform::DisplayObjectPtr>& blocks() const { return blocks_; }

    const char* kind() const override { return "TextFX"; }

protected:
    void stop() override;

private:
    void start(const std::string& text, double offsetY, std::uint32_t color, double duration);
    void splitIntoLetters(const platform::TextFieldPtr& tf);
    void fadeOut();

    std::vector<platform::DisplayObjectPtr> blocks_;
};

}  // namespace zolkavra
