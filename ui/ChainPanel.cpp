// Chain cards, the texts built for them, the chain panel and the hardware-insert setup box.
#include "app/ZoneKind.h"
#include "ui/ColourTheme.h"
#include "ui/TextDrawing.h"
#include "ui/ViewPainter.h"
#include "ui/WidgetKit.h"

#include <algorithm>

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

void ViewPainter::drawChainCard(const UiRect& r, const std::string& letter, NVGcolor badgeColour, const std::string& title,
                                const std::string& summary, bool selected, bool active, ZoneKind kind)
{
    const bool hover = hovered(r.x, r.y, r.w, r.h);
    const UiRect body{r.x + 0.75f, r.y + 0.75f, r.w - 1.5f, r.h - 1.5f};
    fillRoundedRect(vg, body, 6.0f,
                    selected ? theme().accentBDarkColour() : (hover ? theme().colour(ThemeRole::ControlHoverFill) : theme().colour(ThemeRole::ControlFill)));
    strokeRoundedRect(vg, body, 6.0f, (selected || hover) ? theme().accentBColour(204) : theme().colour(ThemeRole::ControlBorder), 1.2f);

    const float u = std::max(r.h / 34.0f, 1.0f);
    const float m = active ? 1.0f : 0.35f;
    const float cy = r.y + r.h / 2.0f;
    fillRoundedRect(vg, {r.x + 8.0f * u, cy - 10.0f * u, 20.0f * u, 20.0f * u}, 4.0f * u, scaleAlpha(badgeColour, m));
    // An inactive card fades its badge and chevron; its texts stay at 3:1 (the letter in the bright
    // text on the faded badge, title and summary in the disabled-label grey).
    drawSpacedText(vg, r.x + 18.0f * u, cy + 0.5f, letter, 8.0f * u, active ? theme().colour(ThemeRole::TextOnAccent) : theme().brightText(),
                   0.0f, AlignCentre, fontMichroma);

    const std::string upper = upperCaseUtf8(summary);
    const float S = spacedTextWidth(vg, upper, 7.0f * u, 1.0f, fontMichroma);
    drawSpacedText(vg, r.x + r.w - 28.0f * u - S, cy + 0.5f, upper, 7.0f * u,
                   active ? theme().dimText() : theme().disabledText(), 1.0f, AlignLeft, fontMichroma);

    nvgSave(vg);
    nvgTranslate(vg, r.x + r.w - 14.0f * u, cy);
    nvgScale(vg, u, u);
    drawChevron(vg, 0.0f, 0.0f, selected, scaleAlpha(theme().accentBColour(), m));
    nvgRestore(vg);

    drawFittedText(vg, r.x + 36.0f * u, cy + 0.5f, title, 10.0f * u, r.w - 36.0f * u - S - 40.0f * u,
                   active ? theme().brightText() : theme().disabledText(), 0.1f, AlignLeft, fontSaira);
    addZone(r.x, r.y, r.w, r.h, kind, 0, !(state && state->busy));
}

std::string ViewPainter::chainTitle(const std::vector<StageRow>& rows) const
{
    if (rows.empty())
        return tr("Empty");
    std::string title;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i > 0)
            title += " \xE2\x86\x92 ";
        title += rows[i].isHardware ? "HW: " + rows[i].name : rows[i].name;
    }
    return title;
}

std::string ViewPainter::chainSummary(const std::vector<StageRow>& rows) const
{
    std::string summary = std::to_string(rows.size()) + " " + tr(rows.size() == 1 ? "plugin" : "plugins");
    const auto muted = std::count_if(rows.begin(), rows.end(), [](const StageRow& row) { return row.muted; });
    if (muted > 0)
        summary += " \xC2\xB7 " + std::to_string(muted) + " " + tr("muted");
    return summary;
}

std::string ViewPainter::chainHeadline(const std::string& letter, const ChainView& chain) const
{
    std::string text = letter + ": " + std::to_string(chain.rows.size()) + " / 8 \xC2\xB7 " + tr("latency") + " " +
                       chain.latencyText;
    if (!chain.precisionText.empty())
        text += " \xC2\xB7 " + chain.precisionText;
    if (!chain.layoutText.empty())
        text += " \xC2\xB7 " + tr(chain.layoutText);
    return upperCaseUtf8(text);
}

