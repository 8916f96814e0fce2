// The designed art of the player avatar, its effects and the ranking panel, built straight
// from the assets the way the avatar, the effects and the panel will show them: the models
// tinted through their clipShape children, the worn item's container on the anchor.
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/assets/Assets.h"
#include "platform/display/MovieClip.h"
#include "platform/display/Shape.h"
#include "platform/text/TextField.h"
#include "screens/Caption.h"
#include "screens/Scenes.h"

namespace zolkavra::screens {

namespace {

using platform::Assets;
using platform::DisplayObjectPtr;
using platform::MovieClip;
using platform::MovieClipPtr;
using platform::Sprite;
using platform::TextField;

// The ten body colours the app offers.
constexpr std::array<std::uint32_t, 10> COLORS = {0x0080FF, 0xFF2828, 0x008000, 0x0000FF, 0xFF0080,
                                                  0x804000, 0x8000FF, 0x5C5C7C, 0xFF5604, 0x191919};

// An unknown name gives an empty clip instead of null, so callers can place, scale and add the
// result without a check. A missing asset then shows as a blank spot and the rest of the scene is
// still drawn.
MovieClipPtr clip(const std::string& name) {
    auto c = Assets::create<MovieClip>(name);
    return c ? c : std::make_shared<MovieClip>();
}

// A null parent, a parent that is no container and a missing child all end in null, so lookups can
// be nested, as in setText(child(gain, "clipScore"), ...). The result has to be checked before it
// is used directly.
template <class T = MovieClip>
std::shared_ptr<T> child(const DisplayObjectPtr& parent, const std::string& name) {
    auto container = std::dynamic_pointer_cast<platform::DisplayObjectContainer>(parent);
    return container ? container->getChild<T>(name) : nullptr;
}

// Does nothing when the parent or the field is missing, so a text that does not appear means a
// wrong child name or a field the current frame does not have.
void setText(const DisplayObjectPtr& parent, const std::string& name, const std::string& text) {
    if (auto tf = child<TextField>(parent, name)) tf->setText(text);
}


// Each scene draws into one new sprite on the "game" layer, and the coordinates passed to
// figure(), effect() and caption() are relative to it.
std::shared_ptr<Sprite> sheet(SceneApp& app) {
    auto s = std::make_shared<Sprite>();
    app.layer("game")->addChild(s);
    return s;
}

// Every body part of a model's animation takes the body colour, as the avatar paints it.
void tint(const MovieClipPtr& anim, std::uint32_t colour) {
    // One transform serves all the parts. Only children holding a "clipShape" are painted, and the
    // others keep their drawn colours. It works on the children present at the call, so the
    // animation must already be at the frame to show.
    platform::ColorTransform ct;
    ct.setColor(colour);
    for (const auto& part : anim->children())
        if (auto shape = child<platform::DisplayObject>(part, "clipShape")) shape->setColorTransform(ct);
}

// One figure as a player avatar shows it: the model at an animation and frame, in a colour,
// with its glow, pseudo, status decoration and shadow; the item container on the anchor.
struct Figure {
    // The nesting runs avatar, "container_anim", model, anim. The scenes use avatar to reach the
    // item container after figure() has returned.
    MovieClipPtr avatar, model, anim;
};

// Builds from the outside in: place the avatar, choose the model's animation, then its frame, tint
// it, and only then hang it in the scaled container. The scale goes to the container, shadow and
// items one by one and never to the avatar itself, so the pseudo keeps its text size. With me set,
// the glow is white instead of dark grey.
Figure figure(Sprite& parent, double x, double y, int evol, std::uint32_t colour, const std::string& animation,
              int frame, double scale, const std::string& pseudo = "", bool me = false, const std::string& status = "") {
    Figure f;
    f.avatar = clip("mcPlayerAvatar");
    f.avatar->setX(x);
    f.avatar->setY(y);
    parent.addChild(f.avatar);
    auto container = child(f.avatar, "container_anim");
    auto items = child(f.avatar, "container_item");
    f.model = clip("mcAvatar" + std::to_string(evol));
    f.model->gotoAndStop(animation);
    f.anim = child(f.model, "anim");
    if (!f.anim) f.anim = std::make_shared<MovieClip>();
    // A frame of 0 or less means the last one. The anim child is looked up after the model has
    // gone to its animation, so totalFrames() counts the frames of that animation.
    f.anim->gotoAndStop(frame > 0 ? frame : f.anim->totalFrames());
    tint(f.anim, colour);
    f.model->setGlows({me ? platform::GlowFilter{0xFFFFFF, 1, 5, 5, 10} : platform::GlowFilter{0x4F4F4F, 1, 2, 2, 8}});
    if (container) {
        container->setScaleX(scale);
        container->setScaleY(scale);
        // The model has to be in the scaled container before the anchor is measured below, or the
        // container's scale would be left out of the item's position.
        container->addChild(f.model);
    }
    if (auto label = child(f.avatar, "clipPseudo")) {
        // The label moves down as the figure grows: scale 1.3 puts it at 21, scale 3 at 55. An
        // empty pseudo hides the whole label clip, not just its text.
        label->setY(scale * 20 - 5);
        label->setVisible(!pseudo.empty());
        setText(label, "tf", pseudo);
    }
    if (auto shadow = child<platform::DisplayObject>(f.avatar, "shadow")) {
        shadow->setScaleX(scale);
        shadow->setScaleY(scale);
    }
    if (items) {
        // A status is used directly as a frame label of "container_item", so the strings the
        // scenes pass must match the labels in the art.
        if (status.empty())
            items->gotoAndStop(1);
        else
            items->gotoAndStop(status);
        auto body = child<Sprite>(f.anim, "body");
        auto anchor = body ? body->getChild<platform::DisplayObject>("c_item") : nullptr;
        if (anchor) {
            // The anchor lies deep inside the model while the items are a direct child of the
            // avatar, so its origin goes through global coordinates into the avatar's own. The
            // result already contains the container's scale and offset.
            auto at = f.avatar->globalToLocal(anchor->localToGlobal({0, 0}));
            items->setX(at.x);
            items->setY(at.y);
            items->setRotation(body->rotation());
            // Only the position came through the conversion, so the scale is multiplied in by
            // hand: an anchor at 0.5 in a figure at 1.8 gives 0.9. Both axes take the same value,
            // which keeps the item's proportions.
            items->setScaleX(anchor->scaleX() * scale);
            items->setScaleY(anchor->scaleX() * scale);
        }
    }
    if (status == "ELIMINATED" && container) {
        platform::ColorTransform pale;
        // Each colour channel becomes 0.7 times itself plus 200: 0 turns into 200, and 79 or more
        // passes 255, so the figure washes out almost to white at half opacity. Setting this on
        // the container leaves the tint of the parts, the label, the shadow and the status
        // decoration as they are.
        pale.redMultiplier = pale.greenMultiplier = pale.blueMultiplier = 0.7;
        pale.redOffset = pale.greenOffset = pale.blueOffset = 200;
        pale.alphaMultiplier = 0.5;
        container->setColorTransform(pale);
    }
    return f;
}

// Loads a throwaway model just to count the frames. The middle is rounded down for even totals: 5
// frames give 3, and 6 give 3 as well. Without an "anim" child it answers 1.
int middleFrame(const std::string& animation, int evol = 6) {
    auto model = clip("mcAvatar" + std::to_string(evol));
    model->gotoAndStop(animation);
    auto anim = child(model, "anim");
    return anim ? (anim->totalFrames() + 1) / 2 : 1;
}

// The names are frame labels of the avatar models and also the captions under the figures. Their
// order decides each one's cell and colour in allAnimations().
const std::vector<std::string>& animations() {
    static const std::vector<std::string> names = {"wait",  "angry",  "move",  "move_panic", "happy",
                                                   "very_happy", "blink", "bravo", "sing", "snore",
                                                   "shame", "whistle", "boum"};
    return names;
}

// Each animation at the frame that tells it best, for one evolution.
void allAnimations(SceneApp& app, int evol) {
    auto s = sheet(app);
    caption(*s, 240, 24, 440, "Evolution " + std::to_string(evol) + ": the thirteen animations", 18);
    const auto& names = animations();
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Four columns at x 70, 183, 296 and 409, with rows 190 apart from y 190. The thirteenth
        // animation, index 12, stands alone in the fourth row at 70, 760.
        const double x = 70 + static_cast<double>(i % 4) * 113;
        const double y = 190 + static_cast<double>(i / 4) * 190;
        // The middle frame is the default, and the checks after it replace it for animations whose
        // telling pose lies elsewhere.
        int frame = middleFrame(names[i], evol);
        if (names[i] == "blink") frame = 3;
        if (names[i] == "boum") frame = 0;  // its last frame, which it holds
        if (names[i] == "shame") frame = 12;
        // Higher evolutions are drawn at a smaller scale: 1.7 up to evolution 5, 1.3 for 6 to 8,
        // 1.05 from 9. There are thirteen names for ten colours, so the last three reuse the first
        // three colours.
        figure(*s, x, y, evol, COLORS[i % COLORS.size()], names[i], frame, evol < 6 ? 1.7 : evol < 9 ? 1.3 : 1.05,
               names[i]);
    }
}

// A film strip: the frames of one animation side by side.
void strip(Sprite& s, double y, int evol, const std::string& animation, int every, std::uint32_t colour) {
    caption(s, 240, y - 150, 440, "Evolution " + std::to_string(evol) + ", " + animation + ": every " +
                                      std::to_string(every) + " frames");
    // Six figures from x 50 to 430. The frame is 1 + i * every, so a step of 3 shows frames 1, 4,
    // 7, 10, 13 and 16, and a step of 4 ends at 21. Nothing here compares these with the
    // animation's length.
    for (int i = 0; i < 6; ++i) figure(s, 50 + i * 76, y, evol, colour, animation, 1 + i * every, 1.05);
}

}  // namespace

