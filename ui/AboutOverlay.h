#pragma once

#include "app/ViewState.h"
#include "ui/ColourTheme.h"
#include "ui/UiRect.h"

#include "nanovg.h"

#include <string>

// The seven-bar logo, 79/64 of size wide, centred vertically on centreY.
void drawLogoIcon(NVGcontext* ctx, float x, float centreY, float size, NVGcolor colour, NVGcolor accentColour);
void drawLogoBlock(NVGcontext* ctx, const ColourTheme& theme, const UiRect& panel);
void drawInsetRule(NVGcontext* ctx, const ColourTheme& theme, const UiRect& panel, float y);
// A link text in accentB (underlined when hovered); returns its width.
float drawLink(NVGcontext* ctx, const ColourTheme& theme, float x, float y, const std::string& text, bool hovered,
               float size, int align);
// The card of the About overlay at logical size w x h.
void drawAboutContent(NVGcontext* ctx, const ColourTheme& theme, float w, float h, const AboutInfo& about,
                      bool linkHovered);

// The overlay's scale for a window of w x h: max(0.6, min(0.94 w / 900, 0.94 h / 790)).
float aboutScale(float w, float h);
// The card at logical size (w, h already divided by the scale): 900 x 500 at most, centred.
UiRect aboutPanelRect(float logicalW, float logicalH);

struct PaintContext;

// The About overlay over a window width x height, scaled to fit; the whole window closes it, the link
// opens the maker's web address.
void paintAboutOverlay(const PaintContext& pc, float width, float height);
