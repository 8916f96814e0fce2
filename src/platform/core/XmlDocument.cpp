/*
 * Reads XML with pugixml and copies it into plain Element values, so the returned tree owns its
 * strings and needs nothing from the parser's document, which ends with parse. Three things can
 * stop parse, in this order: malformed text, no root element, and too much nesting; each fills
 * error only when the caller passed one.
 */
#include "platform/core/XmlDocument.h"

#include <pugixml.hpp>

namespace zolkavra::platform {

namespace {

// False when the element nests deeper than allowed.
bool convert(const pugi::xml_node& from, XmlDocument::Element& to, int depth) {
    // The root counts as depth 1, so 128 levels pass and the 129th fails. The check comes before
    // any copying and also bounds the recursion.
    if (depth > XmlDocument::MAX_DEPTH) return false;
    to.name = from.name();
    for (const pugi::xml_attribute& a : from.attributes()) to.attributes.emplace_back(a.name(), a.value());
    for (const pugi::xml_node& c : from.children()) {
        switch (c.type()) {
            case pugi::node_element:
                // The child is filled in place. The reference stays valid because the recursion
                // grows only the child's own vector, not this one.
                to.children.emplace_back();
                if (!convert(c, to.children.back(), depth + 1)) return false;
                break;
            case pugi::node_pcdata:
            case pugi::node_cdata:
                // Text runs are joined without a mark where an element stood: <a>x<b/>y</a> gives
                // a the text "xy".
                to.text += c.value();
                break;
            default:
                break;
        }
    }
    return true;
}

}  // namespace

// The pointer leads into this element's own vector, so it lasts only while the element stays in
// place and its attributes are unchanged.
const std::string* XmlDocument::Element::attribute(std::string_view attributeName) const {
    for (const auto& [n, v] : attributes)
        if (n == attributeName) return &v;
    return nullptr;
}

const XmlDocument::Element* XmlDocument::Element::child(std::string_view childName) const {
    for (const Element& c : children)
        if (c.name == childName) return &c;
    return nullptr;
}

std::optional<XmlDocument::Element> XmlDocument::parse(std::string_view text, std::string* error) {
    pugi::xml_document doc;
    const pugi::xml_parse_result r = doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_auto);
    if (!r) {
        if (error) *error = std::string(r.description()) + " at offset " + std::to_string(r.offset);
        return std::nullopt;
    }
    const pugi::xml_node root = doc.document_element();
    if (!root) {
        if (error) *error = "no root element";
        return std::nullopt;
    }
    Element out;
    if (!convert(root, out, 1)) {
        if (error) *error = "elements nested deeper than " + std::to_string(MAX_DEPTH);
        return std::nullopt;
    }
    return out;
}

}  // namespace zolkavra::platform
