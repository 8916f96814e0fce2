/*
 * Gives the effects their common life: a stopped clip as child, a place on a layer, a frame tween
 * and a one-time removal. putOn calls shared_from_this, so an effect must already be owned by a
 * shared_ptr when it goes on its layer; the position helpers divide device pixels by the zoom to
 * get layer units.
 */
#include "view/fx/avatar/AvatarFX.h"

#include <random>

#include "foundation/ui/Layer.h"
#include "foundation/ui/Screen.h"
#include "platform/assets/Assets.h"
#include "platform/tween/Tween.h"

namespace zolkavra {

using namespace platform;

namespace {
AvatarFX::RandomSource& randomSource() {
    static AvatarFX::RandomSource source;
    return source;
}
}  // namespace

void AvatarFX::setRandomSource(RandomSource source) { randomSource() = std::move(source); }

double AvatarFX::random() {
    // An empty source tests false and falls through to the engine, which is seeded once, at its
    // first draw.
    if (auto& source = randomSource()) return source();
    static std::mt19937_64 engine{std::random_device{}()};
    return std::uniform_real_distribution<double>(0, 1)(engine);
}

void AvatarFX::setClip(const std::string& asset) { setClip(Assets::create<MovieClip>(asset)); }

void AvatarFX::setClip(MovieClipPtr clip) {
    if (clip_) removeChild(clip_);
    // A null clip becomes an empty one, because framesSeconds and playFrames use clip_ without a
    // check.
    clip_ = clip ? std::move(clip) : std::make_shared<MovieClip>();
    clip_->stop();
    addChild(clip_);
}

void AvatarFX::putOn(const std::string& name, const std::string& fallback) {
    if (auto layer = Layer::getLayer(name, fallback)) layer->addChild(shared_from_this());
}

void AvatarFX::placeAt(double screenX, double screenY) {
    setX(screenX / Screen::zoom());
    setY(screenY / Screen::zoom());
}

Point AvatarFX::unitsOf(const DisplayObject& target) {
    const Point p = target.localToGlobal({0, 0});
    return {p.x / Screen::zoom(), p.y / Screen::zoom()};
}

// FPS is a double, so fractions survive: 45 frames give 1.5 s.
double AvatarFX::framesSeconds() const { return clip_->totalFrames() / FPS; }

void AvatarFX::playFrames(double seconds, Ease ease, Fn<void()> done) {
    Tween::to(clip_, seconds, {.frame = static_cast<double>(clip_->totalFrames()), .ease = ease, .onComplete = done});
}

void AvatarFX::dispose() {
    if (disposed_) return;
    disposed_ = true;
    Tween::killTweensOf(static_cast<const DisplayObject*>(this));
    if (clip_) Tween::killTweensOf(clip_);
    if (auto p = parent()) {
        auto self = shared_from_this();  // the layer may hold the last reference
        p->removeChild(self);
    }
}

}  // namespace zolkavra
