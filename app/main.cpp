// zolkavra: the desktop launcher. Runs the app at 30 frames a second until it exits, or
// for --frames N / --seconds S: in a window when a display is there, else headless.
// Unless --server names one, it starts the local game API server and game server (server/) in this
// process on a free loopback port and points the app's gateway at it, so the app starts,
// logs in and plays out of the box.
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

#include "HttpServer.h"
#include "game/GameServer.h"
#include "Main.h"
#include "classes/Navigation.h"
#include "foundation/utils/Log.h"
#include "platform/assets/Assets.h"
#include "platform/core/KeyboardEvent.h"
#include "platform/core/MouseEvent.h"
#include "platform/render/BitmapData.h"
#include "platform/net/HttpLoader.h"
#include "platform/runtime/DeviceServices.h"
#include "platform/render/PngWriter.h"
#include "platform/render/Renderer.h"
#include "platform/runtime/Runtime.h"
#include "platform/sound/SoundManager.h"
#include "platform/display/Stage.h"
#include "platform/render/Window.h"
#include "view/page/LoadingPage.h"

using namespace zolkavra;
using namespace zolkavra::platform;

namespace {
std::atomic<bool> stopRequested{false};

void onSignal(int) { stopRequested = true; }

void usage() {
    std::cout << "usage: zolkavra [options]\n"
                 "  --frames N         stop after N frames\n"
                 "  --seconds S        stop after S seconds\n"
                 "  --log              mirror the app's log lines to standard error\n"
                 "  --param NAME=VALUE a start parameter (version, url, referrer, provider, root_path, ...)\n"
                 "  --data-dir DIR     where the app keeps its local store\n"
                 "  --width W --height H  the device screen in pixels (default 540 by 960; at most "
              << BitmapData::MAX_SIDE << "\n"
              << "                     a side and " << BitmapData::MAX_PIXELS << " pixels in all)\n"
                 "  --dpi D            the screen density (default 240)\n"
                 "  --window           show the app in a window (the default when a display is there)\n"
                 "  --headless         run without a window (also when ZOLKAVRA_HEADLESS is set)\n"
                 "  --screenshot FILE  write the screen as a PNG file when the run ends (runs headless;\n"
                 "                     30 frames unless --frames or --seconds says otherwise)\n"
                 "  --webview URL      open the in-app web view on URL once the app has started\n"
                 "  --trace-input      print each press, release, tap and key the app receives to\n"
                 "                     standard error, as [input] lines in device pixels\n"
                 "  --mute             no sound (a run with a window plays it; headless runs never do)\n"
                 "  --server URL       use the game API server at URL instead of starting the local one\n"
                 "  --server-data DIR  the local server's data folder (default: server/data of the source)\n"
                 "  --until ROUTE      stop once the app has run ROUTE (\"/page/landing\"), printing the time\n"
                 "                     since the launcher started, the page then shown and the peak\n"
                 "                     memory; exit code 3 when the run ends before it\n";
}

struct Options {
    long frames = -1;
    double seconds = -1;
    bool log = false;
    bool window = false, headless = false;
    bool traceInput = false;
    bool mute = false;
    std::string screenshot;
    std::string webview;
    std::string server;      // the game API's base URL; empty: the local server in this process
    std::string serverData;  // the local server's data folder; empty: its own
    std::string until;       // the route that ends the run
};

bool parse(int argc, char** argv, Options& o) {
    auto& rt = Runtime::get();
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&]() -> const char* {
            if (i + 1 >= argc) {
                std::cerr << "zolkavra: " << a << " needs a value\n";
                return nullptr;
            }
            return argv[++i];
        };
        const char* v = nullptr;
        if (a == "--help" || a == "-h") {
            usage();
            std::exit(0);
        } else if (a == "--log") {
            o.log = true;
        } else if (a == "--window") {
            o.window = true;
        } else if (a == "--headless") {
            o.headless = true;
        } else if (a == "--trace-input") {
            o.traceInput = true;
        } else if (a == "--mute") {
            o.mute = true;
        } else if (a == "--server") {
            if (!(v = next())) return false;
            o.server = v;
        } else if (a == "--server-data") {
            if (!(v = next())) return false;
            o.serverData = v;
        } else if (a == "--until") {
            if (!(v = next())) return false;
            o.until = v;
        } else if (a == "--webview") {
            if (!(v = next())) return false;
            o.webview = v;
        } else if (a == "--screenshot") {
            if (!(v = next())) return false;
            o.screenshot = v;
        } else if (a == "--frames") {
            if (!(v = next())) return false;
            o.frames = std::atol(v);
        } else if (a == "--seconds") {
            if (!(v = next())) return false;
            o.seconds = std::atof(v);
        } else if (a == "--param") {
            if (!(v = next())) return false;
            std::string p = v;
            auto eq = p.find('=');
            if (eq == std::string::npos || eq == 0) {
                std::cerr << "zolkavra: --param takes NAME=VALUE\n";
                return false;
            }
            rt.setParameter(p.substr(0, eq), p.substr(eq + 1));
        } else if (a == "--data-dir") {
            if (!(v = next())) return false;
            rt.dataDir = v;
        } else if (a == "--width" || a == "--height" || a == "--dpi") {
            if (!(v = next())) return false;
            double n = std::atof(v);
            if (!std::isfinite(n) || n <= 0) {
                std::cerr << "zolkavra: " << a << " takes a positive number\n";
                return false;
            }
            auto m = DeviceServices::displayMetrics();
            if (a == "--width") m.screenWidth = n;
            else if (a == "--height") m.screenHeight = n;
            else m.screenDPI = n;
            DeviceServices::setDisplayMetrics(m);
        } else {
            std::cerr << "zolkavra: unknown option " << a << "\n";
            usage();
            return false;
        }
    }
    // The screen is drawn into one bitmap: a size beyond the limit could not be allocated
    // (and one beyond an int is no size at all).
    auto m = DeviceServices::displayMetrics();
    if (!BitmapData::fits(m.screenWidth, m.screenHeight)) {
        std::cerr << "zolkavra: a screen of " << m.screenWidth << " by " << m.screenHeight
                  << " pixels is beyond the bitmap limit of " << BitmapData::MAX_SIDE << " a side and "
                  << BitmapData::MAX_PIXELS << " pixels in all\n";
        return false;
    }
    return true;
}

