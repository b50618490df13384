// The main window: top bar, chain cards, control row, plot area, notes and zoom box, level and tone
// row, bottom row, footer, then the open panel, the browser, the tooltip and the About overlay.
#include "app/ZoneKind.h"
#include "ui/AboutOverlay.h"
#include "ui/BrowserPainter.h"
#include "ui/ColourTheme.h"
#include "ui/PlotLayout.h"
#include "ui/TextDrawing.h"
#include "ui/ViewPainter.h"
#include "ui/WidgetKit.h"

#include "report/NoteRendering.h"
#include "report/PageKinds.h"
#include "report/ReportModel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// -1 selects no tab, so no page tab is highlighted while the pre-test is shown.
int tabOfPage(tarnel::PageKind pageKind, bool preTestShown) { return preTestShown ? -1 : tarnel::pageTabOf(pageKind); }

std::string zoomFactorText(double lo, double hi, tarnel::Language language)
{
    // The factor is the inverse of the window's span, with the span floored at 1e-6; e.g. (0.25,
    // 0.5) gives 4 and prints "4.0", while a span of 1/64 gives "64" without decimals.
    const double f = 1.0 / std::max(hi - lo, 1e-6);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, f >= 10.0 ? "%.0f" : "%.1f", f);
    return tarnel::localizeNumber(buffer, language) + "\xC3\x97";
}

} // namespace

// Zones are searched from the last registered back, so what is painted later (panels, overlays)
// wins; the topmost zone that contains the point decides, and if it is disabled the result is null
// instead of a zone beneath it.
const HitZone* ViewPainter::zoneAt(float x, float y) const
{
    for (auto it = hitZones.rbegin(); it != hitZones.rend(); ++it)
        if (it->contains(x, y))
            return it->enabled ? &*it : nullptr;
    return nullptr;
}

// Returns the index of the ChainRow zone whose vertical centre is nearest y; on a tie the earlier
// zone stays, and -1 means no chain rows were registered.
int ViewPainter::nearestChainRow(float y) const
{
    int best = -1;
    float bestDistance = 0.0f;
    for (const HitZone& zone : hitZones) {
        if (zone.kind != ZoneKind::ChainRow)
            continue;
        const float distance = std::fabs(zone.y + zone.h / 2.0f - y);
        if (best < 0 || distance < bestDistance) {
            best = zone.index;
            bestDistance = distance;
        }
    }
    return best;
}

void ViewPainter::paintMainWindow(NVGcontext* ctx, float W, float H, const ViewState& s)
{
    // 1. Reset (a partial paint keeps the last full paint's record).
    if (!keepRecord) {
        hitZones.clear();
        legendZones.clear();
        hoverRects.clear();
        readoutRects.clear();
        paintedW = W;
        paintedH = H;
        notesMaxScroll = 0.0f;
    }
    // The helper methods read state and vg from members instead of parameters, so they must be set
    // before any step runs.
    tooltipDrawn = false;
    state = &s;
    vg = ctx;

    // Then the window from top to bottom, the open panel and what lies over everything; each step
    // registers its zones in this order.
    paintWindowFrame(W, H);
    paintTopBar(W);
    paintChainCards(W);
    // The control row must come before the plot, because the plot's top follows T; in a partial
    // paint the row derives T back from the previous plotRect.
    const float T = paintControlRow(W);
    paintPlotArea(W, H, T);
    paintNotesBox(W, H);
    paintLevelToneRow(W, H);
    paintBottomRow(W, H);
    paintFooter(W, H);
    // The panel and overlays come last, so they are painted on top and their zones, registered
    // last, win in zoneAt.
    paintOpenPanel();
    paintOverlays(W, H);
}

