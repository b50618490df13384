/*
 * Edits one line of UTF-8 text with a byte-offset caret kept on character boundaries, plus a
 * whole-text selection flag, the only selection there is. open() selects the loaded text so the
 * first typed character replaces it; moves and clicks clear the flag. key() maps a key press to an
 * edit and reports Commit or Cancel for Enter and Escape. textEntryTextX and drawTextEntry place
 * and paint an open entry, scrolling left-aligned text to keep the caret visible.
 */
#include "frame/TextEntry.h"

#include "frame/Fonts.h"

#include <algorithm>
#include <cmath>

namespace frame {

namespace {
// Continuation bytes match 10xxxxxx; skipping them keeps the caret from splitting a multi-byte
// character.
bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }
}

void TextEntry::open(const std::string& text)
{
    text_.clear();
    caret_ = 0;
    allSelected_ = false;
    insert(text);
    // Loading through insert() drops control bytes from the initial text too; an empty text is not
    // selected.
    allSelected_ = !text_.empty();
}

size_t TextEntry::previousBoundary(size_t pos) const
{
    if (pos == 0)
        return 0;
    // For "aé" (é at bytes 1 and 2) and caret 3, pos 2 is a continuation byte, so the result is 1.
    --pos;
    while (pos > 0 && isContinuation(static_cast<unsigned char>(text_[pos])))
        --pos;
    return pos;
}

size_t TextEntry::nextBoundary(size_t pos) const
{
    if (pos >= text_.size())
        return text_.size();
    ++pos;
    while (pos < text_.size() && isContinuation(static_cast<unsigned char>(text_[pos])))
        ++pos;
    return pos;
}

void TextEntry::deleteSelection()
{
    if (allSelected_) {
        text_.clear();
        caret_ = 0;
        allSelected_ = false;
    }
}

void TextEntry::insert(const std::string& utf8)
{
    std::string clean;
    clean.reserve(utf8.size());
    for (const char c : utf8)
        if (const auto byte = static_cast<unsigned char>(c); byte >= 32 && byte != 127)
            clean.push_back(c);
    // Input that filters to nothing leaves the selection and text untouched.
    if (clean.empty())
        return;
    deleteSelection();
    text_.insert(caret_, clean);
    caret_ += clean.size();
}

void TextEntry::backspace()
{
    if (allSelected_) {
        deleteSelection();
        return;
    }
    size_t from = previousBoundary(caret_);
    text_.erase(from, caret_ - from);
    caret_ = from;
}

void TextEntry::deleteForward()
{
    if (allSelected_) {
        deleteSelection();
        return;
    }
    size_t to = nextBoundary(caret_);
    text_.erase(caret_, to - caret_);
}

void TextEntry::moveLeft()
{
    if (allSelected_) {
        allSelected_ = false;
        caret_ = 0;
        return;
    }
    caret_ = previousBoundary(caret_);
}

void TextEntry::moveRight()
{
    if (allSelected_) {
        allSelected_ = false;
        caret_ = text_.size();
        return;
    }
    caret_ = nextBoundary(caret_);
}

void TextEntry::home()
{
    allSelected_ = false;
    caret_ = 0;
}

void TextEntry::end()
{
    allSelected_ = false;
    caret_ = text_.size();
}

void TextEntry::setCaret(size_t pos)
{
    allSelected_ = false;
    if (pos >= text_.size()) {
        caret_ = text_.size();
        return;
    }
    // A position inside a multi-byte character snaps back to its first byte.
    while (pos > 0 && isContinuation(static_cast<unsigned char>(text_[pos])))
        --pos;
    caret_ = pos;
}

size_t TextEntry::caretAt(float x, const std::function<float(const std::string&)>& prefixWidth) const
{
    size_t best = 0;
    // Caret 0 starts at distance |x|; ties keep the earlier position. With prefix widths 7 and 14,
    // x = 10 gives position 1 (distance 3 against 4).
    float bestDistance = std::fabs(x);
    // On empty text nextBoundary(0) is 0, so the loop is skipped and 0 is returned.
    for (size_t pos = nextBoundary(0); pos > 0; pos = nextBoundary(pos)) {
        float d = std::fabs(x - prefixWidth(text_.substr(0, pos)));
        if (d < bestDistance) {
            bestDistance = d;
            best = pos;
        }
        // nextBoundary returns the size at the end, so without this break the loop would not end.
        if (pos >= text_.size())
            break;
    }
    return best;
}

TextEntry::Outcome TextEntry::key(const KeyPress& k)
{
    switch (k.vk) {
    case key::Enter: return Outcome::Commit;
    case key::Escape: return Outcome::Cancel;
    case key::Backspace: backspace(); return Outcome::Editing;
    case key::Delete: deleteForward(); return Outcome::Editing;
    case key::Left: moveLeft(); return Outcome::Editing;
    case key::Right: moveRight(); return Outcome::Editing;
    case key::Home: home(); return Outcome::Editing;
    case key::End: end(); return Outcome::Editing;
    default: break;
    }
    if (k.ctrl && k.vk == 'A') {
        selectAll();
        return Outcome::Editing;
    }
    // Ctrl or Alt combinations other than Ctrl+A insert nothing.
    if (!k.ctrl && !k.alt && !k.utf8.empty())
        insert(k.utf8);
    return Outcome::Editing;
}

