/*
 * Drives a TestHost with scripted pointer, wheel and key events and checks which control each
 * event reaches by reading each LoggingControl's text log. The Routing fixture puts a small front
 * control over a full-window back one, so a test can tell the topmost hit from the control beneath
 * it. The last test checks that dragging the corner resizer keeps the window size, the minimum
 * size and the layout in step.
 */
#include "tests/frame/TestHost.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace frame;
using namespace frame_test;

namespace {
struct Routing : ::testing::Test {
    TestHost host{800, 600};
    LoggingControl* back = nullptr;
    LoggingControl* front = nullptr;
    void SetUp() override
    {
        back = static_cast<LoggingControl*>(host.attachControl(std::make_unique<LoggingControl>(Rect{0, 0, 800, 600})));
        // Attached second, this 100..200 square is the control hit first anywhere inside it.
        front = static_cast<LoggingControl*>(host.attachControl(std::make_unique<LoggingControl>(Rect{100, 100, 100, 100})));
    }
};
MouseMod withButtons(bool l, bool r, bool ctrl = false)
{
    MouseMod m;
    m.left = l;
    m.right = r;
    m.ctrl = ctrl;
    return m;
}
} // namespace

// The drag delta counts from the press: 400 - 150 = 250 and 420 - 150 = 270. The back control sees
// only a hover at the release point, never the drag that crossed it.
TEST_F(Routing, TopmostControlUnderThePointerGetsThePressAndKeepsTheDrag)
{
    host.mouseDown(150, 150, withButtons(true, false));
    host.mouseMove(400, 420, withButtons(true, false)); // dragged far outside: still the pressed control
    host.mouseUp(400, 420, withButtons(true, false));
    EXPECT_EQ(front->log, (std::vector<std::string>{"down 150,150 L", "drag 400,420 L d250,270", "up 400,420 L"}));
    EXPECT_EQ(back->log, (std::vector<std::string>{"over 400,420"}));
}

TEST_F(Routing, EdgesFollowTheHalfOpenRule)
{
    // The front control spans x from 100 up to but not including 200, so x = 200 goes to the back
    // one.
    host.mouseDown(200, 150, withButtons(true, false)); // right edge of the front control: the back one
    host.mouseUp(200, 150, withButtons(true, false));
    EXPECT_TRUE(front->log.empty());
    EXPECT_EQ(back->log.front(), "down 200,150 L");
}

TEST_F(Routing, EvenClickCountsAreDoubleClicks)
{
    // Counts 1, 2 and 3 log down, dbl and down, and each release is followed by an "over" for the
    // control under the pointer.
    host.mouseDown(150, 150, withButtons(true, false), 1);
    host.mouseUp(150, 150, withButtons(true, false));
    host.mouseDown(150, 150, withButtons(true, false), 2);
    host.mouseUp(150, 150, withButtons(true, false));
    host.mouseDown(150, 150, withButtons(true, false), 3);
    EXPECT_EQ(front->log, (std::vector<std::string>{"down 150,150 L", "up 150,150 L", "over 150,150",
                                                     "dbl 150,150 L", "up 150,150 L", "over 150,150", "down 150,150 L"}));
}

TEST_F(Routing, ModifiersPassThrough)
{
    host.mouseDown(150, 150, withButtons(true, true, true));
    EXPECT_EQ(front->log, (std::vector<std::string>{"down 150,150 L R C"}));
}

TEST_F(Routing, HoverSendsOverOnEveryMoveAndOutWhenLeaving)
{
    host.mouseMove(150, 150, {});
    host.mouseMove(160, 150, {});
    // Leaving the front control sends it "out" and sends the back one "over". Leaving the window
    // then sends "out" to the back one.
    host.mouseMove(500, 500, {});
    host.mouseLeave();
    EXPECT_EQ(front->log, (std::vector<std::string>{"over 150,150", "over 160,150", "out"}));
    EXPECT_EQ(back->log, (std::vector<std::string>{"over 500,500", "out"}));
}

