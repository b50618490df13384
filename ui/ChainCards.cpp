/*
 * Draws the two chain cards under the top bar and the headlines below them, and builds the card
 * and headline texts. paintChainCards stores both card rectangles before the clip test, because
 * other popovers are placed under card A's bottom. The right card shows chain B or, in reference
 * mode, the selected reference and the count. It is active only in A-and-B or reference mode.
 * chainTitle merges open and closed stages into chain order.
 */
#include "ui/ChainCards.h"

#include "ui/ChainPanel.h"
#include "ui/ColourTheme.h"
#include "ui/PaintContext.h"
#include "ui/TextDrawing.h"
#include "ui/ViewPainter.h"
#include "ui/WidgetKit.h"

#include <algorithm>

void paintChainCards(const PaintContext& pc, float W)
{
    const ViewState& s = *pc.state;
    // 6. Chain cards.
    pc.record.chainCardARect = {24.0f, 84.0f, W / 2.0f - 30.0f, 51.0f};
    pc.record.chainCardBRect = {W / 2.0f + 6.0f, 84.0f, W / 2.0f - 30.0f, 51.0f};
    if (pc.inClip({0.0f, 80.0f, W, 80.0f})) {
        drawChainCard(pc, pc.record.chainCardARect, "A", pc.theme.accentColour(), chainTitle(pc, s.chainA.rows, s.chainA.closed),
                      chainSummary(pc, s.chainA.rows, s.chainA.closed), s.openPanel == PanelKind::ChainA, true, ZoneKind::ChainCardA);
        if (s.viewMode == CompareMode::AAndReference) {
            // If several references are selected, the last one in the list names the card.
            std::string title = pc.tr("No reference stored");
            for (const ReferenceRow& row : s.references)
                if (row.selected)
                    title = row.name;
            const std::string summary = std::to_string(s.references.size()) + " " +
                                        pc.tr(s.references.size() == 1 ? "reference" : "references");
            drawChainCard(pc, pc.record.chainCardBRect, "R", pc.theme.paletteColour(2), title, summary,
                          s.openPanel == PanelKind::References, true, ZoneKind::ChainCardB);
        } else {
            drawChainCard(pc, pc.record.chainCardBRect, "B", pc.theme.accentBColour(), chainTitle(pc, s.chainB.rows, s.chainB.closed),
                          chainSummary(pc, s.chainB.rows, s.chainB.closed), s.openPanel == PanelKind::ChainB,
                          s.viewMode == CompareMode::AAndB, ZoneKind::ChainCardB);
        }

        // 7. Headlines.
        drawFittedText(pc.vg, pc.record.chainCardARect.x + 2.0f, 149.0f, chainHeadline(pc, "A", s.chainA), 11.25f,
                       pc.record.chainCardARect.w, pc.theme.accentColour(), 1.2f, AlignLeft, fontMichroma);
        // Only A-and-B mode draws a headline under the right card.
        if (s.viewMode == CompareMode::AAndB)
            drawFittedText(pc.vg, pc.record.chainCardBRect.x + 2.0f, 149.0f, chainHeadline(pc, "B", s.chainB), 11.25f,
                           pc.record.chainCardBRect.w, pc.theme.accentBColour(), 1.2f, AlignLeft, fontMichroma);
    }
}