// The input that reaches the app's stage (after the window has routed it), one line each.
void traceInput(Stage& stage) {
    auto mouse = [](Event& e) {
        if (auto* m = e.as<MouseEvent>())
            std::cerr << "[input] " << e.type() << " " << std::lround(m->stageX) << "," << std::lround(m->stageY)
                      << std::endl;
    };
    for (const char* type : {MouseEvent::MOUSE_DOWN, MouseEvent::MOUSE_UP, MouseEvent::CLICK})
        stage.addEventListener(type, mouse);
    stage.addEventListener(KeyboardEvent::KEY_DOWN, [](Event& e) {
        if (auto* k = e.as<KeyboardEvent>()) std::cerr << "[input] keyDown " << k->keyCode << std::endl;
    });
}
// The process's peak resident memory in bytes (VmHWM); 0 where /proc does not tell.
double peakMemory() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) * 1024;
    return 0;
}

// The local game API server, on a free loopback port, quiet unless the app's log is shown.
std::unique_ptr<server::HttpServer> startLocalServer(const Options& o) {
    server::HttpServerOptions options;
    options.testRoutes = false;
    options.recordRequests = false;
    if (!o.serverData.empty()) options.dataDir = o.serverData;
    if (o.log) options.accessLog = [](const std::string& line) { std::cerr << "[server] " << line << "\n"; };
    auto api = std::make_unique<server::HttpServer>(options);
    if (!api->start()) {
        std::cerr << "zolkavra: the local server did not start: " << api->lastError() << "\n";
        return nullptr;
    }
    return api;
}

// The local game server beside it, sharing its players; "game/config" then answers its ports.
std::unique_ptr<server::GameServer> startLocalGameServer(server::HttpServer& api, const Options& o) {
    server::GameServerOptions options;
    if (!o.serverData.empty()) options.dataDir = o.serverData;
    if (o.log) options.log = [](const std::string& line) { std::cerr << "[game] " << line << "\n"; };
    auto game = std::make_unique<server::GameServer>(api, options);
    if (!game->start()) {
        std::cerr << "zolkavra: the local game server did not start: " << game->lastError() << "\n";
        return nullptr;
    }
    return game;
}
}  // namespace

