// Why a page's plots are empty or flat, said in the plot: a box with the text centred across the plot
// area at its top, in a strip of its own above the plots, so it covers none of their words.
#include "FakeCanvas.h"

#include "ui/ColourTheme.h"
#include "ui/ViewPainter.h"

#include "report/ReportModel.h"
#include "report/NoteRendering.h"
#include "report/Texts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace {

tarnel::Page reverbPage(bool withCurve)
{
    tarnel::Page page;
    page.kind = tarnel::PageKind::Reverb;
    page.title = "Reverb";
    page.plots.emplace_back("Energy decay", "Time / s", "Level / dB", false);
    page.plots.emplace_back("Decay times", "Frequency / Hz", "Time / s", true);
    for (tarnel::Plot& plot : page.plots) {
        plot.xMin = 100.0;
        plot.xMax = 10000.0;
        plot.yMin = 0.0;
        plot.yMax = 2.0;
    }
    if (withCurve) {
        tarnel::Series rt60;
        rt60.name = "RT60";
        rt60.points = {{500.0, 1.2}, {1000.0, 1.1}};
        page.plots[1].series.push_back(rt60);
    }
    return page;
}

// The glyph batches in the theme's normal text colour inside the plot area: nothing else there is
// drawn in it (titles are bright, ticks dim).
std::vector<std::array<float, 4>> noteGlyphs(const FakeCanvas& canvas, const UiRect& plot, const ColourTheme& theme)
{
    std::vector<std::array<float, 4>> found;
    for (std::size_t i = 0; i < canvas.texts.size(); ++i) {
        const std::array<float, 4>& box = canvas.textBounds[i];
        if (sameColour(canvas.texts[i].innerColor, theme.normalText()) && box[0] >= plot.x && box[2] <= plot.right() &&
            box[1] >= plot.y && box[3] <= plot.bottom())
            found.push_back(box);
    }
    return found;
}

struct Painted {
    std::vector<std::array<float, 4>> glyphs;
    UiRect plot;
    std::vector<std::array<float, 4>> otherTexts; // every other text inside the plot area
};

Painted paint(const tarnel::Page& page, const std::string& note)
{
    ViewState state;
    state.page = &page;
    state.pageKind = page.kind;
    state.plotNoteText = note;
    FakeCanvas canvas;
    ViewPainter painter;
    canvas.beginFrame(1440, 960);
    painter.paintMainWindow(canvas.ctx, 1440, 960, state);
    canvas.endFrame();
    Painted painted{noteGlyphs(canvas, painter.plotRect, themeAt(0)), painter.plotRect, {}};
    for (std::size_t i = 0; i < canvas.texts.size(); ++i) {
        const std::array<float, 4>& box = canvas.textBounds[i];
        const UiRect& plot = painter.plotRect;
        if (!sameColour(canvas.texts[i].innerColor, themeAt(0).normalText()) && box[0] >= plot.x &&
            box[2] <= plot.right() && box[1] >= plot.y && box[3] <= plot.bottom())
            painted.otherTexts.push_back(box);
    }
    return painted;
}

} // namespace

TEST(PlotNote, EmptyPlotsShowTheReasonOverTheFirstPlot)
{
    tarnel::addUiTextsToHash();
    const tarnel::Page page = reverbPage(false);
    EXPECT_TRUE(paint(page, "").glyphs.empty());
    const Painted shown = paint(page, "No reverb tail: the decay is not longer than the ringing of the analysis "
                                      "filters (12 ms). This is not a reverb.");
    ASSERT_FALSE(shown.glyphs.empty());
    float top = shown.glyphs[0][1], bottom = shown.glyphs[0][3], left = shown.glyphs[0][0], right = shown.glyphs[0][2];
    for (const auto& box : shown.glyphs) {
        top = std::min(top, box[1]);
        bottom = std::max(bottom, box[3]);
        left = std::min(left, box[0]);
        right = std::max(right, box[2]);
    }
    // At the top of the area, centred across it.
    const float middleY = shown.plot.y + shown.plot.h / 2.0f, middleX = shown.plot.x + shown.plot.w / 2.0f;
    EXPECT_GT(top, shown.plot.y);
    EXPECT_LT(bottom, middleY);
    EXPECT_NEAR((left + right) / 2.0f, middleX, 20.0f);
    // No title, tick, label or legend text lies under it: the plots start below it.
    ASSERT_FALSE(shown.otherTexts.empty());
    for (const auto& box : shown.otherTexts)
        EXPECT_TRUE(box[3] <= top - 6.0f || box[1] >= bottom + 6.0f || box[2] <= left || box[0] >= right)
            << "a text at (" << box[0] << ", " << box[1] << ") lies under the note";
    // Without the note the plots' titles stand higher.
    float firstTitleWith = 1e9f, firstTitleWithout = 1e9f;
    for (const auto& box : shown.otherTexts)
        firstTitleWith = std::min(firstTitleWith, box[1]);
    for (const auto& box : paint(page, "").otherTexts)
        firstTitleWithout = std::min(firstTitleWithout, box[1]);
    EXPECT_GT(firstTitleWith, bottom);
    EXPECT_LT(firstTitleWithout, firstTitleWith);
}

