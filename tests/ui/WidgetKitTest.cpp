/*
 * Tests the widget kit in two ways: pure helpers for percent text, control scale and button
 * colours are checked directly, and the drawing calls are run through PainterFixture. Each drawing
 * call gets a PaintContext holding the fake canvas context, a ViewState and a ViewPainter. It
 * reads hover and language from the state and appends its clickable areas to painter.hitZones. The
 * tests then check the solid fills and strokes the fake canvas recorded and the zones' order,
 * flags and rectangles.
 */
#include "FakeCanvas.h"
#include "TestColours.h"

#include "app/ZoneKind.h"
#include "ui/TextDrawing.h"
#include "ui/PaintContext.h"
#include "ui/PopoverFrame.h"
#include "ui/ViewPainter.h"
#include "ui/WidgetKit.h"

#include <gtest/gtest.h>

namespace {

// SetUp opens a canvas frame before each test and TearDown closes it, so every draw call in a test
// lands in one recorded frame.
struct PainterFixture : ::testing::Test {
    void SetUp() override
    {
        canvas.beginFrame();
    }
    void TearDown() override { canvas.endFrame(); }

    // Only plain colour fills count, because a fill with a paint image (gradient or picture) has
    // image != 0 and is skipped; true as soon as any fill this frame used the colour.
    bool filledWith(NVGcolor colour) const
    {
        for (const RecordedFill& fill : canvas.fills)
            if (fill.paint.image == 0 && sameColour(fill.paint.innerColor, colour))
                return true;
        return false;
    }

