/*
 * Draws one player's figure in a match, with its item, name and shadow, and runs its animations,
 * walks, speech and effects. update() builds or drops the model to fit the player's evolution and
 * colour. animate() then plays an animation in passes: startPass() sets a tween going, and
 * onPassEnd() repeats the pass or goes on to the following animation. With useCache_ a pass shows
 * pictures from a frame sheet, otherwise it moves the model's own playhead. moveTo() adds a
 * position tween and footsteps and ends in arrive(). After dispose(), disposed_ makes late
 * callbacks return early.
 */
#include "view/game/PlayerAvatar.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "classes/SoundLoader.h"
#include "foundation/timer/EventTimer.h"
#include "foundation/timer/Updater.h"
#include "foundation/ui/Screen.h"
#include "foundation/ui/TextUtil.h"
#include "foundation/utils/I18N.h"
#include "foundation/utils/Log.h"
#include "foundation/utils/MemoryTracker.h"
#include "platform/assets/Assets.h"
#include "platform/sound/SoundManager.h"
#include "platform/text/TextField.h"
#include "platform/tween/Tween.h"
#include "view/fx/avatar/AddPointFX.h"
#include "view/fx/avatar/BoumFX.h"
#include "view/fx/avatar/ChatBubbleFX.h"
#include "view/fx/avatar/FogFX.h"
#include "view/fx/avatar/GenericFX.h"
#include "view/fx/avatar/GlueFX.h"
#include "view/fx/avatar/SmokeFX.h"
#include "view/fx/avatar/StarsFX.h"
#include "view/game/items/AvatarItem.h"


