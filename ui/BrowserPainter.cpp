/*
 * Draws the plug-in browser overlay. A full-window backdrop catches clicks outside the popover,
 * and the popover sits under chain card A. Inside it are the search field, two file buttons, a
 * filter column, the plug-in row list and a bottom line with the Load button. Both lists show
 * entries from their scroll offset on, as many as fit at 26 and 28 px per entry, and write that
 * count into the record for the scrolling code. Every element registers its hit zone in paint
 * order; the title and subtitle helpers build the header's translated texts.
 */
#include "ui/BrowserPainter.h"

#include "app/ZoneKind.h"
#include "report/NoteRendering.h"
#include "ui/ColourTheme.h"
#include "ui/PaintContext.h"
#include "ui/PopoverFrame.h"
#include "ui/Scrollbar.h"
#include "ui/TextDrawing.h"
#include "ui/ViewPainter.h"
#include "ui/WidgetKit.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// Chain 1 reads as B; any other value, out-of-range ones included, reads as A.
const char* chainLetter(int chain)
{
    return chain == 1 ? "B" : "A";
}

// Width of a top-row button: the label's spaced width, widened for the button face's own spacing.
float topButtonWidth(NVGcontext* vg, const std::string& label)
{
    return spacedTextWidth(vg, label, 9.0f, 0.2f, fontSaira) * 1.45f + 40.0f;
}

void drawMagnifier(NVGcontext* vg, const ColourTheme& theme, float x0, float y0)
{
    nvgBeginPath(vg);
    nvgCircle(vg, x0 + 16.0f, y0 + 13.5f, 5.5f);
    nvgStrokeColor(vg, theme.dimText());
    nvgStrokeWidth(vg, 1.6f);
    nvgStroke(vg);
    nvgBeginPath(vg);
    nvgMoveTo(vg, x0 + 20.0f, y0 + 17.5f);
    nvgLineTo(vg, x0 + 24.5f, y0 + 22.0f);
    nvgStrokeColor(vg, theme.dimText());
    nvgStrokeWidth(vg, 1.6f);
    nvgStroke(vg);
}

void drawSearchField(const PaintContext& p, const BrowserState& b, float x0, float y0, float sw)
{
    NVGcontext* vg = p.vg;
    const ColourTheme& theme = p.theme;
    fillRoundedRect(vg, {x0, y0, sw, 30.0f}, 5.0f, theme.colour(ThemeRole::ControlFill));
    strokeRoundedRect(vg, {x0 + 0.5f, y0 + 0.5f, sw - 1.0f, 29.0f}, 5.0f, theme.accentBColour(200), 1.2f);
    drawMagnifier(vg, theme, x0, y0);
    const float textX = x0 + 34.0f;
    const float middle = y0 + 15.5f;
    if (!b.query.empty()) {
        if (b.querySelected) // selected as a whole (Ctrl+A): marked as a text field marks a selection
            fillRect(vg, textX - 2.0f, y0 + 6.0f,
                     spacedTextWidth(vg, b.query, 10.5f, 0.1f, fontSaira) + 4.0f, 18.0f, theme.accentBDarkColour());
        const float w =
            drawSpacedText(vg, textX, middle, b.query, 10.5f, theme.brightText(), 0.1f, AlignLeft, fontSaira);
        // On whole pixels: a caret between two pixel columns would be two faint ones.
        const UiRect caret{std::round(textX + w + 2.0f), std::round(y0 + 8.0f), 1.0f, 14.0f};
        fillRect(vg, caret.x, caret.y, caret.w, caret.h, theme.accentBColour());
        // The caret rectangle is stored only on a paint that rebuilds the record. It sits 2 px
        // after the drawn query.
        if (!p.keepsRecord())
            p.record.searchCaretRect = caret;
    } else {
        // With no query the stored caret is cleared, so nothing reading the record finds a stale
        // caret; the hint text is drawn instead.
        if (!p.keepsRecord())
            p.record.searchCaretRect = {};
        drawFittedText(vg, textX, middle, p.tr("Search name, vendor or type"), 10.0f, sw - 50.0f, theme.disabledText(),
                       0.1f, AlignLeft, fontSaira); // a hint, at 3:1 like disabled labels
    }
    // The whole 30 px field is a single zone with index 0, always enabled, registered after its
    // drawing.
    p.addZone(x0, y0, sw, 30.0f, ZoneKind::BrowserSearch, 0, true);
}

