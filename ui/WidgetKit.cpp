/*
 * Drawing helpers for the views' controls, in two layers. The lower functions take an NVGcontext
 * and a ColourTheme and only draw: rectangles, separators, dots, pills, modal panels, button faces
 * and drop-down boxes. The PaintContext operations draw those faces, ask pc.hovered for the hover
 * look, and register a zone with pc.addZone after drawing, so a later control wins over an earlier
 * one in zoneAt. The width functions measure the text the draw functions lay out, so callers can
 * place controls before drawing them. Scalable sizes follow controlScale.
 */
#include "ui/WidgetKit.h"

#include "ui/Tooltips.h"

#include "app/ZoneKind.h"
#include "ui/ColourTheme.h"
#include "ui/PaintContext.h"
#include "ui/TextDrawing.h"
#include "ui/ViewPainter.h"

#include "report/Texts.h"

#include <algorithm>
#include <cmath>

float controlScale(float h)
{
    // The height's ratio to a 30 px reference, never below 1: a height of 44 gives about 1.467,
    // and a height of 24 gives 1, so small controls never shrink.
    return std::max(h / 30.0f, 1.0f);
}

void fillRect(NVGcontext* ctx, float x, float y, float w, float h, NVGcolor colour)
{
    nvgBeginPath(ctx);
    nvgRect(ctx, x, y, w, h);
    nvgFillColor(ctx, colour);
    nvgFill(ctx);
}

// Begins a fresh path and leaves filling or stroking to the caller, so one path can be both filled
// and stroked.
void pathRoundedRect(NVGcontext* ctx, const UiRect& rect, float radius)
{
    nvgBeginPath(ctx);
    nvgRoundedRect(ctx, rect.x, rect.y, rect.w, rect.h, radius);
}

void fillRoundedRect(NVGcontext* ctx, const UiRect& rect, float radius, NVGcolor colour)
{
    pathRoundedRect(ctx, rect, radius);
    nvgFillColor(ctx, colour);
    nvgFill(ctx);
}

void strokeRoundedRect(NVGcontext* ctx, const UiRect& rect, float radius, NVGcolor colour, float width)
{
    pathRoundedRect(ctx, rect, radius);
    nvgStrokeColor(ctx, colour);
    nvgStrokeWidth(ctx, width);
    nvgStroke(ctx);
}

UiRect insetOutline(const UiRect& rect)
{
    // The 0.75 px inset on each side keeps a stroke of up to 1.5 px, centred on the outline,
    // inside the rectangle.
    return {rect.x + 0.75f, rect.y + 0.75f, rect.w - 1.5f, rect.h - 1.5f};
}

void drawBackdrop(NVGcontext* ctx, const ColourTheme& theme, float width, float height)
{
    fillRect(ctx, 0.0f, 0.0f, width, height, theme.colour(ThemeRole::Backdrop));
}

void drawSeparator(NVGcontext* ctx, const ColourTheme& theme, float x0, float x1, float y)
{
    // Two 1 px lines from x0 to x1: the dark one at y and the light one directly below it.
    fillRect(ctx, x0, y, x1 - x0, 1.0f, theme.colour(ThemeRole::SeparatorDark));
    fillRect(ctx, x0, y + 1.0f, x1 - x0, 1.0f, theme.colour(ThemeRole::SeparatorLight));
}

void drawGlowDot(NVGcontext* ctx, float x, float y, float radius, NVGcolor colour, bool glow)
{
    // The glow is a radial gradient from radius/2 to 3×radius, with alpha going from 0.45 to 0,
    // painted under the solid dot. For example, a radius of 4 glows out to 12 px.
    if (glow) {
        NVGcolor inner = colour;
        inner.a = 0.45f;
        NVGcolor outer = colour;
        outer.a = 0.0f;
        nvgBeginPath(ctx);
        nvgCircle(ctx, x, y, radius * 3.0f);
        nvgFillPaint(ctx, nvgRadialGradient(ctx, x, y, radius / 2.0f, radius * 3.0f, inner, outer));
        nvgFill(ctx);
    }
    nvgBeginPath(ctx);
    nvgCircle(ctx, x, y, radius);
    nvgFillColor(ctx, colour);
    nvgFill(ctx);
}

