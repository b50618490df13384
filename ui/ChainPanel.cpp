/*
 * Draws a chain's popover. Each open stage gets a 34 px row with grip, number, badges, name and
 * small buttons, and the expanded hardware stage gets an inline setup block. Closed-stage rows
 * follow, then the Add buttons and the footer. The popover height is computed up front from the
 * same 38 px pitch and 122 px block the drawing loop advances by, so the two must change together.
 * During a drag the target row is found from the zones just registered, then a drop bar and a
 * ghost row are drawn.
 */
#include "ui/ChainPanel.h"

#include "app/ZoneKind.h"
#include "ui/ColourTheme.h"
#include "ui/PaintContext.h"
#include "ui/PopoverFrame.h"
#include "ui/TextDrawing.h"
#include "ui/Utf8Text.h"
#include "ui/ViewPainter.h"
#include "ui/WidgetKit.h"

#include <algorithm>

// An open V, 9 px wide and 4.5 px tall, centred on (x, y), with its point up or down.
void drawChevron(NVGcontext* ctx, float x, float y, bool up, NVGcolor colour)
{
    nvgBeginPath(ctx);
    if (up) {
        nvgMoveTo(ctx, x - 4.5f, y + 2.0f);
        nvgLineTo(ctx, x, y - 2.5f);
        nvgLineTo(ctx, x + 4.5f, y + 2.0f);
    } else {
        nvgMoveTo(ctx, x - 4.5f, y - 2.0f);
        nvgLineTo(ctx, x, y + 2.5f);
        nvgLineTo(ctx, x + 4.5f, y - 2.0f);
    }
    nvgLineCap(ctx, NVG_ROUND);
    nvgLineJoin(ctx, NVG_ROUND);
    nvgStrokeColor(ctx, colour);
    nvgStrokeWidth(ctx, 1.6f);
    nvgStroke(ctx);
}

