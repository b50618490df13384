/*
 * Sizes and draws a list's vertical scrollbar. drawScrollbar paints the track and then the thumb
 * that scrollbarThumb places, so both use the same geometry.
 */
#include "ui/Scrollbar.h"

#include "ui/ColourTheme.h"
#include "ui/WidgetKit.h"

#include <algorithm>

UiRect scrollbarThumb(float x, float y, float w, float h, int first, int visible, int total)
{
    if (total <= visible || total <= 0)
        return {x, y, w, 0.0f};
    const float thumb = std::max(static_cast<float>(visible) * h / static_cast<float>(total), 16.0f);
    // The thumb travels over h - thumb. For example, h 100, visible 10 and total 40 give a thumb
    // of 25, and first 15 puts its top at y + 37.5.
    const float top = y + (h - thumb) * static_cast<float>(first) / static_cast<float>(std::max(total - visible, 1));
    return {x, top, w, thumb};
}

void drawScrollbar(NVGcontext* vg, const ColourTheme& theme, float x, float y, float w, float h, int first, int visible,
                   int total)
{
    if (total <= visible)
        return;
    fillRoundedRect(vg, {x, y, w, h}, 1.5f, theme.colour(ThemeRole::ScrollTrack));
    fillRoundedRect(vg, scrollbarThumb(x, y, w, h, first, visible, total), 1.5f, theme.dimText());
}
