#pragma once
// A text box. Its width and height are the box's, not a scale. Line measures here
// are estimates from the font size; the text layout engine replaces them.
#include <string>

#include "DisplayObject.h"
#include "TextFormat.h"

namespace zolkavra::platform {

class TextField : public DisplayObject {
public:
    TextField();

    const std::string& text() const { return text_; }
    void setText(const std::string& t);
    // The HTML form last set, or the plain text when none was.
    std::string htmlText() const { return html_ ? htmlSource_ : text_; }
    void setHtmlText(const std::string& html);
    bool isHtml() const { return html_; }

    const TextFormat& defaultTextFormat() const { return defaultFormat_; }
    void setDefaultTextFormat(const TextFormat& f) { defaultFormat_ = f; touch(); }
    // Applies a format to the whole text.
    void setTextFormat(const TextFormat& f) { format_ = format_.merged(f); touch(); }
    TextFormat textFormat() const { return defaultFormat_.merged(format_); }
    std::uint32_t textColor() const { return textFormat().color.value_or(0); }
    void setTextColor(std::uint32_t c) { TextFormat f; f.color = c; setTextFormat(f); }

    double boxWidth() const { return boxW_; }
    double boxHeight() const { return boxH_; }
    void setBoxSize(double w, double h) { boxW_ = w; boxH_ = h; touch(); }

    bool multiline() const { return multiline_; }
    void setMultiline(bool v) { multiline_ = v; touch(); }
    bool wordWrap() const { return wordWrap_; }
    void setWordWrap(bool v) { wordWrap_ = v; touch(); }
    bool selectable() const { return selectable_; }
    void setSelectable(bool v) { selectable_ = v; }
    bool isInput() const { return input_; }
    void setInput(bool v) { input_ = v; }
    int maxChars() const { return maxChars_; }
    void setMaxChars(int n) { maxChars_ = n; }

    // Size of the laid-out text.
    virtual double textWidth() const;
    virtual double textHeight() const;
    virtual int numLines() const;

    // A text field's width and height size its box.
    void setWidth(double w) override { boxW_ = w; touch(); }
    void setHeight(double h) override { boxH_ = h; touch(); }
    Rect contentBounds() const override { return {0, 0, boxW_, boxH_}; }
    const char* kind() const override { return "TextField"; }

private:
    std::string text_, htmlSource_;
    bool html_ = false;
    TextFormat defaultFormat_, format_;
    double boxW_ = 100, boxH_ = 100;
    bool multiline_ = false, wordWrap_ = false, selectable_ = true, input_ = false;
    int maxChars_ = 0;
};

using TextFieldPtr = std::shared_ptr<TextField>;

}  // namespace zolkavra::platform