void paintChainPanel(const PaintContext& pc, float anchorX, bool alignRight, const std::string& letter,
                     const ChainView& chain)
{
    const bool busy = pc.state && pc.state->busy;
    const int expanded = pc.state ? pc.state->expandedStageRow : -1;
    // An empty chain reserves 34 px for its message. Otherwise each closed stage takes 38 px, and
    // each open stage 38 px plus 122 px if it is the expanded hardware stage. Two plug-ins and one
    // closed stage give 114, so the popover is 114 + 124 = 238 px tall.
    float rowBlock = 34.0f;
    if (!chain.rows.empty() || !chain.closed.empty()) {
        rowBlock = 38.0f * static_cast<float>(chain.closed.size());
        for (std::size_t i = 0; i < chain.rows.size(); ++i)
            rowBlock += 38.0f + ((chain.rows[i].isHardware && static_cast<int>(i) == expanded) ? 122.0f : 0.0f);
    }
    const UiRect P =
        drawPopover(pc, anchorX, alignRight, 560.0f, rowBlock + 124.0f, pc.record.chainCardARect.bottom() + 6.0f);
    drawPanelHeader(pc, P, pc.tr("Chain") + " " + letter,
                    std::to_string(chain.rows.size()) + " / 8 \xC2\xB7 " + pc.tr("latency") + " " + chain.latencyText +
                        " \xC2\xB7 " + pc.tr("processed top to bottom"));

    float S = P.y + 40.0f;
    if (chain.rows.empty() && chain.closed.empty()) {
        drawSpacedText(pc.vg, P.x + 14.0f, S + 17.0f, pc.tr("Empty: add a plugin or hardware insert."), 9.0f,
                       pc.theme.dimText(), 0.2f, AlignLeft, fontSaira);
        S += 34.0f;
    }
    const int dragRow = pc.state ? pc.state->dragRow : -1;
    const HitZone* draggedZone = nullptr;
    std::size_t draggedZoneIndex = 0;
    for (std::size_t i = 0; i < chain.rows.size(); ++i) {
        const StageRow& row = chain.rows[i];
        const int index = static_cast<int>(i);
        const float rx = P.x + 10.0f, rw = P.w - 20.0f, c = S + 17.0f;
        fillRoundedRect(pc.vg, {rx, S, rw, 34.0f}, 5.0f, pc.theme.colour(ThemeRole::ListRowFill));
        strokeRoundedRect(pc.vg, {rx + 0.5f, S + 0.5f, rw - 1.0f, 33.0f}, 5.0f,
                          pc.theme.colour(ThemeRole::ListRowBorder), 1.0f);
        const NVGcolor handle = index == dragRow ? pc.theme.colour(ThemeRole::InactiveMark) : pc.theme.dimText();
        // A grip of two columns by three rows of dots, dimmed on the row being dragged, like its
        // number.
        for (int k = 0; k < 2; ++k)
            for (int j = 0; j < 3; ++j) {
                nvgBeginPath(pc.vg);
                nvgCircle(pc.vg, rx + 10.0f + 4.0f * static_cast<float>(k), c - 4.0f + 4.0f * static_cast<float>(j),
                          1.2f);
                nvgFillColor(pc.vg, handle);
                nvgFill(pc.vg);
            }
        drawSpacedText(pc.vg, rx + 28.0f, c, std::to_string(i + 1), 10.0f, handle, 0.0f, AlignLeft, fontRajdhani);

        float x = rx + 44.0f;
        if (row.isHardware) {
            fillRoundedRect(pc.vg, {x, c - 8.0f, 26.0f, 16.0f}, 4.0f, pc.theme.accentBColour());
            drawSpacedText(pc.vg, x + 13.0f, c, "HW", 8.0f, pc.theme.colour(ThemeRole::TextOnAccent), 0.0f, AlignCentre,
                           fontMichroma);
            x += 32.0f;
        }
        if (!row.badge.empty()) {
            // The badge text MONO gets its own border colour; any other badge uses the secondary
            // accent.
            const bool mono = row.badge == "MONO";
            const float bw = spacedTextWidth(pc.vg, row.badge, 7.0f, 0.8f, fontMichroma) + 10.0f;
            strokeRoundedRect(pc.vg, {x + 0.5f, c - 7.5f, bw - 1.0f, 15.0f}, 3.0f,
                              mono ? pc.theme.colour(ThemeRole::MonoBadgeBorder) : pc.theme.accentBColour(180), 1.0f);
            drawSpacedText(pc.vg, x + bw / 2.0f, c, row.badge, 7.0f,
                           pc.theme.fineTextOn(mono ? pc.theme.dimText() : pc.theme.accentBColour(),
                                               pc.theme.colour(ThemeRole::ListRowFill)),
                           0.8f, AlignCentre, fontMichroma);
            x += bw + 6.0f;
        }

        // The row's zone goes before its buttons so that the buttons are hit first.
        pc.addZone(rx, S, rw, 34.0f, ZoneKind::ChainRow, index, !busy);
        // The zone's index is kept so it can be read again after later zones have been added.
        const std::size_t rowZone = pc.record.hitZones.size() - 1;
        float edge = rx + rw - 8.0f;
        // The buttons are placed right to left, each call returning the left edge for the next.
        // Hardware rows skip Replace.
        edge = drawSmallButtonLeftOf(pc, edge, c, pc.tr("Remove"), ZoneKind::ChainRemove, index, false, !busy);
        edge = drawSmallButtonLeftOf(pc, edge, c, pc.tr(row.isHardware ? "Setup" : "Edit"), ZoneKind::ChainEdit, index,
                                     row.isHardware && index == expanded, !(busy && row.isHardware));
        if (!row.isHardware)
            edge = drawSmallButtonLeftOf(pc, edge, c, pc.tr("Replace"), ZoneKind::ChainReplace, index, false, !busy);
        edge = drawSmallButtonLeftOf(pc, edge, c, pc.tr(row.muted ? "Muted" : "Mute"), ZoneKind::ChainMute, index,
                                     row.muted, !busy);
        const float muteLeft = edge + 6.0f;

        std::string name = row.name;
        if (row.isHardware) {
            name += " \xC2\xB7 " + row.sendText + " \xE2\x86\x92 " + row.returnText;
            if (!row.latencyCurrent)
                name += " \xC2\xB7 " + pc.tr("latency not measured");
        }
        const float maxWidth = muteLeft - x - 14.0f;
        // A muted stage's name is greyed and struck through, still readable.
        const NVGcolor grey =
            pc.theme.fineTextOn(pc.theme.disabledText(), pc.theme.colour(ThemeRole::ListRowFill));
        drawFittedText(pc.vg, x, c + 0.5f, name, 10.0f, maxWidth, row.muted ? grey : pc.theme.brightText(), 0.1f,
                       AlignLeft, fontSaira);
        if (row.muted) {
            // The strike line spans the name's measured width, capped at the fitted width and
            // never negative, so it stops where a shortened name ends.
            const float length =
                std::min(spacedTextWidth(pc.vg, name, 10.0f, 0.1f, fontSaira), std::max(maxWidth, 0.0f));
            fillRect(pc.vg, x, c, length, 1.0f, grey);
        }
        if (index == dragRow) {
            // Set only when a drawn row's index equals dragRow, so below dragRow is known to index
            // an existing row.
            draggedZone = &pc.record.hitZones[rowZone];
            draggedZoneIndex = rowZone;
        }

        S += 38.0f;
        if (row.isHardware && index == expanded) {
            drawInsertSetup(pc, {P.x + 30.0f, S, P.w - 40.0f, 118.0f}, row, index);
            S += 122.0f;
        }
    }

    // Drag feedback: the drop bar at the target row and the ghost of the dragged row.
    if (draggedZone && dragRow >= 0) {
        const HitZone dragged = pc.record.hitZones[draggedZoneIndex];
        // nearestChainRow works from the row zones registered above. The bar goes below the target
        // when dragging down and above it when dragging up, so dragging row 1 onto row 3 draws it
        // 1 px under row 3.
        const int target = pc.record.nearestChainRow(pc.state->dragY);
        for (const HitZone& zone : pc.record.hitZones) {
            if (zone.kind != ZoneKind::ChainRow || zone.index != target)
                continue;
            const float y = dragRow < target ? zone.y + zone.h + 1.0f : zone.y - 3.0f;
            fillRect(pc.vg, zone.x, y, zone.w, 2.0f, pc.theme.accentBColour());
            break;
        }
        // The ghost is centred on the pointer's y and keeps the dragged row's x and width.
        const UiRect ghost{dragged.x, pc.state->dragY - 17.0f, dragged.w, 34.0f};
        NVGcolor fill = pc.theme.accentBDarkColour();
        // Its alpha is scaled to 80 % so the rows beneath show through the ghost.
        fill.a *= 0.8f;
        fillRoundedRect(pc.vg, ghost, 5.0f, fill);
        strokeRoundedRect(pc.vg, ghost, 5.0f, pc.theme.accentBColour(), 1.0f);
        drawFittedText(pc.vg, ghost.x + 44.0f, pc.state->dragY, chain.rows[static_cast<std::size_t>(dragRow)].name,
                       10.0f, ghost.w - 60.0f, pc.theme.brightText(), 0.1f, AlignLeft, fontSaira);
    }

    // The stages kept closed, each named and marked, with what brings it back or takes it out.
    for (const ClosedStageRow& closed : chain.closed) {
        const float rx = P.x + 10.0f, rw = P.w - 20.0f, c = S + 17.0f;
        fillRoundedRect(pc.vg, {rx, S, rw, 34.0f}, 5.0f, pc.theme.colour(ThemeRole::InsetFill));
        strokeRoundedRect(pc.vg, {rx + 0.5f, S + 0.5f, rw - 1.0f, 33.0f}, 5.0f, pc.theme.dangerColour(), 1.0f);
        const std::string mark = upperCaseUtf8(pc.tr("Closed"));
        const float markWidth = spacedTextWidth(pc.vg, mark, 7.0f, 0.8f, fontMichroma) + 10.0f;
        strokeRoundedRect(pc.vg, {rx + 34.5f, c - 7.5f, markWidth - 1.0f, 15.0f}, 3.0f, pc.theme.dangerColour(), 1.0f);
        drawSpacedText(pc.vg, rx + 34.0f + markWidth / 2.0f, c, mark, 7.0f, pc.theme.smallText(pc.theme.dangerColour()), 0.8f, AlignCentre,
                       fontMichroma);
        float edge = rx + rw - 8.0f;
        // Closed stages use closed.which as their zone index, not their position in this list.
        edge = drawSmallButtonLeftOf(pc, edge, c, pc.tr("Remove"), ZoneKind::ClosedStageRemove, closed.which, false,
                                     !busy);
        edge = drawSmallButtonLeftOf(pc, edge, c, pc.tr("Reopen"), ZoneKind::ClosedStageReopen, closed.which, false,
                                     !busy && chain.rows.size() < 8);
        const float x = rx + 40.0f + markWidth;
        drawFittedText(pc.vg, x, c + 0.5f, closed.name, 10.0f, edge - x - 8.0f, pc.theme.brightText(), 0.1f,
                       AlignLeft, fontSaira);
        S += 38.0f;
    }

    S += 4.0f;
    // Both Add buttons are disabled at 8 open stages or while busy; closed stages do not count
    // toward the limit.
    const bool canAdd = chain.rows.size() < 8 && !busy;
    drawButton(pc, P.x + 10.0f, S, 170.0f, 30.0f, "+ " + pc.tr("Add plugin"), ZoneKind::ChainAddPlugin, false, canAdd,
               ButtonNormal, 0);
    drawButton(pc, P.x + 188.0f, S, 190.0f, 30.0f, "+ " + pc.tr("Hardware insert"), ZoneKind::ChainAddHardware, false,
               canAdd, ButtonNormal, 0);
    drawPanelFooter(pc, P, S + 40.0f,
                    pc.tr("Stays open while you drag, mute or edit. Up to 8 plugins or hardware inserts per chain."));
}

