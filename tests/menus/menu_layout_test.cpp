#include <gtest/gtest.h>

#include <string>

#include "helpers/layout_checks.h"
#include "menus/menu_test_support.h"

// What the menus show in every language must not collide: menu captions stop before their
// arrows, and the settings headline stands clear of the group titles under it.

namespace kb {
namespace {

using test::bottomOf;
using test::describe;
using test::findShown;
using test::HeadlessGame;
using test::HeadlessOptions;
using test::tapNamed;

class MenuLayout : public ::testing::TestWithParam<std::string> {
  protected:
    MenuLayout() : g(HeadlessOptions{.locale = GetParam()}) { g.wait(700); }
    HeadlessGame g;
};

TEST_P(MenuLayout, MainMenuCaptionsStopBeforeTheirArrows) {
    ASSERT_EQ(g.game().language, GetParam());
    Node* menu = findShown(g, "mainmenu");
    ASSERT_TRUE(menu);
    for (const std::string& clash : test::captionsIntoArrows(*menu, 8)) ADD_FAILURE() << clash;
}

TEST_P(MenuLayout, SettingsHeadlineClearsTheGroupTitlesAndCaptionsClearTheirArrows) {
    tapNamed(g, "mainmenu.settings");
    g.wait(300);
    Node* menu = findShown(g, "settingsmenu");
    ASSERT_TRUE(menu);
    for (const std::string& clash : test::captionsIntoArrows(*menu, 8)) ADD_FAILURE() << clash;

    Node* head = findShown(g, "settingsmenu.headline");
    ASSERT_TRUE(head);
    const Rect h = head->contentBounds();
    for (const char* name : {"settingsmenu.sound.title", "settingsmenu.language.title"}) {
        Node* title = findShown(g, name);
        ASSERT_TRUE(title) << name;
        const Rect t = title->contentBounds();
        EXPECT_LE(bottomOf(h), t.y + 1e-6)
            << name << " " << describe(t) << " under headline " << describe(h);
    }
    // It rises no further than it must.
    const Rect sound = findShown(g, "settingsmenu.sound.title")->contentBounds();
    EXPECT_NEAR(bottomOf(h), sound.y, 0.5) << describe(h);
}

INSTANTIATE_TEST_SUITE_P(AllLanguages, MenuLayout, ::testing::ValuesIn(test::allLanguages()),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace kb
