#pragma once
// One HTTP request at a time, in the manner of the runtime's URL loader. Requests run on
// libcurl's multi interface, driven from the app's one thread: the engine is polled once
// per frame, and every event below is delivered after libcurl has returned, never from
// inside it. Name look-ups never hold the frame.
//
// Redirects (301, 302, 303, 307, 308) are followed here, to http and https addresses only
// and at most maxRedirects times; only the last answer reaches the listeners. Any other
// 3xx, or one that cannot be followed, is a failure, never an answer.
#include <cstddef>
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
    double timeoutMs = 0;  // covers the whole request, name look-up and redirects included; 0: none
    // More redirects than this fail the request (ERROR_TOO_MANY_REDIRECTS).
    int maxRedirects = 5;
    // The headers go only to the first address's scheme, host and port: once a redirect
    // leads elsewhere they are dropped, and stay dropped.
    bool headersStayOnOrigin = false;
    // The largest answer body taken; past it the request fails (ERROR_TOO_LARGE) and what
    // had arrived is freed. 0: no limit.
    std::size_t maxBodyBytes = 0;
};

class HttpLoader : public Alive {
public:
    // libcurl's numbers for the loader's own failures, so that every failure keeps one scheme.
    static constexpr int ERROR_BAD_REDIRECT = 1;          // to a scheme other than http and https
    static constexpr int ERROR_REDIRECT_ADDRESS = 3;      // a Location that makes no address
    static constexpr int ERROR_TIMED_OUT = 28;            // time over between two redirects
    static constexpr int ERROR_TOO_MANY_REDIRECTS = 47;
    static constexpr int ERROR_TOO_LARGE = 63;            // the body passed maxBodyBytes
    // A 3xx that is not followed fails with "HTTP " + status and the status as its number.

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
    Signal<int> onStatus;                     // the final answer's status (not 1xx, not a followed redirect)
    // Data arrived (headers or body; at most once a poll): the final answer's body bytes so far.
    Signal<std::size_t> onProgress;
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
// Moves the transfers (connects, sends, receives) for up to `maxMs`, returning early once
// none is left running; their events wait for the next pollHttp. A frame loop calls it while
// it waits for its next frame, so an answer that came meanwhile is there at that frame.
// Never called inside a frame.
void progressHttp(double maxMs);

}  // namespace zolkavra::platform
