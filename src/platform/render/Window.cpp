#include "platform/render/Window.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "platform/core/KeyboardEvent.h"
#include "platform/core/PlatformLog.h"
#include "platform/display/Sprite.h"
#include "platform/display/Stage.h"
#include "platform/runtime/Runtime.h"
#include "platform/runtime/WebViewService.h"
#include "platform/text/TextField.h"

namespace zolkavra::platform {

namespace {
// A variable that is set but empty counts as unset.
bool envSet(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}

// The runtime's key code of an SDL key: letters as capitals, digits, the arrows and the
// editing keys as the runtime numbers them.
unsigned keyCodeOf(SDL_Keycode k) {
    // SDL numbers letter keys by their lowercase characters in one unbroken run, so the offset
    // from `SDLK_a` carries over: `SDLK_c` gives 'A' + 2 = 67.
    if (k >= SDLK_a && k <= SDLK_z) return static_cast<unsigned>('A' + (k - SDLK_a));
    if (k >= SDLK_0 && k <= SDLK_9) return static_cast<unsigned>('0' + (k - SDLK_0));
    switch (k) {
        case SDLK_LEFT: return 37;
        case SDLK_UP: return 38;
        case SDLK_RIGHT: return 39;
        case SDLK_DOWN: return 40;
        case SDLK_HOME: return 36;
        case SDLK_END: return 35;
        case SDLK_DELETE: return 46;
        case SDLK_TAB: return 9;
        case SDLK_SPACE: return 32;
        default: return 0;
    }
}

// The box height follows the clamped size, not the one asked for, so the text and its box stay in
// proportion. The width is held to at least 1 because a very narrow panel can ask for a negative
// one: at w = 5 the address bar's width is 5 - 24 * 0.25 = -1.
std::shared_ptr<TextField> panelText(const std::string& text, double size, std::uint32_t color, double width,
                                     const char* align) {
    auto tf = std::make_shared<TextField>();
    TextFormat f;
    f.size = std::clamp(size, TextFormat::MIN_SIZE, TextFormat::MAX_SIZE);
    f.color = color;
    f.align = align;
    tf->setDefaultTextFormat(f);
    tf->setBoxSize(std::max(1.0, width), *f.size * 1.4);
    tf->setSelectable(false);
    tf->setText(text);
    return tf;
}

// The page panel of a web view at the origin: where a phone would show the page, the
// address it was asked for (without its query) and a note that no page is loaded here.
std::shared_ptr<Sprite> webViewPanel(const ShownWebView& view) {
    const double w = view.viewPort.width, h = view.viewPort.height;
    auto panel = std::make_shared<Sprite>();
    panel->graphics().beginFill(0xFFFFFF);
    panel->graphics().drawRect(0, 0, w, h);
    panel->graphics().endFill();
    const std::string address = WebViewService::shownAddress(view.location);
    if (address.empty() || address == WebViewService::BLANK) return panel;  // a blank page
    const double u = std::max(0.25, w / 480);  // the panel's unit: a 480-unit-wide page
    panel->graphics().beginFill(0xE9E6F5);
    panel->graphics().drawRect(0, 0, w, 40 * u);
    panel->graphics().endFill();
    auto bar = panelText(address, 16 * u, 0x2A1F66, w - 24 * u, "left");
    bar->setX(12 * u);
    bar->setY(9 * u);
    panel->addChild(bar);
    auto note = panelText("web page (not loaded on this desktop)", 16 * u, 0x8A84A8, w, "center");
    // Centres the note in the panel but keeps it below the address strip, which ends at 40 * u.
    // With u = 1, a height of 800 gives 388, while a height of 100 would give 38 and is raised to
    // 48.
    note->setY(std::max(48 * u, h / 2 - 12 * u));
    panel->addChild(note);
    return panel;
}
}  // namespace

struct Window::State {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int width = 0, height = 0;
    bool sdlStarted = false;
    bool stageHeld = false;  // the finger that is down went to the app
    std::uint64_t webViews = 0;  // the web views' revision last shown
    std::optional<BitmapData> composed;  // the frame with the web views over it
};

bool Window::displayAvailable() { return envSet("DISPLAY") || envSet("WAYLAND_DISPLAY"); }

// `forceHeadless` wins when both flags are set, and `forceWindow` skips the check for a display.
bool Window::wanted(bool forceWindow, bool forceHeadless) {
    if (forceHeadless) return false;
    if (forceWindow) return true;
    return !envSet("ZOLKAVRA_HEADLESS") && displayAvailable();
}

Window::Window() : s_(std::make_unique<State>()) {}
Window::~Window() { close(); }

bool Window::isOpen() const { return s_->window != nullptr; }

// Any window already open is closed first, so this may be called again. On failure everything made
// so far is released, and `error`, if given, receives the failed step and SDL's message.
bool Window::open(const std::string& title, int width, int height, std::string* error) {
    close();
    auto fail = [&](const char* what) {
        // The message is read before `close`, whose own SDL calls could replace it.
        if (error) *error = std::string(what) + ": " + SDL_GetError();
        close();
        return false;
    };
    // The launcher handles the stop signals itself.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // SDL reads this hint when a texture is created, so it has to be set before that.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return fail("SDL_Init");
    s_->sdlStarted = true;
    s_->width = std::max(1, width);
    s_->height = std::max(1, height);

    // A tall phone screen fits the desktop, keeping its shape.
    int winW = s_->width, winH = s_->height;
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
        // The limit of 1.0 keeps a small screen from being enlarged. A 1080 by 1920 screen on a
        // usable area of 1920 by 1040 gets k = 0.9 * 1040 / 1920 = 0.4875, a window of about 526
        // by 936.
        double k = std::min({1.0, 0.95 * usable.w / winW, 0.9 * usable.h / winH});
        winW = std::max(1, static_cast<int>(winW * k));
        winH = std::max(1, static_cast<int>(winH * k));
    }
    s_->window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, winW, winH,
                                  SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!s_->window) return fail("SDL_CreateWindow");
    s_->renderer = SDL_CreateRenderer(s_->window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    // Without an accelerated renderer the software one is tried, and that one is not asked to wait
    // for the display's refresh.
    if (!s_->renderer) s_->renderer = SDL_CreateRenderer(s_->window, -1, SDL_RENDERER_SOFTWARE);
    if (!s_->renderer) return fail("SDL_CreateRenderer");
    // Mouse positions arrive in device pixels whatever the window's size.
    SDL_RenderSetLogicalSize(s_->renderer, s_->width, s_->height);
    // The frame's pixels are native-endian premultiplied ARGB words.
    s_->texture = SDL_CreateTexture(s_->renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, s_->width, s_->height);
    if (!s_->texture) return fail("SDL_CreateTexture");
    // The frame replaces what lies beneath it, so its alpha has no effect on screen.
    SDL_SetTextureBlendMode(s_->texture, SDL_BLENDMODE_NONE);
    SDL_StartTextInput();
    return true;
}

