#pragma once
// A graphic file: an image (a Bitmap) or a designed clip, from an http(s) address or from
// the app's package, made by the platform's loader of images and designed clips.
#include <string>

#include "File.h"

namespace zolkavra {

class GraphicFile : public File {
public:
    GraphicFile(std::string url, FileSettings settings);

    void load() override;

protected:
    void received(const std::string& bytes, const std::string& source) override;
};

}  // namespace zolkavra
