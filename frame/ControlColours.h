#pragma once

#include "frame/Geometry.h"

#include <nanovg.h>

namespace frame {

// The colours the window paints its own controls with: the popup menu, the in-window text entry,
// the typed-path entry's panel and the corner resizer. A text entry's background and text (and caret) come from the
// TextStyle it is opened with. The defaults are the frame's own look; Host::setControlColours sets
// another set for every popup and text entry painted after it.
struct ControlColours {
    // ---- popup menu
    NVGcolor menuShadow = nvgRGBA(0, 0, 0, 140);   // the shadow's colour at the menu's edge
    NVGcolor menuShadowFade = nvgRGBA(0, 0, 0, 0); // and where it fades out
    NVGcolor menuBackground = nvgRGBA(36, 38, 42, 250);
    NVGcolor menuBorder = nvgRGBA(80, 83, 88, 255);
    NVGcolor menuSeparator = nvgRGBA(70, 73, 78, 255);
    NVGcolor menuHighlight = nvgRGBA(14, 60, 66, 255); // behind the highlighted item
    // An item's text and check mark.
    NVGcolor menuItemText = nvgRGBA(214, 216, 220, 255);
    NVGcolor menuHighlightedText = nvgRGBA(62, 232, 242, 255);
    NVGcolor menuTitleText = nvgRGBA(140, 143, 149, 255);
    NVGcolor menuDisabledText = nvgRGBA(100, 103, 109, 255);

    // ---- text entry
    NVGcolor entryBorder = nvgRGBA(110, 113, 118, 255);
    NVGcolor entrySelection = nvgRGBA(38, 110, 170, 200); // behind the selected text

    // ---- the typed-path entry (the choosers' fallback): a panel over the dimmed window
    NVGcolor pathDim = nvgRGBA(6, 7, 9, 190);
    NVGcolor pathPanel = nvgRGBA(40, 42, 46, 255);
    NVGcolor pathPanelBorder = nvgRGBA(90, 93, 98, 255);
    NVGcolor pathPrompt = nvgRGBA(240, 241, 243, 255);
    NVGcolor pathHint = nvgRGBA(150, 153, 159, 255);

    // ---- the corner resizer's three strokes, at rest and under the pointer
    NVGcolor resizer = nvgRGBA(120, 123, 128, 160);
    NVGcolor resizerHover = nvgRGBA(200, 203, 208, 230);
};

// Whether two sets hold the same colours.
bool operator==(const ControlColours& a, const ControlColours& b);

// A rounded panel of the window's own controls: filled, with a 1 px border.
void drawBorderedPanel(NVGcontext* vg, const Rect& box, float radius, NVGcolor fill, NVGcolor border);

} // namespace frame