void drawListFrame(NVGcontext* vg, const ColourTheme& theme, float x, float y, float w, float h)
{
    fillRoundedRect(vg, {x, y, w, h}, 5.0f, theme.colour(ThemeRole::InsetFill));
    strokeRoundedRect(vg, {x + 0.5f, y + 0.5f, w - 1.0f, h - 1.0f}, 5.0f, theme.colour(ThemeRole::InsetBorder), 1.0f);
}

void drawFilterColumn(const PaintContext& p, const BrowserState& b, float x0, float L, float B)
{
    NVGcontext* vg = p.vg;
    const ColourTheme& theme = p.theme;
    drawListFrame(vg, theme, x0, L, 230.0f, B - L);
    drawSegmented(p, x0 + 8.0f, L + 8.0f, 26.0f, {p.tr("Type"), p.tr("Vendor")}, b.groupBy, ZoneKind::BrowserGrouping,
                  true);

    const float F = L + 44.0f;
    // Counts the 26 px filter entries that fit between the list top and 6 px above the bottom,
    // truncated, with at least one. A 200 px tall area gives trunc(194 / 26) = 7.
    const int nf = std::max(static_cast<int>(std::trunc((B - 6.0f - F) / 26.0f)), 1);
    // Written on every paint, not only on full ones, so the count follows the current window size.
    p.record.visibleBrowserFilters = nf;
    p.addZone(x0, F, 230.0f, B - F, ZoneKind::BrowserFilterList, 0, true);

    const int total = static_cast<int>(b.filters.size());
    for (int k = 0; k < nf; ++k) {
        // A negative scroll offset skips the leading slots instead of indexing before the vector.
        // A scroll past the end breaks out and leaves the slots empty.
        const int i = b.filterScroll + k;
        if (i < 0)
            continue;
        if (i >= total)
            break;
        const BrowserFilter& filter = b.filters[static_cast<std::size_t>(i)];
        const float x = x0 + 6.0f;
        const float y = F + 26.0f * static_cast<float>(k);
        const bool selected = i == b.selectedFilter;
        if (selected) {
            fillRoundedRect(vg, {x, y, 218.0f, 24.0f}, 4.0f, theme.accentBDarkColour());
            strokeRoundedRect(vg, {x + 0.5f, y + 0.5f, 217.0f, 23.0f}, 4.0f, theme.accentBDimColour(), 1.0f);
        } else if (p.hovered(x, y, 218.0f, 24.0f)) {
            fillRoundedRect(vg, {x, y, 218.0f, 24.0f}, 4.0f, theme.colour(ThemeRole::ControlHoverFill));
        }
        // Vendor labels are the plug-ins' own texts; "All" and the categories are ours.
        const std::string label = i == 0 ? p.tr("All") : (b.groupBy == 1 ? filter.label : p.tr(filter.label));
        // The count is drawn first, right-aligned, so the label is fitted into the 188 px left
        // over minus the count's width.
        const float countWidth =
            drawSpacedText(vg, x + 218.0f - 10.0f, y + 12.5f, std::to_string(filter.count), 10.0f,
                           selected ? theme.accentBColour() : theme.dimText(), 0.0f, AlignRight, fontRajdhani);
        drawFittedText(vg, x + 10.0f, y + 12.5f, label, 10.0f, 188.0f - countWidth,
                       selected ? theme.brightText() : theme.secondaryText(), 0.1f, AlignLeft, fontSaira);
        // The zone index is the filter's index in b.filters, not its visible position.
        p.addZone(x, y, 218.0f, 24.0f, ZoneKind::BrowserFilter, i, true);
    }
    // The scrollbar runs inside the column's right edge. It receives the scroll offset, the
    // visible count and the total.
    drawScrollbar(vg, theme, x0 + 225.0f, F, 3.0f, B - F - 6.0f, b.filterScroll, nf, total);
}

