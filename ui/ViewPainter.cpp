// The main window painted part by part, top to bottom, then the open panel and what lies over
// everything; the record of the last paint and the queries on it.
#include "ui/ViewPainter.h"

#include "ui/AboutOverlay.h"
#include "ui/AudioPanel.h"
#include "ui/BottomRow.h"
#include "ui/BrowserPainter.h"
#include "ui/ChainCards.h"
#include "ui/ChainPanel.h"
#include "ui/ControlRow.h"
#include "ui/LevelToneControls.h"
#include "ui/NotesBox.h"
#include "ui/PaintContext.h"
#include "ui/PlotArea.h"
#include "ui/ReferencesPanel.h"
#include "ui/Tooltips.h"
#include "ui/TopBar.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

void paintOpenPanel(const PaintContext& pc)
{
    const ViewState& s = *pc.state;
    // 16. The open panel.
    switch (s.openPanel) {
    case PanelKind::ChainA:
        paintChainPanel(pc, pc.record.chainCardARect.x, false, "A", s.chainA);
        break;
    case PanelKind::ChainB:
        paintChainPanel(pc, pc.record.chainCardBRect.right(), true, "B", s.chainB);
        break;
    case PanelKind::References:
        paintReferencesPanel(pc);
        break;
    case PanelKind::AudioIo:
        paintAudioPanel(pc);
        break;
    default:
        break;
    }
}

void paintOverlays(const PaintContext& pc, float W, float H)
{
    const ViewState& s = *pc.state;
    // 17. Browser, 18. tooltip, 19. About overlay.
    if (s.browser.open)
        paintBrowser(pc, s.browser, W, H, !s.busy);
    if (s.tooltipsOn && s.openPanel == PanelKind::None && !s.browser.open && !s.aboutOpen && !s.popupMenuOpen)
        drawTooltip(pc, W, H);
    if (s.aboutOpen)
        paintAboutOverlay(pc, W, H);
}

} // namespace

const HitZone* ViewPainter::zoneAt(float x, float y) const
{
    for (auto it = hitZones.rbegin(); it != hitZones.rend(); ++it)
        if (it->contains(x, y))
            return it->enabled ? &*it : nullptr;
    return nullptr;
}

int ViewPainter::nearestChainRow(float y) const
{
    int best = -1;
    float bestDistance = 0.0f;
    for (const HitZone& zone : hitZones) {
        if (zone.kind != ZoneKind::ChainRow)
            continue;
        const float distance = std::fabs(zone.y + zone.h / 2.0f - y);
        if (best < 0 || distance < bestDistance) {
            best = zone.index;
            bestDistance = distance;
        }
    }
    return best;
}

void ViewPainter::paintMainWindow(NVGcontext* ctx, float W, float H, const ViewState& s)
{
    paintWindow(PaintContext(ctx, s, *this), W, H);
}

void ViewPainter::paintMainWindowPart(NVGcontext* ctx, float W, float H, const ViewState& s, const UiRect& part)
{
    paintWindow(PaintContext(ctx, s, *this, &part), W, H);
}

void ViewPainter::paintWindow(const PaintContext& pc, float W, float H)
{
    // 1. Reset (a partial paint keeps the last full paint's record).
    if (!pc.keepsRecord()) {
        hitZones.clear();
        legendZones.clear();
        hoverRects.clear();
        readoutRects.clear();
        paintedW = W;
        paintedH = H;
        notesMaxScroll = 0.0f;
    }
    tooltipDrawn = false;
    state = pc.state;

    // Then the window from top to bottom, the open panel and what lies over everything; each step
    // registers its zones in this order.
    paintWindowFrame(pc, W, H);
    paintTopBar(pc, W);
    paintChainCards(pc, W);
    const float T = paintControlRow(pc, W);
    paintPlotArea(pc, W, H, T);
    paintNotesBox(pc, W, H);
    paintLevelToneRow(pc, W, H);
    paintBottomRow(pc, W, H);
    paintFooter(pc, W, H);
    paintOpenPanel(pc);
    paintOverlays(pc, W, H);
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