// The eleven evolutions in their waiting pose, each in another body colour.
ZK_SCENE("avatar-stages") {
    auto s = sheet(app);
    caption(*s, 240, 24, 440, "Plimbo: the eleven evolutions", 20);
    for (int evol = 1; evol <= 11; ++evol) {
        // one scale for all, so that the growth shows
        const bool top = evol <= 6;
        // Evolutions 1 to 6 fill the top row, x 42 to 437, and 7 to 11 the bottom one, x 44 to
        // 404. The column starts again at 0 for evolution 7.
        const int col = top ? evol - 1 : evol - 7;
        const double x = top ? 42 + col * 79 : 44 + col * 90;
        const double y = top ? 330 : 640;
        // The colour index wraps at ten, so evolution 11 comes back to the colour of evolution 1.
        // Evolution 3 is drawn as the local player, to show the white glow among the grey ones.
        figure(*s, x, y, evol, COLORS[static_cast<std::size_t>(evol - 1) % COLORS.size()], "wait", 8, 1.3,
               "Evol " + std::to_string(evol), evol == 3);
    }
}

// Evolutions 3, 7 and 11 fall one into each of the three scale steps of allAnimations().
ZK_SCENE("avatar-anims-small") { allAnimations(app, 3); }
ZK_SCENE("avatar-anims-middle") { allAnimations(app, 7); }
ZK_SCENE("avatar-anims-grand") { allAnimations(app, 11); }

