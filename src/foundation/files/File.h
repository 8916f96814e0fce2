#pragma once
// Loading one text or graphic file from an address or from the app's package. A loader
// lives from loadFile to its one callback, then lets go of its settings; nothing is
// cached, so a second load of the same address fetches it again.
//
// An absolute http:// or https:// address is fetched with the platform's HTTP loader
// (redirects followed). Any other address names a file of the package, relative to the
// app's folder ("data/TARGET"): the start parameter "root_path" goes in front of it, and
// a path that would leave the data folder ("..", an absolute path, a link) is refused.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/Alive.h"
#include "platform/display/DisplayObject.h"
#include "platform/core/Fn.h"
#include "platform/core/Value.h"

namespace zolkavra {

namespace platform {
class HttpLoader;
}

// What a load hands to onComplete.
struct FileContent {
    std::string text;                    // a text file's text
    platform::DisplayObjectPtr display;  // a graphic: a Bitmap for an image, the clip of a designed clip
};

// The optional settings of a load; an absent field takes its default.
struct FileSettings {
    std::string type;  // "text" or "graphic"; empty: by the address (File::getFileType)
    Fn<void(const FileContent&)> onComplete;
    Fn<void(const Value&)> onError;  // {msg, code}
    // A load during which no data arrives for this long fails; 0 or less: none. The call
    // layer's default. A big file on a slow link loads as long as its data keeps coming.
    double timeout = 12000;
    // The largest file taken from the web; past it the load fails with the HTTP client's
    // error 63 and what had arrived is freed. 0: no limit.
    std::size_t maxBytes = 32u << 20;
};

class File : public Alive, public std::enable_shared_from_this<File> {
public:
    static constexpr const char* TYPE_TEXT = "text";
    static constexpr const char* TYPE_GRAPHIC = "graphic";

    // Codes of the loader's own failures. A network failure keeps the HTTP client's
    // number, an answer of status 400 or more gives "HTTP " + status with the status.
    static constexpr int ERROR_TIMEOUT = 0;        // "file timeout (Nms)", as the call layer words it
    static constexpr int ERROR_REFUSED = 403;      // a package path that would leave the data folder
    static constexpr int ERROR_NOT_FOUND = 404;    // no such file in the package
    static constexpr int ERROR_UNKNOWN_TYPE = 415;  // a type other than text and graphic
    static constexpr int ERROR_START = 500;        // the load could not start

    File(std::string type, std::string url, FileSettings settings);
    ~File() override;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    const std::string& type() const { return type_; }
    const std::string& url() const { return url_; }
    const FileSettings& settings() const { return settings_; }
    // Bytes of the file that have arrived so far.
    std::size_t bytesLoaded() const { return bytesLoaded_; }

    // Starts the load; the base does nothing.
    virtual void load();
    // Stops the load and drops the callbacks and settings; no callback comes afterwards.
    virtual void dispose();

    // Starts a load and keeps the loader until its callback. Every load ends in exactly
    // one callback, never from inside this call. Returns the loader, null for a type
    // other than text and graphic (whose onError still comes).
    static std::shared_ptr<File> loadFile(const std::string& url, FileSettings settings = {});
    // By the part of the whole address after its last ".", lower-cased: xml, txt, json
    // give "text"; jpg, jpeg, png, gif give "graphic"; anything else "text".
    static std::string getFileType(std::string_view url);
    // The path inside the package that a relative address names, without its query; a
    // leading "data/" is the package's data folder itself. Nothing when the path would
    // leave that folder: "..", an absolute path, or a link on the way.
    static std::optional<std::string> packagePath(std::string_view url);
    // Loads between loadFile and their callback.
    static std::size_t pending();

protected:
    // Fetches the file's bytes, from the web or the package, and hands them to received();
    // a failure on the way ends the load.
    void fetch();
    // The whole file has arrived; `source` names it in reports (the address without its query).
    virtual void received(const std::string& bytes, const std::string& source) = 0;

    // Ends the load with its content or an error, then disposes of it; only the first
    // ending counts.
    void complete(const FileContent& content);
    void fail(const std::string& msg, const Value& code);
    template <class Callback, class Arg>
    void end(const Callback& callback, const Arg& arg);
    // The same on the next frame, for failures found while starting.
    void failLater(const std::string& msg, const Value& code);
    bool ended() const { return ended_; }

private:
    void fetchWeb();
    void fetchPackage();
    void onHttpStatus(int status);
    void onHttpProgress(std::size_t bytes);
    void onHttpBody(const std::string& body);
    void onHttpError(const std::string& msg, int code);
    void stopTransfer();
    // (Re)starts the wait for data; it fails the load when it runs out.
    void startTimeout();
    void stopTimeout();
    void onTimeout();

    std::string type_, url_;
    FileSettings settings_;
    bool ended_ = false;
    std::uint64_t timeoutTimer_ = 0;
    std::unique_ptr<platform::HttpLoader> http_;
    int status_ = 0;
    std::size_t bytesLoaded_ = 0;
};

using FilePtr = std::shared_ptr<File>;

}  // namespace zolkavra
