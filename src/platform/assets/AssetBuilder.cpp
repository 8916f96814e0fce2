/*
 * Turns checked descriptions into live display objects by recursion: build makes one object and
 * applies its properties, and buildChild wraps it for a named child, nested or looked up through
 * Assets::create. All of it shares one static state, holding the stack of asset names, the object
 * count and the depth, so the bounds cover the whole tree and not each asset. Scope and Standing
 * push names and pop them on destruction; whichever finds the stack empty resets the counters.
 * Nothing locks this state, so building must stay on one thread.
 */
#include "platform/assets/AssetBuilder.h"

#include <algorithm>
#include <set>

#include "platform/assets/Assets.h"
#include "platform/core/PlatformLog.h"
#include "platform/display/MovieClip.h"
#include "platform/display/Shape.h"
#include "platform/display/Sprite.h"
#include "platform/text/TextField.h"

namespace zolkavra::platform {

namespace {

// The counters are reset when the next build starts, not when one ends, so they can still be read
// after the outermost asset has left the stack.
struct BuildState {
    std::vector<std::string> stack;  // the assets being built, outermost first
    std::size_t objects = 0;         // made since the outermost began
    int depth = 0;                   // of the object being built, in the tree
    // Messages already sent. The set is not emptied between builds, so a text is reported once for
    // the life of the process.
    std::set<std::string> reported;
    // The frame entry whose children were built last outside any create(), and the
    // objects they made: the children of one entry share one count.
    std::weak_ptr<const DisplayObject> entryClip;
    std::uint64_t entry = 0;
    std::size_t entryObjects = 0;
};

BuildState& state() {
    static BuildState s;
    return s;
}

void reportOnce(const std::string& text) {
    if (state().reported.insert(text).second) platformError(text);
}

// Stands `assets` on the stack for its lifetime; the first of a build starts it at `depth`,
// counting objects from `objects`.
class Standing {
public:
    Standing(const std::vector<std::string>& assets, int depth, std::size_t objects) {
        auto& s = state();
        // Only an empty stack sets the counters, so this test has to come before the names are
        // pushed. Inside a running build they go on counting.
        if (s.stack.empty()) s.objects = objects, s.depth = depth;
        for (auto& a : assets) s.stack.push_back(a);
        count_ = assets.size();
    }
    ~Standing() {
        // Drops as many names as were pushed, which is right only while these objects are
        // destroyed in reverse order of their making.
        auto& s = state().stack;
        s.resize(s.size() - count_);
    }
    Standing(const Standing&) = delete;
    Standing& operator=(const Standing&) = delete;

private:
    std::size_t count_;
};

}  // namespace

const std::vector<std::string>& AssetBuilder::building() { return state().stack; }

bool AssetBuilder::isBuilding(const std::string& asset) {
    auto& s = state().stack;
    return std::find(s.begin(), s.end(), asset) != s.end();
}

AssetBuilder::Scope::Scope(const std::string& asset) {
    auto& s = state();
    if (s.stack.empty()) s.objects = 0, s.depth = 0;
    s.stack.push_back(asset);
}
AssetBuilder::Scope::~Scope() { state().stack.pop_back(); }

void AssetBuilder::draw(Graphics& g, const std::vector<AssetDraw>& items) {
    if (items.empty()) return;
    for (auto& d : items) {
        // Fill and line are both set or cleared for each item, so that none is drawn with the
        // style of the one before.
        if (d.fill) g.beginFill(*d.fill, d.fillAlpha);
        else g.endFill();
        if (d.stroke) g.lineStyle(d.strokeWidth, *d.stroke, d.strokeAlpha);
        else g.lineStyle(-1);
        switch (d.shape) {
            case AssetDraw::Shape::Rect: g.drawRect(d.x, d.y, d.width, d.height); break;
            // The corner is passed as a full width, not a radius: a radius of 8 goes in as 16.
            case AssetDraw::Shape::RoundRect: g.drawRoundRect(d.x, d.y, d.width, d.height, 2 * d.radius); break;
            case AssetDraw::Shape::Ellipse: g.drawEllipse(d.x, d.y, d.width, d.height); break;
            case AssetDraw::Shape::Polygon:
                // Needs at least one point; the parser refuses polygons with fewer than two.
                g.moveTo(d.points.front().x, d.points.front().y);
                for (std::size_t i = 1; i < d.points.size(); ++i) g.lineTo(d.points[i].x, d.points[i].y);
                if (d.closed) g.lineTo(d.points.front().x, d.points.front().y);
                break;
        }
    }
    g.endFill();
    g.lineStyle(-1);
}

void AssetBuilder::apply(DisplayObject& obj, const AssetProps& p) {
    if (p.frame)
        if (auto* mc = dynamic_cast<MovieClip*>(&obj)) mc->gotoAndStop(*p.frame);
    if (p.x) obj.setX(*p.x);
    if (p.y) obj.setY(*p.y);
    if (p.scaleX) obj.setScaleX(*p.scaleX);
    if (p.scaleY) obj.setScaleY(*p.scaleY);
    if (p.rotation) obj.setRotation(*p.rotation);
    // After the scale, so that a size given here wins.
    if (p.width) obj.setWidth(*p.width);
    if (p.height) obj.setHeight(*p.height);
    if (p.alpha) obj.setAlpha(*p.alpha);
    if (p.visible) obj.setVisible(*p.visible);
    if (p.mouseEnabled) obj.setMouseEnabled(*p.mouseEnabled);
    if (p.mouseChildren)
        if (auto* c = dynamic_cast<DisplayObjectContainer*>(&obj)) c->setMouseChildren(*p.mouseChildren);
}

DisplayObjectPtr AssetBuilder::build(const AssetNode& node) {
    auto& st = state();
    const std::string top = st.stack.empty() ? node.asset : st.stack.front();
    // Tested before the increment, so depths 0 to 63 build and the next level gets a placeholder.
    // It is an empty clip, not null, because callers use the result without a check.
    if (st.depth >= MAX_DEPTH) {
        reportOnce("[Assets::create] " + top + ": more than " + std::to_string(MAX_DEPTH) + " levels deep in " +
                   node.asset + ": the inner part is left empty");
        return std::make_shared<MovieClip>();
    }
    if (st.objects >= MAX_OBJECTS) {
        reportOnce("[Assets::create] " + top + ": more than " + std::to_string(MAX_OBJECTS) +
                   " objects in one tree: the rest is left empty");
        return std::make_shared<MovieClip>();
    }
    ++st.objects;
    ++st.depth;
    // Restores the depth on every way out, exceptions included. The object count is not taken
    // back, since it counts everything made in the tree.
    struct Leave {
        ~Leave() { --state().depth; }
    } leave;

    DisplayObjectPtr obj;
    switch (node.kind) {
        case AssetNode::Kind::Clip:
        case AssetNode::Kind::Button: {
            auto mc = MovieClip::create(node.timeline);
            draw(mc->graphics(), node.draw);
            mc->setButtonMode(node.buttonMode);
            obj = mc;
            break;
        }
        case AssetNode::Kind::Sprite: {
            auto s = std::make_shared<Sprite>();
            draw(s->graphics(), node.draw);
            s->setButtonMode(node.buttonMode);
            for (auto& c : node.children) s->addChild(buildChild(c, node.asset));
            obj = s;
            break;
        }
        case AssetNode::Kind::Shape: {
            auto s = std::make_shared<Shape>();
            draw(s->graphics(), node.draw);
            obj = s;
            break;
        }
        case AssetNode::Kind::Text: {
            auto tf = std::make_shared<TextField>();
            tf->setBoxSize(node.width, node.height);
            tf->setDefaultTextFormat(node.format);
            tf->setMultiline(node.multiline);
            tf->setWordWrap(node.wordWrap);
            tf->setInput(node.input);
            tf->setSelectable(node.selectable);
            tf->setMaxChars(node.maxChars);
            if (node.html) tf->setHtmlText(node.text);
            else tf->setText(node.text);
            obj = tf;
            break;
        }
    }
    apply(*obj, node.props);
    // Comes after apply, whose gotoAndStop would otherwise leave the clip stopped.
    if (node.play)
        if (auto mc = std::dynamic_pointer_cast<MovieClip>(obj)) mc->play();
    return obj;
}

DisplayObjectPtr AssetBuilder::buildChild(const AssetChild& child, const std::string& owner, const MovieClip* in) {
    // A frame entered later builds its children outside any create(). The clip's place in
    // the tree stands in for the build around it: the assets of the clips around it are
    // on the stack, so that none can come back inside, and the depth counts from there.
    // The children of one frame entry share one count of objects.
    auto& st = state();
    const bool later = st.stack.empty() && in;
    std::vector<std::string> around;
    int depth = 0;
    std::size_t objects = 0;
    if (later) {
        // Owns the parent just reached while the raw pointer walks up from it. For a clip directly
        // under a root the loop runs twice, so depth is 2.
        std::shared_ptr<const DisplayObject> hold;
        for (const DisplayObject* o = in; o; hold = o->parent(), o = hold.get(), ++depth)
            if (auto* mc = dynamic_cast<const MovieClip*>(o); mc && mc->timeline() && !mc->timeline()->asset.empty())
                around.insert(around.begin(), mc->timeline()->asset);
        // The weak pointer yields null once its clip is gone, so a new clip at the same address
        // does not inherit the old count. If the first child of an entry made 12 objects, the
        // second starts from 12.
        if (st.entryClip.lock().get() == in && st.entry == in->frameEntries()) objects = st.entryObjects;
        st.entryClip = in->weak_from_this();
        st.entry = in->frameEntries();
    }
    // The owner is pushed only if neither the clips around nor the running build already name it.
    if (std::find(around.begin(), around.end(), owner) == around.end() && !isBuilding(owner)) around.push_back(owner);
    Standing standing(around, depth, objects);
    DisplayObjectPtr obj = child.node ? build(*child.node) : Assets::create(child.ref);
    if (later) st.entryObjects = st.objects;
    obj->setName(child.name);
    // A nested description had its properties applied in build; a reference gets its overrides
    // here, on top of what the asset set for itself.
    if (!child.node) apply(*obj, child.overrides);
    return obj;
}

}  // namespace zolkavra::platform