namespace zolkavra {

using namespace platform;

namespace {


// The position of obj's origin in the coordinates of space (both in one tree).
Point originIn(const DisplayObject& obj, const DisplayObject& space) {
    // Goes through global coordinates, so the scaling and mirroring of the containers in between
    // are included in the result.
    return space.globalToLocal(obj.localToGlobal({0, 0}));
}

// A bracketed chat message that say() turns into an animation and a random sound of a group
// instead of a bubble.
struct Emote {
    std::string_view message, animation, soundGroup;
    double volume;
};
constexpr Emote EMOTES[] = {
    {"[happy]", "happy", "rire_1", 0.3},
    {"[angry]", "angry", "grrr_1", 1},
    {"[bravo]", "bravo", "clap", 0.5},
    {"[shame]", "shame", "oups", 0.5},
};
constexpr std::string_view HELLO = "[hello]";
constexpr double HELLO_VOLUME = 0.6;
constexpr double STEP_VOLUME = 0.3;
constexpr double PANIC_STEP_VOLUME = 0.5;
// The evolution whose "bravo" plays once; startAnimation() overrides the table's three plays for
// it.
constexpr int BRAVO_ONCE_EVOL = 7;

std::string fxGroup(std::string_view name) { return std::string(SoundLoader::FX) + "/" + std::string(name); }

// Takes milliseconds since the epoch and gives the hour, 0 to 23, in the device's time zone; the
// fraction of a second is cut off.
int localHour(double epochMs) {
    const std::time_t t = static_cast<std::time_t>(epochMs / 1000);
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm.tm_hour;
}

}  // namespace

// Washes out an eliminated player: a colour channel of 0 becomes 200, one of 50 becomes 0.7 * 50 +
// 200 = 235, and the opacity is halved.
ColorTransform PlayerAvatar::elimCT() {
    ColorTransform ct;
    ct.redMultiplier = ct.greenMultiplier = ct.blueMultiplier = 0.7;
    ct.redOffset = ct.greenOffset = ct.blueOffset = 200;
    ct.alphaMultiplier = 0.5;
    return ct;
}

const std::vector<PlayerAvatar::Animation>& PlayerAvatar::animations() {
    // The columns are name, frame of the model, number of plays and following animation. Zero
    // plays means endless; an empty follower leaves the figure on its last pose, as after "boum".
    // startAnimation() and startPass() dereference the rows "bravo", "wait" and "blink" without a
    // null check, so these must stay in the table.
    static const std::vector<Animation> table = {
        {"wait", 1, 0, ""},         {"angry", 2, 3, "wait"},   {"move", 3, 0, ""},
        {"move_panic", 4, 0, ""},   {"happy", 5, 2, "wait"},   {"very_happy", 6, 1, "wait"},
        {"blink", 7, 1, "wait"},    {"bravo", 8, 3, "wait"},   {"sing", 9, 2, "wait"},
        {"snore", 10, 2, "wait"},   {"shame", 11, 1, "wait"},  {"whistle", 12, 2, "wait"},
        {"boum", 13, 1, ""},
    };
    return table;
}

// Null for a name that is not in the table.
const PlayerAvatar::Animation* PlayerAvatar::animation(std::string_view name) {
    for (const auto& a : animations())
        if (a.name == name) return &a;
    return nullptr;
}

void PlayerAvatar::setRandomSource(RandomSource source) { AvatarFX::setRandomSource(std::move(source)); }
double PlayerAvatar::random() { return AvatarFX::random(); }

std::vector<std::string> PlayerAvatar::greetings(const std::string& language, int hour) {
    // Repeated entries weight the draw in say(): in French "hello" has 3 chances in 7, in other
    // languages 3 in 5.
    std::vector<std::string> list = {"hello", "hello", "hello", "yolo"};
    if (language == "fr") {
        list.insert(list.end(), {"salut", "coucou", hour >= 19 ? "bonsoir" : "bonjour"});
    } else {
        // Hour 11 is still morning, 12 to 17 afternoon, 18 and later evening.
        list.push_back(hour < 12 ? "goodmorning" : hour < 18 ? "goodafternoon" : "goodevening");
    }
    return list;
}

PlayerAvatar::PlayerAvatar(PlayerPtr player, double scale, bool useCache, std::string context)
    : player_(std::move(player)), useCache_(useCache), context_(std::move(context)) {
    clip_ = Assets::create<MovieClip>("mcPlayerAvatar");
    if (!clip_) clip_ = std::make_shared<MovieClip>();
    // A display object cannot take children before make_shared has finished.
    addEventListener(Event::ADDED, fn(this, &PlayerAvatar::onAdded));
    // Puts an empty clip in place of a missing part, so the members are never null and the rest of
    // the class can use them unchecked.
    auto part = [&](const char* name) {
        auto c = clip_->getChild<MovieClip>(name);
        if (!c) {
            Log::error("[PlayerAvatar] the avatar clip lacks", name);
            c = std::make_shared<MovieClip>();
            clip_->addChild(c);
        }
        return c;
    };
    containerAnim_ = part("container_anim");
    containerItem_ = part("container_item");
    clipPseudo_ = part("clipPseudo");
    shadow_ = clip_->getChildByName("shadow");
    if (!shadow_) shadow_ = part("shadow");
    containerItem_->gotoAndStop(1);

    // Must come before update(): there is no model yet, so this stores the scale that build()
    // reads, and places the name and the shadow.
    setScale(scale);
    update();
    updateStatus();
    if (player_ && !player_->pseudo().empty()) setName(player_->pseudo());
    MemoryTracker::track(*this, "avatar_" + std::to_string(player_ ? player_->userId() : 0) + "_" + context_);
}

PlayerAvatar::~PlayerAvatar() = default;

void PlayerAvatar::onAdded(Event& e) {
    // An ADDED event whose target is another object, such as a child of the avatar, is ignored.
    if (e.target() == this) attachClip();
}

void PlayerAvatar::attachClip() {
    // Does nothing once attached, or while no shared_ptr owns the avatar. Since animate(),
    // moveTo() and getSelfie() call it too, an avatar that was not yet added to a parent still
    // gets its clip.
    if (clip_->parent() || weak_from_this().expired()) return;
    removeEventListener(Event::ADDED, fn(this, &PlayerAvatar::onAdded));
    addChildAt(clip_, 0);
}

void PlayerAvatar::setPlayer(PlayerPtr player) {
    // update() refreshes model, name and glow for the new player; status, item and elimination
    // tint follow with updateStatus().
    player_ = std::move(player);
    update();
}

// ---- the model ---------------------------------------------------------------------------

static unsigned evolOf(const Player& p) {
    return static_cast<unsigned>(std::clamp<long long>(p.evol(), PlayerAvatar::MIN_EVOL, PlayerAvatar::MAX_EVOL));
}

void PlayerAvatar::update() {
    if (disposed_) return;
    // A model is kept while its player, evolution and colour stay the same. A player colour of 0
    // means none, so such a model is rebuilt with a new random colour on each update.
    if (animator_ && (!player_ || evolOf(*player_) != currentEvol_ || player_->color() == 0 ||
                      player_->color() != bodyColor_))
        dropModel();
    // Noted before build(), which sets animator_ and would make the test false.
    const bool built = !animator_ && player_;
    if (built) build();
    applyPseudo();
    if (player_) {
        setAlpha(1);
        applyGlow();
        // Comes after applyGlow(), which discards the sheet when the glow changes; a picture shown
        // earlier would lack the right glow.
        if (built && useCache_) showCachedFrame(1);
    } else {
        setAlpha(NO_PLAYER_ALPHA);
    }
}

void PlayerAvatar::build() {
    currentEvol_ = evolOf(*player_);
    animator_ = AvatarFrameCache::makeModel(currentEvol_);
    if (useCache_) {
        // The bitmap outlives dropModel() and serves the next model, so it is created and put in
        // place once.
        if (!cacheBitmap_) {
            cacheBitmap_ = std::make_shared<Bitmap>();
            // The sheet depends on the screen's zoom, see look(); the inverse scale brings its
            // pictures back to stage size, 0.5 at a zoom of 2.
            cacheBitmap_->setScaleX(1 / Screen::zoom());
            cacheBitmap_->setScaleY(1 / Screen::zoom());
            containerAnim_->addChild(cacheBitmap_);
            containerAnim_->addChild(containerItem_);  // above the figure, mirrored with it
        }
        // With the cache the figure's scale is already in the pictures, so containerAnim_ carries
        // only the facing and the item is scaled by itself. Without the cache containerAnim_
        // carries both scale and facing.
        containerItem_->setScaleX(scale_);
        containerItem_->setScaleY(scale_);
    } else {
        containerAnim_->setScaleX(scale_);
        containerAnim_->setScaleY(scale_);
        containerAnim_->addChild(animator_);
    }
    bodyColor_ = player_->color() != 0 ? player_->color()
                                       : static_cast<std::uint32_t>(std::floor(random() * 0xFFFFFF));
    applyColor();
    if (!useCache_) placeItemFromAnchor();  // also for a figure that never plays (fixed)
}

void PlayerAvatar::dropModel() {
    if (!animator_) return;
    // The playhead tween goes first, while anim() can still reach its target through the model.
    if (auto a = anim()) Tween::killTweensOf(a);
    if (auto p = animator_->parent()) p->removeChild(animator_);
    // The sheet belongs to the look of the dropped model; frameSheet() fetches one for the next
    // model when it is needed.
    clearCache();
    animator_.reset();
}

// Looked up on each call because the child belongs to the model's current frame: after
// gotoAndStop() to another animation, an older pointer would be stale.
MovieClipPtr PlayerAvatar::anim() const { return animator_ ? animator_->getChild<MovieClip>("anim") : nullptr; }

void PlayerAvatar::applyColor() {
    if (animator_) AvatarFrameCache::applyColor(*animator_, bodyColor_);
}

void PlayerAvatar::applyGlow() {
    if (!animator_ || !player_) return;
    const GlowFilter glow = player_->isMe() ? ME_FILTER : NOT_ME_FILTER;
    // An unchanged glow returns here, so that repeated updates do not throw the sheet away.
    if (animator_->glows().size() == 1 && animator_->glows()[0] == glow) return;
    animator_->setGlows({glow});
    meGlow_ = player_->isMe();
    clearCache();  // the glow is baked into the cached frames
}

void PlayerAvatar::applyPseudo() {
    auto tf = clipPseudo_->getChild<TextField>("tf");
    if (!tf) return;
    // A player's own text, shown as it is: never a key, never markup.
    tf->setText(player_ ? TextUtil::firstChars(player_->pseudo(), PSEUDO_CHARS) : "-");
}

void PlayerAvatar::updateStatus() {
    if (!player_ || disposed_) return;
    const auto& status = player_->status();
    // A status without a label of that name in the clip falls back to frame 1, like no status at
    // all.
    if (status && containerItem_->hasLabel(*status))
        containerItem_->gotoAndStop(*status);
    else
        containerItem_->gotoAndStop(1);
    // A missing or empty item leaves the present one on; taking it off needs removeItem().
    if (const auto& item = player_->item(); item && !item->empty()) setItem(*item);
    containerAnim_->setColorTransform(player_->isEliminated() ? elimCT() : ColorTransform{});
}

void PlayerAvatar::setItem(const std::string& id) {
    // Asking again for the item already worn changes nothing, so updateStatus() can call this
    // freely.
    if (disposed_ || (itemId_ && *itemId_ == id)) return;
    if (itemBitmap_) containerItem_->removeChild(itemBitmap_);
    itemId_ = id;
    // Empty until the item's files have arrived; chosen for the evolution shown now.
    const unsigned evol = currentEvol_ ? currentEvol_ : (player_ ? evolOf(*player_) : MIN_EVOL);
    itemBitmap_ = AvatarItem::getItem(id, static_cast<int>(evol), AvatarItem::LAYER_MID);
    if (itemBitmap_) containerItem_->addChild(itemBitmap_);
}

void PlayerAvatar::removeItem() {
    if (itemBitmap_) containerItem_->removeChild(itemBitmap_);
    itemBitmap_.reset();
    itemId_.reset();
}

void PlayerAvatar::setScale(double scale) {
    scale_ = scale;
    clearCache();
    clipPseudo_->setY(scale * 20 - 5);
    shadow_->setScaleX(scale);
    shadow_->setScaleY(scale);
    // A model already built takes the new scale at once, keeping its facing.
    if (!animator_) return;
    if (useCache_) {
        containerItem_->setScaleX(scale);
        containerItem_->setScaleY(scale);
        // The new look has another sheet, so the current frame is drawn again from it at once
        // instead of at the next tween step.
        showCachedFrame(animFrame_);
    } else {
        // A negative scaleX is a figure turned to the right; the sign is kept and the size
        // replaced.
        containerAnim_->setScaleX(containerAnim_->scaleX() < 0 ? -scale : scale);
        containerAnim_->setScaleY(scale);
    }
}

// ---- animations --------------------------------------------------------------------------

const void* PlayerAvatar::tweenKey() const { return static_cast<const DisplayObject*>(this); }

void PlayerAvatar::stopMotion() {
    // Two targets are involved: the avatar itself for the cached pass and the walk, and the
    // model's "anim" clip for a direct pass.
    Tween::killTweensOf(tweenKey());
    if (auto a = anim()) Tween::killTweensOf(a);
}

void PlayerAvatar::animate(const std::string& name) {
    if (!animator_ || disposed_) return;
    attachClip();
    // Drops calls of animate() still pending on the timer, so that an older request cannot replace
    // this animation later.
    Updater::timer().clearEvents(fn(this, &PlayerAvatar::animate));
    startAnimation(name);
}

void PlayerAvatar::startAnimation(const std::string& name) {
    if (!animator_ || disposed_) return;
    // Undoes what boum() hid; any animation brings the figure back.
    animator_->setVisible(true);
    containerAnim_->setVisible(true);
    containerItem_->setVisible(true);
    disposeBoum();
    stopMotion();
    currentAnim_ = name;
    const Animation* row = animation(name);
    // An unknown name has by now stopped the current motion and become currentAnim_, and nothing
    // new plays.
    if (!row) return;
    int plays = row->plays;
    if (row->id == animation("bravo")->id && currentEvol_ == BRAVO_ONCE_EVOL) plays = 1;
    play(row->id, plays, std::string(row->next));
    if (row->name == "very_happy") {
        const Point p = screenPosition();
        StarsFX::create(p.x, p.y);
    } else if (row->name == "bravo" || row->name == "shame") {
        const Point p = screenPosition();
        GenericFX::create(row->name == "bravo" ? "mcClapFX" : "mcShameFX", p.x, p.y, scale_);
    }
}

void PlayerAvatar::play(int id, int plays, std::string next) {
    // A model with fewer frames than the table has rows shows its first frame, "wait", for the
    // animations it lacks.
    if (id > animator_->totalFrames()) id = 1;
    baseId_ = id;
    playsLeft_ = plays;
    endless_ = plays <= 0;
    nextAnim_ = std::move(next);
    // A fixed or invisible figure gets no tween, so onPassEnd() is not reached and the following
    // animation does not start. The id is still recorded for a later frame or selfie.
    if (fixed_ || !visible()) {
        stopMotion();
        animId_ = id;
        if (visible() && useCache_) showCachedFrame(1);
        return;
    }
    startPass();
}

void PlayerAvatar::startPass() {
    int id = baseId_;
    // Drawn anew for each pass. baseId_ stays "wait", so the pass after a blink can be a normal
    // one again.
    if (id == animation("wait")->id && random() < BLINK_CHANCE) id = animation("blink")->id;
    if (id > animator_->totalFrames()) id = 1;
    animId_ = id;
    if (useCache_) {
        const int frames = frameCount(id);
        // Zero is no valid frame, so the next call cannot be skipped as showing the same frame,
        // even when the previous pass also stood on frame 1.
        animFrame_ = 0;
        setCachedFrame(1);
        Tween::number(tweenKey(), lifeToken(), frames / FPS, 1, frames, fn(this, &PlayerAvatar::setCachedFrame),
                      {.ease = Ease::Linear, .onComplete = fn(this, &PlayerAvatar::onPassEnd)});
        return;
    }
    animator_->gotoAndStop(id);
    applyColor();
    auto a = anim();
    if (!a) return;
    a->gotoAndStop(1);
    animFrame_ = 1;
    // Places colour and item for frame 1 now; the tween's first update comes later.
    onDirectStep();
    Tween::to(a, a->totalFrames() / FPS,
              {.frame = static_cast<double>(a->totalFrames()), .ease = Ease::Linear,
               .onUpdate = fn(this, &PlayerAvatar::onDirectStep), .onComplete = fn(this, &PlayerAvatar::onPassEnd)});
}

void PlayerAvatar::onPassEnd() {
    if (disposed_) return;
    // With 3 plays the counter goes 2, 1, 0 and the third end moves on. Endless animations skip
    // the countdown.
    if (!endless_ && --playsLeft_ <= 0) {
        if (!nextAnim_.empty()) startAnimation(nextAnim_);
        return;
    }
    startPass();
}

void PlayerAvatar::onDirectStep() {
    auto a = anim();
    if (!a) return;
    animFrame_ = a->currentFrame();
    applyColor();
    placeItemFromAnchor();
}

void PlayerAvatar::placeItemFromAnchor() {
    auto a = anim();
    auto body = a ? a->getChild<DisplayObjectContainer>("body") : nullptr;
    auto anchor = body ? body->getChildByName("c_item") : nullptr;
    if (!anchor) return;  // a model without the anchor leaves the item where it stands
    // Without the cache containerItem_ is no child of the scaled figure, so the anchor's place is
    // converted into the coordinates of clip_.
    const Point at = originIn(*anchor, *clip_);
    containerItem_->setX(at.x);
    containerItem_->setY(at.y);
    // The container does not mirror with the figure, so a mirrored figure turns it back.
    containerItem_->setRotation(containerAnim_->scaleX() < 0 ? -body->rotation() : body->rotation());
    containerItem_->setScaleX(anchor->scaleX() * scale_);
    containerItem_->setScaleY(anchor->scaleX() * scale_);
}

// ---- the frame cache ---------------------------------------------------------------------

AvatarFrameCache::Look PlayerAvatar::look() const {
    // All that is drawn into the pictures. Whoever changes one of these values must call
    // clearCache(), or the old sheet stays in use.
    return {currentEvol_, bodyColor_, meGlow_, scale_, Screen::zoom()};
}

AvatarFrameCache::SheetPtr PlayerAvatar::frameSheet() {
    // Fetched on first use and kept until clearCache().
    if (!sheet_ && animator_ && useCache_ && !disposed_) sheet_ = AvatarFrameCache::sheet(look());
    return sheet_;
}

bool PlayerAvatar::looksCurrent() const {
    // A player without a colour matches any body colour, since build() picked a random one.
    return animator_ && player_ && evolOf(*player_) == currentEvol_ &&
           (player_->color() == 0 || player_->color() == bodyColor_) && meGlow_ == player_->isMe();
}

int PlayerAvatar::frameCount(int id) {
    if (auto sheet = frameSheet()) return sheet->frameCount(id);
    // Without a sheet one frame is reported, which keeps the range in setCachedFrame() valid.
    return 1;
}

void PlayerAvatar::setCachedFrame(double frame) {
    if (disposed_ || !animator_) return;
    // The tween delivers fractions: 2.4 shows frame 2 and 2.5 frame 3, within the frames of the
    // pass.
    const int f = std::clamp(static_cast<int>(std::lround(frame)), 1, frameCount(animId_));
    if (f == animFrame_) return;
    animFrame_ = f;
    // While the avatar is invisible the frame is counted on but not drawn.
    if (visible()) showCachedFrame(f);
}

void PlayerAvatar::showCachedFrame(int frame) {
    auto sheet = frameSheet();
    if (!sheet || !cacheBitmap_) return;
    const CacheEntry& e = sheet->entry(animId_, frame);
    animFrame_ = frame;
    cacheBitmap_->setBitmapData(e.bitmap);
    cacheBitmap_->setX(e.x);
    cacheBitmap_->setY(e.y);
    containerItem_->setX(e.itemX);
    containerItem_->setY(e.itemY);
    containerItem_->setRotation(e.itemRotation);
    // The item is not part of the picture; the entry holds its scale relative to the figure.
    containerItem_->setScaleX(e.itemScale * scale_);
    containerItem_->setScaleY(e.itemScale * scale_);
}

void PlayerAvatar::clearCache() { sheet_.reset(); }

const PlayerAvatar::CacheEntry* PlayerAvatar::cacheEntry(int id, int frame) const {
    return sheet_ ? sheet_->find(id, frame) : nullptr;
}

std::size_t PlayerAvatar::cacheSize() const { return sheet_ ? sheet_->size() : 0; }

// ---- walking -----------------------------------------------------------------------------

void PlayerAvatar::moveTo(double x, double y, std::optional<double> seconds, bool panic) {
    // A repeated order for the same target neither restarts the walk nor dispatches a second
    // arrival.
    if (disposed_ || (x == target_.x && y == target_.y)) return;
    attachClip();
    target_ = {x, y};
    cancelFootsteps();
    if (seconds && *seconds == 0) {
        // A walk still running would otherwise pull the avatar away from the place set here.
        Tween::kill(motionTween_);
        setX(x);
        setY(y);
        arrive();
        return;
    }
    hidePseudo();
    // Must precede the position tween: startAnimation() calls stopMotion(), which kills the tweens
    // on this avatar.
    animate(panic ? "move_panic" : "move");
    // A missing, negative or non-finite duration is replaced by distance over WALK_SPEED: 30
    // across and 40 down make a distance of 50.
    double time = seconds && std::isfinite(*seconds) && *seconds > 0 ? *seconds
                                                                     : std::hypot(x - this->x(), y - this->y()) / WALK_SPEED;
    // The models face left as designed.
    const double facing = containerAnim_->scaleX();
    // From x 10 to 50 a scaleX of 1 becomes -1; a purely vertical walk keeps its facing.
    if ((x > this->x() && facing > 0) || (x < this->x() && facing < 0)) containerAnim_->setScaleX(-facing);

    nextJumps_ = static_cast<int>(std::floor(time * STEPS_PER_SECOND));
    motionTween_ = Tween::to(shared_from_this(), time,
                             {.x = x, .y = y, .ease = Ease::Linear, .onComplete = fn(this, &PlayerAvatar::arrive)});
    // Spreads the steps evenly: 4 steps in 2 seconds come every 500 ms. The test also avoids a
    // division by zero on very short walks.
    if (nextJumps_ > 0)
        footstepTimer_ = Updater::timer().addInterval(1000 * time / nextJumps_, nextJumps_,
                                                      fn(this, &PlayerAvatar::footstep), nullptr);
}

void PlayerAvatar::cancelFootsteps() {
    if (footstepTimer_) Updater::timer().clearEvent(footstepTimer_);
    footstepTimer_ = 0;
}

void PlayerAvatar::footstep() {
    ++jumps_;
    nextJumps_ = std::max(0, nextJumps_ - 1);
    if (currentAnim_ == "move")
        SoundManager::playRandom(fxGroup("step"), STEP_VOLUME);
    else if (currentAnim_ == "move_panic")
        SoundManager::playRandom(fxGroup("boing_1"), PANIC_STEP_VOLUME);
}

void PlayerAvatar::arrive() {
    if (!player_ || disposed_) return;
    // Comes before "wait" is set, because footstep() picks its sound by currentAnim_; after an
    // instant placement of a standing figure it is silent.
    footstep();
    animate("wait");
    // On an answer zone the name returns for the local player and for ranks below 3; the others
    // keep theirs hidden.
    if (player_->answerId() == 0 || player_->isMe() || player_->answerRank() < 3) showPseudo();
    targetReached_.dispatch(*this);
}

// ---- speech and looks --------------------------------------------------------------------

void PlayerAvatar::say(const std::string& message, bool bSound, bool bRanking) {
    if (!player_ || disposed_) return;
    for (const Emote& e : EMOTES) {
        if (message != e.message) continue;
        // A walking figure keeps walking, since an emote's animation would stop the walk; the
        // sound is still played.
        if (!currentAnim_.empty() && currentAnim_.find("move") == std::string::npos) animate(std::string(e.animation));
        if (bSound && soundCoolDownOk_) {
            SoundManager::playRandom(fxGroup(e.soundGroup), e.volume);
            // The mute applies to sounds of other players; the local player's own emotes are not
            // limited here.
            if (!player_->isMe()) {
                soundCoolDownOk_ = false;
                Updater::timer().addEventFromNow(MUTE_MS, fn(this, &PlayerAvatar::endMute));
            }
        }
        return;
    }
    if (message == HELLO) {
        const auto list = greetings(I18N::userLanguage(), localHour(Updater::totalTime()));
        // A draw of 0.7 from 5 greetings gives index 3. The minimum guards against a draw of
        // exactly 1.
        const auto pick = std::min(list.size() - 1, static_cast<std::size_t>(random() * list.size()));
        SoundManager::playRandom(fxGroup(list[pick]), HELLO_VOLUME);
        return;
    }
    std::string text = message;
    // Only the first bracket of each kind goes: "[[hi]]" is shown as "[hi]".
    if (auto open = text.find('['); open != std::string::npos) text.erase(open, 1);
    if (auto close = text.find(']'); close != std::string::npos) text.erase(close, 1);
    ChatBubbleFX::create(shared_from_this(), text, {6 * scale_, -15 * scale_}, bRanking);
}

void PlayerAvatar::endMute() { soundCoolDownOk_ = true; }

void PlayerAvatar::addPoints(int points) {
    if (points == 0 || disposed_) return;
    const Point p = screenPosition();
    AddPointFX::create(points, p.x, p.y);
}

void PlayerAvatar::glue() {
    if (disposed_) return;
    const Point p = screenPosition();
    GlueFX::create(p.x, p.y);
}

void PlayerAvatar::boum() {
    if (disposed_) return;
    disposeBoum();
    const Point p = screenPosition();
    boumFX_ = BoumFX::create(p.x, p.y, scale_, static_cast<int>(currentEvol_));
    if (containerAnim_->scaleX() < 0) boumFX_->clip()->setScaleX(-boumFX_->clip()->scaleX());
    // A pass left running would end in startAnimation(), which makes the figure visible again and
    // disposes of the explosion.
    stopMotion();
    if (animator_) animator_->setVisible(false);
    containerAnim_->setVisible(false);
    containerItem_->setVisible(false);
    // A walk hides the name, and with the walk stopped arrive() no longer brings it back.
    showPseudo();
}

void PlayerAvatar::disposeBoum() {
    if (boumFX_) boumFX_->dispose();
    boumFX_.reset();
}

void PlayerAvatar::ghost(bool active) {
    if (disposed_) return;
    // Uses the alpha so that visible() stays true and the animations go on underneath.
    setAlpha(active ? 0 : 1);
    const Point p = screenPosition();
    SmokeFX::create(p.x, p.y, scale_);
}

void PlayerAvatar::blind(bool active) {
    if (disposed_) return;
    if (active) {
        FogFX::create(shared_from_this());
    } else {
        // The avatar keeps no reference to a fog; it ends the effect by an event on itself.
        Event e(NOFOG);
        dispatchEvent(e);
    }
}

void PlayerAvatar::showPseudo() { clipPseudo_->setVisible(true); }
void PlayerAvatar::hidePseudo() { clipPseudo_->setVisible(false); }

Point PlayerAvatar::screenPosition() const { return localToGlobal({0, 0}); }

BitmapDataPtr PlayerAvatar::getSelfie(int width, int height, bool keepFilters) {
    attachClip();
    const bool pseudoShown = clipPseudo_->visible();
    clipPseudo_->setVisible(false);
    shadow_->setVisible(false);
    const auto glows = animator_ ? animator_->glows() : std::vector<GlowFilter>{};
    // A cached frame has its glow baked in: without filters the model itself stands in for
    // the bitmap, in the same pose.
    const bool modelInstead = !keepFilters && animator_ && useCache_ && cacheBitmap_ && cacheBitmap_->visible();
    if (modelInstead) {
        // The hidden model has not followed the cached passes, so its animation and frame are set
        // before the picture is taken.
        if (animator_->currentFrame() != animId_) animator_->gotoAndStop(animId_);
        if (auto a = anim()) a->gotoAndStop(animFrame_);
        applyColor();
        // containerAnim_ has no scale of its own in cached mode, so the model carries it for the
        // picture and returns to 1 afterwards.
        animator_->setScaleX(scale_);
        animator_->setScaleY(scale_);
        cacheBitmap_->setVisible(false);
        // Index 0 keeps the item above the figure.
        containerAnim_->addChildAt(animator_, 0);
    }
    if (!keepFilters && animator_) animator_->setGlows({});
    auto bitmap = std::make_shared<BitmapData>(width, height, true);
    // Moves the avatar's origin to the middle of the picture: at 200 by 100 it lands on (100, 50).
    bitmap->draw(*this, Matrix{1, 0, 0, 1, width / 2.0, height / 2.0}, nullptr, true);
    clipPseudo_->setVisible(pseudoShown);
    shadow_->setVisible(true);
    if (!keepFilters && animator_) animator_->setGlows(glows);
    if (modelInstead) {
        containerAnim_->removeChild(animator_);
        animator_->setScaleX(1);
        animator_->setScaleY(1);
        cacheBitmap_->setVisible(true);
    }
    return bitmap;
}

// ---- the end -----------------------------------------------------------------------------

void PlayerAvatar::dispose() {
    if (disposed_) return;
    auto self = shared_from_this();  // the parent may hold the last reference
    stopMotion();
    Updater::timer().clearEvents(fn(this, &PlayerAvatar::animate));
    Updater::timer().clearEvents(fn(this, &PlayerAvatar::endMute));
    cancelFootsteps();
    // Whatever follows the avatar (bubbles, fogs) ends with it.
    Event gone(AvatarFX::TARGET_GONE);
    dispatchEvent(gone);
    // Set after the event, so that its listeners still meet a working avatar, and before the
    // teardown, so that a callback during it returns early.
    disposed_ = true;
    player_.reset();
    setVisible(false);
    defaultPosition_.reset();
    targetReached_.removeAll();
    disposeBoum();
    removeItem();
    if (cacheBitmap_) cacheBitmap_->setBitmapData(nullptr);
    // Needs animator_ to find the remaining tween and parent, and releases the model last.
    dropModel();
    fixed_ = true;
    clearCache();
    // Leaves the parent at the very end; self keeps the object alive until the method returns.
    if (auto p = parent()) p->removeChild(self);
}

}  // namespace zolkavra
