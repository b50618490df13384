#include "ui/WidgetKit.h"

#include "ui/Tooltips.h"

#include "app/ZoneKind.h"
#include "ui/ColourTheme.h"
#include "ui/TextDrawing.h"
#include "ui/ViewPainter.h"

#include "report/Texts.h"

#include <algorithm>
#include <cmath>

float controlScale(float h)
{
    return std::max(h / 30.0f, 1.0f);
}

void fillRect(NVGcontext* ctx, float x, float y, float w, float h, NVGcolor colour)
{
    nvgBeginPath(ctx);
    nvgRect(ctx, x, y, w, h);
    nvgFillColor(ctx, colour);
    nvgFill(ctx);
}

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
    return {rect.x + 0.75f, rect.y + 0.75f, rect.w - 1.5f, rect.h - 1.5f};
}

void drawBackdrop(NVGcontext* ctx, const ColourTheme& theme, float width, float height)
{
    fillRect(ctx, 0.0f, 0.0f, width, height, theme.colour(ThemeRole::Backdrop));
}

void drawSeparator(NVGcontext* ctx, const ColourTheme& theme, float x0, float x1, float y)
{
    fillRect(ctx, x0, y, x1 - x0, 1.0f, theme.colour(ThemeRole::SeparatorDark));
    fillRect(ctx, x0, y + 1.0f, x1 - x0, 1.0f, theme.colour(ThemeRole::SeparatorLight));
}

void drawGlowDot(NVGcontext* ctx, float x, float y, float radius, NVGcolor colour, bool glow)
{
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

void drawPillLabel(NVGcontext* ctx, const ColourTheme& theme, float x, float y, const std::string& text, NVGcolor colour, int align)
{
    const float w = spacedTextWidth(ctx, text, 12.0f, 0.2f, fontRajdhani);
    float left = x;
    if (align == AlignCentre)
        left = x - w / 2.0f;
    else if (align == AlignRight)
        left = x - w;
    fillRoundedRect(ctx, {left - 3.0f, y - 9.0f, w + 6.0f, 18.0f}, 2.0f, scaleAlpha(theme.colour(ThemeRole::LabelBackdrop), 0.82f));
    drawSpacedText(ctx, x, y, text, 12.0f, colour, 0.2f, align, fontRajdhani);
}

void drawModalPanel(NVGcontext* ctx, const ColourTheme& theme, const UiRect& r)
{
    nvgBeginPath(ctx);
    nvgRect(ctx, r.x - 40.0f, r.y - 40.0f, r.w + 80.0f, r.h + 80.0f);
    nvgFillPaint(ctx, nvgBoxGradient(ctx, r.x, r.y + 8.0f, r.w, r.h, 14.0f, 34.0f, theme.colour(ThemeRole::ModalShadow),
                                     theme.colour(ThemeRole::ShadowEnd)));
    nvgFill(ctx);

    pathRoundedRect(ctx, r, 14.0f);
    nvgFillPaint(ctx, nvgLinearGradient(ctx, r.x, r.y, r.x, r.y + r.h, theme.colour(ThemeRole::WindowPanelTop), theme.colour(ThemeRole::ModalPanelBottom)));
    nvgFill(ctx);
    nvgStrokeColor(ctx, theme.colour(ThemeRole::WindowPanelBorder));
    nvgStrokeWidth(ctx, 1.5f);
    nvgStroke(ctx);

    nvgBeginPath(ctx);
    nvgRect(ctx, r.x + 34.0f, r.y, r.w - 68.0f, 3.0f);
    nvgFillPaint(ctx, nvgLinearGradient(ctx, r.x + 34.0f, r.y, r.x + r.w - 34.0f, r.y, theme.accentColour(0),
                                        theme.accentColour(230)));
    nvgFill(ctx);
}

ButtonColours buttonFaceColours(const ColourTheme& theme, bool selected, bool hover, int style, bool enabled)
{
    ButtonColours c;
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
    fit.size = 13.5f * s;
    fit.spacing = 2.0f;
    const float available = w - 14.0f;
    fit.width = spacedTextWidth(ctx, label, fit.size, fit.spacing, fontSaira);
    while (fit.width > available && fit.size > 10.0f) {
        fit.spacing = 1.2f;
        fit.size -= 0.5f;
        fit.width = spacedTextWidth(ctx, label, fit.size, fit.spacing, fontSaira);
    }
    return fit;
}

float drawButtonFace(NVGcontext* ctx, const ColourTheme& theme, const UiRect& rect, const std::string& label, bool selected, bool hover,
                     int style, bool enabled)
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
    const float left = rect.x + (rect.w - std::min(fit.width, available)) / 2.0f;
    drawSpacedText(ctx, left, rect.y + rect.h / 2.0f + 0.5f, label, fit.size, c.label, fit.spacing, AlignLeft, fontSaira);
    return fit.width;
}