void ViewPainter::paintWindowFrame(float W, float H)
{
    // 2. Background and 3. frame.
    fillRect(vg, 0.0f, 0.0f, W, H, theme().colour(ThemeRole::WindowBackground));
    pathRoundedRect(vg, {8.0f, 8.0f, W - 16.0f, H - 16.0f}, 10.0f);
    nvgFillPaint(vg, nvgLinearGradient(vg, 0.0f, 8.0f, 0.0f, H - 8.0f, theme().colour(ThemeRole::WindowPanelTop), theme().colour(ThemeRole::WindowPanelBottom)));
    nvgFill(vg);
    nvgStrokeColor(vg, theme().colour(ThemeRole::WindowPanelBorder));
    nvgStrokeWidth(vg, 1.0f);
    nvgStroke(vg);
}

void ViewPainter::paintTopBar(float W)
{
    const ViewState& s = *state;
    // 4. Top bar: logo and word mark, then the buttons from the right.
    if (inClip({0.0f, 0.0f, W, 78.0f})) {
        drawLogoIcon(vg, 24.0f, 44.0f, 26.0f, theme().brightText(), theme().accentColour());
        // The word marks start at fixed x positions; the logo zone runs from x 20 to 4 px past the
        // end of the second word.
        const float pluginWidth = drawSpacedText(vg, 70.09375f, 44.5f, "PLUGIN", 17.0f, theme().brightText(), 2.4f, AlignLeft,
                                                 fontMichroma);
        const float kelvaneX = 70.09375f + pluginWidth + 12.0f;
        const float kelvaneWidth = drawSpacedText(vg, kelvaneX, 44.5f, "KELVANE", 17.0f, theme().secondaryText(), 2.4f,
                                                  AlignLeft, fontMichroma);
        addZone(20.0f, 26.0f, kelvaneX + kelvaneWidth - 16.0f, 36.0f, ZoneKind::Logo, 0, true);

        // Buttons are placed right to left; each one moves the right edge left by its width plus
        // an 8 px gap.
        float right = drawSettingsButton(W - 24.0f, 22.0f, 44.0f);
        {
            const std::string label = trLabel("Show Plugin");
            const float w = buttonWidth(label, 180.0f);
            drawButton(right - w, 22.0f, w, 44.0f, label, ZoneKind::ShowPlugin, false, s.hasPluginStage, ButtonNormal, 0);
            right -= w + 8.0f;
        }
        {
            const std::string label = trLabel("Scan");
            const float w = buttonWidth(label, 130.0f);
            // A non-negative scanFraction means a scan is running: a progress bar replaces the
            // button, and a disabled Scan zone still covers it, so clicks there hit nothing.
            if (s.scanFraction >= 0.0f) {
                drawProgressBar({right - w, 22.0f, w, 44.0f}, s.scanFraction);
                addZone(right - w, 22.0f, w, 44.0f, ZoneKind::Scan, 0, false);
            } else {
                drawButton(right - w, 22.0f, w, 44.0f, label, ZoneKind::Scan, false, !s.busy, ButtonNormal, 0);
            }
            right -= w + 8.0f;
        }
        {
            const std::string label = trLabel("Audio I/O");
            const float w = buttonWidth(label, 160.0f);
            drawButton(right - w, 22.0f, w, 44.0f, label, ZoneKind::AudioIo, s.openPanel == PanelKind::AudioIo, !s.busy,
                       ButtonNormal, 0);
            audioButtonRect = {right - w, 22.0f, w, 44.0f};
        }

        // 5. Separator.
        drawSeparator(vg, theme(), 9.0f, W - 9.0f, 74.0f);
    }
}