// Walking and jumping, frame after frame, so that the strips show them move.
ZK_SCENE("avatar-frames") {
    auto s = sheet(app);
    // The strips are 200 apart and each caption stands 150 above its figures, so the first caption
    // is at y 60 and the second at 260, below the first row of feet.
    strip(*s, 210, 5, "move", 3, COLORS[0]);
    strip(*s, 410, 10, "move", 3, COLORS[4]);
    strip(*s, 610, 4, "happy", 3, COLORS[2]);
    strip(*s, 810, 9, "very_happy", 4, COLORS[8]);
}

// The status decorations on the item anchor, an eliminated player's pale figure, and where
// a worn item lands (a party hat drawn here the size of an item tile: 60 by 60 units).
ZK_SCENE("avatar-status") {
    auto s = sheet(app);
    caption(*s, 240, 24, 440, "Status decorations and the item anchor", 18);
    const std::array<const char*, 4> statuses = {"", "FIRST", "LAST", "ELIMINATED"};
    for (std::size_t i = 0; i < statuses.size(); ++i) {
        const std::string status = statuses[i];
        // The upper row keeps evolution 6 for all four statuses, so that only the decoration
        // differs. Its first figure, the one without a status, is also the local player.
        figure(*s, 70 + static_cast<double>(i) * 113, 260, 6, COLORS[i + 1], "wait", 1, 1.8,
               status.empty() ? "none" : status, i == 0, status);
        // The lower row tries the same statuses on evolutions 2, 5, 8 and 11, whose anchors may
        // differ. Colours 5 to 8 stay inside the table without wrapping.
        figure(*s, 70 + static_cast<double>(i) * 113, 520, 2 + static_cast<int>(i) * 3, COLORS[i + 5], "wait", 1, 1.5,
               "Evol " + std::to_string(2 + i * 3), false, status);
    }
    for (int i = 0; i < 4; ++i) {
        // Steps of three, with one more at the end to reach the last evolution: 1, 4, 7 and 11.
        const int evol = 1 + i * 3 + (i == 3 ? 1 : 0);
        auto f = figure(*s, 70 + i * 113, 760, evol, COLORS[(static_cast<std::size_t>(i) + 3) % COLORS.size()], "wait",
                        1, 1.5, "hat");
        // The hat is drawn around its own origin, from 24 left to 24 right and from the bobble's
        // top at -36 down to 22, so the origin is the point that lands on the anchor.
        auto hat = std::make_shared<platform::Shape>();
        auto& g = hat->graphics();
        g.beginFill(0xffc83d);
        g.moveTo(-24, 22);
        g.lineTo(0, -30);
        g.lineTo(24, 22);
        g.lineTo(-24, 22);
        g.endFill();
        g.beginFill(0xff6b8b);
        g.drawCircle(0, -30, 6);
        g.endFill();
        // figure() has already placed, turned and scaled the container, so the hat added at its
        // origin takes all of that over and needs no position of its own.
        if (auto items = child(f.avatar, "container_item")) items->addChild(hat);
    }
}

}  // namespace zolkavra::screens

