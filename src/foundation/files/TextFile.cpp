#include "TextFile.h"

#include "platform/net/HttpLoader.h"
#include "platform/runtime/Runtime.h"

namespace zolkavra {

namespace {
// The HTTP client's own limit comes after the file's, so that the file's timer decides.
constexpr double CLIENT_TIMEOUT_MARGIN_MS = 1000;
}  // namespace

TextFile::TextFile(std::string url, FileSettings settings) : File(TYPE_TEXT, std::move(url), std::move(settings)) {}

TextFile::~TextFile() = default;

void TextFile::load() {
    if (url().rfind("http", 0) == 0) {
        http_ = std::make_unique<platform::HttpLoader>();
        http_->onStatus.add(fn(this, &TextFile::onStatus));
        http_->onComplete.add(fn(this, &TextFile::onBody));
        http_->onIOError.add(fn(this, &TextFile::onIOError));
        http_->onSecurityError.add(fn(this, &TextFile::onSecurityError));
        platform::HttpRequest request;
        request.url = url();
        request.method = "GET";
        if (settings().timeout > 0) request.timeoutMs = settings().timeout + CLIENT_TIMEOUT_MARGIN_MS;
        startTimeout();
        http_->load(std::move(request));
        return;
    }
    const auto path = localPath();
    if (!path) return;
    startTimeout();
    std::weak_ptr<File> self = weak_from_this();
    // Read on the next frame, as the runtime's loader answers.
    platform::Runtime::get().post([self, path = *path] {
        auto file = std::static_pointer_cast<TextFile>(self.lock());
        if (!file || file->ended()) return;
        std::optional<std::string> text = platform::Runtime::get().readPackagedFile(path);
        if (text) file->complete(FileContent{std::move(*text), nullptr});
        else file->fail("file not found: " + path, ERROR_NOT_FOUND);
    });
}

void TextFile::dispose() {
    abort();
    File::dispose();
}

void TextFile::abort() {
    if (http_) http_->close();
}

void TextFile::onStatus(int status) { status_ = status; }

void TextFile::onBody(const std::string& body) {
    if (status_ >= 400) {
        fail("HTTP " + std::to_string(status_), status_);
        return;
    }
    complete(FileContent{body, nullptr});
}

void TextFile::onIOError(const std::string& msg, int code) { fail(msg, code); }

void TextFile::onSecurityError(const std::string& msg, int code) { fail(msg, code); }

}  // namespace zolkavra
