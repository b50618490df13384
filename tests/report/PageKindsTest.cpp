// The one table of page kinds and the lists derived from it.
#include "report/PageKinds.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using tarnel::PageKind;

TEST(PageKinds, TabsInTheirOrderOnScreen)
{
    const PageKind tabs[] = {PageKind::Frequency, PageKind::Harmonics, PageKind::Aliasing,
                             PageKind::Impulse,   PageKind::Dynamics,  PageKind::Reverb};
    ASSERT_EQ(tarnel::pageTabCount(), 6);
    for (int tab = 0; tab < 6; ++tab) {
        EXPECT_EQ(tarnel::pageKindOfTab(tab), tabs[tab]) << tab;
        EXPECT_EQ(tarnel::pageTabOf(tabs[tab]), tab) << tab;
    }
    // Out of range: clamped to the first and the last tab.
    EXPECT_EQ(tarnel::pageKindOfTab(-3), PageKind::Frequency);
    EXPECT_EQ(tarnel::pageKindOfTab(6), PageKind::Reverb);
    EXPECT_EQ(tarnel::pageKindOfTab(40), PageKind::Reverb);
    // The pre-test has no tab; neither has a value outside the table.
    EXPECT_EQ(tarnel::pageTabOf(PageKind::PreTest), -1);
    EXPECT_EQ(tarnel::pageTabOf(static_cast<PageKind>(7)), -1);
}

TEST(PageKinds, EveryRowNamesItsKindOnce)
{
    std::set<std::string> names, words;
    for (const tarnel::PageKindInfo& row : tarnel::pageKinds()) {
        EXPECT_EQ(&tarnel::pageKindInfo(row.kind), &row);
        EXPECT_TRUE(names.insert(row.name).second) << row.name;
        EXPECT_TRUE(words.insert(row.commandName).second) << row.commandName;
        EXPECT_NE(row.measure, nullptr) << row.name;
        // The command-line word and the name both read back as the kind.
        PageKind parsed = static_cast<PageKind>(99);
        EXPECT_TRUE(tarnel::parsePageKind(row.commandName, parsed));
        EXPECT_EQ(parsed, row.kind) << row.commandName;
        parsed = static_cast<PageKind>(99);
        EXPECT_TRUE(tarnel::parsePageKind(row.name, parsed));
        EXPECT_EQ(parsed, row.kind) << row.name;
        EXPECT_EQ(tarnel::pageKindName(row.kind), row.name);
        // A tab has a tooltip that starts with the page's name; a kind without a tab has none.
        if (row.tab >= 0) {
            ASSERT_NE(row.tabTooltip, nullptr) << row.name;
            EXPECT_EQ(std::string(row.tabTooltip).rfind(std::string(row.name) + ": ", 0), 0u) << row.tabTooltip;
        } else {
            EXPECT_EQ(row.tabTooltip, nullptr) << row.name;
        }
    }
    EXPECT_EQ(names.size(), tarnel::pageKindCount);
}

TEST(PageKinds, TheUsageListsThePagesTheCommandLineHasAlwaysNamed)
{
    EXPECT_EQ(tarnel::commandPageList(), "frequency, harmonics, impulse, dynamics, reverb, pretest, aliasing");
}