namespace zolkavra::screens {

// Close up, as the end banner and the evolution ceremony show the figure (scale 3).
ZK_SCENE("avatar-closeup") {
    auto s = sheet(app);
    // No pseudo is passed in this scene, so the labels stay hidden. Only this first figure has the
    // local player's glow, next to three with the ordinary one.
    figure(*s, 130, 330, 11, COLORS[0], "wait", 1, 2.6, "", true);
    figure(*s, 360, 330, 9, COLORS[4], "wait", 1, 2.6);
    figure(*s, 130, 720, 7, COLORS[2], "wait", 1, 2.6);
    figure(*s, 360, 720, 5, COLORS[8], "wait", 1, 2.6);
}

}  // namespace zolkavra::screens

namespace zolkavra::screens {

namespace {

// An effect clip at a frame (0: its middle; a negative number counts from its end).
MovieClipPtr effect(Sprite& parent, const std::string& name, double x, double y, int frame = 0, double scale = 1) {
    auto c = clip(name);
    const int total = c->totalFrames();
    // For a clip of 10 frames, 0 gives 5, -1 gives 10, -2 gives 9 and 6 gives 6. Since 0 is taken
    // by the middle, callers that want the first frame must pass 1.
    c->gotoAndStop(frame == 0 ? (total + 1) / 2 : frame < 0 ? total + 1 + frame : frame);
    c->stop();
    c->setX(x);
    c->setY(y);
    c->setScaleX(scale);
    c->setScaleY(scale);
    parent.addChild(c);
    return c;
}

}  // namespace

// The avatar's own effects, each over a figure where the avatar would start it.
ZK_SCENE("effect-avatar") {
    auto s = sheet(app);
    caption(*s, 240, 20, 440, "Avatar effects", 18);
    struct Cell {
        const char* name;
        const char* label;
        int frame;
        bool figureUnder;
    };
    // A cell's place follows from its index, four to a row, and its frame follows the rule of
    // effect(): 0 for the middle, -1 for the last. The explosions have no figure under them.
    const std::array<Cell, 12> cells = {{{"mcStarsFX", "stars", 5, true},
                                         {"mcSmokeFX", "smoke", 6, true},
                                         {"mcClapFX", "clap", 5, true},
                                         {"mcShameFX", "shame", 0, true},
                                         {"mcAddPointFX", "points", 6, true},
                                         {"mcFogFX", "fog", 1, true},
                                         {"mcGlueFX", "glue", 1, true},
                                         {"mcChatBubbleFX", "bubble", 1, true},
                                         {"mcBoum0FX", "boum 0", 8, false},
                                         {"mcBoum0FX", "boum 0 end", -1, false},
                                         {"mcBoum1FX", "boum 1 end", -1, false},
                                         {"mcBoum2FX", "boum 2 end", -1, false}}};
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const double x = 70 + static_cast<double>(i % 4) * 113;
        const double y = 200 + static_cast<double>(i / 4) * 210;
        const auto& cell = cells[i];
        // The figure is added before its effect so that the effect lies on top. The evolutions go
        // round 5, 7 and 9.
        if (cell.figureUnder) figure(*s, x, y, 5 + static_cast<int>(i % 3) * 2, COLORS[i % COLORS.size()], "wait", 1, 1.3);
        auto fx = effect(*s, cell.name, x, y, cell.frame);
        // Copied into a std::string so that the comparisons below look at the text. Comparing the
        // const char* with a literal would compare addresses.
        const std::string name = cell.name;
        if (name == "mcGlueFX") fx->setAlpha(0.5);
        if (name == "mcAddPointFX") setText(child(fx, "clipText"), "tf", "+3");
        if (name == "mcChatBubbleFX") {
            // These replace the scale and position effect() has just set: the bubble stands 6 to
            // the right of the figure's origin and 15 above it, half as large again.
            fx->setScaleX(1.5);
            fx->setScaleY(1.5);
            fx->setX(x + 6);
            fx->setY(y - 15);
            setText(fx, "tf", "Well done!");
        }
        caption(*s, x, y + 22, 110, cell.label);
    }
}

