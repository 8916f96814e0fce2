#pragma once
// The animated figure of one player (the mascot Plimbo), built on the designed clip
// mcPlayerAvatar: the model of the player's evolution (mcAvatar1..11) tinted in the body
// colour, the worn item on the model's anchor, the pseudo label, the ground shadow, a glow
// that tells the local player apart and the status decoration. It plays the thirteen named
// animations at 30 frames a second, walks to points counting footsteps, reacts to emotes,
// shows chat bubbles and points, and takes the looks of the special questions.
//
// In cached mode the model is never on the display: each (animation, frame) is drawn once,
// glow included, into a bitmap at the device's resolution and shown from then on; the
// frames are shared by the avatars of one look (AvatarFrameCache).
//
// Made with std::make_shared; `dispose` ends it for good (every tween, timed call, footstep
// and follower of it with it).
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "classes/Player.h"
#include "platform/core/Signal.h"
#include "platform/display/Bitmap.h"
#include "platform/display/ColorTransform.h"
#include "platform/display/Filters.h"
#include "platform/display/MovieClip.h"
#include "platform/display/Sprite.h"
#include "platform/render/BitmapData.h"
#include "view/game/AvatarFrameCache.h"

namespace zolkavra {

class BoumFX;

class PlayerAvatar : public platform::Sprite {
public:
    // The ten body colours offered to a player without one.
    static constexpr std::array<std::uint32_t, 10> COLORS = {0x0080FF, 0xFF2828, 0x008000, 0x0000FF, 0xFF0080,
                                                             0x804000, 0x8000FF, 0x5C5C7C, 0xFF5604, 0x191919};
    static constexpr int MIN_EVOL = 1;
    static constexpr int MAX_EVOL = 11;
    static constexpr double FPS = 30;
    static constexpr double BLINK_CHANCE = 0.06;
    static constexpr double WALK_SPEED = 300;       // units a second of an "auto" walk
    static constexpr double STEPS_PER_SECOND = 3.3;
    static constexpr double MUTE_MS = 10000;        // an emote sound silences another player this long
    static constexpr int PSEUDO_CHARS = 6;
    static constexpr double NO_PLAYER_ALPHA = 0.6;
    static constexpr double GLOW_MARGIN = 6;        // units around a cached frame for the glow
    static constexpr const char* NOFOG = "nofog";   // dispatched on the avatar to lift its fogs
    static constexpr int SELFIE_SIZE = 200;

    // The local player's glow, and every other player's.
    static constexpr platform::GlowFilter ME_FILTER{0xFFFFFF, 1, 5, 5, 10};
    static constexpr platform::GlowFilter NOT_ME_FILTER{0x4F4F4F, 1, 2, 2, 8};
    // An eliminated player's figure: pale and half transparent.
    static platform::ColorTransform elimCT();

    // One row of the animation table.
    struct Animation {
        std::string_view name;
        int id;
        int plays;              // 0: endless
        std::string_view next;  // what follows; empty: nothing (endless, or holds its last frame)
    };
    // The row of a name, or null for a name that is no animation.
    static const Animation* animation(std::string_view name);
    static const std::vector<Animation>& animations();

    // A frame of the cache: the bitmap at (x, y) in units, and where the item goes.
    using CacheEntry = AvatarFrameCache::Entry;

    // Uniform in [0, 1): the blinks, random body colours and the greeting pick. Null
    // restores the default (a generator seeded per run).
    using RandomSource = std::function<double()>;
    static void setRandomSource(RandomSource source);
    static double random();

    // The greeting sound groups for a language at a local hour (0 to 23), drawn from with
    // equal chances.
    static std::vector<std::string> greetings(const std::string& language, int hour);

    explicit PlayerAvatar(PlayerPtr player = nullptr, double scale = 1, bool useCache = false,
                          std::string context = "");
    ~PlayerAvatar() override;

    const PlayerPtr& player() const { return player_; }
    void setPlayer(PlayerPtr player);

    double scale() const { return scale_; }
    bool useCache() const { return useCache_; }
    const std::string& context() const { return context_; }

    // The model, null until a player is shown; its evolution (1 to 11).
    const platform::MovieClipPtr& animator() const { return animator_; }
    unsigned currentEvol() const { return currentEvol_; }
    // The body colour in use (the player's, or a random one for a player without one).
    std::uint32_t bodyColor() const { return bodyColor_; }

    // The animation last started; in cached mode also its id and frame.
    const std::string& currentAnim() const { return currentAnim_; }
    int animId() const { return animId_; }
    int animFrame() const { return animFrame_; }

    const std::optional<std::string>& itemId() const { return itemId_; }
    const platform::BitmapPtr& itemBitmap() const { return itemBitmap_; }

    bool soundCoolDownOk() const { return soundCoolDownOk_; }

    platform::Point target() const { return target_; }
    void setTarget(platform::Point p) { target_ = p; }
    // At each arrival, with the avatar.
    Signal<PlayerAvatar&>& targetReached() { return targetReached_; }

    int jumps() const { return jumps_; }
    void setJumps(int v) { jumps_ = v; }
    int nextJumps() const { return nextJumps_; }

