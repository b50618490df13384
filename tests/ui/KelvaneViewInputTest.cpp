// Mouse input of the main view against zones of a "last paint", with a recording application.
#include "FakeViewHandler.h"

#include "app/ZoneKind.h"
#include "ui/KelvaneView.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Calls = std::vector<std::string>;

// Modifier sets for the press cases: a plain left press, a right press, Ctrl with left, and both
// buttons held. The tests show Ctrl-left and both buttons acting as the alternate click on kinds
// that have one.
frame::MouseMod left()
{
    frame::MouseMod m;
    m.left = true;
    return m;
}
frame::MouseMod rightButton()
{
    frame::MouseMod m;
    m.right = true;
    return m;
}
frame::MouseMod ctrlLeft()
{
    frame::MouseMod m;
    m.left = true;
    m.ctrl = true;
    return m;
}
frame::MouseMod bothButtons()
{
    frame::MouseMod m;
    m.left = true;
    m.right = true;
    return m;
}

// Builds a hit zone from its top-left corner and size; index and enabled default to 0 and true,
// the plain enabled case.
HitZone zone(float x, float y, float w, float h, ZoneKind kind, int index = 0, bool enabled = true)
{
    HitZone z;
    z.x = x;
    z.y = y;
    z.w = w;
    z.h = h;
    z.kind = kind;
    z.index = index;
    z.enabled = enabled;
    return z;
}

// A view over the recording handler at 0,0, sized 1440 x 960. zones() replaces the painter's hit
// zones directly, so the input tests run against chosen zones without any paint or canvas.
struct ViewFixture : ::testing::Test {
    FakeViewHandler app;
    KelvaneView view{&app, {0, 0, 1440, 960}};
    void zones(std::vector<HitZone> list) { view.painter.hitZones = std::move(list); }
};

TEST(ViewPainterZones, LaterZoneWinsAndDisabledTopZoneSwallows)
{
    ViewPainter painter;
    // Later zones lie on top. The legend entry inside the plot wins over the plot, and the
    // disabled reset zone hides the plot beneath it instead of letting the lookup fall through to
    // it.
    painter.hitZones = {zone(0, 0, 100, 100, ZoneKind::PlotArea), zone(10, 10, 20, 20, ZoneKind::LegendEntry),
                        zone(50, 50, 20, 20, ZoneKind::ResetZoom, 0, false)};
    ASSERT_NE(painter.zoneAt(15, 15), nullptr);
    EXPECT_EQ(painter.zoneAt(15, 15)->kind, ZoneKind::LegendEntry);
    EXPECT_EQ(painter.zoneAt(55, 55), nullptr); // disabled on top of the plot: swallowed
    EXPECT_EQ(painter.zoneAt(5, 5)->kind, ZoneKind::PlotArea);
    // Left and top edges inside, right and bottom edges outside.
    EXPECT_EQ(painter.zoneAt(10, 10)->kind, ZoneKind::LegendEntry);
    EXPECT_EQ(painter.zoneAt(30, 15)->kind, ZoneKind::PlotArea);
    EXPECT_EQ(painter.zoneAt(15, 30)->kind, ZoneKind::PlotArea);
    // x = 100 is the plot's right edge and so outside it, and no other zone covers that point.
    EXPECT_EQ(painter.zoneAt(100, 50), nullptr);
    EXPECT_EQ(painter.zoneAt(50, 100), nullptr);
    EXPECT_EQ(painter.zoneAt(-0.01f, 50), nullptr);
}

TEST(ViewPainterZones, NearestChainRowByCentreEarlierWinsTies)
{
    ViewPainter painter;
    // With no zones at all the lookup answers -1.
    EXPECT_EQ(painter.nearestChainRow(100), -1);
    // Only ChainRow zones take part; the mute button overlapping row 0 is ignored by this lookup.
    painter.hitZones = {zone(0, 100, 500, 34, ZoneKind::ChainRow, 0), zone(400, 110, 30, 24, ZoneKind::ChainMute, 0),
                        zone(0, 138, 500, 34, ZoneKind::ChainRow, 1), zone(0, 176, 500, 34, ZoneKind::ChainRow, 2)};
    // Points above the first row or below the last still pick the nearest row rather than -1: y 0
    // gives row 0 and y 1000 gives row 2, whose centre is 193.
    EXPECT_EQ(painter.nearestChainRow(0), 0);
    EXPECT_EQ(painter.nearestChainRow(150), 1);
    EXPECT_EQ(painter.nearestChainRow(136), 0); // centres 117 and 155: 136 is exactly between, earlier wins
    EXPECT_EQ(painter.nearestChainRow(1000), 2);
}

