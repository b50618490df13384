#pragma once

#include "frame/ControlColours.h"
#include "frame/Geometry.h"
#include "frame/Keys.h"

#include <nanovg.h>

#include <functional>
#include <string>

namespace frame {

// Editing state of a single-line text entry. Positions are byte offsets that always lie on UTF-8
// character boundaries. When it opens, the whole text is selected, so typing replaces it.
class TextEntry {
public:
    enum class Outcome { Editing, Commit, Cancel };

    void open(const std::string& text);
    const std::string& text() const { return text_; }
    size_t caret() const { return caret_; }
    bool allSelected() const { return allSelected_; }

    // Inserts typed text at the caret (replacing a selection); control characters are dropped.
    void insert(const std::string& utf8);
    void backspace();
    void deleteForward();
    void moveLeft();
    void moveRight();
    void home();
    void end();
    void selectAll() { allSelected_ = !text_.empty(); }
    void setCaret(size_t bytePos);
    // The caret position nearest to x pixels from the text's start; prefixWidth measures a prefix.
    size_t caretAt(float x, const std::function<float(const std::string&)>& prefixWidth) const;

    // A key press: Enter commits, Escape cancels, editing keys edit, printable text is inserted.
    Outcome key(const KeyPress& k);

private:
    void deleteSelection();
    size_t previousBoundary(size_t pos) const;
    size_t nextBoundary(size_t pos) const;

    std::string text_;
    size_t caret_ = 0;
    bool allSelected_ = false;
};

enum class TextAlign { Left, Centre, Right };

// Look of an in-window text entry.
struct TextStyle {
    std::string font = "Saira";
    float size = 14;
    NVGcolor textColour = nvgRGBA(255, 255, 255, 255);
    NVGcolor entryBackground = nvgRGBA(26, 28, 31, 255);
    NVGcolor entryTextColour = nvgRGBA(240, 241, 243, 255);
    float angle = 0;
    TextAlign align = TextAlign::Left;
    bool verticalCentre = true;
};

// A text entry open over the window.
struct OpenTextEntry {
    TextEntry edit;
    Rect rect;
    TextStyle style;
    std::string prompt; // non-empty for the modal path entry
    std::function<void(const char*)> done;
};

// Width of a text in a face at a size, in pixels.
using TextMeasure = std::function<float(const std::string& face, float size, const std::string& text)>;

// Where the entry's text starts (window x): aligned as its style says; a left-aligned text longer
// than the field scrolls so that the caret stays visible.
float textEntryTextX(const OpenTextEntry& entry, const TextMeasure& measure);

// Paints an open entry: its field, text, selection and caret, and for the modal path entry the
// dimmed window and the panel with the prompt and a hint.
void drawTextEntry(NVGcontext* vg, const OpenTextEntry& entry, const TextMeasure& measure, float windowWidth,
                   float windowHeight, const ControlColours& colours);

} // namespace frame