void drawDropDownBox(NVGcontext* ctx, const ColourTheme& theme, const UiRect& rect, const std::string& value, bool hover, bool enabled)
{
    pathRoundedRect(ctx, insetOutline(rect), 6.0f);
    nvgFillColor(ctx, hover ? theme.colour(ThemeRole::ControlHoverFill) : theme.colour(ThemeRole::ControlFill));
    nvgFill(ctx);
    nvgStrokeColor(ctx, hover ? theme.accentBColour(219) : theme.colour(ThemeRole::ControlBorder));
    nvgStrokeWidth(ctx, 1.0f);
    nvgStroke(ctx);

    drawFittedText(ctx, rect.x + 9.0f, rect.y + rect.h / 2.0f + 0.5f, value, rect.h > 28.0f ? 14.5f : 13.0f,
                   rect.w - 34.0f, enabled ? theme.normalText() : theme.disabledText(), 1.0f, AlignLeft, fontSaira);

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

const ColourTheme& ViewPainter::theme() const
{
    return themeAt(state ? state->themeIndex : 0);
}

float ViewPainter::curveWidth() const
{
    return state ? state->curveWidthFactor : 1.0f;
}

std::string ViewPainter::tr(const std::string& english) const
{
    return tarnel::translateText(english, state ? state->language : tarnel::Language::English);
}

std::string ViewPainter::trLabel(const std::string& english) const
{
    return tr(english);
}

float ViewPainter::drawCaption(float x, float y, const std::string& english)
{
    return drawSpacedText(vg, x, y, upperCaseUtf8(tr(english)), 7.0f, theme().dimText(), 1.2f, AlignLeft, fontMichroma);
}

void ViewPainter::addZone(float x, float y, float w, float h, ZoneKind kind, int index, bool enabled)
{
    if (keepRecord)
        return;
    HitZone zone;
    zone.x = x;
    zone.y = y;
    zone.w = w;
    zone.h = h;
    zone.kind = kind;
    zone.index = index;
    zone.enabled = enabled;
    hitZones.push_back(zone);
}

bool ViewPainter::hovered(float x, float y, float w, float h) const
{
    if (!state)
        return false;
    if (!keepRecord)
        hoverRects.push_back({x, y, w, h});
    return UiRect{x, y, w, h}.contains(state->hoverX, state->hoverY);
}

bool ViewPainter::inClip(const UiRect& r) const
{
    if (!keepRecord)
        return true;
    const float margin = 16.0f; // glows, shadows and focus rings reach past a box
    return r.x - margin < clip.right() && clip.x < r.right() + margin && r.y - margin < clip.bottom() &&
           clip.y < r.bottom() + margin;
}

bool ViewPainter::hoverDamage(float x0, float y0, float x1, float y1, std::vector<UiRect>& damage) const
{
    damage.clear();
    if (!state || state->openPanel != PanelKind::None || state->browser.open || state->aboutOpen)
        return false;
    const auto add = [&](const UiRect& u, float margin) {
        if (u.w <= 0.0f || u.h <= 0.0f)
            return;
        damage.push_back({u.x - margin, u.y - margin, u.w + 2.0f * margin, u.h + 2.0f * margin});
    };
    for (const auto& [px, py] : {std::pair<float, float>{x0, y0}, std::pair<float, float>{x1, y1}}) {
        for (const UiRect& u : hoverRects)
            if (u.contains(px, py))
                add(u, 8.0f); // glows and focus rings reach past the box
        for (const UiRect& D : readoutRects)
            if (D.contains(px, py)) {
                add({px - 2.0f, D.y, 4.0f, D.h}, 1.0f);           // the read-out line
                add({D.x, D.bottom() - 23.0f, D.w, 21.0f}, 1.0f); // the read-out box, as wide as its text
            }
    }
    if (tooltipDrawn)
        add(tooltipBox, 2.0f);
    if (state->tooltipsOn && !state->popupMenuOpen && x1 >= 0.0f) {
        // The tooltip of the zone now under the pointer, wherever its text puts it.
        for (auto it = hitZones.rbegin(); it != hitZones.rend(); ++it)
            if (it->contains(x1, y1)) {
                if (tooltipText(it->kind, it->index)) {
                    const float bw = std::min(paintedW - 32.0f, 340.0f);
                    const float bx = std::min(std::max(x1 + 14.0f, 12.0f), paintedW - bw - 12.0f);
                    const float tallest = 200.0f;
                    add({bx - 12.0f, it->y - 8.0f - tallest - 8.0f, bw + 24.0f,
                         it->h + 2.0f * (8.0f + tallest + 16.0f)},
                        2.0f);
                }
                break;
            }
    }
    return true;
}

float ViewPainter::drawButton(float x, float y, float w, float h, const std::string& label, ZoneKind kind, bool selected,
                              bool enabled, int style, int index)
{
    const bool hover = enabled && hovered(x, y, w, h);
    drawButtonFace(vg, theme(), {x, y, w, h}, label, selected, hover, enabled ? style : ButtonNormal, enabled);
    addZone(x, y, w, h, kind, index, enabled);
    return x + w;
}

float ViewPainter::buttonWidth(const std::string& label, float minimum)
{
    const float width = spacedTextWidth(vg, label, 44.0f * 13.5f / 30.0f, 2.0f, fontSaira) + 30.0f;
    return std::max(width, minimum);
}

float ViewPainter::drawSmallButton(float x, float centreY, const std::string& label, ZoneKind kind, int index, bool accent,
                                   bool enabled)
{
    const float width = spacedTextWidth(vg, label, 9.0f, 0.2f, fontSaira) + 16.0f;
    const float top = centreY - 12.0f;
    const bool hover = enabled && hovered(x, top, width, 24.0f);
    NVGcolor fill = theme().colour(ThemeRole::SmallButtonFill);
    NVGcolor border;
    NVGcolor text;
    if (accent) {
        fill = theme().accentColour();
        border = theme().accentColour();
        text = theme().colour(ThemeRole::TextOnAccent);
    } else {
        border = hover ? theme().accentBColour() : theme().colour(ThemeRole::FieldBorder);
        text = hover ? theme().brightText() : (enabled ? theme().dimText() : theme().disabledText());
    }
    fillRoundedRect(vg, {x, top, width, 24.0f}, 4.0f, fill);
    strokeRoundedRect(vg, {x + 0.5f, top + 0.5f, width - 1.0f, 23.0f}, 4.0f, border, 1.0f);
    drawSpacedText(vg, x + width / 2.0f, centreY, label, 9.0f, text, 0.2f, AlignCentre, fontSaira);
    addZone(x, top, width, 24.0f, kind, index, enabled);
    return x + width;
}

float ViewPainter::drawSmallButtonLeftOf(float rightEdge, float centreY, const std::string& label, ZoneKind kind, int index,
                                         bool accent, bool enabled)
{
    const float width = spacedTextWidth(vg, label, 9.0f, 0.2f, fontSaira) + 16.0f;
    const float left = rightEdge - width;
    drawSmallButton(left, centreY, label, kind, index, accent, enabled);
    return left - 6.0f;
}

void ViewPainter::drawDropDownField(const UiRect& rect, const std::string& value, ZoneKind kind, int index, bool enabled)
{
    const bool hover = enabled && hovered(rect.x, rect.y, rect.w, rect.h);
    drawDropDownBox(vg, theme(), rect, value, hover, enabled);
    addZone(rect.x, rect.y, rect.w, rect.h, kind, index, enabled);
}

void ViewPainter::drawTextField(const UiRect& rect, const std::string& text, ZoneKind kind, int index, bool enabled,
                                bool placeholder)
{
    const bool hover = enabled && hovered(rect.x, rect.y, rect.w, rect.h);
    fillRoundedRect(vg, rect, 4.0f, theme().colour(ThemeRole::ControlFill));
    strokeRoundedRect(vg, {rect.x + 0.5f, rect.y + 0.5f, rect.w - 1.0f, rect.h - 1.0f}, 4.0f,
                      hover ? theme().accentBColour() : theme().colour(ThemeRole::FieldBorder), 1.0f);
    drawFittedText(vg, rect.x + 8.0f, rect.y + rect.h / 2.0f + 0.5f, text, 9.5f, rect.w - 16.0f,
                   placeholder ? theme().disabledText() : theme().brightText(), 0.1f, AlignLeft, fontSaira);
    addZone(rect.x, rect.y, rect.w, rect.h, kind, index, enabled);
}

float ViewPainter::toggleWidth(const std::string& label, float h)
{
    const float s = controlScale(h);
    return spacedTextWidth(vg, upperCaseUtf8(label), 7.5f * s, 1.2f, fontMichroma) + 34.0f * s;
}

float ViewPainter::drawToggle(float x, float y, float h, const std::string& label, bool on, ZoneKind kind, bool enabled)
{
    const float s = controlScale(h);
    const std::string text = upperCaseUtf8(label);
    const float total = toggleWidth(label, h);
    const bool hover = enabled && hovered(x, y, total, h);
    const bool shownOn = on && enabled;

    const UiRect pill{x + 2.0f, y + h / 2.0f - 8.0f * s, 28.0f * s, 16.0f * s};
    pathRoundedRect(vg, pill, 8.0f * s);
    if (shownOn) {
        nvgFillColor(vg, theme().accentBDarkColour());
        nvgFill(vg);
        nvgStrokeColor(vg, theme().accentBColour(hover ? 255 : 209));
    } else {
        nvgFillColor(vg, theme().colour(ThemeRole::ToggleFill));
        nvgFill(vg);
        nvgStrokeColor(vg, hover ? theme().colour(ThemeRole::ToggleHoverBorder) : theme().colour(ThemeRole::ToggleBorder));
    }
    nvgStrokeWidth(vg, 1.5f);
    nvgStroke(vg);

    const float knobY = pill.y + pill.h / 2.0f;
    if (shownOn)
        drawGlowDot(vg, pill.x + pill.w - 8.0f * s, knobY, 4.0f * s, theme().accentBColour(), true);
    else
        drawGlowDot(vg, x + 2.0f + 8.0f * s, knobY, 4.0f * s, theme().colour(ThemeRole::ToggleKnob), false);

    const NVGcolor labelColour = !enabled ? theme().disabledText() : (shownOn ? theme().accentBColour() : theme().secondaryText());
    drawSpacedText(vg, x + 2.0f + 28.0f * s + 6.0f * s, y + h / 2.0f + 0.5f, text, 7.5f * s, labelColour, 1.2f,
                   AlignLeft, fontMichroma);
    addZone(x, y, total, h, kind, 0, enabled);
    return x + total;
}

static float segmentWidth(NVGcontext* vg, const std::string& upperLabel, float s)
{
    return spacedTextWidth(vg, upperLabel, 7.5f * s, 1.2f, fontMichroma) + 18.0f * s;
}

float ViewPainter::segmentedWidth(const std::vector<std::string>& labels, float h)
{
    const float s = controlScale(h);
    float total = 0.0f;
    for (const std::string& label : labels)
        total += segmentWidth(vg, upperCaseUtf8(label), s);
    return total;
}

float ViewPainter::drawSegmented(float x, float y, float h, const std::vector<std::string>& labels, int selected,
                                 ZoneKind kind, bool enabled)
{
    const float s = controlScale(h);
    const float total = segmentedWidth(labels, h);
    fillRoundedRect(vg, {x, y, total, h}, 5.0f, theme().colour(ThemeRole::SegmentedFill));
    strokeRoundedRect(vg, {x, y, total, h}, 5.0f, theme().colour(ThemeRole::SegmentedBorder), 1.0f);

    float sx = x;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const std::string text = upperCaseUtf8(labels[i]);
        const float sw = segmentWidth(vg, text, s);
        const bool isSelected = selected >= 0 && static_cast<std::size_t>(selected) == i;
        const bool hover = enabled && hovered(sx, y, sw, h);
        if (isSelected) {
            fillRoundedRect(vg, {sx + 1.0f, y + 1.0f, sw - 2.0f, h - 2.0f}, 4.0f, theme().accentBDarkColour());
            strokeRoundedRect(vg, {sx + 1.5f, y + 1.5f, sw - 3.0f, h - 3.0f}, 4.0f, theme().accentBDimColour(), 1.0f);
        } else if (hover) {
            fillRoundedRect(vg, {sx + 1.0f, y + 1.0f, sw - 2.0f, h - 2.0f}, 4.0f, theme().colour(ThemeRole::ControlHoverFill));
        }
        if (i > 0)
            fillRect(vg, sx, y + 6.0f, 1.0f, h - 12.0f, theme().colour(ThemeRole::SegmentDivider));
        // A disabled selected segment keeps 3:1 on its dark selection fill with the dim text grey.
        const NVGcolor colour = !enabled ? (isSelected ? theme().dimText() : theme().disabledText())
                                         : (isSelected ? theme().accentBColour() : theme().dimText());
        drawSpacedText(vg, sx + sw / 2.0f, y + h / 2.0f + 0.5f, text, 7.5f * s, colour, 1.2f, AlignCentre, fontMichroma);
        addZone(sx, y, sw, h, kind, static_cast<int>(i), enabled);
        sx += sw;
    }
    return x + total;
}

