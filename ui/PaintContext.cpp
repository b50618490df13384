/*
 * Implements the context that every painted part shares. The constructor picks the theme by the
 * state's theme index, and a non-null clip marks a partial paint. addZone and hovered write into
 * the record only in a full paint, so a partial paint draws without changing the hit zones or
 * hover rectangles kept from the last full paint.
 */
#include "ui/PaintContext.h"

#include "ui/ViewPainter.h"

#include "report/Texts.h"

PaintContext::PaintContext(NVGcontext* context, const ViewState& painted, ViewPainter& paintRecord,
                           const UiRect* partClip)
    : vg(context), state(&painted), theme(themeAt(painted.themeIndex)), curveWidth(painted.curveWidthFactor),
      clip(partClip), record(paintRecord)
{
}

bool PaintContext::inClip(const UiRect& r) const
{
    if (!clip)
        return true;
    const float margin = 16.0f; // glows, shadows and focus rings reach past a box
    // This is a plain overlap test after growing r by the margin on each side.
    return r.x - margin < clip->right() && clip->x < r.right() + margin && r.y - margin < clip->bottom() &&
           clip->y < r.bottom() + margin;
}

void PaintContext::addZone(float x, float y, float w, float h, ZoneKind kind, int index, bool enabled) const
{
    if (clip)
        return;
    HitZone zone;
    zone.x = x;
    zone.y = y;
    zone.w = w;
    zone.h = h;
    zone.kind = kind;
    zone.index = index;
    zone.enabled = enabled;
    record.hitZones.push_back(zone);
}

bool PaintContext::hovered(float x, float y, float w, float h) const
{
    if (!clip)
        record.hoverRects.push_back({x, y, w, h});
    // Both kinds of paint get the hover answer; only the recording differs.
    return UiRect{x, y, w, h}.contains(state->hoverX, state->hoverY);
}

std::string PaintContext::tr(const std::string& english) const
{
    return tarnel::translateText(english, state->language);
}

std::string PaintContext::trLabel(const std::string& english) const
{
    return tr(english);
}
