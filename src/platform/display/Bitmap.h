/*
 * Puts shared pixel data on the display tree: the object's content size is the size of the data in
 * pixels, and position and scale come from DisplayObject.
 */
#pragma once
#include "platform/render/BitmapData.h"
#include "platform/display/DisplayObject.h"

namespace zolkavra::platform {

// A display object showing a bitmap; several may share one BitmapData.
class Bitmap : public DisplayObject {
public:
    explicit Bitmap(BitmapDataPtr data = nullptr, bool smoothing = false)
        : data_(std::move(data)), smoothing_(smoothing) {}

    const BitmapDataPtr& bitmapData() const { return data_; }
    // Replacing the pointer is what marks the bitmap dirty; drawing into the same BitmapData does
    // not pass through here.
    void setBitmapData(BitmapDataPtr d) {
        data_ = std::move(d);
        touch();
    }
    bool smoothing() const { return smoothing_; }
    void setSmoothing(bool s) {
        smoothing_ = s;
        touch();
    }

    Rect contentBounds() const override {
        // Without pixels the content has no extent. Otherwise one pixel is one unit before
        // scaling, so a 200 x 100 image at scaleX 2 has a width() of 400.
        if (!data_ || data_->empty()) return {};
        return {0, 0, static_cast<double>(data_->width()), static_cast<double>(data_->height())};
    }
    const char* kind() const override { return "Bitmap"; }

private:
    BitmapDataPtr data_;
    bool smoothing_;
};

using BitmapPtr = std::shared_ptr<Bitmap>;

}  // namespace zolkavra::platform
