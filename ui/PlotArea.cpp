#include "ui/PlotArea.h"

#include "ui/ColourTheme.h"
#include "ui/PaintContext.h"
#include "ui/PlotLayout.h"
#include "ui/TextDrawing.h"
#include "ui/ViewPainter.h"
#include "ui/WidgetKit.h"

#include <algorithm>

namespace {

// The reason for empty or flat plots in a box of its own over the plot area, centred across it near the
// top, below the first plot's title: over the first plot's data, clear of the axes between plots.
void drawPlotNote(const PaintContext& pc, const UiRect& area, const std::string& text)
{
    constexpr float size = 12.0f, lineHeight = 1.3f, pad = 10.0f;
    const float maxWidth = std::min(area.w - 120.0f, 720.0f);
    if (maxWidth < 60.0f)
        return;
    nvgSave(pc.vg);
    nvgFontFace(pc.vg, fontSaira);
    nvgFontSize(pc.vg, size * fontScale(fontSaira));
    nvgTextLineHeight(pc.vg, lineHeight);
    nvgTextAlign(pc.vg, NVG_ALIGN_LEFT | NVG_ALIGN_TOP);
    float bounds[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    nvgTextBoxBounds(pc.vg, 0.0f, 0.0f, maxWidth, text.data(), text.data() + text.size(), bounds);
    nvgRestore(pc.vg);
    const float textW = std::min(bounds[2] - bounds[0], maxWidth);
    const float textH = bounds[3] - bounds[1];
    const float boxW = textW + 2.0f * pad, boxH = textH + 2.0f * pad;
    const float x = area.x + (area.w - boxW) / 2.0f;
    const float y = area.y + 40.0f;
    fillRoundedRect(pc.vg, {x, y, boxW, boxH}, 4.0f, pc.theme.colour(ThemeRole::InsetFill));
    strokeRoundedRect(pc.vg, {x + 0.5f, y + 0.5f, boxW - 1.0f, boxH - 1.0f}, 4.0f,
                      pc.theme.colour(ThemeRole::InsetBorder), 1.0f);
    drawTextBlock(pc.vg, {x + pad, y + pad, maxWidth, 0.0f}, text, size, pc.theme.normalText(), lineHeight);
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
            const UiRect inner{pc.record.plotRect.x + 6.0f, pc.record.plotRect.y + 6.0f, pc.record.plotRect.w - 12.0f,
                               pc.record.plotRect.h - 12.0f};
            drawPagePlots(pc.vg, pc.theme, pc.curveWidth, inner, *s.page, language, s.hoverX, s.hoverY, s.showPhase,
                          s.impulseView, pc.record.axisRangeMemory, pc.record.spectrogramImages, s.xLo, s.xHi, s.showStaticCurve, &s.hiddenSeries,
                          pc.keepsRecord() ? nullptr : &pc.record.legendZones,
                          pc.keepsRecord() ? nullptr : &pc.record.readoutRects, pc.keepsRecord() ? pc.clip : nullptr);
            for (std::size_t i = 0; !pc.keepsRecord() && i < pc.record.legendZones.size(); ++i) {
                const LegendZone& zone = pc.record.legendZones[i];
                pc.addZone(zone.x, zone.y, zone.w, zone.h, ZoneKind::LegendEntry, static_cast<int>(i), true);
            }
            if (!s.plotNoteText.empty())
                drawPlotNote(pc, inner, s.plotNoteText);
        } else {
            drawSpacedText(pc.vg, pc.record.plotRect.x + pc.record.plotRect.w / 2.0f,
                           pc.record.plotRect.y + pc.record.plotRect.h / 2.0f, s.emptyPageText, 11.0f,
                           pc.theme.dimText(), 0.4f, AlignCentre, fontSaira);
        }
    }
}