int main(int argc, char** argv) {
    const auto launched = std::chrono::steady_clock::now();
    Options opt;
    if (!parse(argc, argv, opt)) return 2;
    if (!opt.screenshot.empty() && opt.frames < 0 && opt.seconds < 0) opt.frames = 30;

    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);

    Log::installPlatformSink();
    if (opt.log) Log::added().add([](const std::string& line) { std::cerr << line << "\n"; });

    auto& rt = Runtime::get();
    // The loading page's gateway: another server, or the local one started here.
    std::unique_ptr<server::HttpServer> localServer;
    std::unique_ptr<server::GameServer> localGame;  // declared after the API: it goes first
    if (opt.server.empty()) {
        if (!(localServer = startLocalServer(opt))) return 1;
        if (!(localGame = startLocalGameServer(*localServer, opt))) return 1;
        rt.setParameter(LoadingPage::GATEWAY_PARAMETER, localServer->baseUrl());
    } else {
        rt.setParameter(LoadingPage::GATEWAY_PARAMETER, opt.server);
    }
    bool reached = false;
    if (!opt.until.empty())
        Navigation::onChange.add([&](const std::string& uri) { reached = reached || uri == opt.until; });

    // Parsed on a worker while the servers and the app start: the loading page needs only
    // the small files, and the avatar and board art (most of the bytes) come long before
    // the first page that shows them.
    Assets::preloadDirectory(rt.packagedDir + "/assets");

    auto metrics = DeviceServices::displayMetrics();
    auto stage = Stage::create(metrics.screenWidth, metrics.screenHeight, 30);
    auto root = std::make_shared<Main>();
    stage->addChild(root);
    if (opt.traceInput) traceInput(*stage);
    if (!opt.webview.empty()) root->openRequest({opt.webview, "GET", nullptr}, std::nullopt);

    // A screenshot run is headless unless a window is asked for too.
    std::unique_ptr<Renderer> renderer;
    Window window;
    if (Window::wanted(opt.window, opt.headless || (!opt.screenshot.empty() && !opt.window))) {
        std::string error;
        if (window.open("zolkavra", static_cast<int>(stage->stageWidth()), static_cast<int>(stage->stageHeight()), &error))
            renderer = std::make_unique<Renderer>(static_cast<int>(stage->stageWidth()), static_cast<int>(stage->stageHeight()));
        else
            std::cerr << "zolkavra: no window (" << error << "), running headless\n";
    }
    // Sound only for a person at a window: headless runs and screenshots stay silent.
    // Where no audio device opens, the manager warns once and the app runs on silently.
    struct AudioDevice {
        ~AudioDevice() {
            if (SoundManager::deviceOpen()) SoundManager::closeDevice();
        }
    } audio;
    if (renderer && opt.screenshot.empty() && !opt.mute) SoundManager::openDevice();

    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    const auto frameTime = std::chrono::duration<double>(1.0 / stage->frameRate());
    auto nextFrame = start;
    long frames = 0;
    while (!rt.exitRequested()) {
        if (opt.frames >= 0 && frames >= opt.frames) break;
        if (opt.seconds >= 0 && std::chrono::duration<double>(clock::now() - start).count() >= opt.seconds) break;
        if (stopRequested) {
            rt.exiting();
            rt.exit(0);
            break;
        }
        window.pollEvents(*stage);
        if (rt.exitRequested()) break;
        stage->runFrame();
        ++frames;
        if (renderer) {
            bool drawn = renderer->render(*stage);
            window.present(*renderer->image(), drawn);
        }
        if (reached) break;
        nextFrame += std::chrono::duration_cast<clock::duration>(frameTime);
        auto now = clock::now();
        if (nextFrame > now) {
            // Answers on their way come in while it waits: the next frame delivers them.
            progressHttp(std::chrono::duration<double, std::milli>(nextFrame - now).count());
            std::this_thread::sleep_until(nextFrame);
        } else {
            nextFrame = now;  // a late frame does not make the next ones hurry
        }
    }
    // The route's report before what follows, which is no part of getting there.
    if (!opt.until.empty() && reached) {
        const double ms = std::chrono::duration<double, std::milli>(clock::now() - launched).count();
        // The page the route left on screen, for runs that check where they landed.
        const auto page = Navigation::currentPage();
        std::cerr << "zolkavra: reached " << opt.until << " after " << std::lround(ms) << " ms, page \""
                  << (page ? page->pageName() : std::string()) << "\", peak memory "
                  << std::lround(peakMemory() / 1024) << " KiB" << std::endl;
    }
    // A run that the launcher ends itself (--frames, --seconds, --until) stops the app as
    // closing the window does: else its next start takes the run for a freeze and reports one.
    if (!rt.exitRequested()) rt.exiting();
    if (!opt.screenshot.empty()) {
        if (!renderer) renderer = std::make_unique<Renderer>(static_cast<int>(stage->stageWidth()), static_cast<int>(stage->stageHeight()));
        renderer->render(*stage, true);
        // The screen as the window shows it: the web views lie over the app.
        BitmapData shot = *renderer->image();
        Window::drawWebViews(shot);
        std::string error;
        if (!PngWriter::write(shot, opt.screenshot, &error)) {
            std::cerr << "zolkavra: cannot write " << opt.screenshot << ": " << error << "\n";
            return 1;
        }
    }
    if (!opt.until.empty() && !reached) {
        std::cerr << "zolkavra: the run ended before " << opt.until << "\n";
        return 3;
    }
    return rt.exitCode();
}