TEST_F(ViewFixture, PlainClickFiresTheZoneWithItsWindowRectangle)
{
    // Pointer coordinates arrive in window space. The view subtracts its origin, so the press at
    // 120,80 hits the zone at view 110,60. The anchor goes back shifted by the origin: 100 + 10 =
    // 110 and 50 + 20 = 70.
    view.setRect({10, 20, 1440, 960});
    zones({zone(100, 50, 80, 40, ZoneKind::ExportCsv)});
    view.OnMouseDown(110 + 10, 60 + 20, left());
    EXPECT_EQ(app.calls, Calls({"zone 24 0 @110,70,190,110"}));
    EXPECT_EQ(view.hoverX, 110);
    EXPECT_EQ(view.hoverY, 60);
    // A zone hit also requests a redraw.
    EXPECT_TRUE(view.isDirty());
}

TEST_F(ViewFixture, NoZoneOrDisabledZoneDoesNothing)
{
    // The disabled Scan zone lies over the export zone, so the press at 10,10 is swallowed by it.
    zones({zone(0, 0, 100, 100, ZoneKind::ExportCsv), zone(0, 0, 50, 50, ZoneKind::Scan, 0, false)});
    // Cleared first, so the final check proves that none of the three presses asked for a redraw.
    view.clearDirty();
    view.OnMouseDown(10, 10, left());
    view.OnMouseDown(500, 500, left());
    view.OnMouseDblClick(10, 10, left());
    EXPECT_TRUE(app.calls.empty());
    EXPECT_FALSE(view.isDirty());
}

TEST_F(ViewFixture, RightButtonOnAButtonDoesNothingButStillMovesASlider)
{
    // The level zone starts at x 200 and its track begins 8 px in, which leaves 216 - 16 = 200 px
    // of usable track.
    zones({zone(0, 0, 100, 40, ZoneKind::StoreReference), zone(200, 0, 216, 36, ZoneKind::LevelSlider)});
    // A right press on a button zone does nothing.
    view.OnMouseDown(10, 10, rightButton());
    EXPECT_TRUE(app.calls.empty());
    // t = (308 - 208) / 200 = 0.5 -> -30 dB
    view.OnMouseDown(308, 10, rightButton());
    EXPECT_EQ(app.calls, Calls({"level -30"}));
}

TEST_F(ViewFixture, AlternateClicksResetTogglesAndWriteTheSession)
{
    struct Case {
        ZoneKind kind;
        std::string call;
    };
    // Each expected line gives what the alternate click sets for that kind, whatever the zone's
    // index: ImpulseView goes to 0 although the zone carries index 2.
    const Case cases[] = {{ZoneKind::DifferenceToggle, "difference on"}, {ZoneKind::MatchLevelToggle, "match on"},
                          {ZoneKind::PhaseToggle, "phase off"},         {ZoneKind::ImpulseView, "impulseView 0"},
                          {ZoneKind::ResetZoom, "resetZoom"},           {ZoneKind::StaticCurveToggle, "static off"}};
    for (const Case& c : cases) {
        // Both alternate presses must give the same call, followed by a session write.
        for (const frame::MouseMod& mod : {ctrlLeft(), bothButtons()}) {
            app.calls.clear();
            // Zones are set again for each kind, always with index 2, so a call that merely passed
            // the index on would fail the check.
            zones({zone(0, 0, 100, 40, c.kind, 2)});
            view.OnMouseDown(5, 5, mod);
            EXPECT_EQ(app.calls, Calls({c.call, "writeSession"})) << static_cast<int>(c.kind);
        }
    }
}