// The match's small effects: ripple, neon frames, points badges, particles, the big
// explosion and the centred text.
ZK_SCENE("effect-match") {
    auto s = sheet(app);
    caption(*s, 240, 20, 440, "Match effects", 18);
    for (int i = 0; i < 4; ++i) {
        // Two by two, at x 130 and 350 and y 120 and 290. The frames run from 1 to 4, because a
        // plain i would make effect() show the middle frame in the first cell.
        auto neon = effect(*s, "mcAnswerNeonFX", 130 + (i % 2) * 220, 120 + (i / 2) * 170, i + 1, 0.9);
        neon->setBlendMode(platform::BlendMode::Screen);
    }
    auto gain = effect(*s, "mcScoreFX", 130, 470, 1, 0.9);
    setText(child(gain, "clipScore"), "txtScore", "12");
    setText(child(gain, "clipScore"), "txtLabel", "points");
    auto loss = effect(*s, "mcScoreFX", 350, 470, 1, 0.9);
    if (auto score = child(loss, "clipScore")) {
        // The frame is changed before the texts are set, so that they go into the fields this
        // frame shows. The gain badge above keeps the score clip's starting frame.
        score->gotoAndStop(2);
        setText(score, "txtScore", "3");
        setText(score, "txtLabel", "points");
    }
    // Three moments of the same ripple side by side: frames 2, 5 and 8.
    for (int i = 0; i < 3; ++i) effect(*s, "mcWaveFX", 60 + i * 60, 620, 2 + i * 3);
    for (int i = 0; i < 5; ++i) {
        auto gene = effect(*s, "mcGeneFX", 260 + i * 42, 600 + (i % 2) * 30, 1, 0.6 + i * 0.15);
        platform::ColorTransform ct;
        // Every second colour, indices 0 to 8. A sixth particle would read past the ten colours,
        // as there is no wrap here.
        ct.setColor(COLORS[static_cast<std::size_t>(i) * 2]);
        if (auto c = child<platform::DisplayObject>(gene, "clip")) c->setColorTransform(ct);
    }
    effect(*s, "mcExplosionFX", 120, 740, 7, 0.9);
    auto text = effect(*s, "mcTextFX", 330, 750, 1, 0.6);
    setText(text, "tf", "Ready?");
}

