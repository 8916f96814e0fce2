// zolkavra-server: the local stand-in for the game's servers.
//   zolkavra-server --http-port N [--game-port N] [--host H] [--data DIR] [--test-routes]
// Prints the addresses it listens on and runs until SIGINT or SIGTERM.
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "HttpServer.h"
#include "game/GameServer.h"

namespace {

using zolkavra::server::GameServer;
using zolkavra::server::GameServerOptions;
using zolkavra::server::HttpServer;
using zolkavra::server::HttpServerOptions;

// Goes to standard output for --help and to the error stream for a wrong command line.
void usage(std::ostream& out) {
    out << "usage: zolkavra-server --http-port N [--game-port N] [--host H] [--data DIR] [--test-routes]\n"
           "  --http-port N   port of the HTTP API; 0 picks a free one\n"
           "  --game-port N   also run the game server on port N (0 picks a free one), with two\n"
           "                  more free ports beside it; \"game/config\" answers all three\n"
           "  --host H        address to listen on (default 127.0.0.1; only an explicit host\n"
           "                  may be other than loopback)\n"
           "  --data DIR      folder holding config.json, server.json and the seed files\n"
           "                  (default: the server's own data)\n"
           "  --test-routes   also serve the /test/... routes\n"
           "The administrator password is ZOLKAVRA_ADMIN_PASSWORD when set, else the one of\n"
           "server.json in the data folder.\n";
}

// Accepts plain digits only, with no sign or space. The five-character cap keeps value at 99999 at
// most, so it cannot overflow before the range check: 65535 passes, 65536 does not, and 0 is
// allowed.
std::optional<int> readPort(std::string_view text) {
    if (text.empty() || text.size() > 5) return std::nullopt;
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value > 65535) return std::nullopt;
    return value;
}

}  // namespace

// Reads the options, starts the HTTP server, then the game server if asked for, and waits for a
// stop signal. Returns 0 after a stop or --help, 1 when a server fails to start and 2 for a wrong
// command line.
int main(int argc, char** argv) {
    HttpServerOptions options;
    options.testRoutes = false;
    options.recordRequests = false;  // nothing reads the log here
    bool havePort = false;
    std::optional<int> gamePort;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // An option that needs a value but ends the command line matches no branch below and
        // reaches the last else.
        const bool hasValue = i + 1 < argc;
        if (arg == "--help" || arg == "-h") {
            usage(std::cout);
            return 0;
        } else if (arg == "--http-port" && hasValue) {
            // The increment consumes the value, so the loop does not read it as an option.
            const auto port = readPort(argv[++i]);
            if (!port) {
                std::cerr << "zolkavra-server: bad port " << argv[i] << "\n";
                return 2;
            }
            options.port = *port;
            havePort = true;
        } else if (arg == "--game-port" && hasValue) {
            gamePort = readPort(argv[++i]);
            if (!gamePort) {
                std::cerr << "zolkavra-server: bad port " << argv[i] << "\n";
                return 2;
            }
        } else if (arg == "--host" && hasValue) {
            options.host = argv[++i];
            options.allowAnyHost = true;  // asked for by name
        } else if (arg == "--data" && hasValue) {
            options.dataDir = argv[++i];
        } else if (arg == "--test-routes") {
            options.testRoutes = true;
        } else {
            std::cerr << "zolkavra-server: unknown or incomplete argument " << arg << "\n";
            usage(std::cerr);
            return 2;
        }
    }
    // A flag rather than a test of the port, because 0 is a valid choice.
    if (!havePort) {
        usage(std::cerr);
        return 2;
    }
    // Static, so the lambdas below can use it without a capture. Both logs share it, which keeps
    // their lines from mixing.
    static std::mutex outputMutex;
    options.accessLog = [](const std::string& line) {
        std::lock_guard lock(outputMutex);
        std::cout << line << std::endl;
    };

    // Block the stop signals before any thread starts, so that every thread inherits the
    // mask and only sigwait below receives them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    HttpServer server(options);
    if (!server.start()) {
        std::cerr << "zolkavra-server: " << server.lastError() << "\n";
        return 1;
    }
    std::cout << "zolkavra-server: HTTP API on " << server.baseUrl() << std::endl;

    // Declared after the HTTP server, which it is built on, so it is destroyed first on every
    // return, the failed start included.
    std::optional<GameServer> game;
    if (gamePort) {
        GameServerOptions gameOptions;
        gameOptions.host = options.host;
        gameOptions.allowAnyHost = options.allowAnyHost;
        gameOptions.port = *gamePort;
        gameOptions.dataDir = options.dataDir;
        gameOptions.log = [](const std::string& line) {
            std::lock_guard lock(outputMutex);
            std::cout << "game: " << line << std::endl;
        };
        game.emplace(server, gameOptions);
        if (!game->start()) {
            std::cerr << "zolkavra-server: " << game->lastError() << "\n";
            return 1;
        }
        // The game server is running and may already log from its own thread; the lock keeps this
        // line, printed in pieces, whole.
        std::lock_guard lock(outputMutex);
        std::cout << "zolkavra-server: game server on " << game->host() << ":" << game->port() << " (also ports";
        for (const int port : game->altPorts()) std::cout << " " << port;
        std::cout << ")" << std::endl;
    }

    int signal = 0;
    // A signal that arrived during start-up stayed pending because it was blocked, so this returns
    // at once for it.
    sigwait(&stopSignals, &signal);
    std::cout << "zolkavra-server: stopping" << std::endl;
    // Reverse of the start order: the game server was given the HTTP server and stops before it.
    if (game) game->stop();
    server.stop();
    return 0;
}
