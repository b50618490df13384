/*
 * Paints the References popover, opened under the right edge of chain card B. It shows one row per
 * saved reference, with a selection ring, date, name and Rename, Export and Delete buttons. Below
 * the rows come a name field with Store A, a Load CSV button and the footer. Rows and their
 * buttons register zones carrying the reference's index into s.references. While s.busy is set,
 * Delete, Rename, Store A and Load CSV are drawn disabled, while Export stays enabled.
 */
#include "ui/ReferencesPanel.h"

#include "app/ZoneKind.h"
#include "ui/ColourTheme.h"
#include "ui/PaintContext.h"
#include "ui/PopoverFrame.h"
#include "ui/TextDrawing.h"
#include "ui/ViewPainter.h"
#include "ui/WidgetKit.h"

void paintReferencesPanel(const PaintContext& pc)
{
    // Without a state, an empty ViewState is used, so the panel shows its empty-list message.
    const ViewState empty;
    const ViewState& s = pc.state ? *pc.state : empty;
    // The list needs 34 px for the message, or 38 px per row (a 34 px row plus 4 px). The extra
    // 162 px hold the header, field, buttons and footer. Example: 3 references give R 114 and a
    // 276 px tall panel.
    const float R = s.references.empty() ? 34.0f : 38.0f * static_cast<float>(s.references.size());
    const UiRect P = drawPopover(pc, pc.record.chainCardBRect.right(), true, 560.0f, R + 162.0f,
                                 pc.record.chainCardBRect.bottom() + 6.0f);
    drawPanelHeader(pc, P, pc.tr("References"), pc.tr("saved on this computer \xC2\xB7 shown against chain A"));

    float S = P.y + 40.0f;
    if (s.references.empty()) {
        drawSpacedText(pc.vg, P.x + 14.0f, S + 17.0f, pc.tr("No references yet. Measure chain A, then store it below."),
                       9.0f, pc.theme.smallDimText(), 0.2f, AlignLeft, fontSaira);
        S += 34.0f;
    }
    const NVGcolor referenceColour = pc.theme.paletteColour(2);
    for (std::size_t i = 0; i < s.references.size(); ++i) {
        const ReferenceRow& row = s.references[i];
        const int index = static_cast<int>(i);
        // c is the vertical centre of the 34 px row, where the ring, texts and buttons are
        // aligned.
        const float rx = P.x + 10.0f, rw = P.w - 20.0f, c = S + 17.0f;
        fillRoundedRect(pc.vg, {rx, S, rw, 34.0f}, 5.0f, pc.theme.colour(ThemeRole::ListRowFill));
        strokeRoundedRect(pc.vg, {rx + 0.5f, S + 0.5f, rw - 1.0f, 33.0f}, 5.0f,
                          row.selected ? referenceColour : pc.theme.colour(ThemeRole::ListRowBorder), 1.0f);
        nvgBeginPath(pc.vg);
        nvgCircle(pc.vg, rx + 14.0f, c, 6.0f);
        nvgStrokeColor(pc.vg, row.selected ? referenceColour : pc.theme.dimText());
        nvgStrokeWidth(pc.vg, 1.4f);
        nvgStroke(pc.vg);
        if (row.selected) {
            nvgBeginPath(pc.vg);
            nvgCircle(pc.vg, rx + 14.0f, c, 3.0f);
            nvgFillColor(pc.vg, referenceColour);
            nvgFill(pc.vg);
        }

        // Button widths first: the row's zone is registered before its buttons.
        const auto smallWidth = [&](const std::string& label) {
            return spacedTextWidth(pc.vg, label, 9.0f, 0.2f, fontSaira) + 16.0f;
        };
        const std::string deleteLabel = pc.tr("Delete"), exportLabel = pc.tr("Export"), renameLabel = pc.tr("Rename");
        // This is Rename's left edge: the three button widths plus two 6 px gaps, measured from
        // the same right edge the buttons below start from.
        const float renameX =
            rx + rw - 8.0f - smallWidth(deleteLabel) - 6.0f - smallWidth(exportLabel) - 6.0f - smallWidth(renameLabel);
        // The date is right-aligned to end 10 px before Rename.
        const float dateWidth = spacedTextWidth(pc.vg, row.when, 8.5f, 0.1f, fontSaira);
        drawSpacedText(pc.vg, renameX - 10.0f - dateWidth, c, row.when, 8.5f, pc.theme.smallDimText(), 0.1f, AlignLeft,
                       fontSaira);
        std::string title = row.name;
        if (!row.pagesText.empty())
            title += "  \xC2\xB7 " + row.pagesText;
        // The title gets the room from 30 px in to 12 px before the date, and drawFittedText keeps
        // it within that width.
        drawFittedText(pc.vg, rx + 30.0f, c + 0.5f, title, 10.0f, (renameX - 6.0f) - dateWidth - 12.0f - (rx + 30.0f),
                       pc.theme.brightText(), 0.1f, AlignLeft, fontSaira);
        // The row zone stops short of the date, so clicks on the buttons land in their own zones
        // and not on the row.
        pc.addZone(rx, S, (renameX - 6.0f) - dateWidth - 8.0f - rx, 34.0f, ZoneKind::ReferenceRow, index, true);

        float edge = rx + rw - 8.0f;
        // Each call returns the next right edge, so the buttons sit right to left: Delete, Export,
        // Rename.
        edge = drawSmallButtonLeftOf(pc, edge, c, deleteLabel, ZoneKind::ReferenceDelete, index, false, !s.busy);
        edge = drawSmallButtonLeftOf(pc, edge, c, exportLabel, ZoneKind::ReferenceExport, index, false, true);
        drawSmallButtonLeftOf(pc, edge, c, renameLabel, ZoneKind::ReferenceRename, index, false, !s.busy);
        S += 38.0f;
    }

    S += 4.0f;
    const std::string storeLabel = pc.tr("Store A");
    // The Store A button is 40 px wider than its label, and the name field takes the rest of the
    // width minus an 8 px gap.
    const float L = spacedTextWidth(pc.vg, storeLabel, 9.0f, 1.2f, fontSaira) + 40.0f;
    const bool placeholder = s.pendingReferenceName.empty();
    // When no name is typed, the hint text is shown and the placeholder flag is passed so the
    // field draws it as a hint.
    drawTextField(pc, {P.x + 10.0f, S, P.w - 20.0f - L - 8.0f, 30.0f},
                  placeholder ? pc.tr("Name for the current A curve") : s.pendingReferenceName,
                  ZoneKind::ReferenceNameField, 0, true, placeholder);
    drawButton(pc, P.x + P.w - 10.0f - L, S, L, 30.0f, storeLabel, ZoneKind::ReferenceStoreA, false, !s.busy,
               ButtonNormal, 0);
    S += 38.0f;
    drawButton(pc, P.x + 10.0f, S, 150.0f, 30.0f, pc.tr("Load CSV\xE2\x80\xA6"), ZoneKind::ReferenceLoadCsv, false,
               !s.busy, ButtonNormal, 0);
    // The footer starts 40 px below the Load CSV row's top, which leaves 10 px under the 30 px
    // button.
    drawPanelFooter(pc, P, S + 40.0f,
                    pc.tr("References keep name, date and all pages. Rename with the button or a double-click."));
}