    FakeCanvas canvas;
    ViewState state;
    ViewPainter painter;
    // Declared after canvas, state and painter so that, in member order, those three exist before
    // the context that refers to them is built.
    const PaintContext pc{canvas.ctx, state, painter};
};

TEST(WidgetKit, ProgressText)
{
    // The cases show rounding to the nearest whole percent with clamping: 0.375 → 37.5 → 38, 0.004
    // → 0.4 → 0, 0.005 → 0.5 → 1, and values outside 0..1 become 100 % or 0 %.
    EXPECT_EQ(progressPercentText(0.375), "38 %");
    EXPECT_EQ(progressPercentText(1.7), "100 %");
    EXPECT_EQ(progressPercentText(-0.2), "0 %");
    EXPECT_EQ(progressPercentText(0.004), "0 %");
    EXPECT_EQ(progressPercentText(0.005), "1 %");
}

TEST(WidgetKit, ControlScale)
{
    // Heights of 30 or less give 1 (20 is not scaled down to 0.67), and above that the scale
    // follows height / 30, so 45 → 1.5.
    EXPECT_EQ(controlScale(30.0f), 1.0f);
    EXPECT_EQ(controlScale(20.0f), 1.0f);
    EXPECT_EQ(controlScale(45.0f), 1.5f);
}

TEST(WidgetKit, ButtonColoursByState)
{
    const ColourTheme& tarnel = themeAt(0);
    // Theme 0 with both flags off gives the plain grey face. The second flag alone swaps in the
    // accent border at alpha 219. With both flags set, the fill becomes the dark accent and the
    // border alpha drops to 204.
    ButtonColours c = buttonFaceColours(tarnel, false, false, ButtonNormal, true);
    EXPECT_TRUE(sameColour(c.fill, rgb(26, 28, 31)));
    EXPECT_TRUE(sameColour(c.border, rgb(64, 67, 72)));
    EXPECT_TRUE(sameColour(c.label, rgb(176, 179, 185)));
    c = buttonFaceColours(tarnel, false, true, ButtonNormal, true);
    EXPECT_TRUE(sameColour(c.border, rgb(62, 232, 242, 219)));
    c = buttonFaceColours(tarnel, true, true, ButtonNormal, true);
    EXPECT_TRUE(sameColour(c.fill, rgb(14, 60, 66)));
    EXPECT_TRUE(sameColour(c.border, rgb(62, 232, 242, 204)));
    c = buttonFaceColours(tarnel, false, true, ButtonPrimary, true);
    EXPECT_TRUE(sameColour(c.border, rgb(255, 183, 74, 255)));
    // The hovered primary fill is a blend 24 % of the way from the panel grey toward the amber
    // border colour.
    EXPECT_TRUE(sameColour(c.fill, nvgLerpRGBA(rgb(17, 19, 23), rgb(255, 183, 74), 0.24f)));
    c = buttonFaceColours(tarnel, false, false, ButtonNormal, false);
    // With the last argument false, the border keeps its colour but its alpha falls to 0.45, and
    // the label turns a darker grey.
    EXPECT_NEAR(c.border.a, 0.45f, 1e-6);
    EXPECT_TRUE(sameColour(c.label, rgb(120, 123, 129))); // disabled: 3:1 against the panels

    c = buttonFaceColours(themeAt(5), false, false, ButtonDanger, true); // the danger fill is not themed
    EXPECT_TRUE(sameColour(c.fill, rgb(72, 30, 25)));
    EXPECT_TRUE(sameColour(c.border, rgb(205, 60, 45, 217)));
}

TEST_F(PainterFixture, DisabledPrimaryButtonIsADisabledNormalButton)
{
    state.hoverX = 50;
    state.hoverY = 15;
    // drawButton returns its right edge, 10 + 120 = 130. Disabled, a primary button gets the plain
    // normal fill and none of the amber blend, yet it still registers its zone with enabled false
    // and the given index 3.
    EXPECT_EQ(drawButton(pc, 10, 0, 120, 30, "Measure", ZoneKind::Scan, false, false, ButtonPrimary, 3), 130.0f);
    EXPECT_TRUE(filledWith(rgb(26, 28, 31)));
    EXPECT_FALSE(filledWith(nvgLerpRGBA(rgb(17, 19, 23), rgb(255, 183, 74), 0.24f)));
    ASSERT_EQ(painter.hitZones.size(), 1u);
    const HitZone& zone = painter.hitZones[0];
    EXPECT_EQ(zone.kind, ZoneKind::Scan);
    EXPECT_EQ(zone.index, 3);
    EXPECT_FALSE(zone.enabled);
    EXPECT_EQ(zone.x, 10.0f);
    EXPECT_EQ(zone.w, 120.0f);
}

TEST_F(PainterFixture, HoverComesFromTheStateWithExclusiveRightEdge)
{
    // Hover is tested as a half-open span [x, x + w): x 130 equals 10 + 120 and misses, while x 10
    // hits and brings the lighter hover fill.
    state.hoverX = 130; // right edge: outside
    state.hoverY = 10;
    drawButton(pc, 10, 0, 120, 30, "A", ZoneKind::ViewMode, false, true, ButtonNormal, 0);
    EXPECT_FALSE(filledWith(rgb(40, 42, 46)));
    state.hoverX = 10; // left edge: inside
    drawButton(pc, 10, 0, 120, 30, "A", ZoneKind::ViewMode, false, true, ButtonNormal, 0);
    EXPECT_TRUE(filledWith(rgb(40, 42, 46)));
}

TEST_F(PainterFixture, TooWideLabelIsNotShortened)
{
    const std::string label = "An extremely long button label that cannot fit";
    // In 60 px the label cannot fit even at the smallest size, so the fit stops at size 10 and
    // spacing 1.2 and reports the full spaced width without shortening the text; drawButtonFace
    // returns that same width.
    const ButtonLabelFit fit = fitButtonLabel(canvas.ctx, label, 60, 30);
    EXPECT_EQ(fit.size, 10.0f);
    EXPECT_EQ(fit.spacing, 1.2f);
    EXPECT_FLOAT_EQ(fit.width, spacedTextWidth(canvas.ctx, label, 10.0f, 1.2f, fontSaira));
    EXPECT_FLOAT_EQ(drawButtonFace(canvas.ctx, themeAt(0), {0, 0, 60, 30}, label, false, false, ButtonNormal, true), fit.width);

    const ButtonLabelFit roomy = fitButtonLabel(canvas.ctx, "OK", 200, 30);
    // A short label in a 30 px high button gets size 13.5 and spacing 2, and doubling the height
    // to 60 doubles the size to 27.
    EXPECT_EQ(roomy.size, 13.5f);
    EXPECT_EQ(roomy.spacing, 2.0f);
    EXPECT_EQ(fitButtonLabel(canvas.ctx, "OK", 200, 60).size, 27.0f);
}

TEST_F(PainterFixture, SmallButtonsLeftOfEachOther)
{
    float right = 500;
    std::vector<float> rights;
    for (const char* label : {"Delete", "Export", "Rename"}) {
        rights.push_back(right);
        // Each call returns the x for the next button: its own left edge minus the 6 px gap, so
        // the buttons chain leftwards from 500.
        right = drawSmallButtonLeftOf(pc, right, 40, label, ZoneKind::ReferenceDelete, 2, false, true);
    }
    ASSERT_EQ(painter.hitZones.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const HitZone& zone = painter.hitZones[i];
        EXPECT_FLOAT_EQ(zone.x + zone.w, rights[i]);
        // A button drawn at centre y 40 with height 24 starts at 40 − 12 = 28.
        EXPECT_FLOAT_EQ(zone.y, 28.0f);
        EXPECT_FLOAT_EQ(zone.h, 24.0f);
        if (i > 0) {
            EXPECT_FLOAT_EQ(painter.hitZones[i - 1].x - (zone.x + zone.w), 6.0f);
        }
    }
    EXPECT_FLOAT_EQ(right, painter.hitZones[2].x - 6.0f);
    // Width is the label at 9 px with 0.2 spacing plus 16 px of padding.
    EXPECT_FLOAT_EQ(painter.hitZones[0].w, spacedTextWidth(canvas.ctx, "Delete", 9.0f, 0.2f, fontSaira) + 16.0f);
}

TEST_F(PainterFixture, SegmentedWithoutSelectionRegistersEverySegment)
{
    const std::vector<std::string> labels{"A only", "A + B", "A + Reference"};
    // A selected index of -1 selects no segment, but all three segments still register zones with
    // indices 0, 1 and 2, and the return value is the start x plus the total segmented width.
    const float end = drawSegmented(pc, 100, 10, 30, labels, -1, ZoneKind::ViewMode, true);
    EXPECT_FLOAT_EQ(end, 100.0f + segmentedWidth(pc, labels, 30));
    ASSERT_EQ(painter.hitZones.size(), 3u);
    float x = 100;
    for (std::size_t i = 0; i < 3; ++i) {
        const HitZone& zone = painter.hitZones[i];
        EXPECT_EQ(zone.index, static_cast<int>(i));
        EXPECT_FLOAT_EQ(zone.x, x);
        // Segments abut with no gap; each is as wide as its upper-cased label at 7.5 px with 1.2
        // spacing plus 18 px.
        EXPECT_FLOAT_EQ(zone.w, spacedTextWidth(canvas.ctx, upperCaseUtf8(labels[i]), 7.5f, 1.2f, fontMichroma) + 18.0f);
        x += zone.w;
    }
    EXPECT_FALSE(filledWith(rgb(14, 60, 66))); // no selected segment
    drawSegmented(pc, 100, 10, 30, labels, 1, ZoneKind::ViewMode, true);
    EXPECT_TRUE(filledWith(rgb(14, 60, 66)));
}

TEST_F(PainterFixture, OnButDisabledToggleIsDrawnOff)
{
    // The toggle is on but disabled, so it is drawn with the off pill and the off border and
    // registers a disabled zone with index 0.
    const float end = drawToggle(pc, 20, 0, 30, "Phase", true, ZoneKind::PhaseToggle, false);
    EXPECT_FLOAT_EQ(end - 20.0f, toggleWidth(pc, "Phase", 30));
    EXPECT_FLOAT_EQ(toggleWidth(pc, "Phase", 30),
                    spacedTextWidth(canvas.ctx, "PHASE", 7.5f, 1.2f, fontMichroma) + 34.0f);
    ASSERT_EQ(painter.hitZones.size(), 1u);
    EXPECT_FALSE(painter.hitZones[0].enabled);
    EXPECT_EQ(painter.hitZones[0].index, 0);
    EXPECT_TRUE(filledWith(rgb(36, 38, 42)));   // off pill
    EXPECT_FALSE(filledWith(rgb(14, 60, 66)));  // no on pill
    bool offBorder = false;
    for (const RecordedStroke& stroke : canvas.strokes)
        offBorder = offBorder || sameColour(stroke.paint.innerColor, rgb(70, 73, 78));
    EXPECT_TRUE(offBorder);
}

TEST_F(PainterFixture, SettingsPopoverAndPanelZones)
{
    // The settings button's zone starts at 970, and the call returns 962, 8 px left of that start,
    // as the right edge for the next top-bar button.
    EXPECT_FLOAT_EQ(drawSettingsButton(pc, 1000, 7, 30), 962.0f);
    // The popover is anchored by its right edge: 900 − 300 = 600.
    const UiRect popover = drawPopover(pc, 900, true, 300, 200, 50);
    EXPECT_FLOAT_EQ(popover.x, 600.0f);
    drawPanelHeader(pc, popover, "Chain A", "two stages");
    drawPanelFooter(pc, popover, 210, "Drag rows to reorder the chain.");
    // Zones follow paint order: settings, the popover body, then one close zone from the header
    // and one from the footer.
    ASSERT_EQ(painter.hitZones.size(), 4u);
    EXPECT_EQ(painter.hitZones[0].kind, ZoneKind::Settings);
    EXPECT_FLOAT_EQ(painter.hitZones[0].x, 970.0f);
    EXPECT_EQ(painter.hitZones[1].kind, ZoneKind::PopoverBody);
    EXPECT_FLOAT_EQ(painter.hitZones[1].w, 300.0f);
    EXPECT_EQ(painter.hitZones[2].kind, ZoneKind::ClosePanel);
    // The header's close zone ends 10 px inside the popover's right edge (890) and starts 8 px
    // below its top (50 + 8 = 58).
    EXPECT_FLOAT_EQ(painter.hitZones[2].x + painter.hitZones[2].w, 890.0f);
    EXPECT_FLOAT_EQ(painter.hitZones[2].y, 58.0f);
    EXPECT_EQ(painter.hitZones[3].kind, ZoneKind::ClosePanel);
    // The footer's close zone is 84 px wide and also ends at 890 (806 + 84).
    EXPECT_FLOAT_EQ(painter.hitZones[3].x, 806.0f);
    EXPECT_FLOAT_EQ(painter.hitZones[3].w, 84.0f);
}

TEST_F(PainterFixture, ProgressBarRegistersNoZone)
{
    // The bar draws its percent text but adds nothing to hitZones, so it is not clickable.
    drawProgressBar(pc, {0, 0, 200, 24}, 0.5);
    EXPECT_TRUE(painter.hitZones.empty());
    EXPECT_FALSE(canvas.texts.empty());
}

TEST_F(PainterFixture, CaptionIsTranslatedAndUpperCased)
{
    state.language = tarnel::Language::English;
    const float width = drawCaption(pc, 0, 0, "Send");
    // The caption is translated for the state's language, upper-cased and measured at 7 px with
    // 1.2 spacing, and that width is returned.
    EXPECT_FLOAT_EQ(width, spacedTextWidth(canvas.ctx, "SEND", 7.0f, 1.2f, fontMichroma));
}

} // namespace