void ViewPainter::paintChainPanel(float anchorX, bool alignRight, const std::string& letter, const ChainView& chain)
{
    const bool busy = state && state->busy;
    const int expanded = state ? state->expandedStageRow : -1;
    float rowBlock = 34.0f;
    if (!chain.rows.empty()) {
        rowBlock = 0.0f;
        for (std::size_t i = 0; i < chain.rows.size(); ++i)
            rowBlock += 38.0f + ((chain.rows[i].isHardware && static_cast<int>(i) == expanded) ? 122.0f : 0.0f);
    }
    const UiRect P = drawPopover(anchorX, alignRight, 560.0f, rowBlock + 124.0f, chainCardARect.bottom() + 6.0f);
    drawPanelHeader(P, tr("Chain") + " " + letter,
                    std::to_string(chain.rows.size()) + " / 8 \xC2\xB7 " + tr("latency") + " " + chain.latencyText +
                        " \xC2\xB7 " + tr("processed top to bottom"));

    float S = P.y + 40.0f;
    if (chain.rows.empty()) {
        drawSpacedText(vg, P.x + 14.0f, S + 17.0f, tr("Empty: add a plugin or hardware insert."), 9.0f, theme().dimText(),
                       0.2f, AlignLeft, fontSaira);
        S += 34.0f;
    }
    const int dragRow = state ? state->dragRow : -1;
    const HitZone* draggedZone = nullptr;
    std::size_t draggedZoneIndex = 0;
    for (std::size_t i = 0; i < chain.rows.size(); ++i) {
        const StageRow& row = chain.rows[i];
        const int index = static_cast<int>(i);
        const float rx = P.x + 10.0f, rw = P.w - 20.0f, c = S + 17.0f;
        fillRoundedRect(vg, {rx, S, rw, 34.0f}, 5.0f, theme().colour(ThemeRole::ListRowFill));
        strokeRoundedRect(vg, {rx + 0.5f, S + 0.5f, rw - 1.0f, 33.0f}, 5.0f, theme().colour(ThemeRole::ListRowBorder), 1.0f);
        const NVGcolor handle = index == dragRow ? theme().colour(ThemeRole::InactiveMark) : theme().dimText();
        for (int k = 0; k < 2; ++k)
            for (int j = 0; j < 3; ++j) {
                nvgBeginPath(vg);
                nvgCircle(vg, rx + 10.0f + 4.0f * static_cast<float>(k), c - 4.0f + 4.0f * static_cast<float>(j), 1.2f);
                nvgFillColor(vg, handle);
                nvgFill(vg);
            }
        drawSpacedText(vg, rx + 28.0f, c, std::to_string(i + 1), 10.0f, handle, 0.0f, AlignLeft, fontRajdhani);

        float x = rx + 44.0f;
        if (row.isHardware) {
            fillRoundedRect(vg, {x, c - 8.0f, 26.0f, 16.0f}, 4.0f, theme().accentBColour());
            drawSpacedText(vg, x + 13.0f, c, "HW", 8.0f, theme().colour(ThemeRole::TextOnAccent), 0.0f, AlignCentre, fontMichroma);
            x += 32.0f;
        }
        if (!row.badge.empty()) {
            const bool mono = row.badge == "MONO";
            const float bw = spacedTextWidth(vg, row.badge, 7.0f, 0.8f, fontMichroma) + 10.0f;
            strokeRoundedRect(vg, {x + 0.5f, c - 7.5f, bw - 1.0f, 15.0f}, 3.0f,
                              mono ? theme().colour(ThemeRole::MonoBadgeBorder) : theme().accentBColour(180), 1.0f);
            drawSpacedText(vg, x + bw / 2.0f, c, row.badge, 7.0f, mono ? theme().dimText() : theme().accentBColour(), 0.8f,
                           AlignCentre, fontMichroma);
            x += bw + 6.0f;
        }

        // The row's zone goes before its buttons so that the buttons are hit first.
        addZone(rx, S, rw, 34.0f, ZoneKind::ChainRow, index, !busy);
        const std::size_t rowZone = hitZones.size() - 1;
        float edge = rx + rw - 8.0f;
        edge = drawSmallButtonLeftOf(edge, c, tr("Remove"), ZoneKind::ChainRemove, index, false, !busy);
        edge = drawSmallButtonLeftOf(edge, c, tr(row.isHardware ? "Setup" : "Edit"), ZoneKind::ChainEdit, index,
                                     row.isHardware && index == expanded, !(busy && row.isHardware));
        if (!row.isHardware)
            edge = drawSmallButtonLeftOf(edge, c, tr("Replace"), ZoneKind::ChainReplace, index, false, !busy);
        edge = drawSmallButtonLeftOf(edge, c, tr(row.muted ? "Muted" : "Mute"), ZoneKind::ChainMute, index, row.muted,
                                     !busy);
        const float muteLeft = edge + 6.0f;

        std::string name = row.name;
        if (row.isHardware) {
            name += " \xC2\xB7 " + row.sendText + " \xE2\x86\x92 " + row.returnText;
            if (!row.latencyCurrent)
                name += " \xC2\xB7 " + tr("latency not measured");
        }
        const float maxWidth = muteLeft - x - 14.0f;
        const NVGcolor grey = theme().colour(ThemeRole::InactiveMark);
        drawFittedText(vg, x, c + 0.5f, name, 10.0f, maxWidth, row.muted ? grey : theme().brightText(), 0.1f, AlignLeft,
                       fontSaira);
        if (row.muted) {
            const float length = std::min(spacedTextWidth(vg, name, 10.0f, 0.1f, fontSaira), std::max(maxWidth, 0.0f));
            fillRect(vg, x, c, length, 1.0f, grey);
        }
        if (index == dragRow) {
            draggedZone = &hitZones[rowZone];
            draggedZoneIndex = rowZone;
        }

        S += 38.0f;
        if (row.isHardware && index == expanded) {
            drawInsertSetup({P.x + 30.0f, S, P.w - 40.0f, 118.0f}, row, index);
            S += 122.0f;
        }
    }

    // Drag feedback: the drop bar at the target row and the ghost of the dragged row.
    if (draggedZone && dragRow >= 0) {
        const HitZone dragged = hitZones[draggedZoneIndex];
        const int target = nearestChainRow(state->dragY);
        for (const HitZone& zone : hitZones) {
            if (zone.kind != ZoneKind::ChainRow || zone.index != target)
                continue;
            const float y = dragRow < target ? zone.y + zone.h + 1.0f : zone.y - 3.0f;
            fillRect(vg, zone.x, y, zone.w, 2.0f, theme().accentBColour());
            break;
        }
        const UiRect ghost{dragged.x, state->dragY - 17.0f, dragged.w, 34.0f};
        NVGcolor fill = theme().accentBDarkColour();
        fill.a *= 0.8f;
        fillRoundedRect(vg, ghost, 5.0f, fill);
        strokeRoundedRect(vg, ghost, 5.0f, theme().accentBColour(), 1.0f);
        drawFittedText(vg, ghost.x + 44.0f, state->dragY, chain.rows[static_cast<std::size_t>(dragRow)].name, 10.0f,
                       ghost.w - 60.0f, theme().brightText(), 0.1f, AlignLeft, fontSaira);
    }

    S += 4.0f;
    const bool canAdd = chain.rows.size() < 8 && !busy;
    drawButton(P.x + 10.0f, S, 170.0f, 30.0f, "+ " + tr("Add plugin"), ZoneKind::ChainAddPlugin, false, canAdd,
               ButtonNormal, 0);
    drawButton(P.x + 188.0f, S, 190.0f, 30.0f, "+ " + tr("Hardware insert"), ZoneKind::ChainAddHardware, false, canAdd,
               ButtonNormal, 0);
    drawPanelFooter(P, S + 40.0f,
                    tr("Stays open while you drag, mute or edit. Up to 8 plugins or hardware inserts per chain."));
}

