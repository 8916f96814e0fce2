/*
 * Carries one file load from its address to a single callback. loadFile picks the loader by type,
 * puts it in the live list and starts it; fetch then gets the bytes from the web or, a frame
 * later, from the package and passes them to the subclass's received, which answers with complete
 * or fail. Both run through end, where ended_ lets just the first ending through and dispose takes
 * the loader off the list again. The timer and the posted steps hold weak pointers, so the list
 * keeps alive a loader its caller has dropped.
 */
#include "File.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <vector>

#include "GraphicFile.h"
#include "TextFile.h"
#include "foundation/network/UrlOrigin.h"
#include "foundation/utils/Log.h"
#include "foundation/utils/ValueUtil.h"
#include "platform/net/HttpLoader.h"
#include "platform/net/WallTimer.h"
#include "platform/runtime/Runtime.h"

namespace zolkavra {

namespace {

// Loaders between loadFile and their callback: nobody else need hold them.
std::vector<FilePtr>& live() {
    static std::vector<FilePtr> files;
    return files;
}

// Logged addresses leave out their query.
std::string withoutQuery(std::string_view url) { return std::string(url.substr(0, url.find_first_of("?#"))); }

std::string lowerCase(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

Value errorRecord(const std::string& msg, const Value& code) { return Value{{"msg", msg}, {"code", code}}; }

}  // namespace

File::File(std::string type, std::string url, FileSettings settings)
    : type_(std::move(type)), url_(std::move(url)), settings_(std::move(settings)) {}

File::~File() { stopTimeout(); }

void File::load() {}

// Silences a load that is still under way: its late answers find ended_ set. A second call finds
// nothing left to stop or erase.
void File::dispose() {
    stopTransfer();
    stopTimeout();
    ended_ = true;
    settings_ = FileSettings{};
    // Whoever called holds the loader while this runs (its callbacks keep it too).
    auto& files = live();
    files.erase(std::remove_if(files.begin(), files.end(), [this](const FilePtr& f) { return f.get() == this; }),
                files.end());
}

FilePtr File::loadFile(const std::string& url, FileSettings settings) {
    // The type is read from the address as given, before root_path goes in front, so a dot in the
    // root has no say.
    const std::string type = settings.type.empty() ? getFileType(url) : settings.type;
    std::string address = url;
    if (!UrlOrigin::isWebAddress(address)) {
        const auto& params = platform::Runtime::get().parameters();
        const auto root = params.find("root_path");
        if (root != params.end() && !root->second.empty()) {
            // With root_path "data", "img/a.png" becomes "/img/a.png" and then "data/img/a.png".
            if (address.empty() || address.front() != '/') address.insert(0, "/");
            address.insert(0, root->second);
        }
    }

    FilePtr file;
    if (type == TYPE_TEXT) {
        file = std::make_shared<TextFile>(address, std::move(settings));
    } else if (type == TYPE_GRAPHIC) {
        file = std::make_shared<GraphicFile>(address, std::move(settings));
    } else {
        // Nothing can load it; the caller still hears of it rather than waiting forever.
        Log::error("[File::loadFile] unknown file type", type, withoutQuery(address));
        if (settings.onError) {
            const Value error = errorRecord("unknown file type " + type, ERROR_UNKNOWN_TYPE);
            // The callback is copied out, as settings ends with this call and there is no loader
            // to keep it.
            platform::Runtime::get().post([onError = settings.onError, error] { onError(error); });
        }
        return nullptr;
    }
    // Listed before load(): a load that ended inside it would otherwise be erased first and then
    // stay listed for good.
    live().push_back(file);
    try {
        file->load();
    } catch (const std::exception& e) {
        file->failLater(e.what(), ERROR_START);
    } catch (...) {
        file->failLater("the load could not start", ERROR_START);
    }
    return file;
}

// "a.b/pic.PNG" gives "png" and so graphic, while "pic.png?v=2" gives "png?v=2" and so text: the
// query is not cut off here.
std::string File::getFileType(std::string_view url) {
    const std::size_t dot = url.rfind('.');
    const std::string ext = dot == std::string_view::npos ? "" : lowerCase(url.substr(dot + 1));
    if (ext == "jpg" || ext == "jpeg" || ext == "png" || ext == "gif") return TYPE_GRAPHIC;
    return TYPE_TEXT;
}

// "data/img/./a.png?v=1" loses its query, its "." and its leading "data" and gives "img/a.png". A
// ".." is refused wherever it stands, even in "a/../b", which would stay inside. A file that does
// not exist still gets its path, and the read reports it.
std::optional<std::string> File::packagePath(std::string_view url) {
    std::string_view rest = url.substr(0, url.find_first_of("?#"));
    // A NUL byte would end the name early for the operating system, after the checks below had
    // judged the whole of it.
    if (rest.empty() || rest.front() == '/' || rest.find('\0') != std::string_view::npos) return std::nullopt;
    std::vector<std::string_view> parts;
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
        if (part.empty() || part == ".") continue;
        if (part == "..") return std::nullopt;
        parts.push_back(part);
    }
    // Addresses are written from the app's folder; the package is its data folder.
    if (!parts.empty() && parts.front() == "data") parts.erase(parts.begin());
    if (parts.empty()) return std::nullopt;

