// The packaged art of the player avatar, its effects and the ranking panel: the names,
// children, frames and labels that the avatar, the effects and the panel rely on.
#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "AssetsSupport.h"
#include "platform/display/MovieClip.h"
#include "platform/display/Shape.h"
#include "platform/text/TextField.h"

using namespace zolkavra::platform;

namespace {

const std::array<const char*, 13> ANIMATIONS = {"wait",  "angry", "move",  "move_panic", "happy", "very_happy", "blink",
                                                "bravo", "sing",  "snore", "shame",      "whistle", "boum"};

template <class T = MovieClip>
std::shared_ptr<T> child(const DisplayObjectPtr& parent, const std::string& name) {
    auto container = std::dynamic_pointer_cast<DisplayObjectContainer>(parent);
    return container ? container->getChild<T>(name) : nullptr;
}

// A child found along a path of names, "header/txtTitle".
DisplayObjectPtr at(DisplayObjectPtr obj, const std::string& path) {
    std::size_t from = 0;
    while (obj && from <= path.size()) {
        const std::size_t slash = path.find('/', from);
        obj = child<DisplayObject>(obj, path.substr(from, slash - from));
        if (slash == std::string::npos) break;
        from = slash + 1;
    }
    return obj;
}

// The tinted part of a body part: shapes only, so that no face or highlight takes the colour.
bool onlyShapes(const DisplayObjectPtr& obj) {
    if (std::dynamic_pointer_cast<Shape>(obj)) return true;
    auto c = std::dynamic_pointer_cast<DisplayObjectContainer>(obj);
    if (!c || std::dynamic_pointer_cast<MovieClip>(obj)) return false;
    return std::all_of(c->children().begin(), c->children().end(), onlyShapes);
}

int countObjects(const DisplayObjectPtr& obj) {
    int n = 1;
    if (auto c = std::dynamic_pointer_cast<DisplayObjectContainer>(obj))
        for (const auto& k : c->children()) n += countObjects(k);
    return n;
}

MovieClipPtr modelAt(int evol, int animation) {
    auto model = Assets::create<MovieClip>("mcAvatar" + std::to_string(evol));
    if (model) model->gotoAndStop(animation);
    return model;
}

}  // namespace

// Every model has one frame per animation, labelled with its name, and each holds `anim`
// whose every frame has the body with the item anchor and body parts to tint; the face,
// outlines and highlights lie outside the tinted shapes.
TEST_F(AssetsTest, EveryModelPlaysItsThirteenAnimationsWithTheBodyPartsTheAvatarTints) {
    int largest = 0;
    for (int evol = 1; evol <= 11; ++evol) {
        SCOPED_TRACE("evolution " + std::to_string(evol));
        auto model = Assets::create<MovieClip>("mcAvatar" + std::to_string(evol));
        ASSERT_TRUE(model);
        ASSERT_EQ(model->totalFrames(), 13);
        for (int id = 1; id <= 13; ++id) {
            const std::string name = ANIMATIONS[static_cast<std::size_t>(id - 1)];
            SCOPED_TRACE(name);
            EXPECT_EQ(model->frameOfLabel(name), id);
            model->gotoAndStop(id);
            auto anim = child(model, "anim");
            ASSERT_TRUE(anim);
            EXPECT_FALSE(anim->isPlaying()) << "the avatar steps it";
            EXPECT_GE(anim->totalFrames(), name == "wait" ? 20 : name == "blink" ? 4 : 8);
            for (int f = 1; f <= anim->totalFrames(); ++f) {
                anim->gotoAndStop(f);
                SCOPED_TRACE("frame " + std::to_string(f));
                auto body = child<Sprite>(anim, "body");
                ASSERT_TRUE(body);
                auto anchor = child<DisplayObject>(body, "c_item");
                ASSERT_TRUE(anchor);
                EXPECT_GT(anchor->scaleX(), 0.3);
                // the anchor sits on the head: in the top part of the body, ears and crown included
                const Rect head = body->getBounds(body.get());
                EXPECT_LT(anchor->y(), head.y + head.height * 0.35);
                EXPECT_GT(anchor->x(), head.x + head.width * 0.2);
                EXPECT_LT(anchor->x(), head.x + head.width * 0.8);
                int parts = 0;
                for (const auto& part : anim->children()) {
                    auto shape = child<DisplayObject>(part, "clipShape");
                    if (!shape) continue;
                    ++parts;
                    EXPECT_TRUE(onlyShapes(shape)) << part->name() << ": drawings only, no face inside";
                    EXPECT_GT(std::dynamic_pointer_cast<DisplayObjectContainer>(part)->numChildren(), 1)
                        << part->name() << ": its outline or shading lies beside the tinted shape";
                }
                EXPECT_GE(parts, 1);
                EXPECT_TRUE(child<Shape>(body, "face")) << "the face rides on the body, untinted";
                largest = std::max(largest, countObjects(model));
            }
        }
    }
    // A model's tree is small beside the bound of one build.
    EXPECT_LT(largest, 400);
    EXPECT_TRUE(reports.empty()) << allReports();
}

