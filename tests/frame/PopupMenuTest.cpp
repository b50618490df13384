/*
 * Tests PopupMenu's item model, its layout, hit-test and keyboard-stepping helpers, and an open
 * menu inside a TestHost. Layout is measured with tenPerChar so widths are exact. sampleMenu gives
 * one item of each kind at known indices: 0 is the title, 1 and 2 are plain items, 3 is the
 * separator, 4 is disabled and 5 is checked. The fixture's completion function records each chosen
 * tag, or -99, so tests can see whether and how the menu ended.
 */
#include "tests/frame/TestHost.h"

#include "frame/PopupMenu.h"

#include <gtest/gtest.h>

using namespace frame;
using namespace frame_test;

namespace {

// Every character measures 10 pixels, so the 25-character disabled text is 250 wide.
float tenPerChar(const std::string& s) { return 10.0f * static_cast<float>(s.size()); }

// Title, two items, a separator, a disabled item, a checked item.
PopupMenu sampleMenu()
{
    PopupMenu m;
    m.addTitle("Language");
    m.addItem("English", 201, PopupMenu::Checked);
    m.addItem("Deutsch", 202);
    m.addSeparator();
    m.addItem("No audio interface found.", -1, PopupMenu::Disabled);
    m.addItem("Tooltips", 300, PopupMenu::Checked);
    return m;
}

} // namespace

TEST(PopupMenu, TitlesAndSeparatorsCarryNoTagAndAreNotSelectable)
{
    PopupMenu m = sampleMenu();
    ASSERT_EQ(m.itemCount(), 6);
    // Titles and separators get tag -1. A disabled item is not selectable either, while a checked
    // one is.
    EXPECT_EQ(m.item(0).tag, -1);
    EXPECT_FALSE(m.item(0).selectable());
    EXPECT_EQ(m.item(3).tag, -1);
    EXPECT_TRUE(m.item(3).text.empty());
    EXPECT_FALSE(m.item(4).selectable());
    EXPECT_TRUE(m.item(5).isChecked());
    EXPECT_TRUE(m.item(5).selectable());
    // setChosenIndex on an unselectable item leaves no choice, and clear empties the items, the
    // choice and the function.
    m.setChosenIndex(4); // disabled: no choice
    EXPECT_EQ(m.chosenItem(), nullptr);
    m.setChosenIndex(2);
    ASSERT_NE(m.chosenItem(), nullptr);
    EXPECT_EQ(m.chosenItem()->tag, 202);
    m.clear();
    EXPECT_EQ(m.itemCount(), 0);
    EXPECT_EQ(m.chosenItem(), nullptr);
    EXPECT_FALSE(m.hasFunction());
}

TEST(PopupMenu, LayoutBelowAnchorWithRowHeightsAndWidestText)
{
    PopupMenu m = sampleMenu();
    MenuLayout l = layoutPopupMenu(m, Rect{100, 50, 40, 30}, 800, 600, tenPerChar);
    using namespace menu_metrics;
    EXPECT_FLOAT_EQ(l.box.x, 100);
    // The box starts at the anchor's left edge and at its bottom, 50 + 30 = 80.
    EXPECT_FLOAT_EQ(l.box.y, 80);
    // The title counts as a full row, so the height is five rows of itemHeight plus one separator
    // row, with padding above and below.
    EXPECT_FLOAT_EQ(l.box.h, 2 * padding + 5 * itemHeight + separatorHeight);
    EXPECT_FLOAT_EQ(l.box.w, textLeft + 250 + textRight); // "No audio interface found." is 25 chars
    ASSERT_EQ(l.items.size(), 6u);
    EXPECT_FLOAT_EQ(l.items[0].y, 80 + padding);
    EXPECT_FLOAT_EQ(l.items[3].h, separatorHeight);
    // Item 4 starts after three full rows and the separator.
    EXPECT_FLOAT_EQ(l.items[4].y, 80 + padding + 3 * itemHeight + separatorHeight);
}

TEST(PopupMenu, LayoutFlipsAboveTheAnchorAndStaysInsideTheWindow)
{
    PopupMenu m = sampleMenu();
    float h = layoutPopupMenu(m, Rect{0, 0, 1, 1}, 800, 600, tenPerChar).box.h;
    // Below this anchor the box would run past 600, so it flips above: its bottom meets the
    // anchor's top at 500, and its right edge stays within 800.
    MenuLayout above = layoutPopupMenu(m, Rect{780, 500, 20, 30}, 800, 600, tenPerChar);
    EXPECT_FLOAT_EQ(above.box.y, 500 - h);
    EXPECT_LE(above.box.right(), 800);
    // Neither below nor above fits: as low as the window allows, never above its top.
    MenuLayout squeezed = layoutPopupMenu(m, Rect{10, 40, 20, 100}, 800, 200, tenPerChar);
    EXPECT_FLOAT_EQ(squeezed.box.y, std::max(0.0f, 200 - h));
}