TEST_F(ViewFixture, AlternateClickOnThePlotResetsZoomWithoutWritingTheSession)
{
    // Zoomed to 0.2..0.4 so an alternate click has a zoom to reset; the expectation shows that on
    // the plot no session write follows and no pan starts.
    view.state.xLo = app.lo = 0.2; // the window of the last paint
    view.state.xHi = app.hi = 0.4;
    zones({zone(24, 220, 1392, 409, ZoneKind::PlotArea)});
    view.OnMouseDown(500, 300, ctrlLeft());
    EXPECT_EQ(app.calls, Calls({"resetZoom"}));
    EXPECT_FALSE(view.panning);
}

TEST_F(ViewFixture, CtrlClickOnOtherKindsActsAsAPlainClick)
{
    zones({zone(0, 0, 100, 40, ZoneKind::PageTab, 3)});
    view.OnMouseDown(5, 5, ctrlLeft());
    // Ctrl-left on a page tab fires it like a plain press, with its index 3 and its anchor.
    EXPECT_EQ(app.calls, Calls({"zone 11 3 @0,0,100,40"}));
    app.calls.clear();
    view.OnMouseDown(5, 5, bothButtons()); // right button held: nothing
    EXPECT_TRUE(app.calls.empty());
}

TEST_F(ViewFixture, SliderResetsByCtrlClickAndDoubleClick)
{
    // Ctrl-click and double click both set a slider to its reset value, -18 dB for the level and
    // 1000 Hz for the tone.
    zones({zone(0, 0, 216, 36, ZoneKind::LevelSlider), zone(300, 0, 216, 36, ZoneKind::ToneSlider)});
    view.OnMouseDown(50, 10, ctrlLeft());
    view.OnMouseDown(350, 10, ctrlLeft());
    view.OnMouseDblClick(50, 10, left());
    view.OnMouseDblClick(350, 10, left());
    EXPECT_EQ(app.calls, Calls({"level -18", "tone 1000", "level -18", "tone 1000"}));
}

TEST_F(ViewFixture, SliderDragFollowsTheSliderUnderThePointer)
{
    zones({zone(0, 0, 216, 36, ZoneKind::LevelSlider), zone(300, 0, 216, 36, ZoneKind::ToneSlider)});
    view.OnMouseDown(8, 10, left());   // level slider's left end
    view.OnMouseDrag(-50, 10, 0, 0, left()); // outside every zone: nothing
    view.OnMouseDrag(508, 10, 0, 0, left()); // now over the tone slider: its right end
    view.OnMouseDrag(308, 10, 0, 0, left()); // tone slider's left end
    // The drag keeps working after it leaves the first slider and follows whichever slider lies
    // under the pointer. The tone track's left end maps to 20.3 Hz.
    EXPECT_EQ(app.calls, Calls({"level -60", "tone 20000", "tone 20.3"}));
}

TEST(SliderMapping, LevelInHalfDecibelSteps)
{
    // Maps 0..1 linearly onto -60..0 dB, clamps outside that range and rounds to half-decibel
    // steps: 0.7 gives 42 - 60 = -18.
    EXPECT_DOUBLE_EQ(levelForSliderPosition(0.0), -60.0);
    EXPECT_DOUBLE_EQ(levelForSliderPosition(1.0), 0.0);
    EXPECT_DOUBLE_EQ(levelForSliderPosition(0.7), -18.0);
    EXPECT_DOUBLE_EQ(levelForSliderPosition(-3.0), -60.0);
    EXPECT_DOUBLE_EQ(levelForSliderPosition(9.0), 0.0);
    // 60 t - 60 = -30.6 -> 2x = -61.2 -> -61 -> -30.5
    EXPECT_DOUBLE_EQ(levelForSliderPosition(0.49), -30.5);
    // 60 x 0.5004 - 60 = -29.976; doubled this is -59.952, which rounds to -60, giving -30.
    EXPECT_DOUBLE_EQ(levelForSliderPosition(0.5004), -30.0);
}

