#include "frame/TextEntry.h"

#include <cmath>

namespace frame {

namespace {
bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }
}

void TextEntry::open(const std::string& text)
{
    text_.clear();
    caret_ = 0;
    allSelected_ = false;
    insert(text);
    allSelected_ = !text_.empty();
}

size_t TextEntry::previousBoundary(size_t pos) const
{
    if (pos == 0)
        return 0;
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
    for (unsigned char c : utf8)
        if (c >= 32 && c != 127)
            clean.push_back(static_cast<char>(c));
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
    while (pos > 0 && isContinuation(static_cast<unsigned char>(text_[pos])))
        --pos;
    caret_ = pos;
}

size_t TextEntry::caretAt(float x, const std::function<float(const std::string&)>& prefixWidth) const
{
    size_t best = 0;
    float bestDistance = std::fabs(x);
    for (size_t pos = nextBoundary(0); pos > 0; pos = nextBoundary(pos)) {
        float d = std::fabs(x - prefixWidth(text_.substr(0, pos)));
        if (d < bestDistance) {
            bestDistance = d;
            best = pos;
        }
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
    if (!k.ctrl && !k.alt && !k.utf8.empty())
        insert(k.utf8);
    return Outcome::Editing;
}

} // namespace frame
