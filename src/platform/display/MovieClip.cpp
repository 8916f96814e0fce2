/*
 * Plays a shared timeline: each timeline child has a slot, and its instance is made when the frame
 * enters the child's range and dropped when it leaves. Jumps, single steps and playback all end in
 * enterFrame, which sets the frame, brings the children in line and runs the frame's script last.
 * Frames count from 1. play registers the clip with the Stage, and each advancePlayback call moves
 * a playing clip on by one frame.
 */
#include "platform/display/MovieClip.h"

#include <algorithm>

#include "platform/core/PlatformLog.h"
#include "platform/display/Stage.h"

namespace zolkavra::platform {

namespace {
const std::vector<FrameLabel>& noLabels() {
    static const std::vector<FrameLabel> none;
    return none;
}
}  // namespace

MovieClip::MovieClip() = default;
MovieClip::~MovieClip() = default;

std::shared_ptr<MovieClip> MovieClip::create(std::shared_ptr<const Timeline> timeline) {
    auto mc = std::make_shared<MovieClip>();
    mc->timeline_ = std::move(timeline);
    // Has to come before enterFrame, which indexes slots_ by timeline child.
    if (mc->timeline_) mc->slots_.resize(mc->timeline_->children.size());
    // Done here and not in the constructor, because adding children needs a shared_ptr that
    // already owns the clip.
    mc->enterFrame(1);
    return mc;
}

// At least 1 even for an empty timeline, so that clamping a frame to 1..totalFrames() has a valid
// range.
int MovieClip::totalFrames() const { return timeline_ ? std::max(1, timeline_->totalFrames) : 1; }

const std::vector<FrameLabel>& MovieClip::currentLabels() const { return timeline_ ? timeline_->labels : noLabels(); }

// The label in force is the nearest one at or before the frame. With "up" on 1 and "over" on 10,
// frame 9 gives "up" and frame 12 gives "over"; the labels need not be sorted.
std::string MovieClip::currentLabel() const {
    std::string best;
    int bestFrame = 0;
    for (auto& l : currentLabels())
        if (l.frame <= frame_ && l.frame >= bestFrame) best = l.name, bestFrame = l.frame;
    return best;
}

std::string MovieClip::currentFrameLabel() const {
    for (auto& l : currentLabels())
        if (l.frame == frame_) return l.name;
    return {};
}

bool MovieClip::hasLabel(const std::string& label) const { return frameOfLabel(label) > 0; }

// 0 means not found, which works because frames start at 1.
int MovieClip::frameOfLabel(const std::string& label) const {
    for (auto& l : currentLabels())
        if (l.name == label) return l.frame;
    return 0;
}

void MovieClip::gotoAndStop(int frame) {
    // Cleared before the frame is entered, so a frame script that calls play() still has its way.
    playing_ = false;
    enterFrame(frame);
}

void MovieClip::gotoAndStop(const std::string& label) {
    int f = frameOfLabel(label);
    if (f == 0) platformWarning("[MovieClip::gotoAndStop] " + name() + " has no label " + label);
    gotoAndStop(f == 0 ? 1 : f);
}

void MovieClip::gotoAndPlay(int frame) {
    enterFrame(frame);
    play();
}

void MovieClip::gotoAndPlay(const std::string& label) {
    int f = frameOfLabel(label);
    if (f == 0) platformWarning("[MovieClip::gotoAndPlay] " + name() + " has no label " + label);
    gotoAndPlay(f == 0 ? 1 : f);
}

void MovieClip::play() {
    if (totalFrames() <= 1) return;
    playing_ = true;
    Stage::registerPlaying(std::static_pointer_cast<MovieClip>(shared_from_this()));
}

// Only the flag changes here; advancePlayback then does nothing until play() is called again.
void MovieClip::stop() { playing_ = false; }

void MovieClip::nextFrame() { gotoAndStop(std::min(frame_ + 1, totalFrames())); }

void MovieClip::prevFrame() { gotoAndStop(std::max(frame_ - 1, 1)); }

void MovieClip::addFrameScript(int frame, std::function<void()> script) {
    // The old entry goes first, so a frame has at most one script, and passing an empty function
    // just removes it.
    scripts_.erase(std::remove_if(scripts_.begin(), scripts_.end(), [&](auto& s) { return s.first == frame; }),
                   scripts_.end());
    if (script) scripts_.emplace_back(frame, std::move(script));
}

void MovieClip::advancePlayback() {
    if (!playing_) return;
    enterFrame(frame_ >= totalFrames() ? 1 : frame_ + 1);
}

// Searches upward from the expected place, then downward below it, so the hint affects only the
// speed, not whether the child is found.
int MovieClip::childIndexFrom(const DisplayObject* child, int from) const {
    const auto& kids = children();
    const int n = static_cast<int>(kids.size());
    from = std::clamp(from, 0, n);
    for (int i = from; i < n; ++i)
        if (kids[static_cast<std::size_t>(i)].get() == child) return i;
    for (int i = from - 1; i >= 0; --i)
        if (kids[static_cast<std::size_t>(i)].get() == child) return i;
    return -1;
}

void MovieClip::enterFrame(int frame) {
    ++entries_;
    frame = std::clamp(frame, 1, totalFrames());
    bool changed = frame != frame_;
    frame_ = frame;
    if (timeline_) {
        auto& kids = timeline_->children;
        // Each timeline child goes just above the shown timeline children before it: `at`
        // is the place above the highest of them so far. Found from there, a frame costs
        // in proportion to its children while they keep their order.
        int at = 0;
        // The timeline's order is the stacking order. Say A, B and C are timeline children and X
        // was added by code on top: with A, C, X shown, a frame that brings in B puts it at 1, C
        // is then found at 2, and X stays on top.
        for (std::size_t i = 0; i < kids.size(); ++i) {
            bool present = frame >= kids[i].firstFrame && frame <= kids[i].lastFrame;
            auto& inst = slots_[i];
            if (!present) {
                if (inst) {
                    // An instance that was moved to another parent is left there; only the slot
                    // forgets it.
                    int index = inst->parent().get() == this ? childIndexFrom(inst.get(), at) : -1;
                    if (index >= 0) {
                        // Removing a child below the insertion place shifts it down by one: with
                        // at 3 and index 1 removed, at becomes 2.
                        if (index < at) --at;
                        removeChildAt(index);
                    }
                    // The slot forgets the instance, so coming back into range makes a new one
                    // without the old one's state.
                    inst.reset();
                }
                continue;
            }
            if (!inst) {
                // makeFor is preferred since it receives the clip. When nothing is made the slot
                // stays empty, and the next enterFrame in range tries again.
                inst = kids[i].makeFor ? kids[i].makeFor(*this) : kids[i].make ? kids[i].make() : nullptr;
                if (!inst) continue;
                // A name set by the maker is kept. Naming comes before the add so that its
                // listeners can already read the name.
                if (inst->name().empty()) inst->setName(kids[i].name);
                addChildAt(inst, std::clamp(at, 0, numChildren()));
            }
            // Listeners of the add may have moved things: the index is looked up, not assumed.
            if (inst->parent().get() == this) at = std::max(at, childIndexFrom(inst.get(), at) + 1);
        }
    }
    if (changed) touch();
    // Runs even when the frame did not change, so going to the current frame repeats its script.
    for (auto& [f, script] : scripts_)
        if (f == frame) {
            auto s = script;  // the script may replace itself
            s();
            // The script may have changed scripts_, so the loop must not go on after it.
            break;
        }
}

}  // namespace zolkavra::platform