void drawPillLabel(NVGcontext* ctx, const ColourTheme& theme, float x, float y, const std::string& text,
                   NVGcolor colour, int align)
{
    // Measured with the same size, spacing and face as the drawSpacedText call below, so the
    // backdrop matches the text. The backdrop reaches 3 px past each end and is 18 px tall,
    // centred on y.
    const float w = spacedTextWidth(ctx, text, 12.0f, 0.2f, fontRajdhani);
    float left = x;
    // The text is aligned at x, so the backdrop's left edge follows the alignment: centred text of
    // width 40 at x 100 starts at 80.
    if (align == AlignCentre)
        left = x - w / 2.0f;
    else if (align == AlignRight)
        left = x - w;
    fillRoundedRect(ctx, {left - 3.0f, y - 9.0f, w + 6.0f, 18.0f}, 2.0f,
                    scaleAlpha(theme.colour(ThemeRole::LabelBackdrop), 0.82f));
    drawSpacedText(ctx, x, y, text, 12.0f, colour, 0.2f, align, fontRajdhani);
}

void drawModalPanel(NVGcontext* ctx, const ColourTheme& theme, const UiRect& r)
{
    nvgBeginPath(ctx);
    // The shadow rectangle reaches 40 px past each edge so the box gradient, 8 px lower with a 34
    // px feather, can fade out inside it.
    nvgRect(ctx, r.x - 40.0f, r.y - 40.0f, r.w + 80.0f, r.h + 80.0f);
    nvgFillPaint(ctx, nvgBoxGradient(ctx, r.x, r.y + 8.0f, r.w, r.h, 14.0f, 34.0f, theme.colour(ThemeRole::ModalShadow),
                                     theme.colour(ThemeRole::ShadowEnd)));
    nvgFill(ctx);

    pathRoundedRect(ctx, r, 14.0f);
    nvgFillPaint(ctx, nvgLinearGradient(ctx, r.x, r.y, r.x, r.y + r.h, theme.colour(ThemeRole::WindowPanelTop),
                                        theme.colour(ThemeRole::ModalPanelBottom)));
    nvgFill(ctx);
    nvgStrokeColor(ctx, theme.colour(ThemeRole::WindowPanelBorder));
    nvgStrokeWidth(ctx, 1.5f);
    nvgStroke(ctx);

    nvgBeginPath(ctx);
    // A 3 px accent strip along the top edge, 34 px in from each side, with alpha rising from 0 to
    // 230 from left to right.
    nvgRect(ctx, r.x + 34.0f, r.y, r.w - 68.0f, 3.0f);
    nvgFillPaint(ctx, nvgLinearGradient(ctx, r.x + 34.0f, r.y, r.x + r.w - 34.0f, r.y, theme.accentColour(0),
                                        theme.accentColour(230)));
    nvgFill(ctx);
}

ButtonColours buttonFaceColours(const ColourTheme& theme, bool selected, bool hover, int style, bool enabled)
{
    ButtonColours c;
    // The style decides first, so primary and danger buttons ignore selected, and hover changes
    // only the primary border. Among normal buttons, selected wins over hover.
    if (style == ButtonPrimary) {
        c.fill = nvgLerpRGBA(theme.colour(ThemeRole::PrimaryButtonBase), theme.accentColour(), 0.24f);
        c.border = theme.accentColour(hover ? 255 : 204);
        c.label = theme.accentColour();
    } else if (style == ButtonDanger) {
        c.fill = theme.colour(ThemeRole::DangerButtonFill);
        c.border = theme.dangerColour(217);
        c.label = theme.dangerColour();
    } else if (selected) {
        c.fill = theme.accentBDarkColour();
        c.border = theme.accentBColour(204);
        c.label = theme.accentBColour();
    } else if (hover) {
        c.fill = theme.colour(ThemeRole::ControlHoverFill);
        c.border = theme.accentBColour(219);
        c.label = theme.normalText();
    } else {
        c.fill = theme.colour(ThemeRole::ControlFill);
        c.border = theme.colour(ThemeRole::ControlBorder);
        c.label = theme.secondaryText();
    }
    // Disabled keeps the fill, dims the border to 0.45 of its alpha and uses the disabled label
    // colour.
    if (!enabled) {
        c.border = scaleAlpha(c.border, 0.45f);
        c.label = theme.disabledText();
    }
    return c;
}

