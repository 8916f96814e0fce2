/*
 * Passes the fetched bytes on unchanged as the text, with no decoding and no display object.
 */
#include "TextFile.h"

namespace zolkavra {

TextFile::TextFile(std::string url, FileSettings settings) : File(TYPE_TEXT, std::move(url), std::move(settings)) {}

void TextFile::load() { fetch(); }

void TextFile::received(const std::string& bytes, const std::string&) { complete(FileContent{bytes, nullptr}); }

}  // namespace zolkavra
