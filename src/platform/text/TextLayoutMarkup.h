#pragma once
// The HTML of a text field, read into plain text and format runs. Only the tags the app
// uses are understood (b, i, u, font with color/face/size, a href, br, p); any other tag
// is dropped, entities are decoded, and a malformed fragment still gives text: nothing
// of the source ever becomes markup of the layout engine.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/TextFormat.h"

namespace zolkavra::platform {

// A format over bytes [start, end) of the plain text; unset fields keep the field's format.
struct TextRun {
    std::size_t start = 0, end = 0;
    TextFormat format;
    std::string href;
};

struct StyledText {
    std::string text;
    std::vector<TextRun> runs;
};

class TextLayoutMarkup {
public:
    // baseSize resolves relative font sizes ("+2").
    static StyledText parseHtml(std::string_view html, double baseSize);
    // &amp; &lt; &gt; &quot; &apos; &nbsp; and numeric references; others stay as written.
    static std::string decodeEntities(std::string_view s);
    // The text with every invalid UTF-8 sequence replaced by U+FFFD.
    static std::string validUtf8(std::string_view s);
    // Byte offset of each code point, plus the text's size at the end.
    static std::vector<std::size_t> codePointOffsets(std::string_view s);
    static void appendUtf8(std::string& out, char32_t cp);
};

}  // namespace zolkavra::platform