TEST(SliderMapping, ToneOnTheTwentyFourthOctaveGrid)
{
    // Left end: 20 Hz snaps to n = round(24 log2(0.02)) = round(-135.45) = -135, 1000 x 2^(-135/24) =
    // 20.263 Hz, three digits: 20.3 Hz (the grid step below 20 Hz is out of range).
    EXPECT_NEAR(toneForSliderPosition(0.0), 20.3, 1e-9);
    // 24 log2(20) = 103.7 would round to step 104, which is 20159 Hz and above the range, yet the
    // right end gives exactly 20000.
    EXPECT_NEAR(toneForSliderPosition(1.0), 20000.0, 1e-9);
    // The position of 1 kHz: ln(50) / ln(1000).
    const double t1k = std::log(50.0) / std::log(1000.0);
    EXPECT_NEAR(toneForSliderPosition(t1k), 1000.0, 1e-9);
    // Neighbouring steps: 1000 x 2^(1/24) = 1029.3 -> 1030, 2^(2/24) = 1059.5 -> 1060.
    const double step = std::log(std::pow(2.0, 1.0 / 24.0)) / std::log(1000.0);
    EXPECT_NEAR(toneForSliderPosition(t1k + step), 1030.0, 1e-9);
    EXPECT_NEAR(toneForSliderPosition(t1k + 2 * step), 1060.0, 1e-9);
    EXPECT_NEAR(toneForSliderPosition(t1k - step), 972.0, 1e-9); // 1000 x 2^(-1/24) = 971.53 -> 972
}

TEST(SliderMapping, PositionOverTheZoneLeavesEightPixelsEachSide)
{
    // The track runs from x + 8 to x + w - 8, here 108..308, over 200 px; points outside it clamp
    // to 0 and 1.
    const HitZone z = zone(100, 0, 216, 36, ZoneKind::LevelSlider);
    EXPECT_DOUBLE_EQ(sliderPosition(108, z), 0.0);
    EXPECT_DOUBLE_EQ(sliderPosition(100, z), 0.0);
    EXPECT_DOUBLE_EQ(sliderPosition(208, z), 0.5);
    EXPECT_DOUBLE_EQ(sliderPosition(308, z), 1.0);
    EXPECT_DOUBLE_EQ(sliderPosition(400, z), 1.0);
}

TEST(ZoomWindow, WheelStepsAndClamps)
{
    // The arguments are the window, the anchor as a fraction of it, and the wheel delta. A
    // negative or zero delta widens the span by 1.25 about the anchor, and a positive one narrows
    // it to 0.8: 0..1 about 0.5 becomes 0.5 - 0.625 = -0.125 to 1.125.
    auto w = zoomXWindow(0.0, 1.0, 0.5, -1.0f);
    EXPECT_NEAR(w.first, -0.125, 1e-12);
    EXPECT_NEAR(w.second, 1.125, 1e-12);
    w = zoomXWindow(0.0, 1.0, 0.5, 0.0f); // d = 0 zooms out too
    EXPECT_NEAR(w.second - w.first, 1.25, 1e-12);
    w = zoomXWindow(0.0, 1.0, 0.0, 1.0f); // zoom in anchored at the left edge
    EXPECT_NEAR(w.first, 0.0, 1e-12);
    EXPECT_NEAR(w.second, 0.8, 1e-12);
    // Zooming out and back in lands exactly on (0, 1).
    w = zoomXWindow(0.0, 1.0, 0.5, -1.0f);
    w = zoomXWindow(w.first, w.second, 0.5, 1.0f);
    // Exact equality, not near: the zoom-out and zoom-in round trip must leave no rounding
    // residue.
    EXPECT_EQ(w.first, 0.0);
    EXPECT_EQ(w.second, 1.0);
    // Spans stop at 16 and at 1/64.
    std::pair<double, double> out{0.0, 1.0}, in{0.0, 1.0};
    // Forty steps are more than either limit needs: 1.25^13 = 18.2 already passes 16, and 0.8^19 =
    // 0.0144 falls below 1/64.
    for (int i = 0; i < 40; ++i) {
        out = zoomXWindow(out.first, out.second, 0.3, -1.0f);
        in = zoomXWindow(in.first, in.second, 0.3, 1.0f);
    }
    EXPECT_NEAR(out.second - out.first, 16.0, 1e-9);
    EXPECT_NEAR(in.second - in.first, 1.0 / 64.0, 1e-12);
}

