/*
 * Compares colour sets field by field and paints the rounded, bordered panels the window's own
 * controls are drawn on.
 */
#include "frame/ControlColours.h"

#include <algorithm>
#include <array>

namespace frame {

namespace {

// Lists the address of each of the 19 colours; the static_assert in operator== ties this count to
// the struct's size, so a colour added to the struct but not listed here stops the build.
std::array<const NVGcolor*, 19> fields(const ControlColours& c)
{
    return {&c.menuShadow,   &c.menuShadowFade,  &c.menuBackground, &c.menuBorder,          &c.menuSeparator,
            &c.menuHighlight, &c.menuItemText,   &c.menuHighlightedText, &c.menuTitleText,  &c.menuDisabledText,
            &c.entryBorder,  &c.entrySelection,  &c.pathDim,        &c.pathPanel,           &c.pathPanelBorder,
            &c.pathPrompt,   &c.pathHint,        &c.resizer,        &c.resizerHover};
}

} // namespace

bool operator==(const ControlColours& a, const ControlColours& b)
{
    static_assert(sizeof(ControlColours) == 19 * sizeof(NVGcolor), "every colour of the set is compared");
    // All four rgba floats must match exactly; sets that differ only by rounding count as
    // different.
    const auto x = fields(a), y = fields(b);
    for (std::size_t i = 0; i < x.size(); ++i)
        if (!std::equal(x[i]->rgba, x[i]->rgba + 4, y[i]->rgba))
            return false;
    return true;
}

void drawBorderedPanel(NVGcontext* vg, const Rect& box, float radius, NVGcolor fill, NVGcolor border)
{
    // One path serves both fill and stroke, so the 1 px border follows the same rounded outline.
    nvgBeginPath(vg);
    nvgRoundedRect(vg, box.x, box.y, box.w, box.h, radius);
    nvgFillColor(vg, fill);
    nvgFill(vg);
    nvgStrokeColor(vg, border);
    nvgStrokeWidth(vg, 1);
    nvgStroke(vg);
}

} // namespace frame
