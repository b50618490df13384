#pragma once

#include "ui/ColourTheme.h"
#include "ui/UiRect.h"

#include "nanovg.h"

#include <string>

// Button styles.
enum ButtonStyle : int { ButtonNormal = 0, ButtonPrimary = 1, ButtonDanger = 2 };

// Control geometry scales with s = max(h / 30, 1) of the control height h.
float controlScale(float h);

void fillRect(NVGcontext* ctx, float x, float y, float w, float h, NVGcolor colour);
void pathRoundedRect(NVGcontext* ctx, const UiRect& rect, float radius);
void fillRoundedRect(NVGcontext* ctx, const UiRect& rect, float radius, NVGcolor colour);
void strokeRoundedRect(NVGcontext* ctx, const UiRect& rect, float radius, NVGcolor colour, float width);
// The body outline of buttons, drop-down boxes and the progress bar: inset by 0.75 px, radius 6.
UiRect insetOutline(const UiRect& rect);

void drawBackdrop(NVGcontext* ctx, const ColourTheme& theme, float width, float height);
void drawSeparator(NVGcontext* ctx, const ColourTheme& theme, float x0, float x1, float y);
void drawGlowDot(NVGcontext* ctx, float x, float y, float radius, NVGcolor colour, bool glow);
void drawPillLabel(NVGcontext* ctx, const ColourTheme& theme, float x, float y, const std::string& text, NVGcolor colour, int align);
void drawModalPanel(NVGcontext* ctx, const ColourTheme& theme, const UiRect& rect);

// Colours of a button face in one state.
struct ButtonColours {
    NVGcolor fill, border, label;
};
ButtonColours buttonFaceColours(const ColourTheme& theme, bool selected, bool hover, int style, bool enabled);

// The label size and spacing a button face ends up with, and the label's width.
struct ButtonLabelFit {
    float size = 0.0f, spacing = 0.0f, width = 0.0f;
};
ButtonLabelFit fitButtonLabel(NVGcontext* ctx, const std::string& label, float w, float h);

// The progress bar's text: the rounded percentage of the fraction clamped to 0..1, then " %".
std::string progressPercentText(double fraction);

// A button without a zone; returns the label's width.
float drawButtonFace(NVGcontext* ctx, const ColourTheme& theme, const UiRect& rect, const std::string& label, bool selected, bool hover,
                     int style, bool enabled);
void drawDropDownBox(NVGcontext* ctx, const ColourTheme& theme, const UiRect& rect, const std::string& value, bool hover, bool enabled);
