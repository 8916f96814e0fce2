#pragma once
// A sprite with numbered frames (from 1), frame labels, and children that the
// timeline puts on some frames only. A timeline child keeps its instance while the
// playhead stays within its frames; children added by code are left alone.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/display/Sprite.h"

namespace zolkavra::platform {

struct FrameLabel {
    std::string name;
    int frame = 1;
};

class MovieClip;

struct TimelineChild {
    std::string name;
    int firstFrame = 1;
    int lastFrame = 1;  // inclusive
    std::function<DisplayObjectPtr()> make;
    // Used instead of make when set: told the clip the child is made for, so that it can
    // look at the clip's place in the tree.
    std::function<DisplayObjectPtr(const MovieClip&)> makeFor = nullptr;
};

struct Timeline {
    // The designed asset it describes; empty for a timeline made in code.
    std::string asset;
    int totalFrames = 1;
    std::vector<FrameLabel> labels;
    // In stacking order, bottom first.
    std::vector<TimelineChild> children;
};

class MovieClip : public Sprite {
public:
    MovieClip();
    ~MovieClip() override;
    // A clip over a timeline, standing on frame 1.
    static std::shared_ptr<MovieClip> create(std::shared_ptr<const Timeline> timeline);

    int currentFrame() const { return frame_; }
    int totalFrames() const;
    // The label at the current frame or the nearest before it; empty when none.
    std::string currentLabel() const;
    // The label exactly at the current frame; empty when none.
    std::string currentFrameLabel() const;
    const std::vector<FrameLabel>& currentLabels() const;
    // The timeline it plays; null for a clip made without one.
    const std::shared_ptr<const Timeline>& timeline() const { return timeline_; }
    // How many times the playhead entered a frame, so that the makers of a frame's
    // children can tell one entry from the next.
    std::uint64_t frameEntries() const { return entries_; }
    bool hasLabel(const std::string& label) const;
    // Frame of a label, or 0 when the clip lacks it.
    int frameOfLabel(const std::string& label) const;

    void gotoAndStop(int frame);
    // A label that the clip lacks falls back to frame 1.
    void gotoAndStop(const std::string& label);
    void gotoAndPlay(int frame);
    void gotoAndPlay(const std::string& label);
    void play();
    void stop();
    void nextFrame();
    void prevFrame();
    bool isPlaying() const { return playing_; }

    // Runs when the playhead enters the frame (by playing or by a goto). One script per frame.
    void addFrameScript(int frame, std::function<void()> script);

    // One step of playback; the stage calls it for playing clips on stage.
    void advancePlayback();
    const char* kind() const override { return "MovieClip"; }

private:
    void enterFrame(int frame);
    // The index of a child, looked for from `from` on first: where the next timeline
    // child stands while they keep their order. -1 when it is not a child.
    int childIndexFrom(const DisplayObject* child, int from) const;
    std::shared_ptr<const Timeline> timeline_;
    std::vector<DisplayObjectPtr> slots_;  // instance per timeline child while in its frames
    std::vector<std::pair<int, std::function<void()>>> scripts_;
    int frame_ = 1;
    std::uint64_t entries_ = 0;
    bool playing_ = false;
};

using MovieClipPtr = std::shared_ptr<MovieClip>;

}  // namespace zolkavra::platform
