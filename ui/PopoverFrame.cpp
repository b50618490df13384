/*
 * Paints the frame the panels share. drawPopover draws a soft shadow and a rounded gradient panel,
 * registers the panel's body zone and returns its rectangle. drawPanelHeader and drawPanelFooter
 * then place the title, subtitle, Close button, hint and Done button inside that rectangle, so
 * drawPopover is called first.
 */
#include "ui/PopoverFrame.h"

#include "ui/ColourTheme.h"
#include "ui/PaintContext.h"
#include "ui/TextDrawing.h"
#include "ui/ViewPainter.h"
#include "ui/WidgetKit.h"

UiRect drawPopover(const PaintContext& pc, float anchorX, bool alignRight, float width, float height, float y)
{
    // With alignRight, anchorX is the right edge and the panel extends leftwards.
    const UiRect r{alignRight ? anchorX - width : anchorX, y, width, height};
    nvgBeginPath(pc.vg);
    // The shadow area reaches 30 px past each side, 20 px above and 30 px below. The box gradient
    // is shifted 8 px down, with radius 10 and feather 24, so the shadow falls mostly under the
    // panel.
    nvgRect(pc.vg, r.x - 30.0f, r.y - 20.0f, r.w + 60.0f, r.h + 50.0f);
    nvgFillPaint(pc.vg,
                 nvgBoxGradient(pc.vg, r.x, r.y + 8.0f, r.w, r.h, 10.0f, 24.0f,
                                pc.theme.colour(ThemeRole::PopoverShadow), pc.theme.colour(ThemeRole::ShadowEnd)));
    nvgFill(pc.vg);

    pathRoundedRect(pc.vg, r, 10.0f);
    nvgFillPaint(pc.vg, nvgLinearGradient(pc.vg, r.x, r.y, r.x, r.y + r.h, pc.theme.colour(ThemeRole::WindowPanelTop),
                                          pc.theme.colour(ThemeRole::WindowPanelBottom)));
    nvgFill(pc.vg);
    nvgStrokeColor(pc.vg, pc.theme.accentBDimColour());
    nvgStrokeWidth(pc.vg, 1.0f);
    nvgStroke(pc.vg);
    // The body zone is added before the header and footer register their buttons inside it.
    pc.addZone(r.x, r.y, r.w, r.h, ZoneKind::PopoverBody, 0, true);
    return r;
}

void drawPanelHeader(const PaintContext& pc, const UiRect& rect, const std::string& title, const std::string& subtitle)
{
    const float titleWidth = drawSpacedText(pc.vg, rect.x + 12.0f, rect.y + 20.0f, upperCaseUtf8(title), 9.0f,
                                            pc.theme.brightText(), 1.8f, AlignLeft, fontMichroma);
    // The Close button is right-aligned 10 px from the panel's edge; its returned left x bounds
    // the subtitle.
    const float closeLeftGap =
        drawSmallButtonLeftOf(pc, rect.x + rect.w - 10.0f, rect.y + 20.0f, pc.tr("Close") + " \xC3\x97",
                              ZoneKind::ClosePanel, 0, false, true);
    // The title starts 12 px in, so this leaves a 12 px gap after it. The subtitle is fitted to
    // end 8 px before the Close button.
    const float subtitleX = rect.x + 24.0f + titleWidth;
    if (!subtitle.empty())
        drawFittedText(pc.vg, subtitleX, rect.y + 20.0f, subtitle, 9.0f, closeLeftGap - subtitleX - 8.0f,
                       pc.theme.smallDimText(), 0.2f, AlignLeft, fontSaira);
}

void drawPanelFooter(const PaintContext& pc, const UiRect& rect, float y, const std::string& hint)
{
    // Done is 84 by 28 px, 10 px from the right edge. The hint wraps in the width from 12 px in to
    // 12 px before the button.
    const UiRect button{rect.x + rect.w - 10.0f - 84.0f, y, 84.0f, 28.0f};
    const bool hover = pc.hovered(button.x, button.y, button.w, button.h);
    drawButtonFace(pc.vg, pc.theme, button, pc.tr("Done"), true, hover, ButtonNormal, true);
    pc.addZone(button.x, button.y, button.w, button.h, ZoneKind::ClosePanel, 0, true);
    drawTextBlock(pc.vg, {rect.x + 12.0f, y + 2.0f, button.x - rect.x - 24.0f, 0.0f}, hint, 8.5f, pc.theme.smallDimText(),
                  1.2f);
}
