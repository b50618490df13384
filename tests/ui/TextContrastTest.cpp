// Every text the main window draws, in every colour theme, against what lies under it: at least 3:1
// (WCAG contrast ratio of the glyph colour, blended over its background, to that background).
#include "FakeCanvas.h"

#include "app/ZoneKind.h"
#include "ui/ColourTheme.h"
#include "ui/TextDrawing.h"
#include "ui/ViewPainter.h"

#include "report/ReportModel.h"
#include "report/Texts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

double linear(float channel)
{
    const double c = std::clamp(static_cast<double>(channel), 0.0, 1.0);
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(NVGcolor c)
{
    return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
}

// 8-bit colours as the screen gets them.
NVGcolor quantised(NVGcolor c)
{
    const auto q = [](float v) { return std::round(std::clamp(v, 0.0f, 1.0f) * 255.0f) / 255.0f; };
    return nvgRGBAf(q(c.r), q(c.g), q(c.b), c.a);
}

double contrast(NVGcolor text, NVGcolor background)
{
    background.a = 1.0f;
    const NVGcolor shown = quantised(nvgLerpRGBA(background, nvgRGBAf(text.r, text.g, text.b, 1.0f), text.a));
    const double a = luminance(shown), b = luminance(quantised(background));
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

TEST(ContrastRatio, KnownAnswers)
{
    EXPECT_NEAR(contrast(nvgRGB(0, 0, 0), nvgRGB(255, 255, 255)), 21.0, 1e-9);
    EXPECT_NEAR(contrast(nvgRGB(255, 255, 255), nvgRGB(255, 255, 255)), 1.0, 1e-9);
    // #777777 on white: the textbook 4.48:1.
    EXPECT_NEAR(contrast(nvgRGB(0x77, 0x77, 0x77), nvgRGB(255, 255, 255)), 4.48, 0.01);
    // Black at alpha 128/255 over white shows as #7F7F7F (4.00:1).
    EXPECT_NEAR(contrast(nvgRGBA(0, 0, 0, 128), nvgRGB(255, 255, 255)), 4.00, 0.01);
}

// The opaque fill painted last before the text under the middle of the text, as the two ends of its
// paint (a gradient gives both; a plain colour the same twice). False when none lies under it.
bool backgroundUnder(const FakeCanvas& canvas, std::size_t textIndex, NVGcolor& inner, NVGcolor& outer)
{
    const std::array<float, 4>& box = canvas.textBounds[textIndex];
    const float x = (box[0] + box[2]) / 2.0f, y = (box[1] + box[3]) / 2.0f;
    std::size_t fillsBefore = 0, textsSeen = 0;
    for (char step : canvas.sequence) {
        if (step == 't') {
            if (textsSeen++ == textIndex)
                break;
        } else if (step == 'f') {
            ++fillsBefore;
        }
    }
    for (std::size_t i = fillsBefore; i-- > 0;) {
        const RecordedFill& fill = canvas.fills[i];
        if (fill.paint.image != 0 || fill.paint.innerColor.a < 1.0f || fill.paint.outerColor.a < 1.0f)
            continue;
        if (x < fill.bounds[0] || x > fill.bounds[2] || y < fill.bounds[1] || y > fill.bounds[3])
            continue;
        inner = fill.paint.innerColor;
        outer = fill.paint.outerColor;
        return true;
    }
    return false;
}

StageRow pluginRow(const std::string& name)
{
    StageRow row;
    row.name = name;
    row.badge = "STEREO";
    return row;
}

// The window in the states that show each text role: an idle window with an unzoomed plot and the
// test frequency inactive, a live measurement with its progress, status and zoom, a Harmonics page
// with the test frequency active, and a busy one-off measurement.
std::vector<std::pair<std::string, ViewState>> windowStates()
{
    std::vector<std::pair<std::string, ViewState>> states;
    ViewState idle;
    idle.chainA.rows = {pluginRow("Tube EQ")};
    idle.chainB.rows = {pluginRow("Tape EQ")};
    idle.emptyPageText = "No Frequency measurement yet.";
    idle.statusText = "39 effects found, 0 modules failed";
    states.emplace_back("idle", idle);

    ViewState live = idle;
    live.liveActive = true;
    live.progressText = "Measuring B: Frequency\xE2\x80\xA6";
    live.statusText = "Live: Frequency. Change level, page or plugin and the curve follows.";
    live.xLo = 0.25;
    live.xHi = 0.75;
    live.canExport = live.canStore = true;
    states.emplace_back("live, zoomed", live);

    ViewState harmonics = idle;
    harmonics.pageKind = tarnel::PageKind::Harmonics;
    states.emplace_back("harmonics", harmonics);

    ViewState empty;
    empty.emptyPageText = "No Frequency measurement yet. Add a plugin or hardware insert to chain A, then click a page tab.";
    empty.viewMode = CompareMode::AOnly; // chain B's card faded
    states.emplace_back("empty chains, A only", empty);

    for (PanelKind panel : {PanelKind::ChainA, PanelKind::References, PanelKind::AudioIo}) {
        ViewState open = idle;
        open.openPanel = panel;
        open.chainA.rows.push_back(pluginRow("Tape EQ"));
        StageRow insert;
        insert.name = "Outboard EQ";
        insert.isHardware = true;
        insert.sendText = "Out 3/4";
        insert.returnText = "In 3";
        insert.statusText = "Not measured yet: send a click through the hardware first.";
        open.chainA.rows.push_back(insert);
        open.references = {{"Tube EQ flat", "2026-01-02 03:04", "3 pages", true}, {"Tube EQ boost", "2026-01-02 03:05", "1 page", false}};
        states.emplace_back("panel " + std::to_string(static_cast<int>(panel)), open);
    }
    ViewState browsing = idle;
    browsing.browser.open = true;
    browsing.browser.filters = {{"All", 3}, {"EQ", 3}};
    browsing.browser.rows = {{"Band EQ", "Acme", "EQ", 0, "with-editor/BandEQ.vst3"},
                             {"Band EQ", "Acme", "EQ", 1, "no-editor/BandEQ.vst3"},
                             {"Tilt", "", "EQ", 2, {}}};
    browsing.browser.catalogCount = 3;
    states.emplace_back("browser", browsing);

    ViewState busy = idle;
    busy.busy = true;
    busy.progressText = "Measuring A: Dynamics\xE2\x80\xA6";
    states.emplace_back("busy", busy);
    return states;
}

TEST(TextContrast, EveryTextOfTheMainWindowInEveryTheme)
{
    tarnel::addUiTextsToHash();
    for (int theme = 0; theme < colourThemeCount; ++theme) {
        for (auto [stateName, state] : windowStates()) {
            SCOPED_TRACE(std::string(colourThemes[static_cast<std::size_t>(theme)].name) + ", " + stateName);
            state.themeIndex = theme;
            FakeCanvas canvas;
            ViewPainter painter;
            canvas.beginFrame(1440, 960);
            painter.paintMainWindow(canvas.ctx, 1440, 960, state);
            canvas.endFrame();
            ASSERT_EQ(canvas.texts.size(), canvas.textBounds.size());
            ASSERT_EQ(canvas.texts.size(), canvas.textSizes.size());
            ASSERT_EQ(canvas.texts.size(), canvas.textFaces.size());
            int checked = 0;
            for (std::size_t i = 0; i < canvas.texts.size(); ++i) {
                const NVGcolor text = canvas.texts[i].innerColor;
                NVGcolor inner, outer;
                if (text.a <= 0.0f || !backgroundUnder(canvas, i, inner, outer))
                    continue;
                const double ratio = std::min(contrast(text, inner), contrast(text, outer));
                const std::array<float, 4>& box = canvas.textBounds[i];
                // The size the painter asked for: NanoVG got it times the face's scale.
                const float size = canvas.textSizes[i] / fontScale(canvas.textFaces[i].c_str());
                char where[200];
                std::snprintf(where, sizeof where,
                              "text %zu at (%.0f, %.0f)-(%.0f, %.0f), %.1f px, colour %.0f %.0f %.0f alpha %.2f on %.0f "
                              "%.0f %.0f",
                              i, box[0], box[1], box[2], box[3], size, text.r * 255, text.g * 255, text.b * 255, text.a,
                              inner.r * 255, inner.g * 255, inner.b * 255);
                // Strokes of text under 10 px are thinner than a pixel: antialiased, they never reach their
                // colour on screen, so they start from 4.5:1.
                // In the Light theme the accents, the dim and the disabled text (chain headlines, the level
                // value, LIVE, tab labels, axis ticks, counts) reach 4.5:1 at every size.
                const ColourTheme& shown = themeAt(theme);
                const bool lightListed = shown.light && (sameColour(text, shown.accentColour()) ||
                                                         sameColour(text, shown.accentBColour()) ||
                                                         sameColour(text, shown.dimText()) ||
                                                         sameColour(text, shown.disabledText()));
                EXPECT_GE(ratio, size < 9.95f || lightListed ? 4.5 : 3.0) << where;
                ++checked;
            }
            EXPECT_GT(checked, 40); // the window's texts were found over their panels
        }
    }
}


// The small texts that antialiasing thins most, each checked where the painter puts it: captions,
// badges and labels under 8 px, the small buttons' labels ("Close ×") and a muted stage's name. The
// screen shows their strokes at two thirds of their contrast or less, so their colours start from
// 7:1 against what lies under them; the pixels themselves are measured in the display tests.
TEST(TextContrast, SmallTextsThatAntialiasingThinsStartFromSevenToOne)
{
    tarnel::addUiTextsToHash();
    ViewState chain;
    chain.chainA.rows = {pluginRow("Tube EQ"), pluginRow("Tape EQ"), pluginRow("Comp")};
    chain.chainA.rows[1].badge = "MONO";
    chain.chainA.rows[2].badge.clear();
    chain.chainA.rows[2].muted = true;
    chain.openPanel = PanelKind::ChainA;
    chain.statusText.clear();
    ViewState browsing = windowStates()[7].second;
    ASSERT_TRUE(browsing.browser.open);
    browsing.browser.groupBy = 0; // "Vendor" is the unselected tab
    for (int theme = 0; theme < colourThemeCount; ++theme) {
        for (ViewState state : {chain, browsing}) {
            SCOPED_TRACE(std::string(colourThemes[static_cast<std::size_t>(theme)].name) +
                         (state.browser.open ? ", browser" : ", chain panel"));
            state.themeIndex = theme;
            // The window under the panel or browser draws the same texts first: they are left out.
            ViewState under = state;
            under.browser.open = false;
            under.openPanel = PanelKind::None;
            FakeCanvas canvasUnder;
            ViewPainter painterUnder;
            canvasUnder.beginFrame(1440, 960);
            painterUnder.paintMainWindow(canvasUnder.ctx, 1440, 960, under);
            canvasUnder.endFrame();
            FakeCanvas canvas;
            ViewPainter painter;
            canvas.beginFrame(1440, 960);
            painter.paintMainWindow(canvas.ctx, 1440, 960, state);
            canvas.endFrame();
            const auto inside = [](const HitZone& z, float x, float y) {
                return x >= z.x && x <= z.x + z.w && y >= z.y && y <= z.y + z.h;
            };
            // Which item a glyph belongs to, or none.
            const auto itemOf = [&](float x, float y, float size) -> std::string {
                if (size < 7.95f && y > 960.0f - 46.0f)
                    return "footer";
                for (const HitZone& z : painter.hitZones) {
                    if (!inside(z, x, y))
                        continue;
                    if (z.kind == ZoneKind::ClosePanel && size < 9.95f)
                        return "Close";
                    if (z.kind == ZoneKind::BrowserGrouping && z.index == 1)
                        return "unselected tab";
                    if (z.kind == ZoneKind::BrowserRowList)
                        return {};
                }
                for (const HitZone& z : painter.hitZones) {
                    if (z.kind == ZoneKind::BrowserRowList && size < 7.95f && x >= z.x && x <= z.x + z.w &&
                        y >= z.y - 34.0f && y < z.y - 4.0f)
                        return "column header";
                    if (z.kind != ZoneKind::ChainRow || !inside(z, x, y) || x < z.x + 40.0f)
                        continue;
                    if (size < 7.95f)
                        return "badge";
                    const auto isButton = [&](const HitZone& b) {
                        return b.kind != ZoneKind::ChainRow && b.kind != ZoneKind::PopoverBody && inside(b, x, y);
                    };
                    const bool onButton = std::any_of(painter.hitZones.begin(), painter.hitZones.end(), isButton);
                    if (!onButton && state.chainA.rows[static_cast<std::size_t>(z.index)].muted)
                        return "muted name";
                }
                return {};
            };
            std::map<std::string, int> seen;
            for (std::size_t i = 0; i < canvas.texts.size(); ++i) {
                const std::array<float, 4>& box = canvas.textBounds[i];
                const float size = canvas.textSizes[i] / fontScale(canvas.textFaces[i].c_str());
                std::string item = itemOf((box[0] + box[2]) / 2.0f, (box[1] + box[3]) / 2.0f, size);
                if (item != "footer" && i < canvasUnder.texts.size())
                    item.clear();
                NVGcolor inner, outer;
                if (item.empty() || !backgroundUnder(canvas, i, inner, outer))
                    continue;
                const NVGcolor text = canvas.texts[i].innerColor;
                const double ratio = std::min(contrast(text, inner), contrast(text, outer));
                EXPECT_GE(ratio, 7.0) << item << ", glyph " << i << ": colour " << text.r * 255 << " "
                                      << text.g * 255 << " " << text.b * 255 << " on " << inner.r * 255 << " "
                                      << inner.g * 255 << " " << inner.b * 255 << " at " << box[0] << " " << box[1]
                                      << " " << size;
                ++seen[item];
            }
            // Every item was found: "Close ×", and the footer's three captions or the browser's three
            // headers and its tab; in the panel the badges (STEREO, MONO) and the muted name.
            EXPECT_GE(seen["Close"], 6);
            if (state.browser.open) {
                EXPECT_GE(seen["column header"], 14); // NAME, VENDOR, TYPE
                EXPECT_GE(seen["unselected tab"], 6); // VENDOR
            } else {
                EXPECT_GE(seen["footer"], 30);
                EXPECT_EQ(seen["badge"], 10);        // STEREO, MONO
                EXPECT_GE(seen["muted name"], 1);
            }
        }
    }
}

} // namespace