ButtonLabelFit fitButtonLabel(NVGcontext* ctx, const std::string& label, float w, float h)
{
    const float s = controlScale(h);
    ButtonLabelFit fit;
    // At the 30 px reference height the label starts at 13.5 px; at 44 px it starts at 19.8 px.
    fit.size = 13.5f * s;
    fit.spacing = 2.0f;
    const float available = w - 14.0f;
    fit.width = spacedTextWidth(ctx, label, fit.size, fit.spacing, fontSaira);
    // Shrinks in 0.5 px steps, with spacing 1.2 from the first step on, until the label fits 14 px
    // short of w or the size reaches 10. From 13.5 that is at most 7 steps, and the label may
    // still be too wide.
    while (fit.width > available && fit.size > 10.0f) {
        fit.spacing = 1.2f;
        fit.size -= 0.5f;
        fit.width = spacedTextWidth(ctx, label, fit.size, fit.spacing, fontSaira);
    }
    return fit;
}

float drawButtonFace(NVGcontext* ctx, const ColourTheme& theme, const UiRect& rect, const std::string& label,
                     bool selected, bool hover, int style, bool enabled)
{
    const ButtonColours c = buttonFaceColours(theme, selected, hover, style, enabled);
    pathRoundedRect(ctx, insetOutline(rect), 6.0f);
    nvgFillColor(ctx, c.fill);
    nvgFill(ctx);
    nvgStrokeColor(ctx, c.border);
    nvgStrokeWidth(ctx, 1.2f);
    nvgStroke(ctx);

    const ButtonLabelFit fit = fitButtonLabel(ctx, label, rect.w, rect.h);
    const float available = rect.w - 14.0f;
    // Centres the smaller of the label width and the available width. An overlong label therefore
    // starts 7 px in and runs past the right side.
    const float left = rect.x + (rect.w - std::min(fit.width, available)) / 2.0f;
    drawSpacedText(ctx, left, rect.y + rect.h / 2.0f + 0.5f, label, fit.size, c.label, fit.spacing, AlignLeft,
                   fontSaira);
    // Returns the label's measured width, not the button's.
    return fit.width;
}

void drawDropDownBox(NVGcontext* ctx, const ColourTheme& theme, const UiRect& rect, const std::string& value,
                     bool hover, bool enabled)
{
    pathRoundedRect(ctx, insetOutline(rect), 6.0f);
    nvgFillColor(ctx, hover ? theme.colour(ThemeRole::ControlHoverFill) : theme.colour(ThemeRole::ControlFill));
    nvgFill(ctx);
    nvgStrokeColor(ctx, hover ? theme.accentBColour(219) : theme.colour(ThemeRole::ControlBorder));
    nvgStrokeWidth(ctx, 1.0f);
    nvgStroke(ctx);

    // The value is fitted to w - 34 so it stays clear of the chevron. Boxes taller than 28 px use
    // 14.5 px text instead of 13.
    drawFittedText(ctx, rect.x + 9.0f, rect.y + rect.h / 2.0f + 0.5f, value, rect.h > 28.0f ? 14.5f : 13.0f,
                   rect.w - 34.0f, enabled ? theme.normalText() : theme.disabledText(), 1.0f, AlignLeft, fontSaira);

    // The chevron is a V 9 px wide and 4.5 px tall, centred 15 px in from the right edge and
    // stroked with round caps.
    const float cx = rect.x + rect.w - 15.0f;
    const float cy = rect.y + rect.h / 2.0f;
    nvgBeginPath(ctx);
    nvgMoveTo(ctx, cx - 4.5f, cy - 2.0f);
    nvgLineTo(ctx, cx, cy + 2.5f);
    nvgLineTo(ctx, cx + 4.5f, cy - 2.0f);
    nvgLineCap(ctx, NVG_ROUND);
    nvgLineJoin(ctx, NVG_ROUND);
    nvgStrokeColor(ctx, enabled ? theme.accentBColour() : theme.disabledText());
    nvgStrokeWidth(ctx, 1.6f);
    nvgStroke(ctx);
}

