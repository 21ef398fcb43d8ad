#include <gtest/gtest.h>

#include <string>

#include "helpers/layout_checks.h"
#include "menus/menu_test_support.h"

// What the menus show in every language must not collide: menu captions stop before their
// arrows.

namespace kb {
namespace {

using test::findShown;
using test::HeadlessGame;
using test::HeadlessOptions;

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

INSTANTIATE_TEST_SUITE_P(AllLanguages, MenuLayout, ::testing::ValuesIn(test::allLanguages()),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace kb
