/*
 * Paints the two bottom bands of the main window, each only when the clip rectangle touches its
 * band. The bottom row sets the live lamp and three buttons from left to right, each button
 * starting 8 px after the one before ends. The space to their right becomes the progress area. The
 * footer right-aligns the version, then the maker text and logo to its left, and fits the status
 * text into the gap between the fixed label and the logo.
 */
#include "ui/BottomRow.h"

#include "ui/AboutOverlay.h"
#include "ui/ColourTheme.h"
#include "ui/PaintContext.h"
#include "ui/TextDrawing.h"
#include "ui/ViewPainter.h"
#include "ui/WidgetKit.h"

void paintBottomRow(const PaintContext& pc, float W, float H)
{
    // Both functions dereference pc.state without a check, so a state must be set before painting.
    const ViewState& s = *pc.state;
    // 14. Bottom row.
    if (pc.inClip({0.0f, H - 106.0f, W, 46.0f})) {
        const float B = H - 102.0f;
        const NVGcolor live = s.liveActive ? pc.theme.accentColour() : pc.theme.colour(ThemeRole::InactiveMark);
        drawGlowDot(pc.vg, 30.0f, B + 18.0f, 5.0f, live, s.liveActive);
        const float liveWidth =
            drawSpacedText(pc.vg, 42.0f, B + 18.5f, "LIVE", 11.0f, s.liveActive ? live : pc.theme.disabledText(), 1.4f,
                           AlignLeft, fontMichroma);
        // The first button starts 18 px after the LIVE text, which itself starts at 42, so a
        // longer label pushes every button right.
        float x = liveWidth + 60.0f;
        x = drawButton(pc, x, B, 150.0f, 36.0f, pc.trLabel("Export CSV"), ZoneKind::ExportCsv, false, s.canExport,
                       ButtonNormal, 0) +
            8.0f;
        x = drawButton(pc, x, B, 220.0f, 36.0f, pc.trLabel("Store as Reference"), ZoneKind::StoreReference, false,
                       s.canStore, ButtonNormal, 0) +
            8.0f;
        x = drawButton(pc, x, B, 196.0f, 36.0f, pc.trLabel("Load Reference\xE2\x80\xA6"), ZoneKind::LoadReference,
                       false, !s.busy, ButtonNormal, 0);
        // Only a paint that rebuilds the record stores the progress rectangle. It runs from 20 px
        // after the last button to 24 px short of the window edge, the same width the progress
        // text is fitted into.
        if (!pc.keepsRecord())
            pc.record.progressRect = {x + 20.0f, B, W - 24.0f - (x + 20.0f), 36.0f};
        if (!s.progressText.empty())
            drawFittedText(pc.vg, W - 24.0f, B + 18.5f, s.progressText, 12.0f, W - 24.0f - (x + 20.0f),
                           pc.theme.accentColour(), 0.4f, AlignRight, fontSaira);
    }
}

void paintFooter(const PaintContext& pc, float W, float H)
{
    const ViewState& s = *pc.state;
    // 15. Footer.
    if (pc.inClip({0.0f, H - 50.0f, W, 50.0f})) {
        drawSeparator(pc.vg, pc.theme, 9.0f, W - 9.0f, H - 46.0f);
        const float F = H - 27.0f;
        const float isoWidth = drawSpacedText(pc.vg, 24.0f, F, "ISO 3382 \xC2\xB7 IMPULSE \xC2\xB7 STEPPED SINE", 7.5f,
                                              pc.theme.fineDimText(), 1.6f, AlignLeft, fontMichroma);
        const float versionWidth = drawSpacedText(pc.vg, W - 24.0f, F, s.versionText, 7.5f,
                                                  pc.theme.fineText(pc.theme.disabledText()), 1.6f, AlignRight,
                                                  fontMichroma);
        const float makerRight = W - 24.0f - versionWidth - 10.0f;
        const float makerWidth = drawSpacedText(pc.vg, makerRight, F, "TARNEL AUDIO", 7.5f,
                                                pc.theme.fineText(pc.theme.secondaryText()), 0.9f, AlignRight,
                                                fontMichroma);
        const float makerX = makerRight - makerWidth;
        // 13.578125 is the logo's width at size 11 (11 × 79/64), so the icon ends 7 px left of the
        // maker text.
        drawLogoIcon(pc.vg, makerX - 13.578125f - 7.0f, F, 11.0f, pc.theme.secondaryText(), pc.theme.accentColour(219));
        const float statusX = 24.0f + isoWidth + 28.0f;
        // The status text is fitted between 28 px after the fixed label and 30 px left of the
        // logo's left edge.
        if (!s.statusText.empty())
            drawFittedText(pc.vg, statusX, F, s.statusText, 9.0f, (makerX - 13.578125f - 30.0f) - statusX,
                           pc.theme.smallText(pc.theme.secondaryText()), 0.3f, AlignLeft, fontSaira);
    }
}