// The end banner in its three states, each with the local figure at scale 3.
void endBanner(SceneApp& app, const std::string& state, int evol, std::uint32_t colour) {
    auto s = sheet(app);
    auto banner = effect(*s, "mcEndGameFX", 240, 400, 1);
    // The state is a frame label of the banner. It is set before the figure and the texts go in,
    // so that they meet the children of that state.
    banner->gotoAndStop(state);
    // The figure is a child of the banner, so 0, 120 lies at 240, 520 on the sheet. Only the
    // winning state adds the decoration for first place.
    auto f = figure(*banner, 0, 120, evol, colour, "wait", 1, 3, "", true, state == "win" ? "FIRST" : "");
    (void)f;
    // Any state other than "win" and "lose" gets the neutral wording, here and in the line below.
    setText(banner, "tfTitle", state == "win" ? "You win!" : state == "lose" ? "Eliminated" : "Well played");
    setText(banner, "tf", state == "win" ? "First of 12 players" : state == "lose" ? "You finished 9th" : "You finished 4th");
}

ZK_SCENE("effect-endgame-win") { endBanner(app, "win", 11, COLORS[0]); }
ZK_SCENE("effect-endgame-lose") { endBanner(app, "lose", 4, COLORS[1]); }
ZK_SCENE("effect-endgame-neutral") { endBanner(app, "neutral", 8, COLORS[6]); }

// A special question's announcement, each type at rest in the middle of the screen.
void jingle(SceneApp& app, const std::string& type, const std::string& title, const std::string& desc) {
    auto s = sheet(app);
    auto fx = effect(*s, "mcQuestionJingleFX", 240, 400, 1);
    // The type is a frame label and comes first, since the text fields are looked up on the frame
    // it leads to.
    fx->gotoAndStop(type);
    setText(fx, "txtTitle", title);
    // The title is written to the clip itself and to its "header" child. setText() skips whichever
    // of the two has no such field.
    setText(child(fx, "header"), "txtTitle", title);
    setText(fx, "txtDesc", desc);
}

ZK_SCENE("effect-jingle-glu") { jingle(app, "glu", "Sticky floor!", "Once you stand on an answer, you cannot move again."); }
ZK_SCENE("effect-jingle-blind") { jingle(app, "blind", "Blind question", "The answers hide until time is nearly up."); }
ZK_SCENE("effect-jingle-ghost") { jingle(app, "ghost", "Ghost players", "Nobody can see where the others go."); }
ZK_SCENE("effect-jingle-panic") { jingle(app, "panic", "Panic!", "Half the time to answer. Run!"); }
ZK_SCENE("effect-jingle-bad") { jingle(app, "bad", "Bad answer", "Find the wrong answer this time."); }
ZK_SCENE("effect-jingle-bomb") { jingle(app, "bomb", "Bomb!", "Answers 2 and 4 will explode."); }