// The animations move: walking changes the feet or the body's height from frame to frame,
// a jump lifts the body, and the explosion leaves the figure flattened on its last frame.
TEST_F(AssetsTest, TheAnimationsReallyMove) {
    auto bodyAt = [](const MovieClipPtr& anim, int f) {
        anim->gotoAndStop(f);
        auto body = child<DisplayObject>(anim, "body");
        return body ? std::array<double, 3>{body->x(), body->y(), body->scaleY()} : std::array<double, 3>{0, 0, 0};
    };
    for (int evol = 1; evol <= 11; ++evol) {
        SCOPED_TRACE("evolution " + std::to_string(evol));
        auto walk = child(modelAt(evol, 3), "anim");
        auto jump = child(modelAt(evol, 5), "anim");
        auto boum = child(modelAt(evol, 13), "anim");
        ASSERT_TRUE(walk && jump && boum);
        double low = 0, high = -1e9, lowest = 1e9;
        for (int f = 1; f <= walk->totalFrames(); ++f) {
            auto b = bodyAt(walk, f);
            low = std::min(low, b[1]);
            high = std::max(high, b[1]);
        }
        EXPECT_GT(high - low, 1.0) << "the walk bobs";
        for (int f = 1; f <= jump->totalFrames(); ++f) lowest = std::min(lowest, bodyAt(jump, f)[1]);
        EXPECT_LT(lowest, bodyAt(jump, 1)[1] - 10) << "the jump lifts the body";
        const auto first = bodyAt(boum, 1);
        const auto last = bodyAt(boum, boum->totalFrames());
        EXPECT_LT(last[2], first[2] * 0.7) << "flattened at the end";
    }
}

// The avatar clip: its containers, the status decorations by label, the pseudo label.
TEST_F(AssetsTest, TheAvatarClipWithItsStatusDecorationsAndPseudo) {
    auto avatar = Assets::create<MovieClip>("mcPlayerAvatar");
    ASSERT_TRUE(avatar);
    EXPECT_TRUE(child<Sprite>(avatar, "container_anim"));
    EXPECT_TRUE(child<DisplayObject>(avatar, "shadow"));
    EXPECT_TRUE(at(avatar, "clipPseudo/tf") && std::dynamic_pointer_cast<TextField>(at(avatar, "clipPseudo/tf")));
    auto status = child(avatar, "container_item");
    ASSERT_TRUE(status);
    EXPECT_EQ(status->numChildren(), 0) << "frame 1 shows no decoration";
    for (const char* label : {"FIRST", "LAST", "ELIMINATED"}) {
        SCOPED_TRACE(label);
        ASSERT_TRUE(status->hasLabel(label));
        EXPECT_GT(status->frameOfLabel(label), 1);
        status->gotoAndStop(label);
        EXPECT_EQ(status->numChildren(), 1);
        // drawn above the item anchor, where the worn item's container stands
        const Rect r = status->getBounds(status.get());
        EXPECT_LT(r.y, -20);
        EXPECT_LT(r.width, 90);
    }
    // A worn item's bitmap added by code stays through a change of status.
    auto item = std::make_shared<Sprite>();
    status->addChild(item);
    status->gotoAndStop("FIRST");
    status->gotoAndStop(1);
    EXPECT_EQ(item->parent(), status);
    EXPECT_TRUE(reports.empty()) << allReports();
}