void ViewPainter::drawInsertSetup(const UiRect& r, const StageRow& row, int stage)
{
    const bool busy = state && state->busy;
    fillRoundedRect(vg, r, 6.0f, theme().colour(ThemeRole::InsetFill));
    strokeRoundedRect(vg, {r.x + 0.5f, r.y + 0.5f, r.w - 1.0f, 117.0f}, 6.0f, theme().accentBDimColour(), 1.0f);

    const float cw = drawCaption(r.x + 10.0f, r.y + 18.0f, "Name");
    drawTextField({r.x + 20.0f + cw, r.y + 6.0f, r.x + r.w - 10.0f - (r.x + 20.0f + cw), 24.0f}, row.name,
                  ZoneKind::InsertName, stage, !busy, false);

    const float sw = drawCaption(r.x + 10.0f, r.y + 50.0f, "Send to");
    const float sendX = r.x + 18.0f + sw;
    drawDropDownField({sendX, r.y + 38.0f, 130.0f, 24.0f}, row.sendText, ZoneKind::InsertSend, stage, !busy);
    const float tw = drawCaption(sendX + 140.0f, r.y + 50.0f, "Return from");
    drawDropDownField({sendX + 140.0f + tw + 8.0f, r.y + 38.0f, 130.0f, 24.0f}, row.returnText, ZoneKind::InsertReturn,
                      stage, !busy);

    const bool detecting = state && state->detectingLatency;
    const float buttonRight = drawSmallButton(r.x + 10.0f, r.y + 82.0f, tr(detecting ? "Detecting\xE2\x80\xA6" : "Detect latency"),
                                              ZoneKind::InsertDetectLatency, stage, false, !busy);
    drawFittedText(vg, buttonRight + 10.0f, r.y + 82.0f, row.statusText, 11.0f, r.x + r.w - buttonRight - 20.0f,
                   row.latencyCurrent ? theme().accentColour() : theme().dimText(), 0.2f, AlignLeft,
                   row.latencyCurrent ? fontRajdhani : fontSaira);
    drawFittedText(vg, r.x + 10.0f, r.y + 106.0f, state ? state->audioHelpText : std::string(), 8.5f, r.w - 20.0f,
                   theme().dimText(), 0.1f, AlignLeft, fontSaira);
}
