/*
 * Exercises the static Layer calls, which tie a name to a display container placed on a shared
 * root. The fixture hands a new root to Layer::setup before a test body runs, and the bodies then
 * add, look up or remove layers by name and compare the result with the root's own child list. Two
 * views are checked against one another: the wrapper that addLayer returns and the container
 * behind it. The last test has no fixture and so makes no setup call of its own.
 */
#include <gtest/gtest.h>

#include "foundation/ui/Layer.h"
#include "platform/display/Shape.h"
#include "platform/display/Sprite.h"

using namespace zolkavra;
using platform::DisplayObjectContainer;

namespace {

class Layers : public ::testing::Test {
protected:
    // The root member is built before SetUp runs, and gtest makes a new fixture object per test,
    // so a test starts with a root that has no children.
    void SetUp() override { Layer::setup(root); }
    std::shared_ptr<DisplayObjectContainer> root = std::make_shared<DisplayObjectContainer>();
};

}  // namespace

TEST_F(Layers, StackInTheOrderMadeOnTheRoot) {
    for (const char* name : {"background", "game", "hud", "popup"}) Layer::addLayer(name);
    Value noInput = {{"mouseEnabled", false}, {"mouseChildren", false}};
    // A null container asks Layer to make one itself, so settings can be given without supplying a
    // container.
    auto fx = Layer::addLayer("fx", nullptr, noInput);

    // Fatal on a wrong count, because the loop below dereferences getChildAt(i) for five indices.
    ASSERT_EQ(root->numChildren(), 5);
    const char* order[] = {"background", "game", "hud", "popup", "fx"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(root->getChildAt(i)->name(), order[i]);
        EXPECT_EQ(root->getChildAt(i), Layer::getLayer(order[i])->container());
    }
    EXPECT_FALSE(fx->container()->mouseEnabled());
    EXPECT_FALSE(fx->container()->mouseChildren());
    EXPECT_TRUE(Layer::getLayer("game")->container()->mouseEnabled());
    EXPECT_TRUE(Layer::getLayer("game")->container()->mouseChildren());
    EXPECT_EQ(fx->settings(), noInput);
    EXPECT_EQ(Layer::getLayer("game")->settings(), Value::object());
}

TEST_F(Layers, ASecondAddOfANameChangesNothing) {
    auto first = Layer::addLayer("popup");
    auto other = std::make_shared<DisplayObjectContainer>();
    // Both the container and the settings differ from the first call, so the checks below would
    // show either of them being taken over.
    auto again = Layer::addLayer("popup", other, {{"mouseEnabled", false}});
    EXPECT_EQ(again, first);
    EXPECT_EQ(Layer::getLayer("popup")->container(), first->container());
    EXPECT_TRUE(first->container()->mouseEnabled());
    EXPECT_FALSE(other->parent());
    EXPECT_EQ(root->numChildren(), 1);
}

TEST_F(Layers, AContainerWithAParentStaysWhereItIs) {
    auto board = std::make_shared<platform::Sprite>();
    auto effects = std::make_shared<platform::Sprite>();
    // The parent has to be set before addLayer, which then names the container but leaves it under
    // board.
    board->addChild(effects);
    Layer::addLayer("game_fx", effects, {{"mouseEnabled", false}, {"mouseChildren", false}});
    EXPECT_EQ(effects->parent(), board);
    EXPECT_EQ(effects->name(), "game_fx");
    EXPECT_EQ(root->numChildren(), 0);
}

TEST_F(Layers, LookupWithFallback) {
    Layer::addLayer("fx");
    // The fallback name is tried when the first one is unknown; once game_fx exists, further down,
    // it wins over fx.
    EXPECT_EQ(Layer::getLayer("game_fx", "fx"), Layer::getLayer("fx"));
    EXPECT_EQ(Layer::getLayer("game_fx"), nullptr);
    EXPECT_EQ(Layer::getLayer("game_fx", "ads"), nullptr);
    auto effects = std::make_shared<DisplayObjectContainer>();
    Layer::addLayer("game_fx", effects);
    EXPECT_EQ(Layer::getLayer("game_fx", "fx")->container(), effects);
}

TEST_F(Layers, RemovedLayerStaysShownUntilItsOwnerRemovesIt) {
    auto held = Layer::addLayer("hud");
    // Taken before the removal, since the wrapper gives null for its container afterwards.
    auto container = held->container();
    held->addChild(std::make_shared<platform::Shape>());
    Layer::removeLayer("hud");
    EXPECT_EQ(Layer::getLayer("hud"), nullptr);
    EXPECT_EQ(container->parent(), root);
    EXPECT_EQ(container->numChildren(), 1);
    // The wrapper let its container go; what it is asked now does nothing.
    EXPECT_EQ(held->container(), nullptr);
    EXPECT_EQ(held->numChildren(), 0);
    EXPECT_EQ(held->getChildAt(0), nullptr);
    Layer::removeLayer("hud");  // twice is harmless
    // The name is free again.
    EXPECT_NE(Layer::addLayer("hud")->container(), container);
}

TEST_F(Layers, ChildOperationsForwardToTheContainer) {
    auto layer = Layer::addLayer("game");
    auto a = std::make_shared<platform::Shape>();
    auto b = std::make_shared<platform::Shape>();
    a->setName("a");
    b->setName("b");
    EXPECT_EQ(layer->addChild(a), a);
    EXPECT_EQ(layer->addChild(b), b);
    EXPECT_EQ(layer->numChildren(), 2);
    EXPECT_EQ(layer->getChildAt(1), b);
    EXPECT_EQ(layer->getChildAt(2), nullptr);
    EXPECT_EQ(layer->getChildAt(-1), nullptr);
    EXPECT_EQ(layer->getChildByName("a"), a);
    // Adding a child again moves it to the end without a second entry: a, b becomes b, a.
    EXPECT_EQ(layer->addChild(a), a);  // back on top
    EXPECT_EQ(layer->getChildAt(1), a);
    EXPECT_EQ(layer->removeChild(a), a);
    EXPECT_EQ(layer->removeChild(a), nullptr);
    EXPECT_EQ(layer->numChildren(), 1);
}

TEST(LayersWithoutRoot, ContainersStayOffTheDisplay) {
    auto layer = Layer::addLayer("game");
    ASSERT_TRUE(layer->container());
    EXPECT_FALSE(layer->container()->parent());
}
