#pragma once
// One HTTP request at a time, in the manner of the runtime's URL loader. Requests run on
// libcurl's multi interface, driven from the app's one thread: the engine is polled once
// per frame, and every event below is delivered after libcurl has returned, never from
// inside it. Name look-ups never hold the frame.
#include <string>
#include <utility>
#include <vector>

#include "platform/core/Alive.h"
#include "platform/core/Signal.h"

namespace zolkavra::platform {

struct HttpRequest {
    std::string url;
    std::string method = "POST";  // GET, HEAD, PUT, POST
    std::vector<std::pair<std::string, std::string>> headers;
    // Of the body; empty: the form type (application/x-www-form-urlencoded) for POST
    // and PUT, as the runtime's request has it.
    std::string contentType;
    // Sent as is for POST and PUT; for GET and HEAD the caller puts fields in the url.
    std::string body;
    double timeoutMs = 0;  // covers the whole request, name look-up included; 0: none
};

class HttpLoader : public Alive {
public:
    HttpLoader();
    ~HttpLoader() override;
    HttpLoader(const HttpLoader&) = delete;
    HttpLoader& operator=(const HttpLoader&) = delete;

    // Starts the request, cancelling one that is running. Events come from pollHttp,
    // never from inside load.
    void load(const HttpRequest& request);
    void load(HttpRequest&& request);  // takes the body without copying it
    // Cancels the running request; no event of it is delivered afterwards.
    void close();
    // From load until the request's last event is delivered or it is closed.
    bool running() const;

    Signal<> onOpen;                          // the connection is open
    Signal<int> onStatus;                     // the final HTTP status line arrived (not 1xx)
    // The whole body, whatever the status: a 404 or a 500 is a completion too.
    Signal<const std::string&> onComplete;
    // Network failure, with the client's own error text and number.
    Signal<const std::string&, int> onIOError;
    // TLS failure (certificate, handshake), with the client's own error text and number.
    Signal<const std::string&, int> onSecurityError;

    struct Impl;

private:
    Impl* impl_;
};

// Drives every loader: starts, progresses and finishes transfers and delivers their events.
// The stage calls it once per frame; tests that wait on a server may call it too. It never
// blocks; a call from inside one of its own listeners does nothing.
void pollHttp();
// Blocks up to `maxMs` until a transfer has news (or returns at once when none runs), so a
// loop waiting on the network between frames need not spin. Never called inside a frame.
void waitHttp(double maxMs);

}  // namespace zolkavra::platform