void drawChainCard(const PaintContext& pc, const UiRect& r, const std::string& letter, NVGcolor badgeColour,
                   const std::string& title, const std::string& summary, bool selected, bool active, ZoneKind kind)
{
    const bool hover = pc.hovered(r.x, r.y, r.w, r.h);
    const UiRect body{r.x + 0.75f, r.y + 0.75f, r.w - 1.5f, r.h - 1.5f};
    fillRoundedRect(
        pc.vg, body, 6.0f,
        selected ? pc.theme.accentBDarkColour()
                 : (hover ? pc.theme.colour(ThemeRole::ControlHoverFill) : pc.theme.colour(ThemeRole::ControlFill)));
    strokeRoundedRect(pc.vg, body, 6.0f,
                      (selected || hover) ? pc.theme.accentBColour(204) : pc.theme.colour(ThemeRole::ControlBorder),
                      1.2f);

    // u scales the badge, letter, summary and chevron by the card height against a 34 px base,
    // never below 1. The 51 px cards give u = 1.5.
    const float u = std::max(r.h / 34.0f, 1.0f);
    const float m = active ? 1.0f : 0.35f;
    const float cy = r.y + r.h / 2.0f;
    fillRoundedRect(pc.vg, {r.x + 8.0f * u, cy - 10.0f * u, 20.0f * u, 20.0f * u}, 4.0f * u,
                    scaleAlpha(badgeColour, m));
    // An inactive card fades its badge and chevron; its texts stay at 3:1 (the letter in the bright
    // text on the faded badge, title and summary in the disabled-label grey).
    drawSpacedText(pc.vg, r.x + 18.0f * u, cy + 0.5f, letter, 8.0f * u,
                   active ? pc.theme.colour(ThemeRole::TextOnAccent) : pc.theme.brightText(), 0.0f, AlignCentre,
                   fontMichroma);

    const std::string upper = upperCaseUtf8(summary);
    // The summary width S is measured first, so the summary ends 28·u px from the right edge and
    // the title is fitted into the space left of it.
    const float S = spacedTextWidth(pc.vg, upper, 7.0f * u, 1.0f, fontMichroma);
    drawSpacedText(pc.vg, r.x + r.w - 28.0f * u - S, cy + 0.5f, upper, 7.0f * u,
                   active ? pc.theme.dimText() : pc.theme.disabledText(), 1.0f, AlignLeft, fontMichroma);

    nvgSave(pc.vg);
    // The chevron is drawn at the origin after translate and scale, so its fixed geometry grows
    // with u. Save and restore keep the transform from reaching later drawing.
    nvgTranslate(pc.vg, r.x + r.w - 14.0f * u, cy);
    nvgScale(pc.vg, u, u);
    drawChevron(pc.vg, 0.0f, 0.0f, selected, scaleAlpha(pc.theme.accentBColour(), m));
    nvgRestore(pc.vg);

    drawFittedText(pc.vg, r.x + 36.0f * u, cy + 0.5f, title, 10.0f * u, r.w - 36.0f * u - S - 40.0f * u,
                   active ? pc.theme.brightText() : pc.theme.disabledText(), 0.1f, AlignLeft, fontSaira);
    // The card's zone is disabled while the state is busy; a null state counts as not busy.
    pc.addZone(r.x, r.y, r.w, r.h, kind, 0, !(pc.state && pc.state->busy));
}

std::string chainTitle(const PaintContext& pc, const std::vector<StageRow>& rows,
                       const std::vector<ClosedStageRow>& closed)
{
    if (rows.empty() && closed.empty())
        return pc.tr("Empty");
    // The stages in the order of the chain: a closed one at its place, marked, the open ones around it.
    std::vector<ClosedStageRow> shut = closed;
    // The copy is sorted by position; stable_sort keeps closed stages with equal positions in
    // their given order.
    std::stable_sort(shut.begin(), shut.end(),
                     [](const ClosedStageRow& a, const ClosedStageRow& b) { return a.position < b.position; });
    std::string title;
    std::size_t open = 0, next = 0;
    for (std::size_t place = 0; place < rows.size() + shut.size(); ++place) {
        if (place > 0)
            title += " \xE2\x86\x92 ";
        // A closed stage is placed once its position is reached or once the open stages run out;
        // otherwise the next open stage comes. Open X and Y with a closed Z at position 1 give X,
        // Z (closed), Y.
        if (next < shut.size() && (shut[next].position <= place || open >= rows.size())) {
            title += shut[next].name + " " + pc.tr("(closed)");
            ++next;
        } else {
            title += rows[open].isHardware ? "HW: " + rows[open].name : rows[open].name;
            ++open;
        }
    }
    return title;
}

std::string chainSummary(const PaintContext& pc, const std::vector<StageRow>& rows,
                         const std::vector<ClosedStageRow>& closed)
{
    std::string summary = std::to_string(rows.size()) + " " + pc.tr(rows.size() == 1 ? "plugin" : "plugins");
    // Only open stages count toward the muted total; closed stages are reported separately.
    const auto muted = std::count_if(rows.begin(), rows.end(), [](const StageRow& row) { return row.muted; });
    if (muted > 0)
        summary += " \xC2\xB7 " + (muted == 1 ? pc.tr("1 muted") : std::to_string(muted) + " " + pc.tr("muted"));
    if (!closed.empty())
        summary += " \xC2\xB7 " +
                   (closed.size() == 1 ? pc.tr("1 closed") : std::to_string(closed.size()) + " " + pc.tr("closed"));
    return summary;
}

std::string chainHeadline(const PaintContext& pc, const std::string& letter, const ChainView& chain)
{
    // The chain length is shown against 8, the same limit at which the chain panel disables its
    // Add buttons.
    std::string text = letter + ": " + std::to_string(chain.rows.size()) + " / 8 \xC2\xB7 " + pc.tr("latency") + " " +
                       chain.latencyText;
    if (!chain.precisionText.empty())
        text += " \xC2\xB7 " + chain.precisionText;
    if (!chain.layoutText.empty())
        text += " \xC2\xB7 " + pc.tr(chain.layoutText);
    return upperCaseUtf8(text);
}