TEST_F(Routing, WheelGoesToTheControlUnderThePointerAndZeroIsIgnored)
{
    host.mouseMove(150, 150, {});
    host.mouseWheel(-2, {});
    host.mouseWheel(0, {});
    EXPECT_EQ(front->log.back(), "wheel 150,150 -2");
    // The log has two entries: the hover and the nonzero wheel, which goes to the control under
    // the last pointer position.
    EXPECT_EQ(front->log.size(), 2u);
}

TEST_F(Routing, KeyHandlerFirstThenTheControlUnderThePointer)
{
    std::vector<std::string> seen;
    host.setKeyHandler([&](const KeyPress& k, bool up) {
        seen.push_back(std::to_string(k.vk) + (up ? " up" : " down"));
        // Returning true only for Escape stops that key here; other keys go on to the control
        // under the pointer.
        return k.vk == key::Escape;
    });
    host.mouseMove(150, 150, {});
    host.keyDown(keyOf(key::Escape));
    host.keyDown(keyOf(key::Down));
    host.keyUp(keyOf(key::Down));
    // Text is split into characters, each sent as a key down: the two-byte character has no key
    // code and arrives as 0, and "a" arrives as 65.
    host.textInput("\xC3\xA9" "a");
    EXPECT_EQ(seen, (std::vector<std::string>{"27 down", "40 down", "40 up", "0 down", "65 down"}));
    EXPECT_EQ(front->log.back(), "key 65 a");
}

TEST_F(Routing, CtrlShiftSGoesToTheScreenshotHookBeforeAnythingElse)
{
    int shots = 0;
    bool handler = false;
    host.setScreenshotKeyHandler([&] { ++shots; });
    host.setKeyHandler([&](const KeyPress&, bool) { return handler = true; });
    KeyPress k = keyOf('S');
    k.ctrl = k.shift = true;
    // Ctrl+Shift+S reaches only the screenshot hook and never the key handler.
    host.keyDown(k);
    EXPECT_EQ(shots, 1);
    EXPECT_FALSE(handler);
    k.shift = false; // Ctrl+S alone is an ordinary key
    host.keyDown(k);
    EXPECT_EQ(shots, 1);
    EXPECT_TRUE(handler);
}

TEST_F(Routing, DirtyFlagFollowsControlsAndClears)
{
    host.clearDirty();
    EXPECT_FALSE(host.isDirty());
    front->SetDirty(false);
    EXPECT_TRUE(host.isDirty());
    host.clearDirty();
    EXPECT_FALSE(host.isDirty());
    EXPECT_FALSE(front->isDirty());
}

TEST(CornerResizer, DragResizesTheWindowWithinTheMinimumAndRerunsTheLayout)
{
    TestHost host(1440, 960);
    host.setMinimumSize(1180, 800);
    int layouts = 0;
    host.setLayoutFunction([&](Host& h) {
        ++layouts;
        EXPECT_GE(h.width(), 1180);
    });
    host.attachCornerResizer(20);
    auto* view = static_cast<LoggingControl*>(host.attachControl(std::make_unique<LoggingControl>(Rect{0, 0, 1440, 960})));
    EXPECT_EQ(host.control(host.controlCount() - 1), host.cornerResizer()) << "the resizer stays on top";
    // The 20-pixel resizer covers 1420..1440 by 940..960, so this press lands on it and not on the
    // view.
    host.mouseDown(1430, 950, withButtons(true, false));
    host.mouseMove(1530, 1000, withButtons(true, false));
    EXPECT_FLOAT_EQ(host.width(), 1540);
    EXPECT_FLOAT_EQ(host.height(), 1010);
    // After 1540 x 1010 (+100, +50), this move asks for 110 x 110, which is clamped to 1180 x 800;
    // the two size changes account for the two layouts.
    host.mouseMove(100, 100, withButtons(true, false));
    host.mouseUp(100, 100, withButtons(true, false));
    EXPECT_FLOAT_EQ(host.width(), 1180);
    EXPECT_FLOAT_EQ(host.height(), 800);
    EXPECT_EQ(layouts, 2);
    // The resizer moved with the window's corner, so 1170,790 now lies inside it.
    EXPECT_TRUE(host.cornerResizer()->rect().contains(1170, 790));
    EXPECT_EQ(std::count(view->log.begin(), view->log.end(), "down 1430,950 L"), 0);
}
