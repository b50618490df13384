/*
 * Paints the notes box below the plot. paintNotesBox stores the box's rectangle in the record from
 * the window size, and draws only when that rectangle reaches into the clip: first the inset
 * frame, then the zoom panel, then the text. The zoom panel is painted first because its returned
 * left edge D sets the width of the notes text and the place of its scrollbar. The zoom panel
 * reads the view's x window (xLo, xHi) and registers the reset zone. The notes text writes
 * notesMaxScroll into the record.
 */
#include "ui/NotesBox.h"

#include "ui/ColourTheme.h"
#include "ui/PaintContext.h"
#include "ui/TextDrawing.h"
#include "ui/ViewPainter.h"
#include "ui/WidgetKit.h"

#include "report/NoteRendering.h"
#include "report/ReportModel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Turns the shown share of the x window into a magnification. The full range 0..1 gives 1.0 and
// 0.25..0.5 gives 4.0; from 10 on no decimal is kept, so a width of 0.04 gives 25. The width is
// floored at 1e-6, so a collapsed window cannot divide by zero.
std::string zoomFactorText(double lo, double hi, tarnel::Language language)
{
    const double f = 1.0 / std::max(hi - lo, 1e-6);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, f >= 10.0 ? "%.0f" : "%.1f", f);
    return tarnel::localizeNumber(buffer, language) + "\xC3\x97";
}

} // namespace

void paintNotesBox(const PaintContext& pc, float W, float H)
{
    // 10. Notes box, 11. zoom panel, 12. notes text.
    pc.record.notesRect = {24.0f, H - 268.0f, W - 48.0f, 112.0f};
    // The rectangle is stored before the clip test, so every paint sets it whether or not the box
    // is drawn.
    if (pc.inClip(pc.record.notesRect)) {
        const UiRect& N = pc.record.notesRect;
        fillRoundedRect(pc.vg, N, 4.0f, pc.theme.colour(ThemeRole::InsetFill));
        strokeRoundedRect(pc.vg, N, 4.0f, pc.theme.colour(ThemeRole::InsetBorder), 1.0f);

        const float D = paintZoomPanel(pc, N);
        paintNotesText(pc, N, D);
    }
}

// 11. The zoom panel at the notes box's right end: the factor and the reset button; returns the
// panel's left edge.
float paintZoomPanel(const PaintContext& pc, const UiRect& N)
{
    const ViewState& s = *pc.state;
    const tarnel::Language language = s.language;
    // Zoomed means either end differs from the full 0..1 range by more than 1e-6. It colours the
    // factor and enables the reset button.
    const bool zoomed = std::fabs(s.xLo) > 1e-6 || std::fabs(s.xHi - 1.0) > 1e-6;
    // The panel takes the box's last 170 px; D is its divider and bounds the notes text.
    const float D = N.x + N.w - 170.0f;
    fillRect(pc.vg, D, N.y + 8.0f, 1.0f, N.h - 16.0f, pc.theme.colour(ThemeRole::InsetBorder));
    drawSpacedText(pc.vg, D + 16.0f, N.y + 22.0f, "ZOOM", 11.0f, pc.theme.dimText(), 1.4f, AlignLeft, fontMichroma);
    drawSpacedText(pc.vg, D + 16.0f, N.y + 52.0f, zoomFactorText(s.xLo, s.xHi, language), 22.0f,
                   zoomed ? pc.theme.accentColour() : pc.theme.disabledText(), 0.2f, AlignLeft, fontRajdhani);
    // A hint in the disabled labels' grey, raised as far as small text needs to read on screen.
    drawFittedText(pc.vg, D + 16.0f, N.y + N.h - 18.0f, pc.trLabel("Mouse wheel"), 10.0f, 146.0f,
                   pc.theme.smallText(pc.theme.disabledText()), 0.2f, AlignLeft, fontSaira);
    {
        const UiRect R{N.x + N.w - 56.0f, N.y + 30.0f, 40.0f, 40.0f};
        // The short-circuit skips hovered() when not zoomed, so the idle button neither lights up
        // nor has its rectangle recorded.
        const bool hover = zoomed && pc.hovered(R.x, R.y, R.w, R.h);
        fillRoundedRect(pc.vg, R, 20.0f,
                        hover ? pc.theme.colour(ThemeRole::ControlHoverFill) : pc.theme.colour(ThemeRole::ControlFill));
        strokeRoundedRect(pc.vg, {R.x + 0.5f, R.y + 0.5f, 39.0f, 39.0f}, 20.0f,
                          hover ? pc.theme.accentBColour()
                                : (zoomed ? pc.theme.accentBColour(160) : pc.theme.colour(ThemeRole::ControlBorder)),
                          1.2f);
        const NVGcolor icon = hover ? pc.theme.brightText()
                                    : (zoomed ? pc.theme.accentBColour() : pc.theme.colour(ThemeRole::InactiveMark));
        const float cx = R.x + 20.0f, cy = R.y + 20.0f;
        nvgBeginPath(pc.vg);
        // A clockwise arc from -1.2 to 4.3 rad leaves a gap; the arrowhead below sits at the arc's
        // start point (px, py).
        nvgArc(pc.vg, cx, cy, 10.0f, -1.2f, 4.3f, NVG_CW);
        nvgStrokeColor(pc.vg, icon);
        nvgStrokeWidth(pc.vg, 2.0f);
        nvgStroke(pc.vg);
        const float px = cx + 10.0f * std::cos(-1.2f), py = cy + 10.0f * std::sin(-1.2f);
        nvgBeginPath(pc.vg);
        nvgMoveTo(pc.vg, px + 5.0f, py - 1.0f);
        nvgLineTo(pc.vg, px - 1.0f, py - 6.0f);
        nvgLineTo(pc.vg, px - 2.0f, py + 3.0f);
        nvgClosePath(pc.vg);
        nvgFillColor(pc.vg, icon);
        nvgFill(pc.vg);
        // The zone is registered in every case but marked disabled while unzoomed.
        pc.addZone(R.x, R.y, R.w, R.h, ZoneKind::ResetZoom, 0, zoomed);
    }

    return D;
}

