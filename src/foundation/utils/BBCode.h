#pragma once
// The markup of translations: BBCode tags turned into the simple HTML of text fields.
// Tags are matched without regard to case; the HTML comes out in lower case.
//   [b] [i] [u] [s] [br] and their closing forms -> the same HTML tags
//   [n] -> a line feed; [html] -> removed
//   [color=X] [font=X] [size=X] -> <font color|face|size="X">, [/color] ... -> </font>
//   [url=X] -> <a href="X">, [/url] -> </a>
// The closing form of a tag with a value is converted only when the text opens one.
#include <string>
#include <string_view>

namespace zolkavra {

class BBCode {
public:
    // The text with every tag replaced; empty for an empty text. A quote or angle bracket
    // inside a value is escaped, so a value never leaves its attribute.
    static std::string parse(std::string_view text);
};

}  // namespace zolkavra
