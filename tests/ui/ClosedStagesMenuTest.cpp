// The settings menu's items that reopen the plug-in stages the session keeps closed.
#include "app/SettingsTags.h"
#include "ui/PopupMenus.h"

#include "report/Texts.h"

#include <gtest/gtest.h>

TEST(ClosedStagesMenu, EachClosedStageGetsAnItemThatNamesItAfterATitle)
{
    tarnel::addUiTextsToHash();
    frame::PopupMenu plain;
    SettingsMenuState state;
    buildSettingsMenu(plain, state);

    frame::PopupMenu menu;
    state.closedStages = {"A2: TNPK Fault", "B1: /x/Gone.vst3"};
    state.language = tarnel::Language::German;
    buildSettingsMenu(menu, state);
    ASSERT_EQ(menu.items().size(), plain.items().size() + 4);
    const std::size_t first = plain.items().size();
    EXPECT_TRUE(menu.item(static_cast<int>(first)).isSeparator());
    EXPECT_EQ(menu.item(static_cast<int>(first + 1)).text, "Geschlossene Plugins");
    EXPECT_EQ(menu.item(static_cast<int>(first + 2)).text, "A2: TNPK Fault wieder öffnen");
    EXPECT_EQ(menu.item(static_cast<int>(first + 2)).tag, SettingsTag::FirstReopen);
    EXPECT_EQ(menu.item(static_cast<int>(first + 3)).text, "B1: /x/Gone.vst3 wieder öffnen");
    EXPECT_EQ(menu.item(static_cast<int>(first + 3)).tag, SettingsTag::FirstReopen + 1);
}