void drawRowList(const PaintContext& p, const BrowserState& b, float R, float rw, float L, float B)
{
    NVGcontext* vg = p.vg;
    const ColourTheme& theme = p.theme;
    drawListFrame(vg, theme, R, L, rw, B - L);
    const float N = R + 14.0f;
    // The columns sit at fixed fractions of the list width: name from the left, vendor at half and
    // type at 78 %. In an 800 px list they start at R+14, R+400 and R+624.
    const float V = R + rw * 0.5f;
    const float T = R + rw * 0.78f;
    drawBrowserColumnHeader(p, N, L, "Name");
    drawBrowserColumnHeader(p, V, L, "Vendor");
    drawBrowserColumnHeader(p, T, L, "Type");
    fillRect(vg, R + 8.0f, L + 30.0f, rw - 16.0f, 1.0f, theme.colour(ThemeRole::InsetBorder));

    const float G = L + 34.0f;
    // Rows are 28 px apart (26 px tall plus a 2 px gap), with 4 px spare at the bottom. At least
    // one row is always reported.
    const int nr = std::max(static_cast<int>(std::trunc((B - 4.0f - G) / 28.0f)), 1);
    p.record.visibleBrowserRows = nr;
    p.addZone(R, G, rw, B - G, ZoneKind::BrowserRowList, 0, true);

    const int total = static_cast<int>(b.rows.size());
    // The message appears only when there are no rows. Any catalog at all means the search
    // filtered every entry out.
    if (total == 0) {
        // An empty catalog while a scan runs is not the end of the story: the scan fills it.
        const bool scanning = p.state && p.state->scanFraction >= 0.0f;
        const std::string message = b.catalogCount != 0 ? p.tr("No plugin matches the search.")
                                    : scanning          ? p.tr("Scanning for plugins\xE2\x80\xA6 They appear here when the scan is done.")
                                                        : p.tr("No plugins found yet: scan a folder or open a .vst3 file.");
        drawSpacedText(vg, R + rw / 2.0f, L + (B - L) * 0.45f, message, 10.0f, theme.dimText(), 0.2f, AlignCentre,
                       fontSaira);
    }
    for (int k = 0; k < nr; ++k) {
        const int i = b.rowScroll + k;
        if (i < 0)
            continue;
        if (i >= total)
            break;
        const BrowserRow& row = b.rows[static_cast<std::size_t>(i)];
        const float x = R + 6.0f;
        const float y = G + 28.0f * static_cast<float>(k);
        const float w = rw - 14.0f;
        const bool selected = i == b.selectedRow;
        if (selected) {
            fillRoundedRect(vg, {x, y, w, 26.0f}, 4.0f, theme.accentBDarkColour());
            strokeRoundedRect(vg, {x + 0.5f, y + 0.5f, w - 1.0f, 25.0f}, 4.0f, theme.accentBColour(150), 1.0f);
        } else if (p.hovered(x, y, w, 26.0f)) {
            fillRect(vg, x, y, w, 26.0f, theme.colour(ThemeRole::ControlHoverFill));
        } else if (k % 2 == 1) {
            fillRect(vg, x, y, w, 26.0f, theme.colour(ThemeRole::BrowserRowStripe));
        }
        const float middle = y + 13.5f;
        if (row.origin.empty()) {
            drawFittedText(vg, N, middle, row.name, 10.5f, V - N - 12.0f, theme.brightText(), 0.1f, AlignLeft,
                           fontSaira);
        } else {
            // Rows that look alike: the name above the part of the module's path that differs.
            drawFittedText(vg, N, y + 8.5f, row.name, 10.0f, V - N - 12.0f, theme.brightText(), 0.1f, AlignLeft,
                           fontSaira);
            drawFittedText(vg, N, y + 19.5f, row.origin, 7.5f, V - N - 12.0f, theme.smallDimText(), 0.1f, AlignLeft,
                           fontSaira);
        }
        // An empty vendor shows the untranslated word Unknown. The category goes through tr, while
        // the vendor text never does.
        drawFittedText(vg, V, middle, row.vendor.empty() ? std::string("Unknown") : row.vendor, 9.5f, T - V - 12.0f,
                       theme.smallText(selected ? theme.accentBColour() : theme.secondaryText()), 0.1f, AlignLeft,
                       fontSaira);
        drawFittedText(vg, T, middle, p.tr(row.category), 9.5f, (x + w) - T - 8.0f, theme.smallDimText(), 0.1f, AlignLeft,
                       fontSaira);
        // The zone index is the row's index in b.rows, so a click maps straight to the data
        // whatever the scroll offset.
        p.addZone(x, y, w, 26.0f, ZoneKind::BrowserRow, i, true);
    }
    drawScrollbar(vg, theme, R + rw - 6.0f, G, 3.0f, B - G - 6.0f, b.rowScroll, nr, total);
}