// Every effect clip that the effects name, with the children and labels they read, and
// texts that code sets survive what the clip's frames do.
TEST_F(AssetsTest, EffectClipsCarryTheChildrenAndLabelsTheEffectsRead) {
    struct Case {
        const char* clip;
        std::vector<std::string> labels;    // each frame labelled so holds `children`
        std::vector<std::string> children;  // paths; "a|b": either
        int minFrames;
    };
    const std::vector<Case> cases = {
        {"mcChatBubbleFX", {}, {"tf"}, 1},
        {"mcStarsFX", {}, {}, 8},
        {"mcSmokeFX", {}, {}, 12},
        {"mcAddPointFX", {}, {"clipText/tf"}, 20},
        {"mcFogFX", {}, {}, 1},
        {"mcBoum0FX", {}, {}, 12},
        {"mcBoum1FX", {}, {}, 12},
        {"mcBoum2FX", {}, {}, 12},
        {"mcGlueFX", {}, {}, 1},
        {"mcClapFX", {}, {}, 8},
        {"mcShameFX", {}, {}, 8},
        {"mcEndGameFX", {"win", "lose", "neutral"}, {"tfTitle", "tf"}, 3},
        {"mcQuestionJingleFX", {"glu", "blind", "ghost", "panic", "bad", "bomb"}, {"txtTitle|header/txtTitle", "txtDesc"}, 6},
        {"mcExplosionFX", {}, {}, 12},
        {"mcEvolFX", {}, {"bg", "spirale", "container_avatar", "title/tf"}, 1},
        {"mcGeneFX", {}, {"clip"}, 1},
        {"mcScoreFX", {}, {"clipScore/txtScore", "clipScore/txtLabel"}, 1},
        {"mcWaveFX", {}, {}, 6},
        {"mcAnswerNeonFX", {}, {}, 4},
        {"mcTextFX", {}, {"tf"}, 1},
        {"mcGameRanking", {}, {"bg", "header/txtTitle", "container_lines", "txtMessage"}, 1},
        {"mcGameRankingItem", {"BIG", "SMALL"},
         {"clip/txtPseudo", "clip/txtScore", "clip/txtRank", "clip/txtPoints", "clip/txtTime", "clip/clipSpecial",
          "clip/border", "clip/container_avatar"},
         2},
    };
    auto holds = [](const DisplayObjectPtr& obj, const std::string& paths) {
        std::size_t from = 0;
        while (true) {
            const std::size_t bar = paths.find('|', from);
            if (at(obj, paths.substr(from, bar - from))) return true;
            if (bar == std::string::npos) return false;
            from = bar + 1;
        }
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clip);
        auto mc = Assets::create<MovieClip>(c.clip);
        ASSERT_TRUE(mc);
        EXPECT_GE(mc->totalFrames(), c.minFrames);
        std::vector<int> frames;
        for (const auto& l : c.labels) {
            EXPECT_TRUE(mc->hasLabel(l)) << l;
            frames.push_back(mc->frameOfLabel(l));
        }
        if (frames.empty()) frames.push_back(1);
        for (int f : frames) {
            mc->gotoAndStop(f);
            for (const auto& p : c.children) EXPECT_TRUE(holds(mc, p)) << p << " on frame " << f;
        }
        // a clip played through its frames shows something on each
        if (c.minFrames > 6 && c.labels.empty())
            for (int f = 1; f <= mc->totalFrames(); ++f) {
                mc->gotoAndStop(f);
                EXPECT_GT(mc->numChildren(), 0) << "frame " << f;
            }
    }
    auto neon = Assets::create<MovieClip>("mcAnswerNeonFX");
    auto score = child(Assets::create<MovieClip>("mcScoreFX"), "clipScore");
    ASSERT_TRUE(neon && score);
    EXPECT_EQ(neon->totalFrames(), 4);
    EXPECT_EQ(score->totalFrames(), 2);
    score->gotoAndStop(2);
    EXPECT_TRUE(child<TextField>(score, "txtScore"));
    EXPECT_TRUE(reports.empty()) << allReports();
}

// Texts set once by code live on while the clip plays: the points label rising, the ranking
// line changing its look, its medal and border.
TEST_F(AssetsTest, TextsSetByCodeSurviveTheFrames) {
    auto points = Assets::create<MovieClip>("mcAddPointFX");
    ASSERT_TRUE(points);
    auto label = child<TextField>(child(points, "clipText"), "tf");
    ASSERT_TRUE(label);
    label->setText("+3");
    for (int f = 1; f <= points->totalFrames(); ++f) {
        points->gotoAndStop(f);
        ASSERT_EQ(child<TextField>(child(points, "clipText"), "tf"), label) << "frame " << f;
    }

    for (const char* size : {"BIG", "SMALL"}) {
        SCOPED_TRACE(size);
        auto item = Assets::create<MovieClip>("mcGameRankingItem");
        ASSERT_TRUE(item);
        item->gotoAndStop(size);
        auto line = child(item, "clip");
        ASSERT_TRUE(line);
        ASSERT_EQ(line->totalFrames(), 5);
        line->gotoAndStop(5);
        auto pseudo = child<TextField>(line, "txtPseudo");
        auto medal = child(line, "clipSpecial");
        auto border = child(line, "border");
        ASSERT_TRUE(pseudo && medal && border);
        EXPECT_EQ(medal->totalFrames(), 4);
        EXPECT_EQ(medal->currentFrame(), 4) << "no medal until a rank gives one";
        EXPECT_EQ(medal->numChildren(), 0);
        EXPECT_EQ(border->totalFrames(), 5);
        pseudo->setText("Plimbo");
        medal->gotoAndStop(1);
        border->gotoAndStop(3);
        for (int look : {4, 1, 3, 2, 5}) {
            line->gotoAndStop(look);
            EXPECT_EQ(child<TextField>(line, "txtPseudo"), pseudo) << "look " << look;
            EXPECT_EQ(child(line, "clipSpecial"), medal);
            EXPECT_EQ(child(line, "border"), border);
            // the look's background lies under the fields
            EXPECT_EQ(line->getChildIndex(child<DisplayObject>(line, "bg").get()), 0);
        }
        EXPECT_EQ(pseudo->text(), "Plimbo");
        EXPECT_EQ(border->currentFrame(), 3);
    }
    EXPECT_TRUE(reports.empty()) << allReports();
}
