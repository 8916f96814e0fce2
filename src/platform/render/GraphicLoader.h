#pragma once
// The runtime's loader of images and designed clips. An address beginning with "http" is
// fetched with the HTTP loader; any other is a path inside the app's package. A PNG or JPEG
// becomes a Bitmap; a designed clip file is an asset description (docs/ASSETS.md) whose
// first asset is built. Events come between frames, never from inside load.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/core/Alive.h"
#include "platform/display/DisplayObject.h"
#include "platform/core/Signal.h"

namespace zolkavra::platform {

class HttpLoader;

class GraphicLoader : public Alive {
public:
    // Error numbers of the loader's own failures; network failures keep the HTTP
    // client's numbers, and an answer of status 400 or more gives the status.
    static constexpr int ERROR_REFUSED = 403;    // a designed clip would replace a packaged asset
    static constexpr int ERROR_NOT_FOUND = 404;  // no such file in the package
    static constexpr int ERROR_FORMAT = 415;     // not a PNG, JPEG or designed clip, or damaged

    GraphicLoader();
    ~GraphicLoader() override;
    GraphicLoader(const GraphicLoader&) = delete;
    GraphicLoader& operator=(const GraphicLoader&) = delete;

    // Starts a load, cancelling one that is running. `timeoutMs` bounds an HTTP transfer
    // (0: none).
    void load(const std::string& url, double timeoutMs = 0);
    // Cancels the running load; no event of it comes afterwards.
    void close();
    bool running() const { return running_; }

    Signal<const DisplayObjectPtr&> onComplete;
    Signal<const std::string&, int> onIOError;
    Signal<const std::string&, int> onSecurityError;

    // What a file's bytes show: a Bitmap, or the first asset of a designed clip file.
    // Null with `error` and `code` set when the bytes make neither. `sourceName` names
    // the file in reports.
    static DisplayObjectPtr build(const std::string& bytes, const std::string& sourceName, std::string& error,
                                  int& code);

private:
    void onHttpStatus(int status);
    void onHttpComplete(const std::string& body);
    void onHttpIOError(const std::string& msg, int code);
    void onHttpSecurityError(const std::string& msg, int code);
    void finish(const std::string& bytes, const std::string& sourceName);

    std::unique_ptr<HttpLoader> http_;
    int status_ = 0;
    bool running_ = false;
    std::uint64_t loadId_ = 0;  // a package read posted for an earlier load is dropped
    std::string url_;
};

}  // namespace zolkavra::platform