TEST_F(ViewFixture, WheelOverThePlotZoomsAroundThePointer)
{
    // notesRect and notesMaxScroll would allow a notes scroll, so the check below really proves
    // that the plot takes the wheel instead.
    view.painter.plotRect = {24, 220, 1392, 409};
    view.painter.notesRect = {24, 692, 1392, 112};
    view.painter.notesMaxScroll = 50;
    zones({zone(24, 220, 1392, 409, ZoneKind::PlotArea)});
    // t = (x - 86) / 1306 = 0.5 at x = 739.
    view.OnMouseWheel(739, 300, left(), -1.0f);
    EXPECT_NEAR(app.lo, -0.125, 1e-9);
    EXPECT_NEAR(app.hi, 1.125, 1e-9);
    EXPECT_EQ(view.notesScroll, 0.0f); // the wheel over the plot never scrolls the notes
}

TEST_F(ViewFixture, WheelScrollsTheNotesWithinTheirLimits)
{
    view.painter.notesRect = {24, 692, 1392, 112};
    view.painter.notesMaxScroll = 30;
    zones({zone(24, 220, 1392, 409, ZoneKind::PlotArea)});
    // Each wheel step over the notes moves 14 px, a negative delta scrolling down, and the total
    // is clamped to 0..notesMaxScroll: -2 steps from 14 would reach 42 but stop at 30, and +5
    // would give -40 but stop at 0.
    view.OnMouseWheel(100, 700, left(), -1.0f);
    EXPECT_EQ(view.notesScroll, 14.0f);
    view.OnMouseWheel(100, 700, left(), -2.0f);
    EXPECT_EQ(view.notesScroll, 30.0f);
    view.OnMouseWheel(100, 700, left(), 5.0f);
    EXPECT_EQ(view.notesScroll, 0.0f);
    view.painter.notesMaxScroll = -1; // the upper limit wins when both apply
    view.OnMouseWheel(100, 700, left(), 1.0f);
    EXPECT_EQ(view.notesScroll, -1.0f);
    view.clearDirty();
    view.OnMouseWheel(10, 10, left(), 1.0f); // elsewhere: nothing, no redraw
    EXPECT_FALSE(view.isDirty());
}

TEST_F(ViewFixture, WheelWhileTheBrowserIsOpenScrollsItsLists)
{
    // With the browser open the wheel scrolls the list under the pointer by three per step, with
    // the sign opposite to the delta, and never zooms the plot.
    app.browserIsOpen = true;
    view.painter.plotRect = {24, 220, 1392, 409};
    zones({zone(24, 220, 1392, 409, ZoneKind::PlotArea), zone(100, 100, 200, 400, ZoneKind::BrowserFilterList),
           zone(100, 100, 200, 20, ZoneKind::BrowserFilter, 2), zone(400, 100, 600, 400, ZoneKind::BrowserRowList),
           zone(400, 100, 600, 20, ZoneKind::BrowserRow, 1), zone(400, 130, 600, 20, ZoneKind::BrowserRow, 2, false)});
    // The first of each pair lands on an entry inside the list and the second on the list's empty
    // part; both scroll the list.
    view.OnMouseWheel(150, 110, left(), 1.0f);
    view.OnMouseWheel(150, 300, left(), -1.0f);
    view.OnMouseWheel(500, 110, left(), -1.0f);
    view.OnMouseWheel(500, 300, left(), 1.0f);
    view.OnMouseWheel(500, 135, left(), 1.0f);  // disabled zone: nothing
    view.OnMouseWheel(1200, 500, left(), 1.0f); // plot: no zoom while the browser is open
    EXPECT_EQ(app.calls, Calls({"scroll filters -3", "scroll filters 3", "scroll rows 3", "scroll rows -3"}));
    EXPECT_EQ(app.lo, 0.0);
    EXPECT_EQ(app.hi, 1.0);
}

