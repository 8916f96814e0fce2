/*
 * Gives each text test the same starting point: English as the language, time that stands still
 * until it is advanced, and an empty panel on the stage. SetUp rebuilds this before each test
 * because the clock, the updater and the translations are set through static calls and would
 * otherwise carry over. A test then asks field() for a text field that already has a parent and
 * hands it to the code under test.
 */
#pragma once
// A stage on a manual clock, the frame loop hooked to it, a small translation table and
// helpers that make designed-looking text fields inside a panel on the stage.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/timer/Updater.h"
#include "foundation/utils/I18N.h"
#include "platform/core/Clock.h"
#include "platform/display/Sprite.h"
#include "platform/display/Stage.h"
#include "platform/text/TextField.h"

namespace zolkavra::testing {

// $0 marks the place of the first parameter, and [b] and [br] stand for tags. The languages are
// uneven: ui.rich has no French, so a switch to French shows what is used instead.
inline constexpr const char* TEXT_TABLE = R"(<data>
  <settings><languages>en,fr,fa</languages></settings>
  <text id="ui.play"><en trad="Play"/><fr trad="Jouer"/><fa trad="بازی"/></text>
  <text id="ui.hello"><en trad="Hello $0"/><fr trad="Bonjour $0"/><fa trad="سلام $0"/></text>
  <text id="ui.rich"><en trad="[b]Big[/b] &amp; small"/><fa trad="[b]بزرگ[/b] &amp; کوچک[br]دوم"/></text>
  <text id="duration.seconds"><en trad="$0 second" plural="$0 seconds"/></text>
  <text id="duration.minutes"><en trad="$0 minute" plural="$0 minutes"/></text>
  <text id="duration.hours"><en trad="$0 hour" plural="$0 hours"/></text>
  <text id="duration.days"><en trad="$0 day" plural="$0 days"/></text>
  <text id="ui.cafe"><en trad="café à la crème"/></text>
</data>)";

class TextUiFixture : public ::testing::Test {
protected:
    void SetUp() override {
        platform::setClock(std::make_shared<platform::ManualClock>(1000));
        stage = platform::Stage::create(480, 800);
        Updater::init(stage);
        // A failed assertion here ends SetUp, and the test body is not run.
        ASSERT_TRUE(I18N::parse(TEXT_TABLE, "test.xml"));
        I18N::setUserLanguage("en");
        panel = std::make_shared<platform::Sprite>();
        panel->setName("panel");
        stage->addChild(panel);
    }

    // A field of the given box and font size, left-aligned, in the panel.
    std::shared_ptr<platform::TextField> field(double width, double height, double size, bool multiline = false,
                                               const std::string& align = "left") {
        auto tf = std::make_shared<platform::TextField>();
        tf->setName("tf");
        tf->setBoxSize(width, height);
        tf->setMultiline(multiline);
        tf->setWordWrap(multiline);
        platform::TextFormat f = tf->defaultTextFormat();
        f.size = size;
        f.align = align;
        f.color = 0xffffff;
        // The format is set while the field is empty, so text given later starts out with it.
        tf->setDefaultTextFormat(f);
        // The place is not 0, so a text that moves the field or puts it back can be told from one
        // that resets it.
        tf->setY(40);
        panel->addChild(tf);
        return tf;
    }

    // The size is optional; 0 stands for none.
    static double sizeOf(const platform::TextField& tf) { return tf.textFormat().size.value_or(0); }

    void frame() { stage->advance(1000.0 / 30); }

    platform::StagePtr stage;
    std::shared_ptr<platform::Sprite> panel;
};

}  // namespace zolkavra::testing
