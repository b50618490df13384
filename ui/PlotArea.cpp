#include "ui/PlotArea.h"

#include "ui/ColourTheme.h"
#include "ui/PaintContext.h"
#include "ui/PlotLayout.h"
#include "ui/TextDrawing.h"
#include "ui/ViewPainter.h"
#include "ui/WidgetKit.h"

#include <algorithm>

namespace {

// The reason for empty or flat plots in a box of its own at the top of the plot area, centred across it:
// the plots are laid out below it, so it covers no legend, label or curve.
struct PlotNoteBox {
    UiRect box;
    float textWidth = 0.0f;
};

constexpr float plotNoteSize = 12.0f, plotNoteLineHeight = 1.3f, plotNotePad = 10.0f;

// The note's box at the top of area; an empty box when the area is too narrow for it.
PlotNoteBox plotNoteBox(const PaintContext& pc, const UiRect& area, const std::string& text)
{
    const float maxWidth = std::min(area.w - 120.0f, 720.0f);
    if (maxWidth < 60.0f)
        return {};
    nvgSave(pc.vg);
    nvgFontFace(pc.vg, fontSaira);
    nvgFontSize(pc.vg, plotNoteSize * fontScale(fontSaira));
    nvgTextLineHeight(pc.vg, plotNoteLineHeight);
    nvgTextAlign(pc.vg, NVG_ALIGN_LEFT | NVG_ALIGN_TOP);
    float bounds[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    nvgTextBoxBounds(pc.vg, 0.0f, 0.0f, maxWidth, text.data(), text.data() + text.size(), bounds);
    nvgRestore(pc.vg);
    const float textW = std::min(bounds[2] - bounds[0], maxWidth);
    const float textH = bounds[3] - bounds[1];
    const float boxW = textW + 2.0f * plotNotePad, boxH = textH + 2.0f * plotNotePad;
    return {{area.x + (area.w - boxW) / 2.0f, area.y, boxW, boxH}, maxWidth};
}

void drawPlotNote(const PaintContext& pc, const PlotNoteBox& note, const std::string& text)
{
    const UiRect& b = note.box;
    fillRoundedRect(pc.vg, b, 4.0f, pc.theme.colour(ThemeRole::InsetFill));
    strokeRoundedRect(pc.vg, {b.x + 0.5f, b.y + 0.5f, b.w - 1.0f, b.h - 1.0f}, 4.0f,
                      pc.theme.colour(ThemeRole::InsetBorder), 1.0f);
    drawTextBlock(pc.vg, {b.x + plotNotePad, b.y + plotNotePad, note.textWidth, 0.0f}, text, plotNoteSize,
                  pc.theme.normalText(), plotNoteLineHeight);
}

} // namespace

void paintPlotArea(const PaintContext& pc, float W, float H, float T)
{
    const ViewState& s = *pc.state;
    const tarnel::Language language = s.language;
    // 9. Plot area.
    pc.record.plotRect = {24.0f, T + 55.0f, W - 48.0f, H - 331.0f - T};
    if (pc.inClip(pc.record.plotRect)) {
        drawPlotFrame(pc.vg, pc.theme, pc.record.plotRect);
        pc.addZone(pc.record.plotRect.x, pc.record.plotRect.y, pc.record.plotRect.w, pc.record.plotRect.h,
                   ZoneKind::PlotArea, 0, true);
        if (s.page) {
            UiRect inner{pc.record.plotRect.x + 6.0f, pc.record.plotRect.y + 6.0f, pc.record.plotRect.w - 12.0f,
                         pc.record.plotRect.h - 12.0f};
            // The note's box takes a strip of its own above the plots, where there is room for both.
            PlotNoteBox note;
            if (!s.plotNoteText.empty()) {
                note = plotNoteBox(pc, inner, s.plotNoteText);
                const float strip = note.box.h + 6.0f;
                if (note.box.w > 0.0f && inner.h - strip >= 160.0f) {
                    inner.y += strip;
                    inner.h -= strip;
                } else if (note.box.w > 0.0f) {
                    note.box.y = inner.y + 40.0f; // too little room: over the first plot's data, as a last resort
                }
            }
            drawPagePlots(pc.vg, pc.theme, pc.curveWidth, inner, *s.page, language, s.hoverX, s.hoverY, s.showPhase,
                          s.impulseView, pc.record.axisRangeMemory, pc.record.spectrogramImages, s.xLo, s.xHi, s.showStaticCurve, &s.hiddenSeries,
                          pc.keepsRecord() ? nullptr : &pc.record.legendZones,
                          pc.keepsRecord() ? nullptr : &pc.record.readoutRects, pc.keepsRecord() ? pc.clip : nullptr);
            for (std::size_t i = 0; !pc.keepsRecord() && i < pc.record.legendZones.size(); ++i) {
                const LegendZone& zone = pc.record.legendZones[i];
                pc.addZone(zone.x, zone.y, zone.w, zone.h, ZoneKind::LegendEntry, static_cast<int>(i), true);
            }
            if (note.box.w > 0.0f)
                drawPlotNote(pc, note, s.plotNoteText);
        } else if (!s.emptyPageStopped &&
                   spacedTextWidth(pc.vg, s.emptyPageText, 11.0f, 0.4f, fontSaira) <= pc.record.plotRect.w - 80.0f) {
            drawSpacedText(pc.vg, pc.record.plotRect.x + pc.record.plotRect.w / 2.0f,
                           pc.record.plotRect.y + pc.record.plotRect.h / 2.0f, s.emptyPageText, 11.0f,
                           pc.theme.dimText(), 0.4f, AlignCentre, fontSaira);
        } else {
            // Why the last measurement stopped (or a text longer than a line) stands wrapped in a note box
            // in the middle, whole in every language.
            const UiRect& R = pc.record.plotRect;
            PlotNoteBox note = plotNoteBox(pc, {R.x + 6.0f, R.y + 6.0f, R.w - 12.0f, R.h - 12.0f}, s.emptyPageText);
            if (note.box.w > 0.0f) {
                note.box.y = std::max(R.y + 6.0f, R.y + (R.h - note.box.h) / 2.0f);
                drawPlotNote(pc, note, s.emptyPageText);
            }
        }
    }
}