float ViewPainter::drawSettingsButton(float rightEdge, float y, float size)
{
    const UiRect square{rightEdge - size, y, size, size};
    const bool hover = hovered(square.x, square.y, square.w, square.h);
    drawButtonFace(vg, theme(), square, "", false, hover, ButtonNormal, true);

    const float s = controlScale(size);
    const float cx = square.x + size / 2.0f;
    const float cy = square.y + size / 2.0f;
    const float pi = 3.14159265358979f;
    nvgBeginPath(vg);
    for (int i = 0; i < 16; ++i) {
        const float r = (i % 2 == 0 ? 8.5f : 6.2f) * s;
        const float a0 = static_cast<float>(i) * pi / 8.0f;
        const float a1 = a0 + pi / 8.0f;
        const float x0 = cx + std::cos(a0) * r, y0 = cy + std::sin(a0) * r;
        if (i == 0)
            nvgMoveTo(vg, x0, y0);
        else
            nvgLineTo(vg, x0, y0);
        nvgLineTo(vg, cx + std::cos(a1) * r, cy + std::sin(a1) * r);
    }
    nvgClosePath(vg);
    nvgCircle(vg, cx, cy, 2.8f * s);
    nvgPathWinding(vg, NVG_HOLE);
    nvgFillColor(vg, hover ? theme().brightText() : theme().secondaryText());
    nvgFill(vg);
    addZone(square.x, square.y, square.w, square.h, ZoneKind::Settings, 0, true);
    return square.x - 8.0f;
}

