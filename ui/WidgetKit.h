#pragma once

#include "app/ZoneKind.h"
#include "ui/ColourTheme.h"
#include "ui/UiRect.h"

#include "nanovg.h"

#include <string>
#include <vector>

struct PaintContext;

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
void drawPillLabel(NVGcontext* ctx, const ColourTheme& theme, float x, float y, const std::string& text,
                   NVGcolor colour, int align);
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
float drawButtonFace(NVGcontext* ctx, const ColourTheme& theme, const UiRect& rect, const std::string& label,
                     bool selected, bool hover, int style, bool enabled);
void drawDropDownBox(NVGcontext* ctx, const ColourTheme& theme, const UiRect& rect, const std::string& value,
                     bool hover, bool enabled);

// ---- The controls that register their zones (in the context's record) and look hovered under the
// pointer of the state painted.

// A small upper-case caption ("Michroma" 7, textDim); returns its width.
float drawCaption(const PaintContext& pc, float x, float y, const std::string& english);
// A button; returns its right edge.
float drawButton(const PaintContext& pc, float x, float y, float w, float h, const std::string& label, ZoneKind kind,
                 bool selected, bool enabled, int style, int index);
// The width of a 44 px button for the label, at least minimum.
float buttonWidth(const PaintContext& pc, const std::string& label, float minimum);
// A 24 px button centred on centreY (filled in the accent when accent); returns its right edge.
float drawSmallButton(const PaintContext& pc, float x, float centreY, const std::string& label, ZoneKind kind,
                      int index, bool accent, bool enabled);
// The same with its right edge at rightEdge; returns its left edge less the 6 px gap.
float drawSmallButtonLeftOf(const PaintContext& pc, float rightEdge, float centreY, const std::string& label,
                            ZoneKind kind, int index, bool accent, bool enabled);
void drawDropDownField(const PaintContext& pc, const UiRect& rect, const std::string& value, ZoneKind kind, int index,
                       bool enabled);
void drawTextField(const PaintContext& pc, const UiRect& rect, const std::string& text, ZoneKind kind, int index,
                   bool enabled, bool placeholder);
// A toggle: the pill with its knob and the upper-case label; returns its right edge.
float drawToggle(const PaintContext& pc, float x, float y, float h, const std::string& label, bool on, ZoneKind kind,
                 bool enabled);
float toggleWidth(const PaintContext& pc, const std::string& label, float h);
// A segmented control, one zone per segment (index = position); returns its right edge.
float drawSegmented(const PaintContext& pc, float x, float y, float h, const std::vector<std::string>& labels,
                    int selected, ZoneKind kind, bool enabled);
float segmentedWidth(const PaintContext& pc, const std::vector<std::string>& labels, float h);
// The square gear button left of rightEdge; returns its left edge less the 8 px gap.
float drawSettingsButton(const PaintContext& pc, float rightEdge, float y, float size);
// A progress bar with its percentage.
void drawProgressBar(const PaintContext& pc, const UiRect& rect, double fraction);
