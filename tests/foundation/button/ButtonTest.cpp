/*
 * Drives Button through a simulated stage and a manual clock, and checks what taps, presses and
 * slides do to a clip and its handler. A case usually registers a clip with Button::setup, sends
 * mouse input through the stage, moves time on with frame() and then reads the recorded clicks or
 * the look of the clip. An ordinary click reaches its handler one frame after the tap, so time has
 * to pass before the results are read. Button and Updater are reached through static calls, while
 * the fixture supplies a new stage, clip and click record per case.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "foundation/timer/EventTimer.h"
#include "foundation/timer/Updater.h"
#include "foundation/ui/Button.h"
#include "foundation/utils/I18N.h"
#include "platform/assets/Assets.h"
#include "platform/core/Clock.h"
#include "platform/display/MovieClip.h"
#include "platform/display/Sprite.h"
#include "platform/display/Stage.h"
#include "platform/render/Renderer.h"
#include "platform/text/TextField.h"

using namespace zolkavra;
using platform::MovieClip;

namespace {

// One step at 30 frames per second, about 33.3 ms. That is far below the default cooldown of 500
// ms, so a second tap one frame after the first is still swallowed unless the cooldown is set
// lower.
constexpr double FRAME = 1000.0 / 30;

// Records both handler shapes that setup accepts: one taking the click's params and event, and one
// without arguments. The counts stay apart, so a test can tell which handler ran.
struct Clicks : Alive {
    std::vector<ButtonClick> got;
    int plain = 0;
    void onClick(const ButtonClick& c) { got.push_back(c); }
    void onPlain() { ++plain; }
};

class ButtonTest : public ::testing::Test {
protected:
    // The manual clock and the Updater come first, because delayed clicks, cooldowns and the
    // bounce all depend on them. The texts must be parsed before a setup asks for a textId; $0
    // stands for the first entry of textParams. A failed assertion here makes gtest skip the test
    // body.
    void SetUp() override {
        platform::setClock(std::make_shared<platform::ManualClock>(1000));
        stage = platform::Stage::create(480, 800);
        Updater::init(stage);
        ASSERT_TRUE(I18N::parse(R"(<data><settings><languages>en</languages></settings>
            <text id="ui.play"><en trad="Play"/></text>
            <text id="ui.level"><en trad="Level $0"/></text></data>)"));
        I18N::setUserLanguage("en");
        btn = platform::Assets::create<MovieClip>("btnPrimary");
        ASSERT_TRUE(btn);
        // This position leaves the point (10, 10) outside the clip, which the press test relies on
        // when it releases or slides away.
        btn->setX(120);
        btn->setY(300);
        stage->addChild(btn);
    }

    // The whole time passes in a single step, so frame(300) is one long frame and not nine short
    // ones.
    void frame(double ms = FRAME) { stage->advance(ms); }
    // Returns whether the tap was taken; it is false for a disabled button.
    bool tap() { return stage->tap(btn); }
    // Searches the clip again at each call, so the text read is that of the field the clip holds
    // at that moment.
    std::shared_ptr<platform::TextField> label() const { return btn->getChild<platform::TextField>(Button::LABEL); }

    platform::StagePtr stage;
    std::shared_ptr<MovieClip> btn;
    Clicks clicks;
};

}  // namespace

// With the default settings the record is still empty when tap() returns and is filled by the next
// frame. With noDelay the handler runs inside the tap, so plain is already 1 although no frame has
// passed.
TEST_F(ButtonTest, HandlerRunsOnTheNextFrameOrAtOnceWithNoDelay) {
    Button::setup(btn, fn(&clicks, &Clicks::onClick));
    ASSERT_TRUE(tap());
    EXPECT_TRUE(clicks.got.empty()) << "never in the frame of the click";
    frame();
    EXPECT_EQ(clicks.got.size(), 1u);

    auto other = platform::Assets::create<MovieClip>("btnSecondary");
    other->setY(500);
    stage->addChild(other);
    Button::setup(other, fn(&clicks, &Clicks::onPlain), Value{{"noDelay", true}});
    ASSERT_TRUE(stage->tap(other));
    EXPECT_EQ(clicks.plain, 1) << "before the click event returns";
}

// A tap, a gap and a second tap show whether the cooldown is over. A gap of 300 ms lies inside the
// default 500, so one click is handled; 520 ms lies beyond it, so both are. Zero means no
// cooldown, unlike null, which means the default.
TEST_F(ButtonTest, CooldownSwallowsClicksUntilItEnds) {
    struct Case {
        Value settings;
        double gap;
        int handled;
    };
    const Case cases[] = {
        {nullptr, 300, 1},                     // default 500 ms
        {{{"clickCooldown", nullptr}}, 300, 1},  // null takes the default too
        {{{"clickCooldown", 0}}, 300, 2},
        {{{"clickCooldown", 200}}, 300, 2},
        {nullptr, 520, 2},
    };
    for (const Case& c : cases) {
        // The rounds share one record, so clicks of the row before must not be counted again.
        clicks.got.clear();
        Button::setup(btn, fn(&clicks, &Clicks::onClick), c.settings);
        tap();
        // This one long frame both delivers the first click and lets the gap pass.
        frame(c.gap);
        tap();
        frame();
        frame();
        EXPECT_EQ(static_cast<int>(clicks.got.size()), c.handled) << c.settings.dump() << " gap " << c.gap;
        // Release drops a cooldown that is still running; without it the next row's first tap
        // could be swallowed.
        Button::release(btn);
    }
}

// Setup writes to the object it is handed, so a caller that reuses a settings value will find
// clickCooldown in it afterwards. An explicit 0 counts as given and is not replaced by 500. The
// second setup also shows that a registered clip may be set up again without a release.
TEST_F(ButtonTest, DefaultCooldownIsWrittenIntoTheCallersSettings) {
    Value settings = Value::object();
    Button::setup(btn, fn(&clicks, &Clicks::onClick), settings);
    EXPECT_EQ(settings["clickCooldown"], 500);
    EXPECT_EQ(Button::getButton(btn)->settings["clickCooldown"], 500);
    Value none = {{"clickCooldown", 0}};
    Button::setup(btn, fn(&clicks, &Clicks::onClick), none);
    EXPECT_EQ(none["clickCooldown"], 0);
}

TEST_F(ButtonTest, ParamsAndTheMouseEventComeWithEveryClick) {
    // The cooldown must be 0 here, since the three taps are only one frame apart.
    Button::setup(btn, fn(&clicks, &Clicks::onClick),
                  Value{{"params", Value::array({"a"})}, {"addMouseEvent", true}, {"clickCooldown", 0}});
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(tap());
        frame();
    }
    ASSERT_EQ(clicks.got.size(), 3u);
    for (const ButtonClick& c : clicks.got) {
        EXPECT_EQ(c.params, Value::array({"a"}));
        ASSERT_TRUE(c.event.has_value());
        EXPECT_EQ(c.event->type(), platform::MouseEvent::CLICK);
    }
    // A second setup replaces the first one's settings: the new params arrive, and without
    // addMouseEvent the click carries no event.
    Button::setup(btn, fn(&clicks, &Clicks::onClick), Value{{"params", Value::array({1, 2})}});
    tap();
    frame();
    EXPECT_EQ(clicks.got.back().params, Value::array({1, 2}));
    EXPECT_FALSE(clicks.got.back().event.has_value());
}

// The number of timer events is taken after setup and before the tap, so finding the same number
// after release shows that the click's cooldown timer is gone and nothing else was removed.
TEST_F(ButtonTest, ReleaseCancelsTheCooldownAndANewSetupStartsClean) {
    Button::setup(btn, fn(&clicks, &Clicks::onClick));
    const std::size_t before = Updater::timer().numEvents();
    tap();
    frame();
    ASSERT_EQ(clicks.got.size(), 1u);
    auto entry = Button::getButton(btn);
    ASSERT_EQ(entry->timeouts.size(), 1u);
    // The id is copied out because the timer has to be asked about it after release has removed
    // the registry entry.
    const EventTimer::Id pending = entry->timeouts[0];
    ASSERT_NE(Updater::timer().getEventById(pending), nullptr);

    Button::release(btn);
    EXPECT_EQ(Updater::timer().getEventById(pending), nullptr);
    EXPECT_EQ(Updater::timer().numEvents(), before);
    EXPECT_EQ(Button::getButton(btn), nullptr);
    tap();
    frame();
    EXPECT_EQ(clicks.got.size(), 1u) << "a released button does nothing";

    Button::setup(btn, fn(&clicks, &Clicks::onClick));
    tap();
    frame();
    EXPECT_EQ(clicks.got.size(), 2u) << "no cooldown carried over";
}

// The tap has been taken but its handler still waits for the next frame. Release has to cancel
// that waiting call as well, or a handler could run for a button its owner has already given up.
TEST_F(ButtonTest, ReleasedBeforeTheNextFrameTheHandlerDoesNotRun) {
    Button::setup(btn, fn(&clicks, &Clicks::onClick));
    tap();
    Button::release(btn);
    frame();
    EXPECT_TRUE(clicks.got.empty());
}

// A null handler adds no listener, yet the clip is still registered and its label set: with
// textParams [7], "Level $0" becomes "Level 7". The tap leaves clickDisabled false, so no cooldown
// is running after it.
TEST_F(ButtonTest, WithoutAHandlerItIsRegisteredAndShowsItsLabel) {
    Button::setup(btn, nullptr, Value{{"textId", "ui.level"}, {"textParams", Value::array({7})}});
    ASSERT_TRUE(Button::getButton(btn));
    EXPECT_EQ(label()->text(), "Level 7");
    tap();
    frame();
    EXPECT_EQ(Button::getButton(btn)->onClick.numListeners(), 0u);
    EXPECT_FALSE(Button::getButton(btn)->clickDisabled);
}

// On an unregistered clip setText changes nothing and does not register it. Once registered, a new
// text also replaces textId in the stored settings, so settings and label stay in step.
TEST_F(ButtonTest, SetTextRelabelsOnlyRegisteredButtons) {
    Button::setText(btn, "ui.play");
    EXPECT_EQ(label()->text(), "");
    EXPECT_EQ(Button::getButton(btn), nullptr);

    Button::setup(btn, fn(&clicks, &Clicks::onClick), Value{{"textId", "ui.play"}});
    EXPECT_EQ(label()->text(), "Play");
    Button::setText(btn, "ui.level", Value::array({3}));
    EXPECT_EQ(label()->text(), "Level 3");
    EXPECT_EQ(Button::getButton(btn)->settings["textId"], "ui.level");
}

TEST_F(ButtonTest, PressShowsDownUntilTheMouseComesUpAnywhere) {
    int presses = 0;
    Button::onPress().add([&] { ++presses; });
    Button::setup(btn, fn(&clicks, &Clicks::onClick), Value{{"textId", "ui.play"}});
    EXPECT_EQ(btn->currentFrameLabel(), Button::UP);
    // The bounds are used as stage coordinates for the mouse calls below, and the centre is a
    // point well inside the clip.
    const auto b = btn->getBounds(nullptr);
    stage->mouseDown(b.x + b.width / 2, b.y + b.height / 2);
    EXPECT_EQ(btn->currentFrameLabel(), Button::DOWN);
    EXPECT_EQ(presses, 1);
    // The label must keep its text when the clip moves to its DOWN frame.
    EXPECT_EQ(label()->text(), "Play");
    stage->mouseMove(b.x + b.width / 2 + 1, b.y + b.height / 2);  // still on it
    EXPECT_EQ(btn->currentFrameLabel(), Button::DOWN);
    stage->mouseUp(10, 10);  // away from the button: no click
    EXPECT_EQ(btn->currentFrameLabel(), Button::UP);
    frame();
    EXPECT_TRUE(clicks.got.empty());

    // A finger that slides off rolls out of the button, which lets up at once.
    stage->mouseDown(b.x + b.width / 2, b.y + b.height / 2);
    stage->mouseMove(10, 10);
    EXPECT_EQ(btn->currentFrameLabel(), Button::UP);
    stage->mouseUp(10, 10);

    // At most one clip is down: a press on another lets the first one up.
    auto other = platform::Assets::create<MovieClip>("btnSecondary");
    other->setY(600);
    stage->addChild(other);
    Button::setup(other, fn(&clicks, &Clicks::onClick));
    stage->mouseDown(b.x + b.width / 2, b.y + b.height / 2);
    const auto o = other->getBounds(nullptr);
    // No mouseUp comes between the two presses, so the first clip has to be let up without one.
    stage->mouseDown(o.x + o.width / 2, o.y + o.height / 2);
    EXPECT_EQ(btn->currentFrameLabel(), Button::UP);
    EXPECT_EQ(other->currentFrameLabel(), Button::DOWN);
}

// Setup switches mouseChildren off. A point two pixels inside the label therefore hits the button
// and not the text field lying over it.
TEST_F(ButtonTest, ClicksOnTheLabelReachTheButtonItself) {
    Button::setup(btn, fn(&clicks, &Clicks::onClick), Value{{"textId", "ui.play"}});
    EXPECT_FALSE(btn->mouseChildren());
    const auto b = label()->getBounds(nullptr);
    EXPECT_EQ(stage->hitTarget(b.x + 2, b.y + 2), btn);
}

TEST_F(ButtonTest, BounceFollowsTheClockAndStandsStillWhileDisabled) {
    Button::setup(btn, fn(&clicks, &Clicks::onClick), Value{{"animation", Button::ANIMATION_BOUNCE}});
    frame();
    // Read after the frame, so that it is the same time the bounce used. The scales swing between
    // 0.96 and 1.04, a quarter turn apart, and one full pulse takes 2 * pi * 300, about 1885 ms.
    const double t = Updater::totalTime() / 300;
    EXPECT_NEAR(btn->scaleX(), 1 + 0.04 * std::cos(t), 1e-9);
    EXPECT_NEAR(btn->scaleY(), 1 + 0.04 * std::sin(t), 1e-9);

    Button::disable(btn);
    frame();
    // Disabling puts the scale back to exactly 1 instead of freezing it in mid-pulse.
    EXPECT_EQ(btn->scaleX(), 1);
    EXPECT_EQ(btn->scaleY(), 1);

    Button::release(btn);
    Button::enable(btn);
    // Enabled again and set to 2, a value the pulse can't reach, the clip would show at once if a
    // bounce were still writing its scale.
    btn->setScaleX(2);
    frame();
    EXPECT_EQ(btn->scaleX(), 2) << "released: no more pulse";
}

// With a child named "bg" the pulse goes to that child and the box itself stays at 1. The box is a
// plain Sprite, so setup also has to work on something without frames.
TEST_F(ButtonTest, BouncePulsesTheBackgroundWhenThereIsOne) {
    auto box = std::make_shared<platform::Sprite>();
    auto bg = std::make_shared<platform::Sprite>();
    bg->setName("bg");
    bg->graphics().beginFill(0xffc83d);
    bg->graphics().drawRect(0, 0, 100, 40);
    box->addChild(bg);
    stage->addChild(box);
    Button::setup(box, fn(&clicks, &Clicks::onClick), Value{{"animation", "bounce"}});
    frame();
    EXPECT_EQ(box->scaleX(), 1);
    EXPECT_NEAR(bg->scaleX(), 1 + 0.04 * std::cos(Updater::totalTime() / 300), 1e-9);
}

TEST_F(ButtonTest, DisableGreysAndStopsTapsEnableBringsThemBack) {
    Button::setup(btn, fn(&clicks, &Clicks::onClick), Value{{"clickCooldown", 0}});
    Button::disable(btn);
    EXPECT_FALSE(btn->mouseEnabled());
    EXPECT_FALSE(tap());
    // Five frames, about 167 ms, are enough for the fade to reach its end values; the drawing test
    // below catches it halfway after one.
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_DOUBLE_EQ(btn->alpha(), 0.5);
    ASSERT_TRUE(btn->colorMatrix());
    EXPECT_EQ(*btn->colorMatrix(), (platform::ColorMatrixFilter{1.5, 0}));
    EXPECT_TRUE(clicks.got.empty());

    Button::enable(btn);
    EXPECT_TRUE(btn->mouseEnabled());
    EXPECT_FALSE(btn->mouseChildren()) << "a button keeps its children out of the taps";
    EXPECT_TRUE(tap());
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_DOUBLE_EQ(btn->alpha(), 1);
    // Having no colour matrix and having an identity matrix look the same, so either is accepted.
    EXPECT_TRUE(!btn->colorMatrix() || btn->colorMatrix()->isIdentity());
    EXPECT_EQ(clicks.got.size(), 1u);

    // keepActive: the look only.
    Button::disable(btn, true);
    EXPECT_TRUE(btn->mouseEnabled());
}

TEST_F(ButtonTest, DisabledIsDrawnLighterAndGreyEnabledShowsItsColours) {
    auto box = std::make_shared<platform::Sprite>();
    box->graphics().beginFill(0x3366cc);
    box->graphics().drawRect(0, 0, 100, 40);
    box->setY(600);
    stage->addChild(box);
    Button::setup(box, fn(&clicks, &Clicks::onClick));
    platform::Renderer r(480, 800);
    r.setBackground(0xFFFFFFFF);
    // Draws the stage anew at each call and reads a point inside the box, which covers y 600 to
    // 640.
    auto pixel = [&] {
        r.render(*stage);
        return r.image()->getPixel32(50, 620);
    };
    EXPECT_EQ(pixel(), 0xFF3366CCu);

    Button::disable(box);
    frame();
    const std::uint32_t during = pixel();
    EXPECT_NE(during, 0xFF3366CCu) << "on its way";
    for (int i = 0; i < 4; ++i) frame();
    // Lightened and without colour (0.2126 r + 0.7152 g + 0.0722 b halfway to white),
    // at half opacity over the white page.
    const std::uint32_t grey = pixel();
    const int r8 = (grey >> 16) & 0xFF, g8 = (grey >> 8) & 0xFF, b8 = grey & 0xFF;
    EXPECT_NEAR(r8, g8, 1);
    EXPECT_NEAR(g8, b8, 1);
    // The fill 0x3366cc is 51, 102, 204, which weighs to about 98.5. Halfway to white that is 177,
    // and at half opacity over white (177 + 255) / 2 = 216.
    EXPECT_NEAR(g8, (177 + 255) / 2, 2);

    Button::enable(box);
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_EQ(pixel(), 0xFF3366CCu);
}

// The panel was never given to setup, so disable and enable must work on unregistered clips too.
// While it is disabled a tap falls through to the stage; enable turns mouseChildren back on,
// whereas a registered button keeps it off.
TEST_F(ButtonTest, DisablingAPanelKeepsItsChildrenFromTakingTaps) {
    auto panel = std::make_shared<platform::Sprite>();
    auto tf = std::make_shared<platform::TextField>();
    tf->setBoxSize(200, 40);
    panel->addChild(tf);
    stage->addChild(panel);
    Button::disable(panel);
    EXPECT_EQ(stage->hitTarget(10, 10), stage);
    Button::enable(panel);
    EXPECT_TRUE(panel->mouseChildren());
    EXPECT_EQ(stage->hitTarget(10, 10), tf);
}

// The clip dies with a click waiting and a bounce running. Stage and fixture each hold a
// reference, so both must let go before the weak pointer can expire. The frames afterwards, the
// last longer than the 500 ms cooldown, must cope with the missing clip.
TEST_F(ButtonTest, RegistryHoldsItsButtonsWeakly) {
    std::weak_ptr<MovieClip> weak = btn;
    Button::setup(btn, fn(&clicks, &Clicks::onClick), Value{{"animation", "bounce"}});
    tap();
    stage->removeChild(btn);
    btn.reset();
    EXPECT_TRUE(weak.expired());
    frame();
    frame(600);
}

// A Sprite has no frame labels, so the answer is false and not an error.
TEST_F(ButtonTest, HasLabel) {
    EXPECT_TRUE(Button::hasLabel(btn, "UP"));
    EXPECT_TRUE(Button::hasLabel(btn, "DOWN"));
    EXPECT_FALSE(Button::hasLabel(btn, "SELECTED"));
    EXPECT_FALSE(Button::hasLabel(std::make_shared<platform::Sprite>(), "UP"));
}
