/*
 * Turns the fetched bytes of an image or designed clip into a display object and ends the load
 * with it.
 */
#include "GraphicFile.h"

#include "foundation/utils/Log.h"
#include "platform/render/GraphicLoader.h"

namespace zolkavra {

GraphicFile::GraphicFile(std::string url, FileSettings settings)
    : File(TYPE_GRAPHIC, std::move(url), std::move(settings)) {}

void GraphicFile::load() { fetch(); }

void GraphicFile::received(const std::string& bytes, const std::string& source) {
    std::string error;
    int code = 0;
    platform::DisplayObjectPtr content = platform::GraphicLoader::build(bytes, source, error, code);
    // No content means failure; error and code, passed into build, then go on to onError.
    if (!content) {
        Log::warning("[GraphicFile] " + source + ": " + error);
        fail(error, code);
        return;
    }
    complete(FileContent{{}, content});
}

}  // namespace zolkavra