TEST(PopupMenu, HitTestUsesHalfOpenItemRectangles)
{
    PopupMenu m = sampleMenu();
    MenuLayout l = layoutPopupMenu(m, Rect{0, 0, 10, 10}, 800, 600, tenPerChar);
    const Rect& second = l.items[1];
    EXPECT_EQ(menuItemAt(l, second.x, second.y), 1);
    EXPECT_EQ(menuItemAt(l, second.x + 5, second.bottom()), 2); // the bottom edge belongs to the next item
    // The item's right edge lies outside it, so no item is hit.
    EXPECT_EQ(menuItemAt(l, second.right(), second.y + 1), -1);
    EXPECT_EQ(menuItemAt(l, l.box.x + 5, l.box.y + 1), -1); // top padding
}

TEST(PopupMenu, KeyboardNavigationSkipsTitlesSeparatorsAndDisabledItemsAndWraps)
{
    PopupMenu m = sampleMenu();
    // Stepping forward from -1 finds the first selectable item. Steps skip items 3 and 4 and wrap
    // from 5 back to 1, and stepping backward from -1 starts at the last selectable item.
    EXPECT_EQ(nextSelectableItem(m, -1, +1), 1);
    EXPECT_EQ(nextSelectableItem(m, 1, +1), 2);
    EXPECT_EQ(nextSelectableItem(m, 2, +1), 5);
    EXPECT_EQ(nextSelectableItem(m, 5, +1), 1);
    EXPECT_EQ(nextSelectableItem(m, -1, -1), 5);
    EXPECT_EQ(nextSelectableItem(m, 1, -1), 5);
    PopupMenu none;
    none.addItem("No audio interface found.", -1, PopupMenu::Disabled);
    // With nothing selectable, or with no items at all, the result is -1.
    EXPECT_EQ(nextSelectableItem(none, -1, +1), -1);
    EXPECT_EQ(nextSelectableItem(PopupMenu(), -1, +1), -1);
}

// ---- the open menu in a host

namespace {

struct MenuFixture : ::testing::Test {
    TestHost host{800, 600};
    LoggingControl* view = nullptr;
    PopupMenu menu = sampleMenu();
    std::vector<int> results; // chosen tag, or -99 for none
    Rect anchor{100, 50, 40, 30};

    void SetUp() override
    {
        view = static_cast<LoggingControl*>(host.attachControl(std::make_unique<LoggingControl>(Rect{0, 0, 800, 600})));
        menu.setFunction([this](PopupMenu& m) { results.push_back(m.chosenItem() ? m.chosenItem()->tag : -99); });
        host.createPopupMenu(*view, menu, anchor);
    }
    // Reads the layout of the menu that is currently open, so it is valid only while a menu is
    // open.
    Rect item(int i) const { return host.popupMenuLayout()->items[static_cast<size_t>(i)]; }
    void click(float x, float y)
    {
        host.mouseDown(x, y, left());
        host.mouseUp(x, y, left());
    }
};

} // namespace

TEST_F(MenuFixture, ClickOnAnItemChoosesItsTagAndCloses)
{
    ASSERT_TRUE(host.popupMenuOpen());
    click(item(2).x + 10, item(2).y + 5);
    EXPECT_FALSE(host.popupMenuOpen());
    EXPECT_EQ(results, std::vector<int>{202});
    EXPECT_TRUE(view->log.empty()) << "clicks on the menu must not reach the view";
}

TEST_F(MenuFixture, ClickOutsideChoosesNoneAndIsSwallowed)
{
    click(700, 500);
    EXPECT_FALSE(host.popupMenuOpen());
    EXPECT_EQ(results, std::vector<int>{-99});
    for (const auto& entry : view->log) // the pointer may hover the view again, but no click reaches it
        EXPECT_TRUE(entry.rfind("over", 0) == 0) << entry;
}

