#pragma once
// A text file: an http(s) address through the platform's HTTP loader (GET), any other
// address from the app's package.
#include <memory>
#include <string>

#include "File.h"

namespace zolkavra {

namespace platform {
class HttpLoader;
}

class TextFile : public File {
public:
    TextFile(std::string url, FileSettings settings);
    ~TextFile() override;

    void load() override;
    void dispose() override;

protected:
    void abort() override;

private:
    void onStatus(int status);
    void onBody(const std::string& body);
    void onIOError(const std::string& msg, int code);
    void onSecurityError(const std::string& msg, int code);

    std::unique_ptr<platform::HttpLoader> http_;
    int status_ = 0;
};

}  // namespace zolkavra