    const std::optional<platform::Point>& defaultPosition() const { return defaultPosition_; }
    void setDefaultPosition(std::optional<platform::Point> p) { defaultPosition_ = p; }

    bool fixed() const { return fixed_; }
    void setFixed(bool v) { fixed_ = v; }

    const std::shared_ptr<BoumFX>& boumFX() const { return boumFX_; }

    // The parts of the designed clip.
    const platform::MovieClipPtr& clip() const { return clip_; }
    const platform::MovieClipPtr& containerAnim() const { return containerAnim_; }
    const platform::MovieClipPtr& containerItem() const { return containerItem_; }
    const platform::MovieClipPtr& clipPseudo() const { return clipPseudo_; }
    const platform::DisplayObjectPtr& shadow() const { return shadow_; }

    // Rebuilds the model after a change of evolution or colour; re-applies colour, pseudo,
    // opacity and glow.
    void update();
    // Status decoration, worn item, eliminated tint.
    void updateStatus();
    // Puts that item on (nothing when it is already worn).
    void setItem(const std::string& id);
    // Takes the item off and forgets its id.
    void removeItem();
    // New scale; empties the frame cache.
    void setScale(double scale = 1);

    // Plays a named animation; a name that is no animation stops the figure where it is.
    void animate(const std::string& name = "wait");
    // Walks to (x, y) in `seconds` (none: "auto", the distance at WALK_SPEED; 0: at once),
    // running when `panic`. targetReached at arrival.
    void moveTo(double x, double y, std::optional<double> seconds = std::nullopt, bool panic = true);
    // An emote ("[happy]", "[angry]", "[bravo]", "[shame]", "[hello]") or a chat bubble.
    void say(const std::string& message, bool bSound = true, bool bRanking = false);
    // A points label at the avatar unless points is 0.
    void addPoints(int points);

    // The looks of the special questions.
    void glue();
    void boum();
    void ghost(bool active = true);
    void blind(bool active = true);

    void showPseudo();
    void hidePseudo();

    // A transparent picture of the figure in its pose, its origin at the centre.
    platform::BitmapDataPtr getSelfie(int width = SELFIE_SIZE, int height = SELFIE_SIZE, bool keepFilters = false);

    // Ends the avatar for good.
    void dispose();
    bool disposed() const { return disposed_; }

    // The frame cache: the entry of (id, frame) when drawn, and how many entries there are
    // (those of every avatar of the same look).
    const CacheEntry* cacheEntry(int id, int frame) const;
    std::size_t cacheSize() const;
    // The look the cached frames are drawn for, and its frames (in cached mode with a model).
    AvatarFrameCache::Look look() const;
    AvatarFrameCache::SheetPtr frameSheet();
    // Whether the model shows the player's evolution and colour as they are now.
    bool looksCurrent() const;
    // The avatar's origin in device pixels of the screen.
    platform::Point screenPosition() const;

    const char* kind() const override { return "PlayerAvatar"; }

private:
    void onAdded(platform::Event& e);
    void attachClip();
    void build();
    void dropModel();
    void applyColor();
    void applyGlow();
    void applyPseudo();
    platform::MovieClipPtr anim() const;
    const void* tweenKey() const;
    void stopMotion();
    void startAnimation(const std::string& name);
    void play(int id, int plays, std::string next);
    void startPass();
    void onPassEnd();
    void onDirectStep();
    void placeItemFromAnchor();
    int frameCount(int id);
    void setCachedFrame(double frame);
    void showCachedFrame(int frame);
    void clearCache();
    void cancelFootsteps();
    void footstep();
    void arrive();
    void endMute();
    void disposeBoum();

    PlayerPtr player_;
    double scale_ = 1;
    bool useCache_ = false;
    std::string context_;

    platform::MovieClipPtr clip_, containerAnim_, containerItem_, clipPseudo_;
    platform::DisplayObjectPtr shadow_;
    platform::MovieClipPtr animator_;
    unsigned currentEvol_ = 0;
    std::uint32_t bodyColor_ = 0;

    std::string currentAnim_;
    int baseId_ = 1;    // the animation asked for
    int animId_ = 1;    // the one playing this pass (a blink during "wait")
    int animFrame_ = 1;
    int playsLeft_ = 0;
    bool endless_ = false;
    std::string nextAnim_;

    std::optional<std::string> itemId_;
    platform::BitmapPtr itemBitmap_;
    platform::BitmapPtr cacheBitmap_;
    bool soundCoolDownOk_ = true;

    platform::Point target_{};
    Signal<PlayerAvatar&> targetReached_;
    int jumps_ = 0;
    int nextJumps_ = 0;
    std::optional<platform::Point> defaultPosition_;
    bool fixed_ = false;
    bool disposed_ = false;
    std::shared_ptr<BoumFX> boumFX_;

    AvatarFrameCache::SheetPtr sheet_;  // of the look shown; null until a frame is needed
    bool meGlow_ = false;
    std::uint32_t footstepTimer_ = 0;
    std::uint64_t motionTween_ = 0;
};

using PlayerAvatarPtr = std::shared_ptr<PlayerAvatar>;

}  // namespace zolkavra