void ViewPainter::paintChainCards(float W)
{
    const ViewState& s = *state;
    // 6. Chain cards.
    chainCardARect = {24.0f, 84.0f, W / 2.0f - 30.0f, 51.0f};
    chainCardBRect = {W / 2.0f + 6.0f, 84.0f, W / 2.0f - 30.0f, 51.0f};
    if (inClip({0.0f, 80.0f, W, 80.0f})) {
        drawChainCard(chainCardARect, "A", theme().accentColour(), chainTitle(s.chainA.rows), chainSummary(s.chainA.rows),
                      s.openPanel == PanelKind::ChainA, true, ZoneKind::ChainCardA);
        if (s.viewMode == CompareMode::AAndReference) {
            std::string title = tr("No reference stored");
            // The loop does not stop, so the last selected reference names the card; with none
            // selected the default text stays.
            for (const ReferenceRow& row : s.references)
                if (row.selected)
                    title = row.name;
            const std::string summary =
                std::to_string(s.references.size()) + " " + tr(s.references.size() == 1 ? "reference" : "references");
            drawChainCard(chainCardBRect, "R", theme().paletteColour(2), title, summary, s.openPanel == PanelKind::References,
                          true, ZoneKind::ChainCardB);
        } else {
            drawChainCard(chainCardBRect, "B", theme().accentBColour(), chainTitle(s.chainB.rows), chainSummary(s.chainB.rows),
                          s.openPanel == PanelKind::ChainB, s.viewMode == CompareMode::AAndB, ZoneKind::ChainCardB);
        }

        // 7. Headlines.
        drawFittedText(vg, chainCardARect.x + 2.0f, 149.0f, chainHeadline("A", s.chainA), 11.25f, chainCardARect.w,
                       theme().accentColour(), 1.2f, AlignLeft, fontMichroma);
        if (s.viewMode == CompareMode::AAndB)
            drawFittedText(vg, chainCardBRect.x + 2.0f, 149.0f, chainHeadline("B", s.chainB), 11.25f, chainCardBRect.w,
                           theme().accentBColour(), 1.2f, AlignLeft, fontMichroma);
    }
}

// Returns the top of the toggles' row (165, or 220 when they wrap below the tabs).
float ViewPainter::paintControlRow(float W)
{
    const ViewState& s = *state;
    // 8. Control row: page tabs, view modes, toggles (a partial paint knows the row's place from the plot's).
    float T = 165.0f;
    // A full paint always draws the row; a partial paint draws it only when the clip touches the
    // band from y 160 to 2 px above the plot.
    if (!keepRecord || inClip({0.0f, 160.0f, W, plotRect.y - 2.0f - 160.0f})) {
        std::vector<std::string> tabs;
        for (int tab = 0; tab < tarnel::pageTabCount(); ++tab)
            tabs.push_back(trLabel(tarnel::pageKindInfo(tarnel::pageKindOfTab(tab)).name));
        const float tabsRight = drawSegmented(24.0f, 165.0f, 45.0f, tabs, tabOfPage(s.pageKind, s.preTestShown),
                                              ZoneKind::PageTab, true);
        // "A + B" is not passed through translation, unlike the other two labels.
        const std::vector<std::string> modes{trLabel("A only"), "A + B", trLabel("A + Reference")};
        const float modesRight = drawSegmented(tabsRight + 14.0f, 165.0f, 45.0f, modes, static_cast<int>(s.viewMode), ZoneKind::ViewMode,
                                               !s.busy);

        const bool impulsePage = s.pageKind == tarnel::PageKind::Impulse && !s.preTestShown;
        const bool dynamicsPage = s.pageKind == tarnel::PageKind::Dynamics;
        const std::vector<std::string> impulseLabels{trLabel("Off"), trLabel("Waterfall"), trLabel("Spectrogram")};
        const std::string differenceLabel = trLabel("Difference");
        const std::string matchLabel = trLabel("Match level");
        // The third control depends on the page: the impulse view selector, the static curve
        // toggle on Dynamics, or the phase toggle everywhere else.
        float thirdWidth = 0.0f;
        if (impulsePage)
            thirdWidth = segmentedWidth(impulseLabels, 45.0f);
        else if (dynamicsPage)
            thirdWidth = toggleWidth(trLabel("Static curve"), 45.0f);
        else
            thirdWidth = toggleWidth(trLabel("Phase"), 45.0f);
        // The 36 px are the two 18 px gaps after the Difference and Match level toggles.
        const float togglesTotal = toggleWidth(differenceLabel, 45.0f) + toggleWidth(matchLabel, 45.0f) + 36.0f + thirdWidth;
        float tx = modesRight + 20.0f;
        // The toggles wrap to a second row at x 24, y 220 if they would pass the right margin;
        // e.g. modesRight 700, total 500 and W 1200 gives 1220 > 1176, so they wrap.
        if (modesRight + 20.0f + togglesTotal > W - 24.0f) {
            tx = 24.0f;
            T = 220.0f;
        }
        // Difference and Match level are enabled only when something is being compared.
        const bool compares = s.viewMode != CompareMode::AOnly;
        tx = drawToggle(tx, T, 45.0f, differenceLabel, s.showDifference, ZoneKind::DifferenceToggle, compares) + 18.0f;
        tx = drawToggle(tx, T, 45.0f, matchLabel, s.matchLevel, ZoneKind::MatchLevelToggle, compares) + 18.0f;
        if (impulsePage)
            drawSegmented(tx, T, 45.0f, impulseLabels, static_cast<int>(s.impulseView), ZoneKind::ImpulseView, true);
        else if (dynamicsPage)
            drawToggle(tx, T, 45.0f, trLabel("Static curve"), s.showStaticCurve, ZoneKind::StaticCurveToggle, true);
        else
            drawToggle(tx, T, 45.0f, trLabel("Phase"), s.showPhase, ZoneKind::PhaseToggle,
                       s.pageKind == tarnel::PageKind::Frequency && !s.preTestShown);
    } else {
        // The inverse of plotRect.y = T + 55 from the last full paint, so the plot keeps its
        // place.
        T = plotRect.y - 55.0f;
    }
    return T;
}

