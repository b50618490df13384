#include "ui/PlotArea.h"

#include "ui/ColourTheme.h"
#include "ui/PaintContext.h"
#include "ui/PlotLayout.h"
#include "ui/TextDrawing.h"
#include "ui/ViewPainter.h"
#include "ui/WidgetKit.h"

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
        } else {
            drawSpacedText(pc.vg, pc.record.plotRect.x + pc.record.plotRect.w / 2.0f,
                           pc.record.plotRect.y + pc.record.plotRect.h / 2.0f, s.emptyPageText, 11.0f,
                           pc.theme.dimText(), 0.4f, AlignCentre, fontSaira);
        }
    }
}
