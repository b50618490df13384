// The settings menu's items that reopen the plug-in stages the session keeps closed.
#include "app/SettingsTags.h"
#include "ui/PopupMenus.h"

#include "report/Texts.h"

#include <gtest/gtest.h>

// Each closed stage has an item of its own under a title; where several are closed, one item before them
// reopens them all.
TEST(ClosedStagesMenu, EachClosedStageGetsAnItemThatNamesItAfterATitle)
{
    tarnel::addUiTextsToHash();
    frame::PopupMenu plain;
    SettingsMenuState state;
    buildSettingsMenu(plain, state);
    const std::size_t first = plain.items().size();

    frame::PopupMenu one;
    state.closedStages = {"A2: TNPK Fault"};
    state.language = tarnel::Language::German;
    buildSettingsMenu(one, state);
    ASSERT_EQ(one.items().size(), first + 3);
    EXPECT_TRUE(one.item(static_cast<int>(first)).isSeparator());
    EXPECT_EQ(one.item(static_cast<int>(first + 1)).text, "Geschlossene Plugins");
    EXPECT_EQ(one.item(static_cast<int>(first + 2)).text, "A2: TNPK Fault wieder öffnen");
    EXPECT_EQ(one.item(static_cast<int>(first + 2)).tag, SettingsTag::FirstReopen);

    frame::PopupMenu menu;
    state.closedStages = {"A2: TNPK Fault", "B1: /x/Gone.vst3"};
    buildSettingsMenu(menu, state);
    ASSERT_EQ(menu.items().size(), first + 5);
    EXPECT_TRUE(menu.item(static_cast<int>(first)).isSeparator());
    EXPECT_EQ(menu.item(static_cast<int>(first + 1)).text, "Geschlossene Plugins");
    EXPECT_EQ(menu.item(static_cast<int>(first + 2)).text, "Alle geschlossenen Plugins wieder öffnen");
    EXPECT_EQ(menu.item(static_cast<int>(first + 2)).tag, SettingsTag::ReopenAll);
    EXPECT_EQ(menu.item(static_cast<int>(first + 3)).text, "A2: TNPK Fault wieder öffnen");
    EXPECT_EQ(menu.item(static_cast<int>(first + 3)).tag, SettingsTag::FirstReopen);
    EXPECT_EQ(menu.item(static_cast<int>(first + 4)).text, "B1: /x/Gone.vst3 wieder öffnen");
    EXPECT_EQ(menu.item(static_cast<int>(first + 4)).tag, SettingsTag::FirstReopen + 1);
}