static double clampedFraction(double fraction)
{
    return std::clamp(std::isnan(fraction) ? 0.0 : fraction, 0.0, 1.0);
}

std::string progressPercentText(double fraction)
{
    return std::to_string(static_cast<int>(clampedFraction(fraction) * 100.0 + 0.5)) + " %";
}

void ViewPainter::drawProgressBar(const UiRect& rect, double fraction)
{
    const float f = static_cast<float>(clampedFraction(fraction));
    const UiRect inset = insetOutline(rect);
    fillRoundedRect(vg, inset, 6.0f, theme().colour(ThemeRole::ControlFill));
    if (f > 0.0f) {
        nvgSave(vg);
        nvgScissor(vg, inset.x, inset.y, inset.w * f, inset.h);
        pathRoundedRect(vg, inset, 6.0f);
        nvgFillPaint(vg, nvgLinearGradient(vg, inset.x, inset.y, inset.x + inset.w, inset.y, theme().accentBDarkColour(),
                                           theme().accentBColour(150)));
        nvgFill(vg);
        nvgRestore(vg);
    }
    strokeRoundedRect(vg, inset, 6.0f, theme().accentBColour(204), 1.2f);
    drawSpacedText(vg, rect.x + rect.w / 2.0f, rect.y + rect.h / 2.0f + 0.5f, progressPercentText(fraction), 15.0f,
                   theme().brightText(), 0.6f, AlignCentre, fontRajdhani);
}

