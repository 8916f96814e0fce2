// The packaged art of the match board: the names, children, frames and labels that the
// board, its answer zones, bar, banner and host panel rely on.
#include <string>
#include <vector>

#include "AssetsSupport.h"
#include "platform/display/MovieClip.h"
#include "platform/text/TextField.h"

using namespace zolkavra::platform;

namespace {

// Gives null when the parent is null or is no container, because the cast then yields null, so
// calls can be nested without a check between them.
DisplayObjectPtr childOf(const DisplayObjectPtr& parent, const std::string& name) {
    auto c = std::dynamic_pointer_cast<DisplayObjectContainer>(parent);
    return c ? c->getChildByName(name) : nullptr;
}

}  // namespace

// Looks up direct children by name on freshly created clips, with no frame change first. A missing
// clip ends the test, as it is dereferenced next, while a missing child only fails its own check,
// so one run names them all.
TEST_F(AssetsTest, BoardClipsHoldTheChildrenTheirViewsRead) {
    struct Case {
        const char* asset;
        std::vector<const char*> children;
    };
    const std::vector<Case> cases = {
        {"mcGameBoard",
         {"arena", "container_answers", "container_avatars", "container_fx", "container_messager", "container_chrono",
          "container_rankings", "container_chat", "roomChrono", "btnHappy", "btnAngry", "btnBravo", "btnShame", "btnChat",
          "btnRewards", "spirale", "clipSpectator", "btnAddBot", "btnStart"}},
        {"mcAnswerBox", {"shield", "txtAnswer", "bg", "markers"}},
        {"mcGameChrono", {"bar"}},
        {"mcGameMessager", {"tf"}},
        {"mcMasterBoard", {"tf", "txtPrivateId", "btnInvite", "btnStart"}},
    };
    for (const auto& c : cases) {
        auto clip = Assets::create<MovieClip>(c.asset);
        ASSERT_NE(clip, nullptr) << c.asset;
        for (const char* name : c.children) EXPECT_NE(clip->getChildByName(name), nullptr) << c.asset << "." << name;
    }
    for (const char* t : {"roomChrono/tf", "clipSpectator/tf", "btnRewards/tf", "btnAddBot/tf", "btnStart/tf"}) {
        std::string path = t;
        // Splits at the first slash: "roomChrono/tf" has it at index 10, which gives "roomChrono"
        // and, from index 11, "tf".
        auto slash = path.find('/');
        auto inner = childOf(childOf(Assets::create("mcGameBoard"), path.substr(0, slash)), path.substr(slash + 1));
        // The cast also fails when the child exists but is of another type, so the name alone is
        // not enough.
        EXPECT_NE(std::dynamic_pointer_cast<TextField>(inner), nullptr) << t;
    }
    // Each report adds at least a line break to this text, so it is empty only when nothing was
    // reported, and a failure prints the reports.
    EXPECT_EQ(allReports(), "");
}

// Takes the children once, then compares pointers after each jump: an equal name is not enough,
// since a child rebuilt by a frame would lose what code had set on it.
TEST_F(AssetsTest, AnswerZoneLooksKeepTheirFieldsFromLookToLook) {
    auto zone = Assets::create<MovieClip>("mcAnswerBox");
    ASSERT_NE(zone, nullptr);
    auto text = zone->getChildByName("txtAnswer");
    auto bg = std::dynamic_pointer_cast<MovieClip>(zone->getChildByName("bg"));
    auto markers = std::dynamic_pointer_cast<MovieClip>(zone->getChildByName("markers"));
    auto shield = zone->getChildByName("shield");
    // Must come before the loop, where a child missing throughout would compare null with null and
    // pass.
    ASSERT_TRUE(bg && markers && text && shield);
    EXPECT_EQ(bg->totalFrames(), 4);
    EXPECT_EQ(markers->totalFrames(), 3);
    for (const char* look : {"INACTIVE", "OUT", "SELECTED", "CORRECT", "WRONG", "EXPLODE"}) {
        ASSERT_TRUE(zone->hasLabel(look)) << look;
        zone->gotoAndStop(look);
        EXPECT_EQ(zone->getChildByName("txtAnswer"), text) << look;
        EXPECT_EQ(zone->getChildByName("bg"), bg) << look;
        EXPECT_EQ(zone->getChildByName("markers"), markers) << look;
        EXPECT_EQ(zone->getChildByName("shield"), shield) << look;
        // the text lies over the tile
        EXPECT_GT(zone->getChildIndex(text.get()), zone->getChildIndex(bg.get())) << look;
    }
    auto banner = Assets::create<MovieClip>("mcGameMessager");
    auto tf = banner->getChildByName("tf");
    for (const char* look : {"NORMAL", "BLIND"}) {
        ASSERT_TRUE(banner->hasLabel(look)) << look;
        banner->gotoAndStop(look);
        EXPECT_EQ(banner->getChildByName("tf"), tf) << look;
    }
    auto arena = std::dynamic_pointer_cast<MovieClip>(childOf(Assets::create("mcGameBoard"), "arena"));
    ASSERT_NE(arena, nullptr);
    EXPECT_EQ(arena->totalFrames(), 3);  // one per mode id
    EXPECT_EQ(allReports(), "");
}
