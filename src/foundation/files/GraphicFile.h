#pragma once
// A graphic file: an image (a Bitmap) or a designed clip, through the platform's loader
// of images and designed clips, from an http(s) address or from the app's package.
#include <memory>
#include <string>

#include "File.h"

namespace zolkavra {

namespace platform {
class GraphicLoader;
}

class GraphicFile : public File {
public:
    GraphicFile(std::string url, FileSettings settings);
    ~GraphicFile() override;

    void load() override;
    void dispose() override;

protected:
    void abort() override;

private:
    void onLoaded(const platform::DisplayObjectPtr& content);
    void onIOError(const std::string& msg, int code);
    void onSecurityError(const std::string& msg, int code);

    std::unique_ptr<platform::GraphicLoader> loader_;
};

}  // namespace zolkavra