void ViewPainter::paintPlotArea(float W, float H, float T)
{
    const ViewState& s = *state;
    const tarnel::Language language = s.language;
    // 9. Plot area.
    plotRect = {24.0f, T + 55.0f, W - 48.0f, H - 331.0f - T};
    if (inClip(plotRect)) {
        drawPlotFrame(vg, theme(), plotRect);
        addZone(plotRect.x, plotRect.y, plotRect.w, plotRect.h, ZoneKind::PlotArea, 0, true);
        if (s.page) {
            const UiRect inner{plotRect.x + 6.0f, plotRect.y + 6.0f, plotRect.w - 12.0f, plotRect.h - 12.0f};
            // A full paint collects the legend and readout rects; a partial paint collects nothing
            // and instead passes the clip rect.
            drawPagePlots(vg, theme(), curveWidth(), inner, *s.page, language, s.hoverX, s.hoverY, s.showPhase, s.impulseView, axisRangeMemory, s.xLo,
                          s.xHi, s.showStaticCurve, &s.hiddenSeries, keepRecord ? nullptr : &legendZones,
                          keepRecord ? nullptr : &readoutRects, keepRecord ? &clip : nullptr);
            // Each legend entry's zone index is its position in legendZones, so hits map back to
            // that entry.
            for (std::size_t i = 0; !keepRecord && i < legendZones.size(); ++i) {
                const LegendZone& zone = legendZones[i];
                addZone(zone.x, zone.y, zone.w, zone.h, ZoneKind::LegendEntry, static_cast<int>(i), true);
            }
        } else {
            drawSpacedText(vg, plotRect.x + plotRect.w / 2.0f, plotRect.y + plotRect.h / 2.0f, s.emptyPageText, 11.0f,
                           theme().dimText(), 0.4f, AlignCentre, fontSaira);
        }
    }
}

void ViewPainter::paintNotesBox(float W, float H)
{
    // 10. Notes box, 11. zoom panel, 12. notes text.
    notesRect = {24.0f, H - 268.0f, W - 48.0f, 112.0f};
    if (inClip(notesRect)) {
        const UiRect& N = notesRect;
        fillRoundedRect(vg, N, 4.0f, theme().colour(ThemeRole::InsetFill));
        strokeRoundedRect(vg, N, 4.0f, theme().colour(ThemeRole::InsetBorder), 1.0f);

        const float D = paintZoomPanel(N);
        paintNotesText(N, D);
    }
}