// ---- operations of the painter that register zones ----

float drawCaption(const PaintContext& pc, float x, float y, const std::string& english)
{
    // Translated first, then upper-cased, which covers ASCII and the Latin-1 lower-case letters
    // only; 7 px text with 1.2 px spacing.
    return drawSpacedText(pc.vg, x, y, upperCaseUtf8(pc.tr(english)), 7.0f, pc.theme.smallDimText(), 1.2f, AlignLeft,
                          fontMichroma);
}

float drawButton(const PaintContext& pc, float x, float y, float w, float h, const std::string& label, ZoneKind kind,
                 bool selected, bool enabled, int style, int index)
{
    // A disabled button gets no hover, is drawn in the normal style whatever style was asked for,
    // and registers a disabled zone.
    const bool hover = enabled && pc.hovered(x, y, w, h);
    drawButtonFace(pc.vg, pc.theme, {x, y, w, h}, label, selected, hover, enabled ? style : ButtonNormal, enabled);
    pc.addZone(x, y, w, h, kind, index, enabled);
    // Returns the right edge, so buttons can be chained from left to right.
    return x + w;
}

float buttonWidth(const PaintContext& pc, const std::string& label, float minimum)
{
    // Measures at the size fitButtonLabel starts with for a 44 px tall button (19.8 px), plus 15
    // px of padding on each side, and never returns less than minimum.
    const float width = spacedTextWidth(pc.vg, label, 44.0f * 13.5f / 30.0f, 2.0f, fontSaira) + 30.0f;
    return std::max(width, minimum);
}

float drawSmallButton(const PaintContext& pc, float x, float centreY, const std::string& label, ZoneKind kind,
                      int index, bool accent, bool enabled)
{
    // The button is the label width plus 8 px on each side, with a fixed height of 24 px centred
    // on centreY.
    const float width = spacedTextWidth(pc.vg, label, 9.0f, 0.2f, fontSaira) + 16.0f;
    const float top = centreY - 12.0f;
    const bool hover = enabled && pc.hovered(x, top, width, 24.0f);
    NVGcolor fill = pc.theme.colour(ThemeRole::SmallButtonFill);
    NVGcolor border;
    NVGcolor text;
    // An accent button keeps its accent colours whether hovered or disabled; only its zone
    // reflects enabled.
    if (accent) {
        fill = pc.theme.accentColour();
        border = pc.theme.accentColour();
        text = pc.theme.colour(ThemeRole::TextOnAccent);
    } else {
        border = hover ? pc.theme.accentBColour() : pc.theme.colour(ThemeRole::FieldBorder);
        text = hover ? pc.theme.brightText()
                     : (enabled ? pc.theme.fineDimText() : pc.theme.smallText(pc.theme.disabledText()));
    }
    fillRoundedRect(pc.vg, {x, top, width, 24.0f}, 4.0f, fill);
    // The stroke is inset by 0.5 px so a 1 px line falls on whole pixels of the filled shape.
    strokeRoundedRect(pc.vg, {x + 0.5f, top + 0.5f, width - 1.0f, 23.0f}, 4.0f, border, 1.0f);
    drawSpacedText(pc.vg, x + width / 2.0f, centreY, label, 9.0f, text, 0.2f, AlignCentre, fontSaira);
    pc.addZone(x, top, width, 24.0f, kind, index, enabled);
    return x + width;
}

float drawSmallButtonLeftOf(const PaintContext& pc, float rightEdge, float centreY, const std::string& label,
                            ZoneKind kind, int index, bool accent, bool enabled)
{
    // Measures exactly as drawSmallButton does, so the button ends at rightEdge. Returns the next
    // right edge with a 6 px gap, for rows built from right to left.
    const float width = spacedTextWidth(pc.vg, label, 9.0f, 0.2f, fontSaira) + 16.0f;
    const float left = rightEdge - width;
    drawSmallButton(pc, left, centreY, label, kind, index, accent, enabled);
    return left - 6.0f;
}

