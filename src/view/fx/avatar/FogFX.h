#pragma once
// A fog over an object (the avatar of a blinded player) that follows it every frame,
// fading in from transparent in 1 s. When the object dispatches "nofog" it fades out in
// 1 s and goes; when the object ends (or is gone) it goes at once.
#include <memory>

#include "platform/core/Event.h"
#include "view/fx/avatar/AvatarFX.h"

namespace zolkavra {

class FogFX : public AvatarFX {
public:
    static constexpr const char* NOFOG = "nofog";
    static constexpr double FADE_SECONDS = 1;
    static std::shared_ptr<FogFX> create(const platform::DisplayObjectPtr& target);
    void dispose() override;
    const char* kind() const override { return "FogFX"; }

private:
    void follow();
    void onNoFog(platform::Event& e);
    void onTargetGone(platform::Event& e);
    void stopListening();
    std::weak_ptr<platform::DisplayObject> target_;
};

}  // namespace zolkavra
