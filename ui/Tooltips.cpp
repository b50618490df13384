// A short explanation of the control under the pointer.
#include "ui/Tooltips.h"

#include "app/ZoneKinds.h"
#include "ui/ColourTheme.h"
#include "ui/PaintContext.h"
#include "ui/TextDrawing.h"
#include "ui/ViewPainter.h"
#include "ui/WidgetKit.h"

#include <algorithm>

const char* tooltipText(ZoneKind kind, int index)
{
    const ZoneKindRow& row = zoneKindRow(kind);
    return row.tooltipOf ? row.tooltipOf(index) : row.tooltip;
}

void drawTooltip(const PaintContext& pc, float W, float H)
{
    if (!pc.state)
        return;
    const float px = pc.state->hoverX, py = pc.state->hoverY;
    const HitZone* zone = nullptr;
    for (auto it = pc.record.hitZones.rbegin(); it != pc.record.hitZones.rend(); ++it)
        if (it->contains(px, py)) {
            zone = &*it;
            break;
        }
    if (!zone)
        return;
    const char* english = tooltipText(zone->kind, zone->index);
    if (!english)
        return;
    const std::string text = pc.tr(english);

    const float bw = std::min(W - 32.0f, 340.0f);
    const float bh = textBlockHeight(pc.vg, text, bw - 20.0f, 13.0f, 1.3f) + 16.0f;
    const float x = std::min(std::max(px + 14.0f, 12.0f), W - bw - 12.0f);
    // Below the zone, unless the box would end below the window's bottom margin, or reach into the
    // footer while its status line shows a message (the user reads it there while measuring): then
    // above the zone.
    const float bottom = pc.state->statusText.empty() ? H - 12.0f : H - 50.0f;
    float y = zone->y + zone->h + 8.0f;
    if (y + bh > bottom)
        y = zone->y - 8.0f - bh;

    pc.record.tooltipBox = {x - 12.0f, y - 8.0f, bw + 24.0f, bh + 24.0f};
    pc.record.tooltipDrawn = true;
    if (!pc.inClip(pc.record.tooltipBox))
        return;
    nvgBeginPath(pc.vg);
    nvgRect(pc.vg, x - 12.0f, y - 8.0f, bw + 24.0f, bh + 24.0f);
    nvgFillPaint(pc.vg,
                 nvgBoxGradient(pc.vg, x, y + 4.0f, bw, bh, 6.0f, 14.0f, pc.theme.colour(ThemeRole::TooltipShadow),
                                pc.theme.colour(ThemeRole::ShadowEnd)));
    nvgFill(pc.vg);
    fillRoundedRect(pc.vg, {x, y, bw, bh}, 6.0f, pc.theme.colour(ThemeRole::TooltipFill));
    strokeRoundedRect(pc.vg, {x + 0.5f, y + 0.5f, bw - 1.0f, bh - 1.0f}, 6.0f, pc.theme.accentBDimColour(), 1.0f);
    drawTextBlock(pc.vg, {x + 10.0f, y + 8.0f, bw - 20.0f, 0.0f}, text, 13.0f, pc.theme.normalText(), 1.3f);
}