// The texture goes before the renderer that owns it, and the renderer before its window. Cleared
// pointers make a second call harmless, and `isOpen` turns false.
void Window::close() {
    if (s_->texture) SDL_DestroyTexture(s_->texture);
    if (s_->renderer) SDL_DestroyRenderer(s_->renderer);
    if (s_->window) SDL_DestroyWindow(s_->window);
    s_->texture = nullptr;
    s_->renderer = nullptr;
    s_->window = nullptr;
    if (s_->sdlStarted) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_Quit();
        s_->sdlStarted = false;
    }
}

void Window::pollEvents(Stage& stage) {
    if (!isOpen()) return;
    auto& rt = Runtime::get();
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT:
                rt.exiting();
                rt.exit(0);
                break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_MINIMIZED) rt.deactivate();
                else if (e.window.event == SDL_WINDOWEVENT_RESTORED) rt.activate();
                break;
            // A press on a web view is the view's: the app never sees it, nor its release.
            case SDL_MOUSEBUTTONDOWN:
                if (e.button.button != SDL_BUTTON_LEFT) break;
                // Remembered until the release, so a press and its release go to the same side
                // even if the pointer crosses a web view's edge in between.
                s_->stageHeld = !WebViewService::viewAt(e.button.x, e.button.y);
                if (s_->stageHeld) stage.mouseDown(e.button.x, e.button.y);
                break;
            case SDL_MOUSEBUTTONUP:
                if (e.button.button != SDL_BUTTON_LEFT || !s_->stageHeld) break;
                s_->stageHeld = false;
                stage.mouseUp(e.button.x, e.button.y);
                break;
            case SDL_MOUSEMOTION:
                // A drag that began on the stage keeps reaching it over a web view; with nothing
                // held, moves over a view are withheld.
                if (s_->stageHeld || !WebViewService::viewAt(e.motion.x, e.motion.y))
                    stage.mouseMove(e.motion.x, e.motion.y);
                break;
            case SDL_MOUSEWHEEL: {
                int x = 0, y = 0;
                SDL_GetMouseState(&x, &y);
                float lx = 0, ly = 0;
                // `SDL_GetMouseState` answers in window coordinates, unlike the button and motion
                // events, so the point is converted here. With a 1080-wide frame filling a
                // 540-wide window, x = 270 becomes 540.
                SDL_RenderWindowToLogical(s_->renderer, x, y, &lx, &ly);
                // A flipped wheel reports the opposite sign; negating it gives the stage one
                // direction for both settings.
                int delta = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
                if (delta != 0 && !WebViewService::viewAt(lx, ly)) stage.wheel(lx, ly, delta);
                break;
            }
            case SDL_KEYDOWN: {
                // Back, backspace and enter are taken out before `keyCodeOf`, which has no code
                // for them. A key for which it returns 0 is dropped.
                SDL_Keycode k = e.key.keysym.sym;
                if (k == SDLK_ESCAPE || k == SDLK_AC_BACK) stage.pressBack();
                else if (k == SDLK_BACKSPACE) stage.pressKey(KeyboardEvent::BACKSPACE, 8);
                else if (k == SDLK_RETURN || k == SDLK_KP_ENTER) stage.pressKey(KeyboardEvent::ENTER, 13);
                else if (unsigned code = keyCodeOf(k)) stage.pressKey(code);
                break;
            }
            case SDL_TEXTINPUT:
                // Characters arrive apart from key presses: typing "a" sends the stage key code 65
                // and, separately, the text "a".
                stage.typeText(e.text.text);
                break;
            default: break;
        }
    }
}