// 11. The zoom panel at the notes box's right end: the factor and the reset button; returns the
// panel's left edge.
float ViewPainter::paintZoomPanel(const UiRect& N)
{
    const ViewState& s = *state;
    const tarnel::Language language = s.language;
    // The view counts as zoomed when either edge is more than 1e-6 away from the full window (0,
    // 1).
    const bool zoomed = std::fabs(s.xLo) > 1e-6 || std::fabs(s.xHi - 1.0) > 1e-6;
    const float D = N.x + N.w - 170.0f;
    fillRect(vg, D, N.y + 8.0f, 1.0f, N.h - 16.0f, theme().colour(ThemeRole::InsetBorder));
    drawSpacedText(vg, D + 16.0f, N.y + 22.0f, "ZOOM", 11.0f, theme().dimText(), 1.4f, AlignLeft, fontMichroma);
    drawSpacedText(vg, D + 16.0f, N.y + 52.0f, zoomFactorText(s.xLo, s.xHi, language), 22.0f,
                   zoomed ? theme().accentColour() : theme().disabledText(), 0.2f, AlignLeft, fontRajdhani);
    drawFittedText(vg, D + 16.0f, N.y + N.h - 18.0f, trLabel("Mouse wheel"), 10.0f, 146.0f, theme().disabledText(), 0.2f,
                   AlignLeft, fontSaira);
    {
        // The reset button's hover highlight and its zone are both active only while zoomed.
        const UiRect R{N.x + N.w - 56.0f, N.y + 30.0f, 40.0f, 40.0f};
        const bool hover = zoomed && hovered(R.x, R.y, R.w, R.h);
        fillRoundedRect(vg, R, 20.0f, hover ? theme().colour(ThemeRole::ControlHoverFill) : theme().colour(ThemeRole::ControlFill));
        strokeRoundedRect(vg, {R.x + 0.5f, R.y + 0.5f, 39.0f, 39.0f}, 20.0f,
                          hover ? theme().accentBColour() : (zoomed ? theme().accentBColour(160) : theme().colour(ThemeRole::ControlBorder)), 1.2f);
        const NVGcolor icon = hover ? theme().brightText() : (zoomed ? theme().accentBColour() : theme().colour(ThemeRole::InactiveMark));
        const float cx = R.x + 20.0f, cy = R.y + 20.0f;
        nvgBeginPath(vg);
        nvgArc(vg, cx, cy, 10.0f, -1.2f, 4.3f, NVG_CW);
        nvgStrokeColor(vg, icon);
        nvgStrokeWidth(vg, 2.0f);
        nvgStroke(vg);
        // The arrowhead is placed at the arc's start angle (-1.2 rad) on the 10 px radius.
        const float px = cx + 10.0f * std::cos(-1.2f), py = cy + 10.0f * std::sin(-1.2f);
        nvgBeginPath(vg);
        nvgMoveTo(vg, px + 5.0f, py - 1.0f);
        nvgLineTo(vg, px - 1.0f, py - 6.0f);
        nvgLineTo(vg, px - 2.0f, py + 3.0f);
        nvgClosePath(vg);
        nvgFillColor(vg, icon);
        nvgFill(vg);
        addZone(R.x, R.y, R.w, R.h, ZoneKind::ResetZoom, 0, zoomed);
    }

    return D;
}

