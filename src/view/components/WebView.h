#pragma once
// A web page inside the app: the system's web view placed over the app's display below a
// 60-unit header (the designed clip mcWebView: background `bg` and `btnClose`). It goes
// on top of layer "popup"; only its close button closes it, the back key leaves it open.
// Several may be open at once, each above the last.
#include <memory>
#include <string>

#include "platform/display/MovieClip.h"
#include "platform/display/Sprite.h"

namespace zolkavra {

class WebView : public platform::Sprite {
public:
    // The header's height in design units; the page starts below it.
    static constexpr double HEADER_HEIGHT = 60;

    // Opens a web view on `url`; it lives on its layer until it is closed.
    static std::shared_ptr<WebView> open(const std::string& url);

    explicit WebView(std::string url);
    ~WebView() override;

    // Closes it: the button released, the page blanked, the native view gone, off its layer.
    // Once; later calls do nothing.
    void dispose();

    const std::string& url() const { return url_; }
    const platform::MovieClipPtr& clip() const { return clip_; }
    // The system's view while it is open, else 0.
    int nativeView() const { return nativeView_; }

    const char* kind() const override { return "WebView"; }

private:
    void show();
    void onAddedToStage(platform::Event& e);
    void layout();

    std::string url_;
    platform::MovieClipPtr clip_;
    platform::DisplayObjectPtr btnClose_;
    int nativeView_ = 0;
    bool disposed_ = false;
};

}  // namespace zolkavra