// 12. The notes of the page, scrolled by whole lines, left of the zoom panel (its left edge D).
void paintNotesText(const PaintContext& pc, const UiRect& N, float D)
{
    const ViewState& s = *pc.state;
    const tarnel::Language language = s.language;
    if (s.page) {
        const std::string text = tarnel::pageNotesText(*s.page, language);
        // The text runs from 10 px inside the box's left edge to 10 px short of the scrollbar at D
        // - 8.
        const float width = D - 8.0f - (N.x + 10.0f) - 10.0f;
        const float content = textBlockHeight(pc.vg, text, width, 15.0f, 1.25f);
        // Whole lines only: the box never shows the top half of a line.
        float pitch = textBlockLinePitch(pc.vg, 15.0f, 1.25f);
        // The negated test also replaces a NaN pitch, not only zero or negative ones.
        if (!(pitch > 0.0f))
            pitch = 15.0f * 1.25f; // no font: the nominal pitch
        const WholeLineWindow lines = wholeLineWindow(N.h - 10.0f, pitch, content, s.notesScroll);
        const float visible = lines.visible;
        pc.record.notesMaxScroll = lines.maxScroll;
        const float scroll = lines.scroll;
        nvgSave(pc.vg);
        nvgScissor(pc.vg, N.x + 1.0f, N.y + 3.0f, D - N.x - 2.0f, 4.0f + visible);
        drawTextBlock(pc.vg, {N.x + 10.0f, N.y + 7.0f - scroll, width, 0.0f}, text, 15.0f, pc.theme.secondaryText(),
                      1.25f);
        nvgRestore(pc.vg);
        if (pc.record.notesMaxScroll > 0.0f) {
            fillRoundedRect(pc.vg, {D - 8.0f, N.y + 4.0f, 3.0f, N.h - 8.0f}, 1.5f,
                            pc.theme.colour(ThemeRole::ScrollTrack));
            // The thumb's length is the shown share of the track, at least 14 px. For example, a
            // 104 px track showing 75 of 150 px of text gets a 52 px thumb.
            const float thumb = std::max((N.h - 8.0f) * visible / content, 14.0f);
            // The top moves through the track's free length as scroll / notesMaxScroll goes from 0
            // to 1. The enclosing test keeps this divisor above zero.
            const float top = N.y + 4.0f + (N.h - 8.0f - thumb) * scroll / pc.record.notesMaxScroll;
            fillRoundedRect(pc.vg, {D - 8.0f, top, 3.0f, thumb}, 1.5f, pc.theme.dimText());
        }
    }
}
