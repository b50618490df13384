#pragma once

#include "ui/ColourTheme.h"
#include "ui/UiRect.h"

#include "nanovg.h"

// A thin vertical scrollbar beside a list: nothing when everything fits (total <= visible); otherwise
// a track over the rectangle and a thumb of height max(visible * h / total, 16) placed at the first
// visible entry.
void drawScrollbar(NVGcontext* vg, const ColourTheme& theme, float x, float y, float w, float h, int first, int visible,
                   int total);

// The thumb's rectangle as drawScrollbar places it (height 0 when nothing is drawn).
UiRect scrollbarThumb(float x, float y, float w, float h, int first, int visible, int total);
