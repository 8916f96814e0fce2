#pragma once
// The client of the multiplayer game server: one TCP connection carrying one UTF-8 JSON
// object a line (docs/PROTOCOL.md, "Game-server wire format"). Everything runs on the app's
// one thread: the network is moved by pollGameClients(), which the stage calls once per
// frame, and every report below is delivered after the network has been polled, never
// from inside connect, login or a send.
//
// Bad input from the server never reaches the listeners: a line over MAX_LINE_BYTES, one
// that is not JSON or not an object, an unknown "op" or a known op without its fields is
// logged (with a short prefix of the line at most) and drops the connection, reported as a
// loss. Lines may come split across reads or many in one read, end in CR LF, and the
// first may start with a UTF-8 byte-order mark.
//
// There is one transport, the direct TCP line; no fallback transport exists to turn off.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Alive.h"
#include "platform/core/Signal.h"
#include "platform/core/Value.h"

namespace zolkavra::platform {

class GameClient : public Alive {
public:
    // The longest line either end sends or takes, not counting its "\n".
    static constexpr std::size_t MAX_LINE_BYTES = 1 << 20;
    // What a connection reads in one poll before it leaves the rest to the next: a whole
    // line of the largest size fits, and a server that streams without end cannot hold
    // the frame.
    static constexpr std::size_t MAX_READ_PER_POLL = 2 * MAX_LINE_BYTES;

    struct Options {
        // Logs each command sent and received, by name only, at debug level.
        bool debug = false;
        // Of "str" messages, whose data arrive as one text; splitFields cuts them.
        char fieldSeparator = '`';
        // Looking up the host and connecting together take at most this long; past it the
        // connection report is a refusal. The caller runs its own, shorter, time-outs;
        // this bound is there so that nothing waits forever. 0: none. Runtime clock.
        double connectTimeoutMs = 30000;
        // Lines waiting to be written (the server not reading) past this many bytes drop
        // the connection, reported as a loss.
        std::size_t maxQueuedBytes = 4 << 20;
    };

    GameClient();
    explicit GameClient(const Options& options);
    ~GameClient() override;
    GameClient(const GameClient&) = delete;
    GameClient& operator=(const GameClient&) = delete;

    // Looks up the host (an address is taken as it is) and connects, without holding the
    // frame; a connection report follows. A connection open or on its way is closed first,
    // as by close().
    void connect(const std::string& host, int port);
    // True from the successful connection report until the loss report or close().
    bool connected() const;
    // Ends the connection, or the attempt, at once. No report of it arrives afterwards:
    // neither a loss nor a connection report, nor messages that had arrived but were not
    // yet delivered.
    void close();

    // Sends the zone login; a login report follows when the server answers. The password
    // text is never logged. Dropped when not connected.
    void login(const std::string& zone, const std::string& userName, const std::string& passwordText);
    // Sends an extension message in the JSON form; messages go out in the order sent.
    // Params are an object (null sends {}). Dropped when not connected; a message that
    // would make a line over MAX_LINE_BYTES, or whose params are not an object, is logged
    // and dropped, and the connection stays.
    void sendExtension(const std::string& extension, const std::string& command, const Value& params);

    bool debug() const;
    void setDebug(bool on);
    char fieldSeparator() const;
    // The fields of a "str" message's data, cut at the field separator.
    std::vector<std::string> splitFields(std::string_view text) const;

    // Success, or refusal with a reason (the system's text, a failed look-up, the time-out).
    Signal<bool, const std::string&> onConnection;
    // End of stream, a socket error, a malformed line, or the write backlog; with a reason.
    Signal<const std::string&> onConnectionLost;
    // Success, or failure with the server's error code (a text or a number; null on success).
    Signal<bool, const Value&> onLogin;
    // The room record, {id, name, ...} as the server sent it.
    Signal<const Value&> onRoomJoined;
    // Form tag ("json", "str" or "xml") and data: for "json" and "xml" an object with its
    // "_cmd" text, for "str" the text of the fields.
    Signal<const std::string&, const Value&> onExtension;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// Moves every client's connection (look-ups, connects, reads, writes) as far as it can go
// without waiting, then delivers the reports. The stage calls it once per frame; tests and
// benches waiting on a server may call it too. A call from inside one of its own listeners
// does nothing. Each connection reads about GameClient::MAX_READ_PER_POLL per call.
void pollGameClients();
// Blocks up to `maxMs` until some connection has news (or returns at once when there is
// none to wait for), so a loop waiting on the server between frames need not spin. It may
// take in that news; the reports still wait for the next pollGameClients.
void waitGameClients(double maxMs);

}  // namespace zolkavra::platform