// The evolution ceremony at its title, the figure in the middle of the spiral.
ZK_SCENE("effect-evol") {
    auto s = sheet(app);
    // The clip stays at the sheet's origin and its parts are moved instead, so the positions below
    // can be read as sheet coordinates.
    auto fx = clip("mcEvolFX");
    s->addChild(fx);
    // Takes a null quietly, because each part comes from a lookup that may find nothing.
    auto place = [](const DisplayObjectPtr& o, double x, double y) {
        if (o) {
            o->setX(x);
            o->setY(y);
        }
    };
    place(child<platform::DisplayObject>(fx, "spirale"), 240, 420);
    auto holder = child(fx, "container_avatar");
    place(holder, 240, 420);
    place(child<platform::DisplayObject>(fx, "title"), 240, 220);
    setText(child(fx, "title"), "tf", "Evolution!");
    // figure() needs a real parent, hence the check. With the holder at 240, 420, the figure's
    // origin lands at 240, 500.
    if (holder) figure(*holder, 0, 80, 6, COLORS[4], "very_happy", 3, 3);
    for (int i = 0; i < 8; ++i) {
        // Eight particles on a circle of radius 150 around 240, 400, the first at 390, 400. Steps
        // of 0.8 radians reach 5.6, just short of a full turn of about 6.28, so the last does not
        // cover the first. The scales repeat 0.8, 1 and 1.2.
        auto gene = effect(*s, "mcGeneFX", 240 + 150 * std::cos(i * 0.8), 400 + 150 * std::sin(i * 0.8), 1, 0.8 + (i % 3) * 0.2);
        platform::ColorTransform ct;
        // The OR lifts each channel to at least 0x40, which brightens the dark colours: 0x0000FF
        // becomes 0x4040FF and 0x008000 becomes 0x40C040.
        ct.setColor(COLORS[static_cast<std::size_t>(i) % COLORS.size()] | 0x404040);
        if (auto c = child<platform::DisplayObject>(gene, "clip")) c->setColorTransform(ct);
    }
}

}  // namespace zolkavra::screens

