#include "screens/SceneRun.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "Main.h"
#include "classes/Navigation.h"
#include "foundation/utils/Config.h"
#include "foundation/utils/I18N.h"
#include "foundation/utils/LocalStorage.h"
#include "foundation/utils/Log.h"
#include "platform/assets/Assets.h"
#include "platform/core/Clock.h"
#include "platform/render/Renderer.h"
#include "platform/render/Window.h"
#include "platform/runtime/DeviceServices.h"
#include "platform/runtime/Runtime.h"

namespace zolkavra::screens {

using namespace platform;

namespace {
// A folder of its own for the run's store, so no user store is read or written; removed
// with the run.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "zolkavra-screens-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder for the store");
        path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};
}  // namespace

struct SceneRun::State {
    TempFolder folder;
    std::vector<std::string> errors;
    Fn<void(const std::string&)> onLog;
    StagePtr stage;
    std::shared_ptr<Main> main;
    std::unique_ptr<SceneApp> app;
    std::unique_ptr<Renderer> renderer;
    std::unique_ptr<BitmapData> startScreen, image;

    ~State() {
        if (onLog) Log::added().remove(onLog);
    }

    std::unique_ptr<BitmapData> draw() {
        renderer->render(*stage, true);
        // As the window shows it: native web views lie over the app.
        auto shot = std::make_unique<BitmapData>(*renderer->image());
        Window::drawWebViews(*shot);
        return shot;
    }
};

SceneRun::SceneRun(const Scene& scene, const std::string& language) : scene_(scene), s_(std::make_unique<State>()) {
    auto& rt = Runtime::get();
    setClock(std::make_shared<ManualClock>(0, WALL_MS));
    rt.dataDir = s_->folder.path() + "/data";

    Log::installPlatformSink();
    s_->onLog = [errors = &s_->errors](const std::string& line) {
        if (line.rfind(std::string(Log::LEVEL_ERROR) + ":", 0) == 0) errors->push_back(line);
    };
    Log::added().add(s_->onLog);

    // The same variant of a text each time.
    I18N::setRandomSource([] { return 0.0; });
    // Language and tester mode are stored options, read from the store the app opens.
    LocalStorage::setup("ZolKavra");
    I18N::setUserLanguage(language);
    if (scene.options.testerMode) Config::setTrusted(true);
    Assets::loadDirectory(rt.packagedDir + "/assets");

    const auto metrics = DeviceServices::displayMetrics();
    s_->stage = Stage::create(metrics.screenWidth, metrics.screenHeight, 30);
    s_->main = std::make_shared<Main>();
    s_->stage->addChild(s_->main);
    // No server: the loading page that the app opens leaves at once, so nothing is sent, and
    // each scene starts from the bare background (the loading scenes build their own page).
    if (auto page = std::dynamic_pointer_cast<DisplayObject>(Navigation::currentPage())) {
        Navigation::switchPage(nullptr);
        if (auto layer = page->parent()) layer->removeChild(page);
    }
    s_->stage->advance(SceneApp::FRAME_MS);
    s_->renderer = std::make_unique<Renderer>(static_cast<int>(s_->stage->stageWidth()),
                                              static_cast<int>(s_->stage->stageHeight()));
    s_->startScreen = s_->draw();

    s_->app = std::make_unique<SceneApp>(s_->stage, s_->main, language);
    scene.build(*s_->app);
    // One more frame: what follows other objects (right-to-left texts) takes its place on one.
    s_->stage->advance(SceneApp::FRAME_MS);
    s_->image = s_->draw();
}

SceneRun::~SceneRun() = default;

SceneApp& SceneRun::app() const { return *s_->app; }
const BitmapData& SceneRun::startScreen() const { return *s_->startScreen; }
const BitmapData& SceneRun::image() const { return *s_->image; }
const std::vector<std::string>& SceneRun::errors() const { return s_->errors; }
std::string SceneRun::fileName() const { return scene_.name + "." + s_->app->language() + ".png"; }

const std::vector<std::string>& SceneRun::languages() {
    static const std::vector<std::string> all{"en", "fa"};
    return all;
}

}  // namespace zolkavra::screens