void drawDropDownField(const PaintContext& pc, const UiRect& rect, const std::string& value, ZoneKind kind, int index,
                       bool enabled)
{
    const bool hover = enabled && pc.hovered(rect.x, rect.y, rect.w, rect.h);
    drawDropDownBox(pc.vg, pc.theme, rect, value, hover, enabled);
    pc.addZone(rect.x, rect.y, rect.w, rect.h, kind, index, enabled);
}

void drawTextField(const PaintContext& pc, const UiRect& rect, const std::string& text, ZoneKind kind, int index,
                   bool enabled, bool placeholder)
{
    const bool hover = enabled && pc.hovered(rect.x, rect.y, rect.w, rect.h);
    fillRoundedRect(pc.vg, rect, 4.0f, pc.theme.colour(ThemeRole::ControlFill));
    // The border uses the accent colour only while hovered, and hover is only possible when
    // enabled.
    strokeRoundedRect(pc.vg, {rect.x + 0.5f, rect.y + 0.5f, rect.w - 1.0f, rect.h - 1.0f}, 4.0f,
                      hover ? pc.theme.accentBColour() : pc.theme.colour(ThemeRole::FieldBorder), 1.0f);
    // Placeholder text is drawn dim. The text is shrunk or shortened to fit 8 px inside each side.
    drawFittedText(pc.vg, rect.x + 8.0f, rect.y + rect.h / 2.0f + 0.5f, text, 9.5f, rect.w - 16.0f,
                   placeholder ? pc.theme.smallText(pc.theme.disabledText()) : pc.theme.brightText(), 0.1f,
                   AlignLeft, fontSaira);
    pc.addZone(rect.x, rect.y, rect.w, rect.h, kind, index, enabled);
}

float toggleWidth(const PaintContext& pc, const std::string& label, float h)
{
    const float s = controlScale(h);
    // At h 30 (s = 1) this is the upper-cased label at 7.5 px plus 34 px: the 28 px pill and the 6
    // px gap before the label.
    return spacedTextWidth(pc.vg, upperCaseUtf8(label), 7.5f * s, 1.2f, fontMichroma) + 34.0f * s;
}

float drawToggle(const PaintContext& pc, float x, float y, float h, const std::string& label, bool on, ZoneKind kind,
                 bool enabled)
{
    const float s = controlScale(h);
    const std::string text = upperCaseUtf8(label);
    const float total = toggleWidth(pc, label, h);
    const bool hover = enabled && pc.hovered(x, y, total, h);
    // A disabled toggle is always drawn off, even when on is true.
    const bool shownOn = on && enabled;

    // The pill is 28×16 scaled by s, vertically centred, 2 px right of x.
    const UiRect pill{x + 2.0f, y + h / 2.0f - 8.0f * s, 28.0f * s, 16.0f * s};
    pathRoundedRect(pc.vg, pill, 8.0f * s);
    if (shownOn) {
        nvgFillColor(pc.vg, pc.theme.accentBDarkColour());
        nvgFill(pc.vg);
        nvgStrokeColor(pc.vg, pc.theme.accentBColour(hover ? 255 : 209));
    } else {
        nvgFillColor(pc.vg, pc.theme.colour(ThemeRole::ToggleFill));
        nvgFill(pc.vg);
        nvgStrokeColor(pc.vg, hover ? pc.theme.colour(ThemeRole::ToggleHoverBorder)
                                    : pc.theme.colour(ThemeRole::ToggleBorder));
    }
    nvgStrokeWidth(pc.vg, 1.5f);
    nvgStroke(pc.vg);

    const float knobY = pill.y + pill.h / 2.0f;
    // The knob sits 8*s in from the right end of the pill, with a glow, when on, and 8*s in from
    // the left end, without a glow, when off.
    if (shownOn)
        drawGlowDot(pc.vg, pill.x + pill.w - 8.0f * s, knobY, 4.0f * s, pc.theme.accentBColour(), true);
    else
        drawGlowDot(pc.vg, x + 2.0f + 8.0f * s, knobY, 4.0f * s, pc.theme.colour(ThemeRole::ToggleKnob), false);

    const NVGcolor labelColour =
        !enabled ? pc.theme.disabledText() : (shownOn ? pc.theme.accentBColour() : pc.theme.secondaryText());
    drawSpacedText(pc.vg, x + 2.0f + 28.0f * s + 6.0f * s, y + h / 2.0f + 0.5f, text, 7.5f * s, labelColour, 1.2f,
                   AlignLeft, fontMichroma);
    // The zone index is always 0, so one zone kind identifies one toggle.
    pc.addZone(x, y, total, h, kind, 0, enabled);
    return x + total;
}