// 12. The notes of the page, scrolled by whole lines, left of the zoom panel (its left edge D).
void ViewPainter::paintNotesText(const UiRect& N, float D)
{
    const ViewState& s = *state;
    const tarnel::Language language = s.language;
    if (s.page) {
        const std::string text = tarnel::pageNotesText(*s.page, language);
        // The text runs from 10 px inside the box to 10 px short of the scroll bar, which sits 8
        // px left of the zoom panel.
        const float width = D - 8.0f - (N.x + 10.0f) - 10.0f;
        const float content = textBlockHeight(vg, text, width, 15.0f, 1.25f);
        // Whole lines only: the box never shows the top half of a line.
        float pitch = textBlockLinePitch(vg, 15.0f, 1.25f);
        if (!(pitch > 0.0f))
            pitch = 15.0f * 1.25f; // no font: the nominal pitch
        const WholeLineWindow lines = wholeLineWindow(N.h - 10.0f, pitch, content, s.notesScroll);
        const float visible = lines.visible;
        // This is updated on partial paints too, unlike the reset at the start of a full paint.
        notesMaxScroll = lines.maxScroll;
        const float scroll = lines.scroll;
        nvgSave(vg);
        // The scissor allows only the visible whole lines plus 4 px, so partly scrolled lines are
        // cut off.
        nvgScissor(vg, N.x + 1.0f, N.y + 3.0f, D - N.x - 2.0f, 4.0f + visible);
        drawTextBlock(vg, {N.x + 10.0f, N.y + 7.0f - scroll, width, 0.0f}, text, 15.0f, theme().secondaryText(), 1.25f);
        nvgRestore(vg);
        if (notesMaxScroll > 0.0f) {
            fillRoundedRect(vg, {D - 8.0f, N.y + 4.0f, 3.0f, N.h - 8.0f}, 1.5f, theme().colour(ThemeRole::ScrollTrack));
            // The thumb's height follows visible / content, with a 14 px minimum, and its top
            // follows scroll / maxScroll; e.g. a 104 px track, 90 visible and 180 content give a
            // 52 px thumb, 26 px down at half scroll.
            const float thumb = std::max((N.h - 8.0f) * visible / content, 14.0f);
            const float top = N.y + 4.0f + (N.h - 8.0f - thumb) * scroll / notesMaxScroll;
            fillRoundedRect(vg, {D - 8.0f, top, 3.0f, thumb}, 1.5f, theme().dimText());
        }
    }
}

void ViewPainter::paintLevelToneRow(float W, float H)
{
    const ViewState& s = *state;
    // 13. Level and tone row.
    if (inClip({0.0f, H - 156.0f, W, 52.0f})) {
        // Same layout as the free paintLevelToneRow: equal widths, with the tone slider starting
        // 40 px after the level slider.
        const float w = (W - 88.0f) / 2.0f;
        drawLevelControl(24.0f, H - 148.0f, w, 36.0f);
        const bool toneActive = !s.preTestShown && (s.pageKind == tarnel::PageKind::Harmonics ||
                                                    s.pageKind == tarnel::PageKind::Aliasing);
        drawToneControl(w + 64.0f, H - 148.0f, w, 36.0f, toneActive);
    }
}

void ViewPainter::paintBottomRow(float W, float H)
{
    const ViewState& s = *state;
    // 14. Bottom row.
    if (inClip({0.0f, H - 106.0f, W, 46.0f})) {
        const float B = H - 102.0f;
        const NVGcolor live = s.liveActive ? theme().accentColour() : theme().colour(ThemeRole::InactiveMark);
        drawGlowDot(vg, 30.0f, B + 18.0f, 5.0f, live, s.liveActive);
        const float liveWidth = drawSpacedText(vg, 42.0f, B + 18.5f, "LIVE", 11.0f,
                                               s.liveActive ? live : theme().disabledText(), 1.4f, AlignLeft, fontMichroma);
        // The buttons start 60 px past the LIVE label's width, and each button's returned right
        // edge plus 8 px places the next.
        float x = liveWidth + 60.0f;
        x = drawButton(x, B, 150.0f, 36.0f, trLabel("Export CSV"), ZoneKind::ExportCsv, false, s.canExport, ButtonNormal, 0) + 8.0f;
        x = drawButton(x, B, 220.0f, 36.0f, trLabel("Store as Reference"), ZoneKind::StoreReference, false, s.canStore,
                       ButtonNormal, 0) + 8.0f;
        x = drawButton(x, B, 196.0f, 36.0f, trLabel("Load Reference\xE2\x80\xA6"), ZoneKind::LoadReference, false, !s.busy,
                       ButtonNormal, 0);
        // The progress rect is kept from the last full paint; it spans from 20 px after the last
        // button to the right margin.
        if (!keepRecord)
            progressRect = {x + 20.0f, B, W - 24.0f - (x + 20.0f), 36.0f};
        // Progress text is right-aligned and fitted into the same span as progressRect.
        if (!s.progressText.empty())
            drawFittedText(vg, W - 24.0f, B + 18.5f, s.progressText, 12.0f, W - 24.0f - (x + 20.0f), theme().accentColour(),
                           0.4f, AlignRight, fontSaira);
    }
}

