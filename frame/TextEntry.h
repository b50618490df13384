#pragma once

#include "frame/Keys.h"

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

} // namespace frame