TEST_F(ViewFixture, PanOnAZoomedPlotMovesTheWindowWithoutClamping)
{
    view.painter.plotRect = {24, 220, 1392, 409};
    zones({zone(24, 220, 1392, 409, ZoneKind::PlotArea)});
    // A zoomed window turns a plain press on the plot into the start of a pan instead of a zone
    // call.
    view.state.xLo = app.lo = 0.0; // the window of the last paint
    view.state.xHi = app.hi = 0.5;
    view.OnMouseDown(500, 300, left());
    EXPECT_TRUE(view.panning);
    EXPECT_TRUE(app.calls.empty());
    // Moving right by a full plot width less 92 px shifts the window left by one span.
    view.OnMouseDrag(500 + 1300, 300, 0, 0, left());
    EXPECT_NEAR(app.lo, -0.5, 1e-9);
    EXPECT_NEAR(app.hi, 0.0, 1e-9);
    // The shift follows the distance from the press: back at x 500 the window returns to 0..0.5.
    view.OnMouseDrag(500, 300, 0, 0, left());
    EXPECT_NEAR(app.lo, 0.0, 1e-9);
    // Release ends the pan.
    view.OnMouseUp(500, 300, left());
    EXPECT_FALSE(view.panning);
}

TEST_F(ViewFixture, PressOnAnUnzoomedPlotReachesTheDispatcher)
{
    zones({zone(24, 220, 1392, 409, ZoneKind::PlotArea)});
    // Unzoomed, a plain press is handed to the handler as a zone call. Once xLo moves off 0, a
    // double click on the plot asks for resetZoom instead.
    view.OnMouseDown(500, 300, left());
    EXPECT_FALSE(view.panning);
    EXPECT_EQ(app.calls, Calls({"zone 60 0 @24,220,1416,629"}));
    app.calls.clear();
    view.state.xLo = app.lo = 0.1;
    view.OnMouseDblClick(500, 300, left());
    EXPECT_EQ(app.calls, Calls({"resetZoom"}));
}

TEST_F(ViewFixture, LegendClicksToggleTheSeriesByName)
{
    // legendZones pair each legend rectangle with a series name, and the handler gets that name
    // rather than the zone index; the entry with index 7 has no pair.
    view.painter.legendZones = {{100, 230, 80, 16, "Magnitude"}, {190, 230, 80, 16, "B"}};
    zones({zone(24, 220, 1392, 409, ZoneKind::PlotArea), zone(100, 230, 80, 16, ZoneKind::LegendEntry, 0),
           zone(190, 230, 80, 16, ZoneKind::LegendEntry, 1), zone(300, 230, 10, 10, ZoneKind::LegendEntry, 7)});
    view.OnMouseDown(120, 235, left());
    view.OnMouseDown(200, 235, left());
    view.OnMouseDown(305, 235, left()); // out of range: redraw only
    EXPECT_EQ(app.calls, Calls({"hide Magnitude", "hide B"}));
}

// Three chain rows, 34 px high and 38 px apart from y 181, with centres at 198, 236 and 274. Each
// row is followed by its Remove button, so the button lies above its row in the zone order.
std::vector<HitZone> chainRows()
{
    std::vector<HitZone> list;
    for (int i = 0; i < 3; ++i) {
        const float y = 181.0f + 38.0f * static_cast<float>(i);
        list.push_back(zone(450, y, 540, 34, ZoneKind::ChainRow, i));
        list.push_back(zone(900, y + 5, 60, 24, ZoneKind::ChainRemove, i));
    }
    return list;
}

TEST_F(ViewFixture, RowDragMovesTheStageToTheNearestRow)
{
    zones(chainRows());
    // With the ChainB panel open, the drag belongs to chain 1.
    view.state.openPanel = PanelKind::ChainB;
    view.OnMouseDown(500, 190, left());
    EXPECT_EQ(view.dragRow, 0);
    EXPECT_EQ(view.dragChain, 1);
    view.OnMouseDrag(500, 230, 0, 0, left());
    // Released at 265, nearest to row 2 (274 is 9 px away, 236 is 29), so stage 0 moves to place
    // 2.
    view.OnMouseDrag(500, 265, 0, 0, left());
    EXPECT_TRUE(view.dragMoved);
    EXPECT_EQ(view.dragY, 265.0f);
    view.OnMouseUp(500, 265, left());
    EXPECT_EQ(app.calls, Calls({"move 1 0 2"}));
    // -1 marks that no row drag is in progress.
    EXPECT_EQ(view.dragRow, -1);
}