void drawInsertSetup(const PaintContext& pc, const UiRect& r, const StageRow& row, int stage)
{
    const bool busy = pc.state && pc.state->busy;
    fillRoundedRect(pc.vg, r, 6.0f, pc.theme.colour(ThemeRole::InsetFill));
    // The border is 117 px tall whatever r.h is, matching the 118 px block the panel passes.
    strokeRoundedRect(pc.vg, {r.x + 0.5f, r.y + 0.5f, r.w - 1.0f, 117.0f}, 6.0f, pc.theme.accentBDimColour(), 1.0f);

    // Each caption returns its width and its field starts right of it, so a longer translated
    // caption pushes its field along.
    const float cw = drawCaption(pc, r.x + 10.0f, r.y + 18.0f, "Name");
    drawTextField(pc, {r.x + 20.0f + cw, r.y + 6.0f, r.x + r.w - 10.0f - (r.x + 20.0f + cw), 24.0f}, row.name,
                  ZoneKind::InsertName, stage, !busy, false);

    const float sw = drawCaption(pc, r.x + 10.0f, r.y + 50.0f, "Send to");
    const float sendX = r.x + 18.0f + sw;
    drawDropDownField(pc, {sendX, r.y + 38.0f, 130.0f, 24.0f}, row.sendText, ZoneKind::InsertSend, stage, !busy);
    const float tw = drawCaption(pc, sendX + 140.0f, r.y + 50.0f, "Return from");
    drawDropDownField(pc, {sendX + 140.0f + tw + 8.0f, r.y + 38.0f, 130.0f, 24.0f}, row.returnText,
                      ZoneKind::InsertReturn, stage, !busy);

    const bool detecting = pc.state && pc.state->detectingLatency;
    // The label switches while any latency detection runs, on whichever insert is expanded. The
    // button's returned right edge places the status text.
    const float buttonRight =
        drawSmallButton(pc, r.x + 10.0f, r.y + 82.0f, pc.tr(detecting ? "Detecting\xE2\x80\xA6" : "Detect latency"),
                        ZoneKind::InsertDetectLatency, stage, false, !busy);
    // A current latency shows in the accent colour and the numeric font; otherwise the status is
    // dim and uses the text font.
    drawFittedText(pc.vg, buttonRight + 10.0f, r.y + 82.0f, row.statusText, 11.0f, r.x + r.w - buttonRight - 20.0f,
                   row.latencyCurrent ? pc.theme.accentColour() : pc.theme.dimText(), 0.2f, AlignLeft,
                   row.latencyCurrent ? fontRajdhani : fontSaira);
    drawFittedText(pc.vg, r.x + 10.0f, r.y + 106.0f, pc.state ? pc.state->audioHelpText : std::string(), 8.5f,
                   r.w - 20.0f, pc.theme.smallDimText(), 0.1f, AlignLeft, fontSaira);
}
