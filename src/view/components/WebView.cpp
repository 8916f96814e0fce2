/*
 * Places the system's web view over the app and ties its life to a sprite on the popup layer. The
 * native view is created in layout(), which waits until the sprite is on the stage, because its
 * rectangle comes from the stage size. dispose() takes everything down in order, and the
 * destructor covers a view that was never closed.
 */
#include "view/components/WebView.h"

#include "foundation/timer/Updater.h"
#include "foundation/ui/Button.h"
#include "foundation/ui/Layer.h"
#include "foundation/ui/Screen.h"
#include "foundation/utils/Log.h"
#include "platform/assets/Assets.h"
#include "platform/display/Stage.h"
#include "platform/runtime/WebViewService.h"

namespace zolkavra {

using namespace platform;

std::shared_ptr<WebView> WebView::open(const std::string& url) {
    auto view = std::make_shared<WebView>(url);
    view->show();
    return view;
}

WebView::WebView(std::string url) : url_(std::move(url)) {
    // The query may carry an access token: the link is logged without it.
    Log::debug("[WebView::WebView]", url_.substr(0, url_.find('?')));
}

// dispose() sets the handle to 0, so a closed view is not released a second time here.
WebView::~WebView() {
    // A view dropped without being closed still takes the system's view away.
    if (nativeView_) WebViewService::dispose(nativeView_);
}

// Runs after construction because shared_from_this() needs an owning shared_ptr. With no popup
// layer the sprite stays unattached and no native view is made.
void WebView::show() {
    clip_ = Assets::create<MovieClip>("mcWebView");
    if (!clip_) clip_ = std::make_shared<MovieClip>();
    addChild(clip_);
    btnClose_ = clip_->getChildByName("btnClose");
    Button::setup(btnClose_, fn(this, &WebView::dispose));
    auto layer = Layer::getLayer("popup");
    if (!layer) {
        Log::error("[WebView::WebView]", "no layer popup");
        return;
    }
    layer->addChild(shared_from_this());
    if (isOnStage()) layout();
    else addEventListener(Event::ADDED_TO_STAGE, fn(this, &WebView::onAddedToStage));
}

// Listens once: a later return to the stage must not create a second native view over the first
// handle.
void WebView::onAddedToStage(Event&) {
    removeEventListener(Event::ADDED_TO_STAGE, fn(this, &WebView::onAddedToStage));
    if (!disposed_) layout();
}

void WebView::layout() {
    Screen::fillWidth(clip_->getChildByName("bg"), false);
    Screen::attach(btnClose_, Screen::TOP_RIGHT, 30, 30);

    Stage* stage = Updater::stage();
    if (!stage) stage = this->stage();
    // The header is in design units and the view port in stage pixels: at zoom 2 the page starts
    // at 120, and a stage 1000 high leaves it 880.
    const double top = HEADER_HEIGHT * Screen::zoom();
    nativeView_ = WebViewService::create();
    WebViewService::setOnStage(nativeView_, true);
    WebViewService::setViewPort(nativeView_, {0, top, stage->stageWidth(), stage->stageHeight() - top});
    WebViewService::loadURL(nativeView_, url_);
}

// The flag is set first, so a call made during the teardown returns at once. Dropping the stage
// listener keeps a view closed early from laying itself out later.
void WebView::dispose() {
    if (disposed_) return;
    disposed_ = true;
    removeEventListener(Event::ADDED_TO_STAGE, fn(this, &WebView::onAddedToStage));
    Button::release(btnClose_);
    if (nativeView_) {
        WebViewService::loadURL(nativeView_, WebViewService::BLANK);
        WebViewService::setOnStage(nativeView_, false);
        WebViewService::dispose(nativeView_);
        nativeView_ = 0;
    }
    // The layer may be the last owner: keep this alive until the end of the call.
    auto self = shared_from_this();
    if (auto p = parent()) p->removeChild(self);
}

}  // namespace zolkavra