void drawBottomLine(const PaintContext& p, const BrowserState& b, const UiRect& P, float right, float B,
                    bool loadAllowed)
{
    NVGcontext* vg = p.vg;
    const ColourTheme& theme = p.theme;
    const float by = B + 9.0f;
    // A negative slot means loading a new stage; otherwise the button replaces the plug-in in that
    // slot.
    const std::string label = b.slot < 0 ? p.tr("Load") : p.tr("Replace plugin");
    const float bw = spacedTextWidth(vg, label, 9.0f, 0.2f, fontSaira) + 60.0f;
    const UiRect button{right - bw, by, bw, 28.0f};
    // Load needs a selected row inside the current rows, so a selection left past the end of a
    // shrunk list disables the button.
    const bool enabled = loadAllowed && b.selectedRow >= 0 && b.selectedRow < static_cast<int>(b.rows.size());
    const bool hover = enabled && p.hovered(button.x, button.y, button.w, button.h);
    drawButtonFace(vg, theme, button, label, enabled, hover, ButtonNormal, enabled);
    p.addZone(button.x, button.y, button.w, button.h, ZoneKind::BrowserLoad, b.selectedRow, enabled);
    // The hint is fitted between the panel's left margin and 16 px before the button, so a longer
    // translated button label shortens the hint.
    drawFittedText(vg, P.x + 14.0f, by + 14.0f,
                   p.tr("Type to search. Double-click or Enter loads the plugin and opens its window, arrow keys "
                        "move, Esc closes."),
                   8.5f, button.x - P.x - 30.0f, theme.smallDimText(), 0.2f, AlignLeft, fontSaira);
}

} // namespace

std::string browserPopoverTitle(const PaintContext& p, const BrowserState& b)
{
    if (b.slot < 0)
        return p.tr("Load into chain") + " " + chainLetter(b.chain);
    // Slots are shown counted from 1: slot 2 reads as Slot 3. The replaced stage's name is
    // appended untranslated.
    return p.tr("Replace plugin") + " \xC2\xB7 " + p.tr("Chain") + " " + chainLetter(b.chain) + " \xC2\xB7 " +
           p.tr("Slot") + " " + std::to_string(b.slot + 1) + ": " + b.replacedName;
}