// Views are painted in list order, so a later one covers an earlier one where they overlap. Each
// panel is built afresh at the origin and moved into place by the matrix.
void Window::drawWebViews(BitmapData& frame) {
    for (const auto& view : WebViewService::shown()) {
        const Rect& r = view.viewPort;
        if (r.isEmpty()) continue;
        Matrix at;
        at.tx = r.x;
        at.ty = r.y;
        frame.draw(*webViewPanel(view), at, nullptr, true, r);
    }
}

void Window::present(const BitmapData& frame, bool changed) {
    if (!isOpen()) return;
    const std::uint64_t webViews = WebViewService::revision();
    // A web view can change while the app's frame does not, so a new revision forces an upload.
    if (webViews != s_->webViews) {
        s_->webViews = webViews;
        changed = true;
    }
    // A frame of another size is not uploaded, since the texture's size is fixed in `open`; the
    // last uploaded picture is shown again.
    if (changed && frame.width() == s_->width && frame.height() == s_->height) {
        const BitmapData* shown = &frame;
        if (!WebViewService::shown().empty()) {
            // The panels go onto a copy, which leaves the caller's frame without them.
            s_->composed = frame;
            drawWebViews(*s_->composed);
            shown = &*s_->composed;
        }
        SDL_UpdateTexture(s_->texture, nullptr, shown->data(), shown->width() * 4);
    }
    // Runs on each call, even with nothing changed, so the window is repainted after a resize. The
    // black shows as bars where the window's shape differs from the frame's.
    SDL_SetRenderDrawColor(s_->renderer, 0, 0, 0, 255);
    SDL_RenderClear(s_->renderer);
    SDL_RenderCopy(s_->renderer, s_->texture, nullptr, nullptr);
    SDL_RenderPresent(s_->renderer);
}

}  // namespace zolkavra::platform