TEST_F(MenuFixture, ReleaseOfTheOpeningClickOnTheAnchorChoosesNothing)
{
    // Only the release arrives, as after the press that opened the menu; over the anchor it
    // chooses nothing and the menu stays open.
    host.mouseUp(anchor.x + 5, anchor.y + 5, left());
    EXPECT_TRUE(host.popupMenuOpen());
    EXPECT_TRUE(results.empty());
}

TEST_F(MenuFixture, DisabledTitleAndSeparatorClicksKeepTheMenuOpen)
{
    for (int i : {0, 3, 4})
        click(item(i).x + 10, item(i).y + 3);
    EXPECT_TRUE(host.popupMenuOpen());
    EXPECT_TRUE(results.empty());
}

TEST_F(MenuFixture, KeyboardChoosesTheHighlightedItemAndEscapeChoosesNone)
{
    // With no highlight, three steps down land on 1, then 2, then 5, skipping the separator and
    // the disabled item.
    host.keyDown(keyOf(frame::key::Down));
    host.keyDown(keyOf(frame::key::Down));
    host.keyDown(keyOf(frame::key::Down));
    EXPECT_EQ(host.popupMenuHighlight(), 5);
    host.keyDown(keyOf(frame::key::Enter));
    EXPECT_EQ(results, std::vector<int>{300});

    // The same menu object opens again after it has finished, and Escape ends it with no choice.
    host.createPopupMenu(*view, menu, anchor);
    host.keyDown(keyOf(frame::key::Escape));
    EXPECT_EQ(results, (std::vector<int>{300, -99}));
    EXPECT_TRUE(view->log.empty()) << "keys must not reach the view while the menu is open";
}

TEST_F(MenuFixture, EnterWithoutHighlightKeepsTheMenuOpen)
{
    host.keyDown(keyOf(frame::key::Enter));
    EXPECT_TRUE(host.popupMenuOpen());
}

TEST_F(MenuFixture, HoverHighlightsOnlySelectableItems)
{
    host.mouseMove(item(1).x + 5, item(1).y + 5, {});
    EXPECT_EQ(host.popupMenuHighlight(), 1);
    // Hovering the disabled item clears the highlight to -1.
    host.mouseMove(item(4).x + 5, item(4).y + 5, {});
    EXPECT_EQ(host.popupMenuHighlight(), -1);
}

TEST_F(MenuFixture, CompletionMayReopenTheSharedMenu)
{
    menu.setFunction([this](PopupMenu& m) {
        int tag = m.chosenItem() ? m.chosenItem()->tag : -99;
        results.push_back(tag);
        if (tag == 202) {
            m.clear();
            m.addItem("Again", 7);
            m.setFunction([this](PopupMenu& again) { results.push_back(again.chosenItem() ? again.chosenItem()->tag : -99); });
            // The host must accept reopening from inside the completion function with the same
            // menu object, now rebuilt to hold only "Again" with tag 7.
            host.createPopupMenu(*view, m, anchor);
        }
    });
    click(item(2).x + 10, item(2).y + 5);
    ASSERT_TRUE(host.popupMenuOpen());
    // item(0) now reads the layout of the rebuilt menu.
    click(item(0).x + 10, item(0).y + 5);
    EXPECT_EQ(results, (std::vector<int>{202, 7}));
}

TEST(PopupMenuHost, MenuWithoutFunctionReportsToTheControl)
{
    TestHost host;
    auto* view = static_cast<LoggingControl*>(host.attachControl(std::make_unique<LoggingControl>(Rect{0, 0, 800, 600})));
    PopupMenu menu;
    menu.addItem("One", 1);
    host.createPopupMenu(*view, menu, Rect{10, 10, 10, 10});
    host.keyDown(keyOf(frame::key::Escape));
    // Without a function, the result goes to the control that opened the menu and is logged as
    // "menu none".
    EXPECT_EQ(view->log, std::vector<std::string>{"menu none"});
}

TEST(PopupMenuHost, EmptyMenuFinishesAtOnceWithNone)
{
    TestHost host;
    auto* view = static_cast<LoggingControl*>(host.attachControl(std::make_unique<LoggingControl>(Rect{0, 0, 800, 600})));
    PopupMenu menu;
    int calls = 0;
    menu.setFunction([&](PopupMenu& m) {
        ++calls;
        EXPECT_EQ(m.chosenItem(), nullptr);
    });
    // An empty menu never opens: its function runs once, straight away, with no chosen item.
    host.createPopupMenu(*view, menu, Rect{10, 10, 10, 10});
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(host.popupMenuOpen());
}