    std::string path;
    std::filesystem::path onDisk = platform::Runtime::get().packagedDir;
    bool exists = true;
    for (std::string_view part : parts) {
        if (!path.empty()) path += '/';
        path += part;
        if (!exists) continue;  // below a missing folder there is no link to follow
        onDisk /= std::string(part);
        std::error_code ec;
        // symlink_status looks at the entry itself; status would follow the link and report its
        // target.
        const auto status = std::filesystem::symlink_status(onDisk, ec);
        if (status.type() == std::filesystem::file_type::symlink) return std::nullopt;
        exists = !ec && status.type() != std::filesystem::file_type::not_found;
    }
    return path;
}

std::size_t File::pending() { return live().size(); }

void File::fetch() {
    startTimeout();
    if (UrlOrigin::isWebAddress(url_)) fetchWeb();
    else fetchPackage();
}

void File::fetchWeb() {
    http_ = std::make_unique<platform::HttpLoader>();
    http_->onStatus.add(fn(this, &File::onHttpStatus));
    http_->onProgress.add(fn(this, &File::onHttpProgress));
    http_->onComplete.add(fn(this, &File::onHttpBody));
    http_->onIOError.add(fn(this, &File::onHttpError));
    http_->onSecurityError.add(fn(this, &File::onHttpError));
    platform::HttpRequest request;
    request.url = url_;
    request.method = "GET";
    // No time limit of the client's own: the wait for data decides.
    request.maxBodyBytes = settings_.maxBytes;
    http_->load(std::move(request));
}

void File::fetchPackage() {
    const auto path = packagePath(url_);
    if (!path) {
        Log::error("[File::load] refused path", withoutQuery(url_));
        failLater("refused path " + withoutQuery(url_), ERROR_REFUSED);
        return;
    }
    std::weak_ptr<File> self = weak_from_this();
    // Read on the next frame, as the runtime's loader answers.
    platform::Runtime::get().post([self, path = *path] {
        const FilePtr file = self.lock();
        // The load may have been disposed of, or have timed out, between the post and this frame.
        if (!file || file->ended()) return;
        std::optional<std::string> bytes = platform::Runtime::get().readPackagedFile(path);
        if (!bytes) {
            file->fail("file not found: " + path, ERROR_NOT_FOUND);
        } else {
            file->bytesLoaded_ = bytes->size();
            file->received(*bytes, path);
        }
    });
}

void File::onHttpStatus(int status) { status_ = status; }

void File::onHttpProgress(std::size_t bytes) {
    bytesLoaded_ = bytes;
    // Once the load has ended no new timer may start, as the dispose that would cancel it has
    // already run.
    if (!ended_) startTimeout();
}

void File::onHttpBody(const std::string& body) {
    if (ended_) return;
    if (status_ >= 400) {
        fail("HTTP " + std::to_string(status_), status_);
        return;
    }
    bytesLoaded_ = body.size();
    received(body, withoutQuery(url_));
}

void File::onHttpError(const std::string& msg, int code) { fail(msg, code); }

void File::stopTransfer() {
    if (http_) http_->close();
}

// The callback is copied because it lives in settings_, which dispose clears, and the callback may
// itself call dispose. keep is declared before release and so outlives it: the object still exists
// while dispose takes it off the live list, even if that was the last other reference.
template <class Callback, class Arg>
void File::end(const Callback& callback, const Arg& arg) {
    if (ended_) return;
    const FilePtr keep = weak_from_this().lock();
    auto call = callback;
    // Disposed whatever the callback does, a throw included.
    struct Release {
        File* file;
        ~Release() { file->dispose(); }
    } release{this};
    // Set before the call, so a callback that reaches complete or fail again changes nothing.
    ended_ = true;
    stopTimeout();
    if (call) call(arg);
}

void File::complete(const FileContent& content) { end(settings_.onComplete, content); }

void File::fail(const std::string& msg, const Value& code) { end(settings_.onError, errorRecord(msg, code)); }

void File::failLater(const std::string& msg, const Value& code) {
    std::weak_ptr<File> self = weak_from_this();
    platform::Runtime::get().post([self, msg, code] {
        if (auto f = self.lock()) f->fail(msg, code);
    });
}

// With 12000, data arriving after 10 s moves the deadline from 12 s to 22 s after the start.
void File::startTimeout() {
    stopTimeout();
    if (settings_.timeout <= 0) return;
    std::weak_ptr<File> self = weak_from_this();
    timeoutTimer_ = platform::WallTimer::start(settings_.timeout, [self] {
        if (auto f = self.lock()) f->onTimeout();
    });
}

void File::stopTimeout() {
    if (timeoutTimer_) platform::WallTimer::cancel(timeoutTimer_);
    timeoutTimer_ = 0;
}

void File::onTimeout() {
    // This timer has fired, so its id is forgotten first and stopTimeout does not cancel it again.
    timeoutTimer_ = 0;
    if (ended_) return;
    stopTransfer();
    // The message names the configured limit, not the time elapsed, and is built before fail,
    // whose dispose resets settings_.
    fail("file timeout (" + ValueUtil::numberText(settings_.timeout) + "ms)", ERROR_TIMEOUT);
}

}  // namespace zolkavra
