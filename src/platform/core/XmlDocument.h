#pragma once
// A read-only XML tree, the way the runtime's XML object gives a document: elements with
// their attributes, their element children and their text. Translation tables, item
// descriptors and the game server's XML messages are read through it.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zolkavra::platform {

class XmlDocument {
public:
    struct Element {
        std::string name;
        std::vector<std::pair<std::string, std::string>> attributes;  // in document order
        std::vector<Element> children;                                // element children, in order
        std::string text;  // the text and CDATA directly inside, joined

        // The first attribute of that name, or null.
        const std::string* attribute(std::string_view attributeName) const;
        // The first child element of that name, or null.
        const Element* child(std::string_view childName) const;
    };

    // Deeper documents are refused: nesting that deep is an attack, not a table.
    static constexpr int MAX_DEPTH = 128;

    // The root element of a UTF-8 (or BOM-marked) document, or nothing when the text is
    // not well-formed XML; `error` then says what and where.
    static std::optional<Element> parse(std::string_view text, std::string* error = nullptr);
};

}  // namespace zolkavra::platform