static float segmentWidth(NVGcontext* vg, const std::string& upperLabel, float s)
{
    // The upper-cased label at 7.5*s px plus 9*s of padding on each side; drawSegmented and
    // segmentedWidth both use it, so their totals agree.
    return spacedTextWidth(vg, upperLabel, 7.5f * s, 1.2f, fontMichroma) + 18.0f * s;
}

float segmentedWidth(const PaintContext& pc, const std::vector<std::string>& labels, float h)
{
    const float s = controlScale(h);
    float total = 0.0f;
    for (const std::string& label : labels)
        total += segmentWidth(pc.vg, upperCaseUtf8(label), s);
    return total;
}

float drawSegmented(const PaintContext& pc, float x, float y, float h, const std::vector<std::string>& labels,
                    int selected, ZoneKind kind, bool enabled)
{
    const float s = controlScale(h);
    const float total = segmentedWidth(pc, labels, h);
    fillRoundedRect(pc.vg, {x, y, total, h}, 5.0f, pc.theme.colour(ThemeRole::SegmentedFill));
    strokeRoundedRect(pc.vg, {x, y, total, h}, 5.0f, pc.theme.colour(ThemeRole::SegmentedBorder), 1.0f);

    float sx = x;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const std::string text = upperCaseUtf8(labels[i]);
        const float sw = segmentWidth(pc.vg, text, s);
        // A negative selected value selects no segment.
        const bool isSelected = selected >= 0 && static_cast<std::size_t>(selected) == i;
        const bool hover = enabled && pc.hovered(sx, y, sw, h);
        if (isSelected) {
            fillRoundedRect(pc.vg, {sx + 1.0f, y + 1.0f, sw - 2.0f, h - 2.0f}, 4.0f, pc.theme.accentBDarkColour());
            strokeRoundedRect(pc.vg, {sx + 1.5f, y + 1.5f, sw - 3.0f, h - 3.0f}, 4.0f, pc.theme.accentBDimColour(),
                              1.0f);
        } else if (hover) {
            fillRoundedRect(pc.vg, {sx + 1.0f, y + 1.0f, sw - 2.0f, h - 2.0f}, 4.0f,
                            pc.theme.colour(ThemeRole::ControlHoverFill));
        }
        // 1 px dividers go between segments, not before the first, inset 6 px at top and bottom.
        if (i > 0)
            fillRect(pc.vg, sx, y + 6.0f, 1.0f, h - 12.0f, pc.theme.colour(ThemeRole::SegmentDivider));
        // A disabled selected segment keeps 3:1 on its dark selection fill with the dim text grey.
        const NVGcolor colour = !enabled ? (isSelected ? pc.theme.dimText() : pc.theme.disabledText())
                                         : (isSelected ? pc.theme.accentBColour() : pc.theme.fineDimText());
        drawSpacedText(pc.vg, sx + sw / 2.0f, y + h / 2.0f + 0.5f, text, 7.5f * s, colour, 1.2f, AlignCentre,
                       fontMichroma);
        // Each segment registers its own zone, with its position as the index.
        pc.addZone(sx, y, sw, h, kind, static_cast<int>(i), enabled);
        sx += sw;
    }
    return x + total;
}

