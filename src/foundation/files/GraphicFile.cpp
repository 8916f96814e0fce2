#include "GraphicFile.h"

#include "platform/render/GraphicLoader.h"

namespace zolkavra {

namespace {
// The HTTP client's own limit comes after the file's, so that the file's timer decides.
constexpr double CLIENT_TIMEOUT_MARGIN_MS = 1000;
}  // namespace

GraphicFile::GraphicFile(std::string url, FileSettings settings)
    : File(TYPE_GRAPHIC, std::move(url), std::move(settings)) {}

GraphicFile::~GraphicFile() = default;

void GraphicFile::load() {
    std::string address = url();
    if (address.rfind("http", 0) != 0) {
        const auto path = localPath();
        if (!path) return;
        address = *path;
    }
    loader_ = std::make_unique<platform::GraphicLoader>();
    loader_->onComplete.add(fn(this, &GraphicFile::onLoaded));
    loader_->onIOError.add(fn(this, &GraphicFile::onIOError));
    loader_->onSecurityError.add(fn(this, &GraphicFile::onSecurityError));
    startTimeout();
    loader_->load(address, settings().timeout > 0 ? settings().timeout + CLIENT_TIMEOUT_MARGIN_MS : 0);
}

void GraphicFile::dispose() {
    abort();
    File::dispose();
}

void GraphicFile::abort() {
    if (loader_) loader_->close();
}

void GraphicFile::onLoaded(const platform::DisplayObjectPtr& content) { complete(FileContent{{}, content}); }

void GraphicFile::onIOError(const std::string& msg, int code) { fail(msg, code); }

void GraphicFile::onSecurityError(const std::string& msg, int code) { fail(msg, code); }

}  // namespace zolkavra