std::string browserPopoverSubtitle(const PaintContext& p, const BrowserState& b)
{
    // The singular pattern is picked by the catalog total, not by the listed count, giving 0 of 1
    // plugin but 3 of 40 plugins. With no state the text is localised in English.
    std::string subtitle = tarnel::localizeNote(
        tarnel::Note(b.catalogCount == 1 ? "{0} of {1} plugin" : "{0} of {1} plugins",
                     {std::to_string(b.rows.size()), std::to_string(b.catalogCount)}),
        p.state ? p.state->language : tarnel::Language::English);
    // A scan adds to the entries listed; an empty catalog says so in its list instead.
    const bool scanning = p.state && p.state->scanFraction >= 0.0f;
    if (scanning && (b.catalogCount != 0 || !b.rows.empty()))
        subtitle += " \xC2\xB7 " + p.tr("Scanning for more plugins\xE2\x80\xA6");
    return subtitle;
}

void drawBrowserColumnHeader(const PaintContext& painter, float x, float listTop, const std::string& english)
{
    // The heading colour is chosen against the inset fill that the list frame is drawn with.
    drawSpacedText(painter.vg, x, listTop + 16.0f, upperCaseUtf8(painter.tr(english)), 7.0f,
                   painter.theme.fineTextOn(painter.theme.dimText(), painter.theme.colour(ThemeRole::InsetFill)),
                   1.2f, AlignLeft, fontMichroma);
}

void paintBrowser(const PaintContext& painter, const BrowserState& browser, float width, float height, bool loadAllowed)
{
    const PaintContext& p = painter;
    NVGcontext* vg = p.vg;
    const ColourTheme& theme = p.theme;

    fillRect(vg, 0.0f, 0.0f, width, height, theme.colour(ThemeRole::BrowserBackdrop));
    // This zone is added before every other, beneath the popover's controls, so a click that
    // misses them lands on PopoverBody.
    p.addZone(0.0f, 0.0f, width, height, ZoneKind::PopoverBody, 0, true);

    // Below chain card A (the standard card row until the main painter has placed it).
    const UiRect cardA = p.record.chainCardARect.h > 0.0f ? p.record.chainCardARect : UiRect{24.0f, 84.0f, 0.0f, 51.0f};
    // The popover is at most 1100 px wide, keeps at least 24 px on each side and is centred. A
    // 1600 px window gives 1100 px starting at x = 250.
    const float popoverWidth = std::min(width - 48.0f, 1100.0f);
    const float top = cardA.y + cardA.h + 6.0f;
    const UiRect P = drawPopover(p, (width - popoverWidth) / 2.0f, false, popoverWidth, height - top - 60.0f, top);

    drawPanelHeader(p, P, browserPopoverTitle(p, browser), browserPopoverSubtitle(p, browser));

    const float right = P.x + P.w - 12.0f;
    const float y0 = P.y + 40.0f;
    const std::string openLabel = p.tr("Open .vst3 file\xE2\x80\xA6");
    const std::string scanLabel = p.tr("Scan a folder\xE2\x80\xA6");
    const float scanW = topButtonWidth(vg, scanLabel);
    const float openW = topButtonWidth(vg, openLabel);
    // Both file buttons are right-aligned, Scan at the right edge and Open 8 px to its left. Their
    // widths come from the translated labels, and the search field takes whatever remains on the
    // left.
    const float openX = right - scanW - 8.0f - openW;
    drawButton(p, openX, y0, openW, 30.0f, openLabel, ZoneKind::BrowserOpenFile, false, true, ButtonNormal, 0);
    drawButton(p, right - scanW, y0, scanW, 30.0f, scanLabel, ZoneKind::BrowserScanFolder, false, true, ButtonNormal,
               0);

    const float x0 = P.x + 12.0f;
    drawSearchField(p, browser, x0, y0, openX - 16.0f - x0);

    // The lists run from 84 px below the popover top to 46 px above its bottom. The bottom line's
    // 28 px button starts 9 px below B.
    const float L = P.y + 84.0f;
    const float B = P.y + P.h - 46.0f;
    drawFilterColumn(p, browser, x0, L, B);
    // The row list starts 10 px right of the 230 px filter column and ends at the same right edge
    // as the top buttons.
    const float R = x0 + 240.0f;
    drawRowList(p, browser, R, right - R, L, B);
    drawBottomLine(p, browser, P, right, B, loadAllowed);
}
