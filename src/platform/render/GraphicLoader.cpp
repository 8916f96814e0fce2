/*
 * Turns the bytes of a picture or a clip description into a display object and tells the outcome
 * by signals. load takes one of two ways, an HTTP transfer or a package read posted to the
 * runtime, and both meet in finish, which has build make the object. Before any signal goes out
 * running_ is cleared, so a handler may start the next load at once. loadId_ changes with each
 * load and close, which is how a posted read learns that it is out of date.
 */
#include "platform/render/GraphicLoader.h"

#include <set>

#include "platform/assets/Assets.h"
#include "platform/display/Bitmap.h"
#include "platform/net/HttpLoader.h"
#include "platform/render/ImageDecoder.h"
#include "platform/core/PlatformLog.h"
#include "platform/runtime/Runtime.h"
#include "platform/core/Value.h"
#include "platform/core/ValueParser.h"

namespace zolkavra::platform {

namespace {

// Asset names that designed clip files brought in: a later load of the same file may
// replace them, while the packaged assets stay as the app was built.
std::set<std::string>& loadedNames() {
    static std::set<std::string> names;
    return names;
}

// As the app's file loader decides; the HTTP client itself takes only http and https.
bool isHttp(const std::string& url) { return url.rfind("http", 0) == 0; }

// The checks run before anything is registered: the file must be a non-empty object, and none of
// its names may belong to an asset that no clip file brought in. Only then is the whole text
// loaded and the first entry built.
DisplayObjectPtr buildClip(const std::string& bytes, const std::string& sourceName, std::string& error, int& code) {
    Value description;
    std::string reason;
    try {
        description = ValueParser::parse(bytes, true);
    } catch (const ValueParser::Error& e) {
        reason = std::string(" (") + e.what() + ")";
    }
    // The empty object is turned away here because the code below takes the key of the first
    // entry. The reason in brackets is added only after a parse error.
    if (!description.is_object() || description.empty()) {
        error = "not a PNG, JPEG or designed clip file" + reason;
        code = GraphicLoader::ERROR_FORMAT;
        return nullptr;
    }
    // All names are checked before loadText runs, so a refused file leaves no part of itself among
    // the assets.
    for (const auto& [name, _] : description.items()) {
        if (Assets::has(name) && !loadedNames().count(name)) {
            error = "a designed clip file may not replace the packaged asset " + name;
            code = GraphicLoader::ERROR_REFUSED;
            return nullptr;
        }
    }
    Assets::loadText(bytes, sourceName);
    // The names are noted even when the first asset then proves faulty; otherwise a later load of
    // the same file could be refused for replacing its own assets.
    for (const auto& [name, _] : description.items()) loadedNames().insert(name);
    const std::string first = description.begin().key();
    if (!Assets::has(first)) {
        error = "the designed clip " + first + " is faulty";
        code = GraphicLoader::ERROR_FORMAT;
        return nullptr;
    }
    return Assets::create(first);
}

}  // namespace

GraphicLoader::GraphicLoader() = default;

GraphicLoader::~GraphicLoader() = default;

DisplayObjectPtr GraphicLoader::build(const std::string& bytes, const std::string& sourceName, std::string& error,
                                      int& code) {
    // A GIF is also a known format, so it goes to the decoder and fails with the decoder's message
    // instead of being parsed as a clip.
    if (ImageDecoder::sniff(bytes) != ImageDecoder::Format::Unknown) {
        BitmapDataPtr data = ImageDecoder::decode(bytes, &error);
        if (!data) {
            code = ERROR_FORMAT;
            return nullptr;
        }
        return std::make_shared<Bitmap>(std::move(data));
    }
    return buildClip(bytes, sourceName, error, code);
}

void GraphicLoader::load(const std::string& url, double timeoutMs) {
    close();
    running_ = true;
    status_ = 0;
    url_ = url;
    const std::uint64_t id = ++loadId_;
    if (isHttp(url)) {
        // The client is made once and kept, so its handlers are connected a single time however
        // many loads follow.
        if (!http_) {
            http_ = std::make_unique<HttpLoader>();
            http_->onStatus.add(fn(this, &GraphicLoader::onHttpStatus));
            http_->onComplete.add(fn(this, &GraphicLoader::onHttpComplete));
            http_->onIOError.add(fn(this, &GraphicLoader::onHttpIOError));
            http_->onSecurityError.add(fn(this, &GraphicLoader::onHttpSecurityError));
        }
        HttpRequest request;
        request.url = url;
        request.method = "GET";
        request.timeoutMs = timeoutMs;
        http_->load(std::move(request));
        return;
    }
    // A package read answers on the next frame, as a runtime's file loader would.
    std::weak_ptr<const void> life = lifeToken();
    Runtime::get().post([this, life, id, url] {
        // The life token must be tested first: once the loader is gone, its members may not be
        // read.
        if (life.expired() || id != loadId_ || !running_) return;
        std::optional<std::string> bytes = Runtime::get().readPackagedFile(url);
        if (!bytes) {
            running_ = false;
            onIOError.dispatch("file not found: " + url, ERROR_NOT_FOUND);
            return;
        }
        finish(*bytes, url);
    });
}

void GraphicLoader::close() {
    if (http_) http_->close();
    running_ = false;
    ++loadId_;
}

void GraphicLoader::onHttpStatus(int status) { status_ = status; }

void GraphicLoader::onHttpComplete(const std::string& body) {
    if (!running_) return;
    // An error answer may bring a body of its own, such as a 404 page, which must not reach the
    // decoder.
    if (status_ >= 400) {
        running_ = false;
        onIOError.dispatch("HTTP " + std::to_string(status_), status_);
        return;
    }
    // The query part is no business of the asset reports.
    finish(body, url_.substr(0, url_.find('?')));
}

void GraphicLoader::onHttpIOError(const std::string& msg, int code) {
    if (!running_) return;
    running_ = false;
    onIOError.dispatch(msg, code);
}

void GraphicLoader::onHttpSecurityError(const std::string& msg, int code) {
    if (!running_) return;
    running_ = false;
    onSecurityError.dispatch(msg, code);
}

void GraphicLoader::finish(const std::string& bytes, const std::string& sourceName) {
    running_ = false;
    std::string error;
    int code = 0;
    DisplayObjectPtr content = build(bytes, sourceName, error, code);
    if (!content) {
        platformWarning("[GraphicLoader] " + sourceName + ": " + error);
        onIOError.dispatch(error, code);
        return;
    }
    onComplete.dispatch(content);
}

}  // namespace zolkavra::platform