// ---------------------------------------------------------------- an open entry

float textEntryTextX(const OpenTextEntry& e, const TextMeasure& measure)
{
    const float pad = 6;
    if (e.style.align == TextAlign::Left) {
        // A text longer than the field scrolls so that the caret stays visible.
        float room = e.rect.w - 2 * pad;
        // With everything selected, the measure runs to the end so the selection's end stays
        // visible.
        size_t visibleEnd = e.edit.allSelected() ? e.edit.text().size() : e.edit.caret();
        float caretX = measure(e.style.font, e.style.size, e.edit.text().substr(0, visibleEnd));
        // A field 112 wide leaves room 100; a caret at 130 shifts the text 30 pixels left.
        return e.rect.x + pad - std::max(0.0f, caretX - room);
    }
    float w = measure(e.style.font, e.style.size, e.edit.text());
    if (e.style.align == TextAlign::Centre)
        return e.rect.x + (e.rect.w - w) / 2;
    // Centred and right-aligned texts are not scrolled.
    return e.rect.right() - pad - w;
}

void drawTextEntry(NVGcontext* vg, const OpenTextEntry& e, const TextMeasure& measure, float windowWidth,
                   float windowHeight, const ControlColours& colours)
{
    const Rect& r = e.rect;
    if (!e.prompt.empty()) {
        // Modal path entry: dimmed window, a panel with the prompt above the field and a hint below.
        nvgBeginPath(vg);
        nvgRect(vg, 0, 0, windowWidth, windowHeight);
        nvgFillColor(vg, colours.pathDim);
        nvgFill(vg);
        // The panel reaches 16 px past each side, 46 above for the prompt and 40 below for the
        // hint.
        Rect panel{r.x - 16, r.y - 46, r.w + 32, r.h + 46 + 40};
        drawBorderedPanel(vg, panel, 8, colours.pathPanel, colours.pathPanelBorder);
        int face = findFontFace(vg, fallbackFontName);
        if (face >= 0) {
            nvgFontFaceId(vg, face);
            nvgFontSize(vg, 15);
            nvgTextAlign(vg, NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE);
            nvgFillColor(vg, colours.pathPrompt);
            nvgText(vg, r.x, r.y - 22, e.prompt.c_str(), nullptr);
            nvgFontSize(vg, 12);
            nvgFillColor(vg, colours.pathHint);
            nvgText(vg, r.x, r.bottom() + 20, "Enter: OK    Escape: Cancel", nullptr);
        }
    }

    nvgBeginPath(vg);
    nvgRect(vg, r.x, r.y, r.w, r.h);
    nvgFillColor(vg, e.style.entryBackground);
    nvgFill(vg);
    nvgStrokeColor(vg, colours.entryBorder);
    nvgStrokeWidth(vg, 1);
    nvgStroke(vg);

    int face = findFontFace(vg, e.style.font);
    if (face < 0)
        return;
    // Clipping to inside the 1-pixel border keeps scrolled text from spilling out of the field.
    nvgScissor(vg, r.x + 1, r.y + 1, r.w - 2, r.h - 2);
    nvgFontFaceId(vg, face);
    nvgFontSize(vg, e.style.size);
    nvgFontBlur(vg, 0);
    nvgTextLetterSpacing(vg, 0);
    float tx = textEntryTextX(e, measure);
    float ty = e.style.verticalCentre ? r.y + r.h / 2 : r.y + 4;
    nvgTextAlign(vg, NVG_ALIGN_LEFT | (e.style.verticalCentre ? NVG_ALIGN_MIDDLE : NVG_ALIGN_TOP));
    const std::string& text = e.edit.text();
    if (e.edit.allSelected()) {
        float w = nvgTextBounds(vg, 0, 0, text.c_str(), nullptr, nullptr);
        nvgBeginPath(vg);
        nvgRect(vg, tx - 1, r.y + 4, w + 2, r.h - 8);
        nvgFillColor(vg, colours.entrySelection);
        nvgFill(vg);
    }
    nvgFillColor(vg, e.style.entryTextColour);
    nvgText(vg, tx, ty, text.c_str(), nullptr);
    if (!e.edit.allSelected()) {
        // The scroll offset comes from measure while this caret x comes from NanoVG's bounds, so
        // they line up only when both use the same font metrics.
        float cx = tx + nvgTextBounds(vg, 0, 0, text.c_str(), text.c_str() + e.edit.caret(), nullptr);
        nvgBeginPath(vg);
        nvgRect(vg, cx, r.y + 5, 1.2f, r.h - 10);
        nvgFillColor(vg, e.style.entryTextColour);
        nvgFill(vg);
    }
}

} // namespace frame
