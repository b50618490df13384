#include "report/NoteRendering.h"

#include <cstddef>

namespace tarnel {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// True when the whole text is one decimal number as strtod reads it, given that the text holds
// only signs, digits and points: an optional sign, then digits with at most one point and at least
// one digit. Checked by hand so that the answer never depends on the process locale.
bool isPlainDecimal(const std::string& text) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    bool digits = false;
    bool point = false;
    for (; i < text.size(); ++i) {
        if (isDigit(text[i]))
            digits = true;
        else if (text[i] == '.' && !point)
            point = true;
        else
            return false;
    }
    return digits;
}

std::string renderArgument(const std::string& arg, Language language) {
    if (!arg.empty() && arg[0] == '\x1F')
        return translateText(arg.substr(1), language);
    return localizeNumber(arg, language);
}

} // namespace

std::string localizeNumber(const std::string& text, Language language) {
    if (language == Language::English || text.empty())
        return text;
    bool hasPoint = false;
    for (char c : text) {
        if (c == '.')
            hasPoint = true;
        else if (!isDigit(c) && c != '+' && c != '-')
            return text;
    }
    if (!hasPoint || !isPlainDecimal(text))
        return text;
    std::string result = text;
    for (char& c : result) {
        if (c == '.')
            c = ',';
    }
    return result;
}

std::string localizeNote(const Note& note, Language language) {
    const std::string pattern = translateText(note.pattern, language);
    std::string text;
    text.reserve(pattern.size() + 16);
    std::size_t i = 0;
    while (i < pattern.size()) {
        if (pattern[i] == '{' && i + 2 < pattern.size() && isDigit(pattern[i + 1]) && pattern[i + 2] == '}') {
            const std::size_t index = static_cast<std::size_t>(pattern[i + 1] - '0');
            if (index < note.args.size())
                text += renderArgument(note.args[index], language);
            i += 3;
        } else {
            text += pattern[i];
            ++i;
        }
    }
    for (std::size_t k = 0; k < note.children.size(); ++k) {
        text += k == 0 ? note.firstSeparator : note.separator;
        text += localizeNote(note.children[k], language);
    }
    if (note.label.empty())
        return text;
    return note.label + ": " + text;
}

std::string pageNotesText(const Page& page, Language language) {
    std::string text;
    if (page.provisional) {
        text += translateText("PROVISIONAL.", language);
        text += ' ';
    }
    for (const Note& note : page.notes) {
        text += localizeNote(note, language);
        text += '\n';
    }
    return text;
}

} // namespace tarnel
