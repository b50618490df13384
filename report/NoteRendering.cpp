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

// French, Italian and Spanish go on in lower case after a colon: a translated reason that follows one
// ("Impossible de lire x : pas un fichier ordinaire") starts with a small letter, unless its first word
// is written in capitals (an abbreviation, "PROVISOIRE."). German nouns and English keep their capitals.
bool lowersAfterColon(Language language) {
    return language == Language::French || language == Language::Italian || language == Language::Spanish;
}

bool endsWithColon(const std::string& text) {
    return text.size() >= 2 && text[text.size() - 2] == ':' && text.back() == ' ';
}

// Upper-case letters are ASCII A-Z and the Latin-1 capitals U+00C0 .. U+00DE but U+00D7 (two bytes in
// UTF-8, C3 80 .. C3 9E); their small letters lie 32 above.
std::size_t capitalLength(const std::string& text, std::size_t at) {
    if (at < text.size() && text[at] >= 'A' && text[at] <= 'Z')
        return 1;
    if (at + 1 < text.size() && static_cast<unsigned char>(text[at]) == 0xC3) {
        const auto second = static_cast<unsigned char>(text[at + 1]);
        if (second >= 0x80 && second <= 0x9E && second != 0x97)
            return 2;
    }
    return 0;
}

void lowerFirstLetter(std::string& text) {
    const std::size_t length = capitalLength(text, 0);
    if (length == 0 || capitalLength(text, length) != 0)
        return;
    text[length - 1] = static_cast<char>(text[length - 1] + 32);
}

std::string renderArgument(const std::string& arg, Language language, bool afterColon) {
    if (!arg.empty() && arg[0] == '\x1F') {
        const std::string key = arg.substr(1);
        std::string text = translateText(key, language);
        if (afterColon && lowersAfterColon(language) && text != key)
            lowerFirstLetter(text);
        return text;
    }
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
                text += renderArgument(note.args[index], language, endsWithColon(text));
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

bool isWarningNote(const Note& note)
{
    static const char* const warnings[] = {
        "Chain {0} was measured without {1}, which stays closed: reopen or remove it in the chain's panel.",
        "Chain {0} was measured without {1}, which stay closed: reopen or remove them in the chain's panel.",
        "PROVISIONAL: unstable or level-dependent response; not a general linear transfer function.",
        "Repeat check unstable: interpretation provisional",
        "Plugin parameters were changed during the measurement: repeat it with settings left alone.",
        "The response still sounded {0} dB below its peak when its capture ended after {1} s: what followed is "
        "missing from the curves.",
        "The device was still sounding after {0} s of silence before a capture (less than 120 dB below the input "
        "level): earlier test signals may reach into this page.",
        "The left output gives no measurable response (it is silent or mutes the test signal): the page shows the "
        "right output only.",
        "The right output gives no measurable response (it is silent or mutes the test signal): the page shows the "
        "left output only.",
    };
    for (const char* pattern : warnings)
        if (note.pattern == pattern)
            return true;
    // A tail that outlasts the capture leaves decay times underestimated or provisional.
    const std::string outlasts = "The tail outlasts the {0} s capture:";
    return note.pattern.rfind(outlasts, 0) == 0 && (note.pattern.find("underestimated") != std::string::npos ||
                                                    note.pattern.find("provisional") != std::string::npos);
}

std::string pageNotesText(const Page& page, Language language) {
    std::string text;
    if (page.provisional) {
        text += translateText("PROVISIONAL.", language);
        text += ' ';
    }
    for (const bool warnings : {true, false})
        for (const Note& note : page.notes) {
            if (isWarningNote(note) != warnings)
                continue;
            text += localizeNote(note, language);
            text += '\n';
        }
    return text;
}

} // namespace tarnel
