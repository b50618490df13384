/*
 * Paints the window's background and frame, then the top bar, both over one PaintContext.
 * paintWindowFrame fills the whole window and draws a rounded panel inset 8 px with a vertical
 * gradient. paintTopBar draws the logo and the two words of the word mark from the left. It then
 * lays out buttons from the right edge leftwards, keeping a running right edge that each button
 * moves left by its width plus 8 px. Everything in the bar, including its zones, is skipped when
 * the 78 px strip lies outside the paint's clip.
 */
#include "ui/TopBar.h"

#include "ui/AboutOverlay.h"
#include "ui/ColourTheme.h"
#include "ui/PaintContext.h"
#include "ui/TextDrawing.h"
#include "ui/ViewPainter.h"
#include "ui/WidgetKit.h"

void paintWindowFrame(const PaintContext& pc, float W, float H)
{
    // 2. Background and 3. frame.
    fillRect(pc.vg, 0.0f, 0.0f, W, H, pc.theme.colour(ThemeRole::WindowBackground));
    // The one path is filled and then stroked: a 10 px radius panel inset 8 px from each window
    // edge.
    pathRoundedRect(pc.vg, {8.0f, 8.0f, W - 16.0f, H - 16.0f}, 10.0f);
    // The gradient runs from the panel's top edge (y 8) to its bottom edge (H - 8), so its end
    // colours meet the panel's edges at any height.
    nvgFillPaint(pc.vg, nvgLinearGradient(pc.vg, 0.0f, 8.0f, 0.0f, H - 8.0f, pc.theme.colour(ThemeRole::WindowPanelTop),
                                          pc.theme.colour(ThemeRole::WindowPanelBottom)));
    nvgFill(pc.vg);
    nvgStrokeColor(pc.vg, pc.theme.colour(ThemeRole::WindowPanelBorder));
    nvgStrokeWidth(pc.vg, 1.0f);
    nvgStroke(pc.vg);
}

void paintTopBar(const PaintContext& pc, float W)
{
    // Dereferenced without a check, so the context must carry a state.
    const ViewState& s = *pc.state;
    // 4. Top bar: logo and word mark, then the buttons from the right.
    if (pc.inClip({0.0f, 0.0f, W, 78.0f})) {
        drawLogoIcon(pc.vg, 24.0f, 44.0f, 26.0f, pc.theme.brightText(), pc.theme.accentColour());
        // The returned width of the first word places the second word 12 px after it.
        const float pluginWidth = drawSpacedText(pc.vg, 70.09375f, 44.5f, "PLUGIN", 17.0f, pc.theme.brightText(), 2.4f,
                                                 AlignLeft, fontMichroma);
        const float kelvaneX = 70.09375f + pluginWidth + 12.0f;
        const float kelvaneWidth = drawSpacedText(pc.vg, kelvaneX, 44.5f, "KELVANE", 17.0f, pc.theme.secondaryText(),
                                                  2.4f, AlignLeft, fontMichroma);
        // The logo zone starts at x 20, and its width puts its right edge 4 px past the end of the
        // second word.
        pc.addZone(20.0f, 26.0f, kelvaneX + kelvaneWidth - 16.0f, 36.0f, ZoneKind::Logo, 0, true);

        // drawSettingsButton returns its left edge minus 8 px, which becomes the right edge of the
        // next button.
        float right = drawSettingsButton(pc, W - 24.0f, 22.0f, 44.0f);
        {
            const std::string label = pc.trLabel("Show Plugin");
            const float w = buttonWidth(pc, label, 180.0f);
            drawButton(pc, right - w, 22.0f, w, 44.0f, label, ZoneKind::ShowPlugin, false, s.hasPluginStage,
                       ButtonNormal, 0);
            right -= w + 8.0f;
        }
        {
            const std::string label = pc.trLabel("Scan");
            const float w = buttonWidth(pc, label, 130.0f);
            // A non-negative scanFraction shows a progress bar in the button's place; its zone is
            // registered disabled, so zoneAt yields null over it.
            if (s.scanFraction >= 0.0f) {
                drawProgressBar(pc, {right - w, 22.0f, w, 44.0f}, s.scanFraction);
                pc.addZone(right - w, 22.0f, w, 44.0f, ZoneKind::Scan, 0, false);
            } else {
                drawButton(pc, right - w, 22.0f, w, 44.0f, label, ZoneKind::Scan, false, !s.busy, ButtonNormal, 0);
            }
            right -= w + 8.0f;
        }
        {
            const std::string label = pc.trLabel("Audio I/O");
            const float w = buttonWidth(pc, label, 160.0f);
            drawButton(pc, right - w, 22.0f, w, 44.0f, label, ZoneKind::AudioIo, s.openPanel == PanelKind::AudioIo,
                       !s.busy, ButtonNormal, 0);
            // This is set only when the bar is in the clip; otherwise the record keeps the
            // rectangle of an earlier paint.
            pc.record.audioButtonRect = {right - w, 22.0f, w, 44.0f};
        }

        // 5. Separator.
        drawSeparator(pc.vg, pc.theme, 9.0f, W - 9.0f, 74.0f);
    }
}