TEST_F(ViewFixture, RowDragReleasedNearItsOwnRowChangesNothing)
{
    zones(chainRows());
    view.OnMouseDown(500, 225, left()); // row 1 (centre 236)
    // 245 is nearest to row 1's own centre at 236, so the stage stays where it is and no call is
    // made.
    view.OnMouseDrag(500, 245, 0, 0, left());
    view.OnMouseUp(500, 245, left());
    EXPECT_TRUE(app.calls.empty());
}

TEST_F(ViewFixture, RowPressWithinFourPixelsIsAClickThatOpensTheRow)
{
    zones(chainRows());
    view.OnMouseDown(500, 225, left());
    view.OnMouseDrag(500, 229, 0, 0, left()); // 4 px: still a click
    EXPECT_FALSE(view.dragMoved);
    view.OnMouseUp(500, 229, left());
    // The click opens row 1 with its zone as anchor, y 181 + 38 = 219 down to 253.
    EXPECT_EQ(app.calls, Calls({"zone 32 1 @450,219,990,253"}));
    // Releasing over another row after a short press opens nothing.
    app.calls.clear();
    view.OnMouseDown(500, 225, left());
    view.OnMouseUp(500, 195, left());
    EXPECT_TRUE(app.calls.empty());
}

TEST_F(ViewFixture, ButtonsOfARowAreHitBeforeTheRow)
{
    zones(chainRows());
    // 910,190 lies in both row 0 and its Remove button; the button comes later in the list so it
    // wins, and no row drag starts.
    view.OnMouseDown(910, 190, left());
    EXPECT_EQ(view.dragRow, -1);
    EXPECT_EQ(app.calls, Calls({"zone 31 0 @900,186,960,210"}));
}

TEST_F(ViewFixture, DoubleClicksOnRowsAndTheBrowserFireWithTheFlag)
{
    zones({zone(0, 0, 100, 30, ZoneKind::ReferenceRow, 2), zone(0, 40, 100, 30, ZoneKind::BrowserRow, 5),
           zone(0, 80, 100, 30, ZoneKind::ExportCsv)});
    // Reference and browser rows pass the double click on with the double flag; a double click on
    // the export zone fires nothing.
    view.OnMouseDblClick(5, 5, left());
    view.OnMouseDblClick(5, 45, left());
    view.OnMouseDblClick(5, 85, left());
    EXPECT_EQ(app.calls, Calls({"zone 39 2 double @0,0,100,30", "zone 54 5 double @0,40,100,70"}));
}

TEST_F(ViewFixture, TextEntryCommitAppliesAndCancelDoesNot)
{
    // The entry keeps its kind and index, and committing text calls applyTextEntry with both; the
    // kind is printed as its integer value.
    view.beginTextEntry(TextEntryKind::ReferenceName, 3, zone(0, 0, 100, 30, ZoneKind::ReferenceRow, 3), "Old");
    EXPECT_EQ(view.textEntryKind, TextEntryKind::ReferenceName);
    view.OnTextEntryCompletion("New name", 0);
    EXPECT_EQ(view.textEntryKind, std::nullopt);
    view.beginTextEntry(TextEntryKind::StageName, 1, zone(0, 0, 100, 30, ZoneKind::InsertName, 1), "Desk");
    // A null text counts as a cancel: the entry closes without a call.
    view.OnTextEntryCompletion(nullptr, 0);
    EXPECT_EQ(view.textEntryKind, std::nullopt);
    view.OnTextEntryCompletion("late", 0); // no entry open: nothing
    EXPECT_EQ(app.calls, Calls({"text 2 3 New name"}));
}

TEST_F(ViewFixture, HoverFollowsThePointerAndResetsWhenItLeaves)
{
    view.setRect({100, 50, 1440, 960});
    // Hover is kept relative to the view's origin, 130 - 100 = 30 and 70 - 50 = 20; leaving the
    // view sets both back to -1.
    view.OnMouseOver(130, 70, {});
    EXPECT_EQ(view.hoverX, 30);
    EXPECT_EQ(view.hoverY, 20);
    view.OnMouseOut();
    EXPECT_EQ(view.hoverX, -1);
    EXPECT_EQ(view.hoverY, -1);
}

} // namespace