TEST(PlotNote, OverCurvesTheReasonStaysNearTheTop)
{
    tarnel::addUiTextsToHash();
    const Painted shown = paint(reverbPage(true), "Gain is the same at every level: no level-dependent gain change "
                                                  "was found.\nSecond line.");
    ASSERT_FALSE(shown.glyphs.empty());
    for (const auto& box : shown.glyphs)
        EXPECT_LT(box[3], shown.plot.y + 110.0f);
    // Two lines: two batches one above the other.
    EXPECT_EQ(shown.glyphs.size(), 2u);
}

// A page without plots whose last measurement stopped: the reason, longer than a line of the plot
// area in every language, stands wrapped in the middle of the plot area, each line inside it.
TEST(PlotNote, AStoppedMeasurementsReasonIsWrappedWholeInThePlotArea)
{
    tarnel::addUiTextsToHash();
    for (int language = 0; language < 5; ++language) {
        const auto lang = static_cast<tarnel::Language>(language);
        SCOPED_TRACE(tarnel::languageCode(lang));
        ViewState state;
        state.language = lang;
        state.pageKind = tarnel::PageKind::Dynamics;
        state.emptyPageStopped = true;
        state.emptyPageText = tarnel::localizeNote(
            tarnel::Note("{0} stopped: {1}", {tarnel::translatableArg("Dynamics"),
                                              tarnel::translatableArg("The -42 dBFS quiet probe comes back silent: a "
                                                                      "gate or expander closes there. Set its threshold "
                                                                      "below -42 dBFS (or give it a range that lets "
                                                                      "the probe through) to time attack and release.")}),
            lang);
        FakeCanvas canvas;
        ViewPainter painter;
        canvas.beginFrame(1440, 960);
        painter.paintMainWindow(canvas.ctx, 1440, 960, state);
        canvas.endFrame();
        const UiRect& plot = painter.plotRect;
        const std::vector<std::array<float, 4>> lines = noteGlyphs(canvas, plot, themeAt(0));
        ASSERT_GE(lines.size(), 2u) << "wrapped";
        float top = plot.bottom(), bottom = plot.y;
        for (const std::array<float, 4>& box : lines) {
            top = std::min(top, box[1]);
            bottom = std::max(bottom, box[3]);
            EXPECT_LE(box[2] - box[0], plot.w - 12.0f);
        }
        // No line of the text runs out of the plot area.
        for (std::size_t i = 0; i < canvas.texts.size(); ++i) {
            const std::array<float, 4>& box = canvas.textBounds[i];
            const bool meets = box[0] < plot.right() && box[2] > plot.x && box[1] < plot.bottom() && box[3] > plot.y;
            if (sameColour(canvas.texts[i].innerColor, themeAt(0).normalText()) && meets) {
                EXPECT_TRUE(box[0] >= plot.x && box[2] <= plot.right() && box[1] >= plot.y && box[3] <= plot.bottom());
            }
        }
        // In the middle, not at the top.
        EXPECT_NEAR((top + bottom) / 2.0f, plot.y + plot.h / 2.0f, 20.0f);
    }
}
