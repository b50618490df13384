/*
 * Draws the About modal: a seven-bar logo, product names, version and build lines, a maker link
 * that reacts to hover between two inset rules, licence lines and a close hint. paintAboutOverlay
 * picks one scale that fits a fixed logical design to the window. It lays the panel out in those
 * logical units and draws inside nvgSave/nvgRestore so the scale does not leak into later
 * painting. It registers a full-window About zone (index 0) and the link zone (index 1) in window
 * pixels, and tests hover by dividing the hover position by the same scale.
 */
#include "ui/AboutOverlay.h"

#include "app/ZoneKind.h"
#include "ui/ColourTheme.h"
#include "ui/PaintContext.h"
#include "ui/TextDrawing.h"
#include "ui/ViewPainter.h"
#include "ui/WidgetKit.h"

#include "report/Texts.h"

#include <algorithm>
#include <cmath>

void drawLogoIcon(NVGcontext* ctx, float x, float centreY, float size, NVGcolor colour, NVGcolor accentColour)
{
    // u is one 64th of size, so the bars are 7u wide on a 12u pitch; bars 2 and 4, the two
    // tallest, take the accent colour.
    const float u = size / 64.0f;
    static const float heights[7] = {22.4f, 38.4f, 57.6f, 35.2f, 64.0f, 44.8f, 25.6f};
    for (int i = 0; i < 7; ++i) {
        const float h = u * heights[i];
        fillRoundedRect(ctx, {x + 12.0f * u * static_cast<float>(i), centreY - h / 2.0f, 7.0f * u, h}, 3.5f * u,
                        (i == 2 || i == 4) ? accentColour : colour);
    }
}

void drawLogoBlock(NVGcontext* ctx, const ColourTheme& theme, const UiRect& panel)
{
    drawLogoIcon(ctx, panel.x + 40.0f, panel.y + 56.0f, 40.0f, theme.brightText(), theme.accentColour());
    // 49.375 is the icon's width at size 40 (6 × 12u + 7u = 79u, 79 × 40 / 64), so the title
    // starts 18 units past the icon.
    const float left = panel.x + 40.0f + 49.375f + 18.0f;
    // drawSpacedText returns the drawn width, which places the second word 16 units after the
    // first.
    const float first = drawSpacedText(ctx, left, panel.y + 56.5f, "TN PLUGIN", 26.0f, theme.brightText(), 3.4f,
                                       AlignLeft, fontMichroma);
    drawSpacedText(ctx, left + first + 16.0f, panel.y + 56.5f, "KELVANE", 26.0f, theme.secondaryText(), 3.4f, AlignLeft,
                   fontMichroma);
    drawSpacedText(ctx, left, panel.y + 94.0f, "PLUGIN & HARDWARE ANALYSIS", 14.0f, theme.dimText(), 3.2f, AlignLeft,
                   fontSaira);
}

void drawInsetRule(NVGcontext* ctx, const ColourTheme& theme, const UiRect& panel, float y)
{
    fillRect(ctx, panel.x + 40.0f, y, panel.w - 80.0f, 1.5f, theme.colour(ThemeRole::AboutRule));
}

float drawLink(NVGcontext* ctx, const ColourTheme& theme, float x, float y, const std::string& text, bool hovered,
               float size, int align)
{
    // Hover raises the link's alpha from 205 to 255; because x is the alignment anchor, the
    // underline's left edge is worked out from the returned width.
    const float w =
        drawSpacedText(ctx, x, y, text, size, theme.accentBColour(hovered ? 255 : 205), 0.6f, align, fontSaira);
    if (hovered) {
        float left = x;
        if (align == AlignCentre)
            left = x - w / 2.0f;
        else if (align == AlignRight)
            left = x - w;
        fillRect(ctx, left, y + 0.9f * size, w, 1.5f, theme.accentBColour(160));
    }
    return w;
}

float aboutScale(float w, float h)
{
    // Fits a 900 × 790 design into 94% of the tighter axis, never below 0.6; e.g. 1440 × 960 gives
    // min(1.504, 1.142) = 1.142.
    return std::max(0.6f, std::min(w * 0.94f / 900.0f, h * 0.94f / 790.0f));
}

