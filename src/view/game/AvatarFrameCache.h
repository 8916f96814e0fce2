#pragma once
// The cached frames of the avatars, shared by every avatar of one look. A look is what a
// cached frame holds: the model of an evolution in a body colour with the local player's
// glow or the others', at a scale and at the device's zoom. The worn item and the
// eliminated tint are laid over the frame by the avatar and are no part of it.
//
// A look's sheet draws its frames with a model of its own the first time one of its avatars
// shows it or when a warm-up draws it ahead. The sheet lives while an avatar of the look or
// a warm-up holds it and is released, with all its bitmaps, with the last of them: the
// cache holds the looks on show and nothing once a match is over.
//
// The bitmaps of every look together stay within a budget of bytes: past it, the frames
// shown least recently are dropped, never one a display holds (on show) nor one asked for
// within the last RECENT_MS (the frames in play may so pass the budget for a while, rather
// than be drawn again and again), and are drawn again, the same, when next needed.
// Warm-ups only draw into room the budget leaves.
#include <chrono>
#include <compare>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/display/MovieClip.h"
#include "platform/render/BitmapData.h"

namespace zolkavra {

class AvatarFrameCache {
public:
    struct Look {
        unsigned evol = 1;
        std::uint32_t color = 0;
        bool me = false;  // the local player's glow
        double scale = 1;
        double zoom = 1;
        auto operator<=>(const Look&) const = default;
    };

    // A frame: the bitmap at (x, y) in units, and where the item goes.
    struct Entry {
        double x = 0, y = 0;
        platform::BitmapDataPtr bitmap;
        double itemX = 0, itemY = 0, itemRotation = 0, itemScale = 1;
        std::uint64_t used = 0;  // when last asked for, on the cache's clock
        double shownMs = 0;      // and on the app's
    };

    class Sheet {
    public:
        explicit Sheet(const Look& look);
        ~Sheet();
        Sheet(const Sheet&) = delete;
        Sheet& operator=(const Sheet&) = delete;

        const Look& look() const { return look_; }
        // The frames of an animation id (1 when the model lacks it).
        int frameCount(int id);
        // The entry of (id, frame), drawn now unless it was drawn before; the frame is
        // clamped to the animation's.
        const Entry& entry(int id, int frame);
        // The entry when drawn, else null.
        const Entry* find(int id, int frame) const;
        std::size_t size() const { return entries_; }
        std::size_t bytes() const { return bytes_; }

    private:
        friend class AvatarFrameCache;
        // Drops the bitmap of a drawn entry.
        void drop(Entry& e);

        Look look_;
        platform::MovieClipPtr model_;
        std::map<int, std::vector<Entry>> frames_;  // by animation id; index frame - 1
        std::map<int, int> counts_;
        std::size_t entries_ = 0, bytes_ = 0;
    };
    using SheetPtr = std::shared_ptr<Sheet>;

    // Draws ahead the frames of animations of sheets, a few each frame: `run` draws while
    // the frame's drawing (the avatars' own included) stays within its budget, and draws at
    // least one frame on a frame that drew none. Tasks (work that draws, such as building a
    // view of avatars ahead) come first, one on a frame that drew nothing else. Holds its
    // sheets until it is cleared or ends.
    class Warmer {
    public:
        // Frames of those animation ids (their first `frames`, or all for 0), after the
        // requests of a lower or the same rank and before those of a higher one. Draws only
        // while the budget has room.
        void add(SheetPtr sheet, std::vector<int> ids, int rank = 0, int frames = 0);
        void addTask(std::function<void()> task);
        // Returns whether work remains.
        bool run(double budgetMs);
        bool idle() const { return jobs_.empty() && tasks_.empty(); }
        void clear();

    private:
        struct Job {
            SheetPtr sheet;
            std::vector<int> ids;
            int frames = 0;
            int next = 1;  // the frame of ids.front() to draw next
        };
        std::multimap<int, Job> jobs_;  // by rank, then in order of arrival
        std::deque<std::function<void()>> tasks_;
    };

    // The sheet of a look, shared with every holder of the same look.
    static SheetPtr sheet(const Look& look);

    // The model of an evolution as a cached frame draws it, on its frame 1, `anim` stopped.
    static platform::MovieClipPtr makeModel(unsigned evol);
    // Tints the body parts of the model's `anim` in the colour.
    static void applyColor(const platform::MovieClip& model, std::uint32_t color);

    // The most bytes the bitmaps of every look may hold together, but for frames on show.
    // A 20-player match's frames in play take about as much; a smaller budget redraws its
    // walks at every question.
    static constexpr std::size_t DEFAULT_BUDGET = 64u << 20;
    static constexpr double RECENT_MS = 2000;
    static void setBudget(std::size_t bytes);
    static std::size_t budget();
    // Whether a warm-up may draw: the budget has room left.
    static bool hasRoom();

    // What the cache holds now, over every live look.
    static std::size_t sheets();
    static std::size_t entries();
    static std::size_t bytes();
    // Frames drawn since the start and the milliseconds they took, and the milliseconds
    // drawing took since the last warm-up run (the share of the frame in progress).
    static std::uint64_t draws();
    // Frames dropped to keep to the budget since the start.
    static std::uint64_t evictions();
    static double drawnMs();
    static double drawnSinceRunMs();

private:
    // Drops the frames shown least recently, but those on show and `keep`, down to below
    // the budget.
    static void evict(const Entry* keep);
};

}  // namespace zolkavra