void ViewPainter::paintFooter(float W, float H)
{
    const ViewState& s = *state;
    // 15. Footer.
    if (inClip({0.0f, H - 50.0f, W, 50.0f})) {
        drawSeparator(vg, theme(), 9.0f, W - 9.0f, H - 46.0f);
        const float F = H - 27.0f;
        const float isoWidth = drawSpacedText(vg, 24.0f, F, "ISO 3382 \xC2\xB7 IMPULSE \xC2\xB7 STEPPED SINE", 7.5f,
                                              theme().dimText(), 1.6f, AlignLeft, fontMichroma);
        const float versionWidth = drawSpacedText(vg, W - 24.0f, F, s.versionText, 7.5f, theme().disabledText(), 1.6f,
                                                  AlignRight, fontMichroma);
        // The right end is laid out right to left: the version at the margin, the maker name 10 px
        // to its left, then the logo before that.
        const float makerRight = W - 24.0f - versionWidth - 10.0f;
        const float makerWidth = drawSpacedText(vg, makerRight, F, "TARNEL AUDIO", 7.5f, theme().secondaryText(), 0.9f,
                                                AlignRight, fontMichroma);
        const float makerX = makerRight - makerWidth;
        drawLogoIcon(vg, makerX - 13.578125f - 7.0f, F, 11.0f, theme().secondaryText(), theme().accentColour(219));
        // The status text fits between 28 px after the left text and 30 px before the footer logo.
        const float statusX = 24.0f + isoWidth + 28.0f;
        if (!s.statusText.empty())
            drawFittedText(vg, statusX, F, s.statusText, 9.0f, (makerX - 13.578125f - 30.0f) - statusX,
                           theme().secondaryText(), 0.3f, AlignLeft, fontSaira);
    }
}

void ViewPainter::paintOpenPanel()
{
    const ViewState& s = *state;
    // 16. The open panel.
    switch (s.openPanel) {
    case PanelKind::ChainA:
        paintChainPanel(chainCardARect.x, false, "A", s.chainA);
        break;
    case PanelKind::ChainB:
        // The B panel is anchored at card B's right edge, while the A panel is anchored at card
        // A's left edge.
        paintChainPanel(chainCardBRect.right(), true, "B", s.chainB);
        break;
    case PanelKind::References:
        paintReferencesPanel();
        break;
    case PanelKind::AudioIo:
        paintAudioPanel();
        break;
    default:
        break;
    }
}

void ViewPainter::paintOverlays(float W, float H)
{
    const ViewState& s = *state;
    // 17. Browser, 18. tooltip, 19. About overlay.
    if (s.browser.open)
        paintBrowser(*this, s.browser, W, H, !s.busy);
    // The tooltip is drawn only when no panel, browser, About overlay or popup menu is open.
    if (s.tooltipsOn && s.openPanel == PanelKind::None && !s.browser.open && !s.aboutOpen && !s.popupMenuOpen)
        drawTooltip(W, H);
    if (s.aboutOpen)
        paintAboutOverlay(W, H);
}

void ViewPainter::paintMainWindowPart(NVGcontext* ctx, float W, float H, const ViewState& s, const UiRect& part)
{
    // keepRecord makes the full sequence a partial one that keeps the last record; it is cleared
    // afterwards, so the next paintMainWindow is a full paint again.
    keepRecord = true;
    clip = part;
    paintMainWindow(ctx, W, H, s);
    keepRecord = false;
}