UiRect aboutPanelRect(float logicalW, float logicalH)
{
    // The panel is 900 wide or the logical width less 24, whichever is smaller, always 500 high,
    // centred and rounded to whole units.
    const float p = std::min(logicalW - 24.0f, 900.0f);
    return {std::round((logicalW - p) / 2.0f), std::round((logicalH - 500.0f) / 2.0f), p, 500.0f};
}

void drawAboutContent(NVGcontext* ctx, const ColourTheme& theme, float w, float h, const AboutInfo& about,
                      bool linkHovered)
{
    const tarnel::Language language = about.language;
    const auto tr = [&](const std::string& english) { return tarnel::translateText(english, language); };
    const UiRect panel = aboutPanelRect(w, h);
    const float E = panel.x, F = panel.y, P = panel.w;
    drawBackdrop(ctx, theme, w, h);
    drawModalPanel(ctx, theme, panel);
    drawLogoBlock(ctx, theme, panel);
    drawSpacedText(ctx, E + 40.0f, F + 136.0f, tr("Version") + " " + about.versionText, 20.0f, theme.normalText(), 0.8f,
                   AlignLeft, fontSaira);
    if (!about.buildDate.empty())
        drawSpacedText(ctx, E + P - 40.0f, F + 136.0f, tr("Build") + " " + about.buildDate, 17.0f, theme.dimText(),
                       0.6f, AlignRight, fontSaira);
    drawLink(ctx, theme, E + 40.0f, F + 177.0f, makerWebAddress, linkHovered, 20.0f, AlignLeft);
    drawInsetRule(ctx, theme, panel, F + 206.0f);
    drawInsetRule(ctx, theme, panel, F + 322.0f);
    drawFittedText(ctx, E + 40.0f, F + 396.0f,
                   tr("Application for") + " " + about.osName + ", " + tr("hosts VST3 plug-ins"), 18.0f, P - 80.0f,
                   theme.secondaryText(), 0.3f, AlignLeft, fontSaira);
    drawFittedText(ctx, E + 40.0f, F + 428.0f, "VST PlugIn Technology by Steinberg Media Technologies GmbH", 16.0f,
                   P - 80.0f, theme.dimText(), 0.3f, AlignLeft, fontSaira);
    drawFittedText(ctx, E + 40.0f, F + 460.0f, "VST is a registered trademark of Steinberg Media Technologies GmbH.",
                   16.0f, P - 80.0f, theme.dimText(), 0.3f, AlignLeft, fontSaira);
    // Anchored at the panel's right edge and 26 units below its 500-unit bottom, so the hint sits
    // outside the panel.
    drawSpacedText(ctx, E + P, F + 526.0f, tr("CLICK ANYWHERE TO CLOSE"), 15.0f, theme.dimText(), 3.0f, AlignRight,
                   fontSaira);
}

void paintAboutOverlay(const PaintContext& pc, float width, float height)
{
    pc.addZone(0.0f, 0.0f, width, height, ZoneKind::About, 0, true);
    const float s = aboutScale(width, height);
    const float lw = width / s, lh = height / s;
    const UiRect panel = aboutPanelRect(lw, lh);
    // The hover box spans logical y 160 to 194 around the link drawn at 177, and is 340 wide
    // whatever the link text's width.
    const UiRect link{panel.x + 40.0f, panel.y + 160.0f, 340.0f, 34.0f};
    // Without a view state nothing is hovered and a default AboutInfo is drawn.
    const bool linkHovered = pc.state && link.contains(pc.state->hoverX / s, pc.state->hoverY / s);
    nvgSave(pc.vg);
    nvgScale(pc.vg, s, s);
    drawAboutContent(pc.vg, pc.theme, lw, lh, pc.state ? pc.state->about : AboutInfo{}, linkHovered);
    nvgRestore(pc.vg);
    // The link zone is converted back to window pixels by multiplying by s.
    pc.addZone(s * link.x, s * link.y, 340.0f * s, 34.0f * s, ZoneKind::About, 1, true);
}