namespace zolkavra::screens {

namespace {

// An aggregate filled by brace lists in this order. The defaults let a line stop after its score,
// but one that sets a border must also write out me. The texts are bare pointers, so they must
// outlive the line; the scenes pass literals.
struct Line {
    const char* pseudo;
    int rank;
    int evol;
    const char* points;
    const char* time;
    int score;
    bool me = false;
    int border = 0;  // 0: as the rank and player give it; else the border's frame
};

// The ranking panel over the screen with its lines, as the panel lays them out.
void rankingPanel(SceneApp& app, const std::vector<Line>& lines, const std::string& message) {
    auto s = sheet(app);
    auto panel = clip("mcGameRanking");
    s->addChild(panel);
    // Ten lines or more switch to two columns of small items. The same flag picks the item's frame
    // label and its position.
    const bool small = lines.size() >= 10;
    if (auto header = child(panel, "header")) {
        header->setX(240);
        setText(header, "txtTitle", "Ranking");
    }
    auto holder = child(panel, "container_lines");
    if (holder) holder->setX(240);
    setText(panel, "txtMessage", message);
    const std::size_t n = lines.size();
    for (std::size_t i = 0; i < n; ++i) {
        const auto& l = lines[i];
        auto item = clip("mcGameRankingItem");
        item->gotoAndStop(small ? "SMALL" : "BIG");
        if (small) {
            // With an odd count the left column takes the extra line: 11 lines split into 6 and 5.
            // The right column counts from 0 again, so of 12 lines the seventh starts at the top.
            const bool left = i < (n + 1) / 2;
            item->setX(left ? -120 : 120);
            item->setY(static_cast<double>(left ? i : i - (n + 1) / 2) * 46);
        } else {
            item->setY(static_cast<double>(i) * 53);
        }
        if (holder) holder->addChild(item);
        auto look = child(item, "clip");
        // Without its "clip" child the item still keeps its place in the list, just with nothing
        // filled in.
        if (!look) continue;
        // The local player's background, frame 4, wins over the one for the top three. The medal
        // further down goes by rank alone, so a local player in second place still gets the second
        // medal.
        look->gotoAndStop(l.me ? 4 : l.rank <= 3 ? l.rank : 5);
        setText(look, "txtPseudo", l.pseudo);
        if (l.me)
            if (auto tf = child<TextField>(look, "txtPseudo")) tf->setTextColor(0x9B4200);
        setText(look, "txtRank", std::to_string(l.rank));
        setText(look, "txtPoints", l.points);
        setText(look, "txtTime", l.time);
        setText(look, "txtScore", std::to_string(l.score));
        if (auto medal = child(look, "clipSpecial")) medal->gotoAndStop(l.rank <= 3 ? l.rank : 4);
        // A border given in the line comes first, then the local player's frame 2, then the plain
        // frame 1.
        if (auto border = child(look, "border")) border->gotoAndStop(l.border ? l.border : l.me ? 2 : 1);
        if (auto avatars = child(look, "container_avatar"); avatars && l.border != 5) {
            // An eliminated line, border 4, shows that status even at rank 1. The pseudo stays
            // empty because the line has its own field for it.
            auto f = figure(*avatars, 0, 0, l.evol, COLORS[i % COLORS.size()], "wait", 1, 1, "", l.me,
                            l.border == 4 ? "ELIMINATED" : l.rank == 1 ? "FIRST" : "");
            (void)f;
        }
        // Border 5 leaves the pseudo, time and score but takes away the rank and points, just as
        // the avatar was left out above.
        if (l.border == 5) {
            if (auto tf = child<TextField>(look, "txtRank")) tf->setVisible(false);
            if (auto tf = child<TextField>(look, "txtPoints")) tf->setVisible(false);
        }
    }
}

}  // namespace

// Eight players: one column of big lines, with the medals, the local player, a warned,
// an eliminated and a disconnected player.
ZK_SCENE("ranking-big") {
    // Eight lines stay under the limit of ten, so this is the one-column layout. The last three
    // use borders 3, 4 and 5 in turn.
    rankingPanel(app,
                 {{"Zelda", 1, 11, "+5", "12''34", 42},
                  {"Momo", 2, 8, "+3", "14''02", 37},
                  {"Kiki", 3, 6, "+3", "15''40", 33},
                  {"Me", 4, 5, "+2", "16''11", 30, true},
                  {"Lulu", 5, 3, "-1", "18''75", 24},
                  {"Pip", 6, 2, "", "21''03", 19, false, 3},
                  {"Rex", 7, 9, "", "09''12", 12, false, 4},
                  {"Nono", 8, 1, "", "00''00", 5, false, 5}},
                 "2 players are under the line!");
}

// Twelve players: two columns of small lines.
ZK_SCENE("ranking-small") {
    std::vector<Line> lines;
    // "Me" has to stay at index 4, since the loop marks the local player by that index and not by
    // the name.
    const std::array<const char*, 12> names = {"Zelda", "Momo", "Kiki", "Lulu", "Me",   "Pip",
                                               "Rex",   "Nono", "Bibi", "Tao",  "Yuki", "Sam"};
    // Ranks rise from 1 to 12 while scores fall from 60 to 16. Evolutions go from 11 down to 1 and
    // the twelfth line starts again at 11. Every third line, from the first, earns "+4". Lines ten
    // and eleven get border 3, and the last gets 4, the eliminated one.
    for (int i = 0; i < 12; ++i)
        lines.push_back({names[static_cast<std::size_t>(i)], i + 1, 11 - i % 11, i % 3 ? "+2" : "+4", "13''37",
                         60 - i * 4, i == 4, i >= 9 ? (i == 11 ? 4 : 3) : 0});
    rankingPanel(app, lines, "Zelda wins the match!");
}

}  // namespace zolkavra::screens
