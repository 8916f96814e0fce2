#pragma once
// A text box. Its width and height are the box's, not a scale. The text is laid out by
// the text layout engine inside a gutter of 2 units on each side, once per change of
// text, format or box, and measured from that layout.
//
// Character indices count Unicode code points of the text. An input field takes keys
// while it has the stage's focus (a press on it gives it the focus): printable
// characters, Backspace, Delete, Enter (a line break in a multi-line field), the
// arrows, Home and End; `typeText` puts a whole text in as typing would. Every edit
// respects maxChars and dispatches a bubbling CHANGE event.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/display/DisplayObject.h"
#include "platform/text/TextFormat.h"
#include "platform/text/TextLayout.h"

namespace zolkavra::platform {

class TextField : public DisplayObject {
public:
    static constexpr double GUTTER = 2;
    // The most characters a field holds, about what a phone's text field takes: a longer
    // text is cut there, with a warning in the log, so laying it out stays quick.
    static constexpr int MAX_TEXT_CHARS = 32768;

    TextField();
    ~TextField() override;

    const std::string& text() const { return text_; }
    // Invalid UTF-8 becomes U+FFFD and control characters other than tab and line ends go;
    // a text beyond MAX_TEXT_CHARS is cut there.
    void setText(const std::string& t);
    void appendText(const std::string& t);
    // The HTML form last set, or the plain text when none was.
    std::string htmlText() const { return html_ ? htmlSource_ : text_; }
    // The subset of HTML in TextLayoutMarkup.h; the plain text has tags dropped and
    // entities decoded, <br> and paragraphs as line feeds.
    void setHtmlText(const std::string& html);
    bool isHtml() const { return html_; }
    // Format runs of the HTML text (empty for plain text).
    const std::vector<TextRun>& runs() const { return runs_; }
    // Number of characters (code points).
    int length() const { return static_cast<int>(offsets().size()) - 1; }

    const TextFormat& defaultTextFormat() const { return defaultFormat_; }
    // A font size that is not a number or lies outside TextFormat's range is refused with
    // an error in the log: the format keeps the size it had.
    void setDefaultTextFormat(const TextFormat& f);
    // Applies a format to the whole text, over the HTML's own; a new text drops it and
    // takes the default format again. A size is refused as above.
    void setTextFormat(const TextFormat& f);
    TextFormat textFormat() const { return defaultFormat_.merged(format_); }
    std::uint32_t textColor() const { return textFormat().color.value_or(0); }
    void setTextColor(std::uint32_t c) {
        TextFormat f;
        f.color = c;
        setTextFormat(f);
    }

    double boxWidth() const { return boxW_; }
    double boxHeight() const { return boxH_; }
    void setBoxSize(double w, double h);

    bool multiline() const { return multiline_; }
    void setMultiline(bool v);
    bool wordWrap() const { return wordWrap_; }
    void setWordWrap(bool v);
    bool selectable() const { return selectable_; }
    void setSelectable(bool v) { selectable_ = v; }
    bool isInput() const { return input_; }
    void setInput(bool v);
    // Another object draws this field's text (a right-to-left stand-in over it): the field
    // keeps its text, measures, place and visibility for its owner, and draws nothing.
    bool textDrawnElsewhere() const { return drawnElsewhere_; }
    void setTextDrawnElsewhere(bool v) {
        drawnElsewhere_ = v;
        touch();
    }
    // Shows a bullet for each character (a password); the field keeps the real text.
    bool displayAsPassword() const { return password_; }
    void setDisplayAsPassword(bool v);
    // Most characters that typing may leave in the field; 0 for no limit but MAX_TEXT_CHARS.
    int maxChars() const { return maxChars_; }
    void setMaxChars(int n) { maxChars_ = std::max(0, n); }

    // Size of the laid-out text, without the gutter; 0 by 0 for an empty text.
    virtual double textWidth() const;
    virtual double textHeight() const;
    // At least 1, also for an empty text.
    virtual int numLines() const;
    // The first shown line (1-based); the field does not scroll, so always 1.
    int scrollV() const { return 1; }
    // The last line (1-based) shown whole in the box; at least 1.
    int bottomScrollV() const;
    int maxScrollV() const;

    // Line (from 0) of a character; -1 outside the text.
    int getLineIndexOfChar(int charIndex) const;
    // Box of a character in the field's coordinates; nothing outside the text.
    std::optional<Rect> getCharBoundaries(int charIndex) const;
    // Character at a point in the field's coordinates (the nearest on the nearest line).
    int getCharIndexAtPoint(double x, double y) const;
    // Index of a line's first character; -1 for a line that is not there.
    int getLineOffset(int lineIndex) const;
    // Characters of a line, with its line end; 0 for a line that is not there.
    int getLineLength(int lineIndex) const;
    std::string getLineText(int lineIndex) const;
    // The text starts right to left (Persian, Arabic): it is laid out from the right,
    // and a left-aligned field shows it right-aligned.
    bool isRightToLeft() const;

    // Input.
    int caretIndex() const { return caret_; }
    // Puts the caret at endIndex; the field keeps no selection of its own.
    void setSelection(int beginIndex, int endIndex);
    // Inserts a typed text at the caret, as far as maxChars lets it; a single-line field
    // drops line ends. Returns whether the text changed. Works on input fields only.
    bool typeText(const std::string& t);
    // One key as the keyboard gives it; returns whether the field used it.
    bool handleKey(unsigned keyCode, unsigned charCode);
    // The field has its stage's focus.
    bool hasFocus() const;
    // Caret in the field's coordinates (x, top, 0, height).
    Rect caretBounds() const;

    // The laid-out text, laid out again first when something changed.
    const TextLayout& layout() const;
    // How many times the text was laid out, to see the cache work.
    std::uint64_t layoutCount() const { return layoutCount_; }

    // A text field's width and height size its box.
    void setWidth(double w) override { setBoxSize(w, boxH_); }
    void setHeight(double h) override { setBoxSize(boxW_, h); }
    Rect contentBounds() const override { return {0, 0, boxW_, boxH_}; }
    const char* kind() const override { return "TextField"; }

    // Takes focus on a press, and keys while focused, after the listeners had them.
    bool dispatchEvent(Event& event) override;

private:
    void changed();
    // The format without its size when that size is refused.
    TextFormat withSaneSize(TextFormat f) const;
    void replaceText(std::string t, bool keepHtml);
    void edited(std::string t, int caret);
    const std::vector<std::size_t>& offsets() const;
    std::size_t byteOf(int charIndex) const;
    int charOfByte(std::size_t byte) const;
    // The same between character indices and the bytes of the laid-out text, which are
    // the bullets' for a password.
    std::size_t layoutByteOf(int charIndex) const;
    int charOfLayoutByte(std::size_t byte) const;

    std::string text_, htmlSource_;
    std::vector<TextRun> runs_;
    bool html_ = false;
    TextFormat defaultFormat_, format_;
    double boxW_ = 100, boxH_ = 100;
    bool multiline_ = false, wordWrap_ = false, selectable_ = true, input_ = false, drawnElsewhere_ = false,
         password_ = false;
    int maxChars_ = 0;
    int caret_ = 0;

    mutable std::unique_ptr<TextLayout> layout_;
    mutable std::uint64_t version_ = 1, builtVersion_ = 0, layoutCount_ = 0;
    mutable std::vector<std::size_t> offsets_;
    mutable bool offsetsValid_ = false;
};

using TextFieldPtr = std::shared_ptr<TextField>;

}  // namespace zolkavra::platform