float drawSettingsButton(const PaintContext& pc, float rightEdge, float y, float size)
{
    const UiRect square{rightEdge - size, y, size, size};
    const bool hover = pc.hovered(square.x, square.y, square.w, square.h);
    // The same face as a normal button with an empty label, always enabled; the gear is drawn over
    // it.
    drawButtonFace(pc.vg, pc.theme, square, "", false, hover, ButtonNormal, true);

    const float s = controlScale(size);
    const float cx = square.x + size / 2.0f;
    const float cy = square.y + size / 2.0f;
    const float pi = 3.14159265358979f;
    nvgBeginPath(pc.vg);
    // Each of the 16 steps goes to the point at a0 and then along a chord to a1 at the same
    // radius. The radii alternate between 8.5*s and 6.2*s, giving 8 teeth joined by radial edges.
    for (int i = 0; i < 16; ++i) {
        const float r = (i % 2 == 0 ? 8.5f : 6.2f) * s;
        const float a0 = static_cast<float>(i) * pi / 8.0f;
        const float a1 = a0 + pi / 8.0f;
        const float x0 = cx + std::cos(a0) * r, y0 = cy + std::sin(a0) * r;
        if (i == 0)
            nvgMoveTo(pc.vg, x0, y0);
        else
            nvgLineTo(pc.vg, x0, y0);
        nvgLineTo(pc.vg, cx + std::cos(a1) * r, cy + std::sin(a1) * r);
    }
    nvgClosePath(pc.vg);
    nvgCircle(pc.vg, cx, cy, 2.8f * s);
    // Marks the circle sub-path as a hole, so the centre of the gear is cut out when filled.
    nvgPathWinding(pc.vg, NVG_HOLE);
    nvgFillColor(pc.vg, hover ? pc.theme.brightText() : pc.theme.secondaryText());
    nvgFill(pc.vg);
    pc.addZone(square.x, square.y, square.w, square.h, ZoneKind::Settings, 0, true);
    // Returns the next button's right edge, 8 px left of this one.
    return square.x - 8.0f;
}

static double clampedFraction(double fraction)
{
    // NaN becomes 0, then the value is clamped to 0..1.
    return std::clamp(std::isnan(fraction) ? 0.0 : fraction, 0.0, 1.0);
}

std::string progressPercentText(double fraction)
{
    // Rounds half up: 0.996 shows "100 %" and 0.004 shows "0 %". Values out of range show 0 or
    // 100.
    return std::to_string(static_cast<int>(clampedFraction(fraction) * 100.0 + 0.5)) + " %";
}

void drawProgressBar(const PaintContext& pc, const UiRect& rect, double fraction)
{
    const float f = static_cast<float>(clampedFraction(fraction));
    const UiRect inset = insetOutline(rect);
    fillRoundedRect(pc.vg, inset, 6.0f, pc.theme.colour(ThemeRole::ControlFill));
    if (f > 0.0f) {
        // The scissor limits the full-width rounded fill to the left f of the bar, so its left
        // corners stay rounded. Save and restore keep the scissor from reaching later drawing.
        nvgSave(pc.vg);
        nvgScissor(pc.vg, inset.x, inset.y, inset.w * f, inset.h);
        pathRoundedRect(pc.vg, inset, 6.0f);
        // The gradient spans the whole width, so the colour at a given x stays the same as the bar
        // grows.
        nvgFillPaint(pc.vg, nvgLinearGradient(pc.vg, inset.x, inset.y, inset.x + inset.w, inset.y,
                                              pc.theme.accentBDarkColour(), pc.theme.accentBColour(150)));
        nvgFill(pc.vg);
        nvgRestore(pc.vg);
    }
    strokeRoundedRect(pc.vg, inset, 6.0f, pc.theme.accentBColour(204), 1.2f);
    drawSpacedText(pc.vg, rect.x + rect.w / 2.0f, rect.y + rect.h / 2.0f + 0.5f, progressPercentText(fraction), 15.0f,
                   pc.theme.brightText(), 0.6f, AlignCentre, fontRajdhani);
}
