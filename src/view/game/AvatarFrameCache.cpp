/*
 * Renders avatar animation frames into bitmaps and shares them among avatars of the same look.
 * sheet() hands out one Sheet per Look through a registry of weak pointers, so the holders of a
 * sheet decide how long it lives. entry() poses the sheet's own model, draws it and keeps the
 * bitmap, which later calls return as it is. Counters common to the sheets add up the drawing
 * time, and Warmer::run() reads the part since its previous run to decide how much it may still
 * draw ahead.
 */
#include "view/game/AvatarFrameCache.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/assets/Assets.h"
#include "platform/display/ColorTransform.h"
#include "view/game/PlayerAvatar.h"

namespace zolkavra {

using namespace platform;

namespace {

struct Totals {
    // Weak, so the registry keeps no sheet alive; a sheet's destructor removes its slot.
    std::map<AvatarFrameCache::Look, std::weak_ptr<AvatarFrameCache::Sheet>> looks;
    std::size_t entries = 0, bytes = 0;
    std::uint64_t draws = 0;
    double totalMs = 0, sinceRunMs = 0;
};

// Never destroyed: the sheets of avatars held by statics end after it.
Totals& totals() {
    static auto* t = new Totals;
    return *t;
}

// The position of obj's origin in the coordinates of space (both in one tree).
Point originIn(const DisplayObject& obj, const DisplayObject& space) {
    return space.globalToLocal(obj.localToGlobal({0, 0}));
}

MovieClipPtr animOf(const MovieClip& model) { return model.getChild<MovieClip>("anim"); }

}  // namespace

// An evolution without an asset gives an empty clip instead of null, so callers need no test;
// without an `anim` its frames become empty bitmaps.
MovieClipPtr AvatarFrameCache::makeModel(unsigned evol) {
    auto model = Assets::create<MovieClip>("mcAvatar" + std::to_string(evol));
    if (!model) model = std::make_shared<MovieClip>();
    model->gotoAndStop(1);
    if (auto a = animOf(*model)) a->stop();
    return model;
}

// The tint goes to the `clipShape` inside a part, so whatever else the part holds keeps its
// designed colours.
void AvatarFrameCache::applyColor(const MovieClip& model, std::uint32_t color) {
    auto a = animOf(model);
    if (!a) return;
    ColorTransform ct;
    ct.setColor(color);
    for (const auto& part : a->children())
        if (auto c = std::dynamic_pointer_cast<DisplayObjectContainer>(part))
            if (auto shape = c->getChildByName("clipShape")) shape->setColorTransform(ct);
}

// ---- a look's sheet ----------------------------------------------------------------------

AvatarFrameCache::Sheet::Sheet(const Look& look) : look_(look), model_(makeModel(look.evol)) {
    applyColor(*model_, look_.color);
    model_->setGlows({look_.me ? PlayerAvatar::ME_FILTER : PlayerAvatar::NOT_ME_FILTER});
}

AvatarFrameCache::Sheet::~Sheet() {
    auto& t = totals();
    t.entries -= entries_;
    t.bytes -= bytes_;
    // This sheet's weak pointer has expired by now; the test spares a slot that already points to
    // a live sheet of the same look.
    if (auto it = t.looks.find(look_); it != t.looks.end() && it->second.expired()) t.looks.erase(it);
}

int AvatarFrameCache::Sheet::frameCount(int id) {
    if (auto it = counts_.find(id); it != counts_.end()) return it->second;
    // An animation id is a frame number of the model, and going there brings in the `anim` clip
    // whose length is counted. The count is kept, so later calls leave the model's pose alone.
    if (model_->currentFrame() != id) model_->gotoAndStop(id);
    auto a = animOf(*model_);
    const int frames = a ? std::max(1, a->totalFrames()) : 1;
    counts_[id] = frames;
    return frames;
}

const AvatarFrameCache::Entry* AvatarFrameCache::Sheet::find(int id, int frame) const {
    auto it = frames_.find(id);
    if (it == frames_.end() || frame < 1 || frame > static_cast<int>(it->second.size())) return nullptr;
    const Entry& e = it->second[static_cast<std::size_t>(frame - 1)];
    return e.bitmap ? &e : nullptr;
}

int AvatarFrameCache::Sheet::firstMissing(int id) {
    const int frames = frameCount(id);
    for (int f = 1; f <= frames; ++f)
        if (!find(id, f)) return f;
    // Frames start at 1, which leaves 0 free to mean that none is missing.
    return 0;
}

const AvatarFrameCache::Entry& AvatarFrameCache::Sheet::entry(int id, int frame) {
    const int frames = frameCount(id);
    frame = std::clamp(frame, 1, frames);
    auto& entries = frames_[id];
    // Resizes on the first request for an id alone, since frameCount() keeps its answer;
    // references handed out earlier therefore stay valid.
    if (entries.size() != static_cast<std::size_t>(frames)) entries.resize(static_cast<std::size_t>(frames));
    Entry& e = entries[static_cast<std::size_t>(frame - 1)];
    if (e.bitmap) return e;

    const auto start = std::chrono::steady_clock::now();
    auto& t = totals();
    ++t.draws;
    ++entries_;
    ++t.entries;
    if (model_->currentFrame() != id) model_->gotoAndStop(id);
    auto a = animOf(*model_);
    const double scale = look_.scale;
    // A non-null bitmap marks the entry as drawn. Setting an empty one first means a frame that
    // can't be drawn isn't tried again at every request.
    e.bitmap = std::make_shared<BitmapData>(0, 0);
    if (a && scale > 0 && std::isfinite(scale)) {
        a->gotoAndStop(frame);
        // Tinted again after the move, as this frame may bring in parts the earlier tint didn't
        // reach.
        applyColor(*model_, look_.color);

        // Room for the glow on every side; whole units on the left and top.
        const Rect b = a->getBounds(model_.get());
        // Divided by the scale because the drawing below multiplies by it again: a margin of 8 at
        // scale 0.5 is 16 model units here and 8 once scaled.
        const double margin = PlayerAvatar::GLOW_MARGIN / scale;
        const double left = std::floor(b.x - margin), top = std::floor(b.y - margin);
        const double right = b.right() + margin, bottom = b.bottom() + margin;
        // k leads to bitmap pixels, while the entry's positions use the scale alone. At scale 0.5
        // and zoom 2, a left edge of -40 gives a draw offset of 40 pixels and x = -20.
        const double k = scale * look_.zoom;
        const double w = std::ceil((right - left) * k), h = std::ceil((bottom - top) * k);
        if (BitmapData::fits(w, h)) {
            e.bitmap = std::make_shared<BitmapData>(static_cast<int>(w), static_cast<int>(h), true);
            e.bitmap->draw(*model_, Matrix{k, 0, 0, k, -left * k, -top * k}, nullptr, true);
        }
        e.x = left * scale;
        e.y = top * scale;

        auto body = a->getChild<DisplayObjectContainer>("body");
        // Without a `body` or its `c_item` the item keeps the Entry defaults: the origin, no
        // rotation, scale 1.
        if (auto anchor = body ? body->getChildByName("c_item") : nullptr) {
            const Point at = originIn(*anchor, *model_);
            e.itemX = at.x * scale;
            e.itemY = at.y * scale;
            e.itemRotation = body->rotation();
            e.itemScale = anchor->scaleX();
        }
    }
    const std::size_t size = static_cast<std::size_t>(e.bitmap->width()) * static_cast<std::size_t>(e.bitmap->height()) * 4;
    bytes_ += size;
    t.bytes += size;
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    t.sinceRunMs += ms;
    t.totalMs += ms;
    return e;
}

// ---- the registry ------------------------------------------------------------------------

AvatarFrameCache::SheetPtr AvatarFrameCache::sheet(const Look& look) {
    auto& slot = totals().looks[look];
    // A new slot and one whose sheet has gone both fail to lock, and both get a fresh sheet.
    if (auto s = slot.lock()) return s;
    auto s = std::make_shared<Sheet>(look);
    slot = s;
    return s;
}

std::size_t AvatarFrameCache::sheets() { return totals().looks.size(); }
std::size_t AvatarFrameCache::entries() { return totals().entries; }
std::size_t AvatarFrameCache::bytes() { return totals().bytes; }
std::uint64_t AvatarFrameCache::draws() { return totals().draws; }
double AvatarFrameCache::drawnMs() { return totals().totalMs; }
double AvatarFrameCache::drawnSinceRunMs() { return totals().sinceRunMs; }

// ---- warm-up -----------------------------------------------------------------------------

void AvatarFrameCache::Warmer::add(SheetPtr sheet, std::vector<int> ids, int rank) {
    if (sheet && !ids.empty()) jobs_.emplace(rank, Job{std::move(sheet), std::move(ids)});
}

void AvatarFrameCache::Warmer::addTask(std::function<void()> task) {
    if (task) tasks_.push_back(std::move(task));
}

void AvatarFrameCache::Warmer::clear() {
    jobs_.clear();
    tasks_.clear();
}

bool AvatarFrameCache::Warmer::run(double budgetMs) {
    auto& t = totals();
    // What the frame drew before this run counts against the budget; a frame that drew
    // nothing yet may draw one frame however long it takes.
    double spent = t.sinceRunMs;
    bool first = spent <= 0;
    if (first && !tasks_.empty()) {
        auto task = std::move(tasks_.front());
        // Taken off the queue before it runs, so the task may add others.
        tasks_.pop_front();
        task();
        t.sinceRunMs = 0;
        return !idle();
    }
    while (!jobs_.empty() && (first || spent < budgetMs)) {
        Job& job = jobs_.begin()->second;
        int missing = 0;
        // Ids with nothing left to draw fall off the front; `missing` ends as the first undrawn
        // frame of the id that stays.
        while (!job.ids.empty() && (missing = job.sheet->firstMissing(job.ids.front())) == 0)
            job.ids.erase(job.ids.begin());
        if (job.ids.empty()) {
            jobs_.erase(jobs_.begin());
            continue;
        }
        const double before = t.sinceRunMs;
        job.sheet->entry(job.ids.front(), missing);
        // entry() adds its time to sinceRunMs, so the difference is the cost of this draw. With 3
        // ms spent of a budget of 4, one more draw of 2 ms brings it to 5 and ends the loop.
        spent += t.sinceRunMs - before;
        first = false;
    }
    t.sinceRunMs = 0;
    return !idle();
}

}  // namespace zolkavra