UiRect ViewPainter::drawPopover(float anchorX, bool alignRight, float width, float height, float y)
{
    const UiRect r{alignRight ? anchorX - width : anchorX, y, width, height};
    nvgBeginPath(vg);
    nvgRect(vg, r.x - 30.0f, r.y - 20.0f, r.w + 60.0f, r.h + 50.0f);
    nvgFillPaint(vg, nvgBoxGradient(vg, r.x, r.y + 8.0f, r.w, r.h, 10.0f, 24.0f, theme().colour(ThemeRole::PopoverShadow), theme().colour(ThemeRole::ShadowEnd)));
    nvgFill(vg);

    pathRoundedRect(vg, r, 10.0f);
    nvgFillPaint(vg, nvgLinearGradient(vg, r.x, r.y, r.x, r.y + r.h, theme().colour(ThemeRole::WindowPanelTop), theme().colour(ThemeRole::WindowPanelBottom)));
    nvgFill(vg);
    nvgStrokeColor(vg, theme().accentBDimColour());
    nvgStrokeWidth(vg, 1.0f);
    nvgStroke(vg);
    addZone(r.x, r.y, r.w, r.h, ZoneKind::PopoverBody, 0, true);
    return r;
}

void ViewPainter::drawPanelHeader(const UiRect& rect, const std::string& title, const std::string& subtitle)
{
    const float titleWidth = drawSpacedText(vg, rect.x + 12.0f, rect.y + 20.0f, upperCaseUtf8(title), 9.0f,
                                            theme().brightText(), 1.8f, AlignLeft, fontMichroma);
    const float closeLeftGap = drawSmallButtonLeftOf(rect.x + rect.w - 10.0f, rect.y + 20.0f, tr("Close") + " \xC3\x97",
                                                     ZoneKind::ClosePanel, 0, false, true);
    const float subtitleX = rect.x + 24.0f + titleWidth;
    if (!subtitle.empty())
        drawFittedText(vg, subtitleX, rect.y + 20.0f, subtitle, 9.0f, closeLeftGap - subtitleX - 8.0f, theme().dimText(), 0.2f,
                   AlignLeft, fontSaira);
}

void ViewPainter::drawPanelFooter(const UiRect& rect, float y, const std::string& hint)
{
    const UiRect button{rect.x + rect.w - 10.0f - 84.0f, y, 84.0f, 28.0f};
    const bool hover = hovered(button.x, button.y, button.w, button.h);
    drawButtonFace(vg, theme(), button, tr("Done"), true, hover, ButtonNormal, true);
    addZone(button.x, button.y, button.w, button.h, ZoneKind::ClosePanel, 0, true);
    drawTextBlock(vg, {rect.x + 12.0f, y + 2.0f, button.x - rect.x - 24.0f, 0.0f}, hint, 8.5f, theme().dimText(), 1.2f);
}
