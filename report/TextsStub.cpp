// Temporary stand-in for the text tables and note rendering: English pass-through
// with placeholder substitution, so the report code links until the real tables land.
#include "report/NoteRendering.h"
#include "report/Texts.h"

#include <cstdlib>

namespace tarnel {

// Both tables are empty here, so no English key finds a row.
const std::vector<TextRow>& reportTextTable()
{
    static const std::vector<TextRow> table;
    return table;
}

const std::vector<TextRow>& uiTextTable()
{
    static const std::vector<TextRow> table;
    return table;
}

// The hash starts empty, and addUiTextsToHash below adds nothing to it.
TextHash buildTextHash() { return {}; }

TextHash& textHashTable()
{
    static TextHash hash = buildTextHash();
    return hash;
}

void addUiTextsToHash() {}

// Every language gets the English key back, so reports come out in English whatever the language.
std::string translateText(const std::string& englishKey, Language) { return englishKey; }

// Same 0x1F marker that localizeNote checks for before translating an argument.
std::string translatableArg(const std::string& englishKey) { return "\x1F" + englishKey; }

ReverseTranslations buildReverseTranslations() { return {}; }

std::string toEnglishKey(const ReverseTranslations& reverse, const std::string& text)
{
    auto it = reverse.find(text);
    return it == reverse.end() ? text : it->second;
}

const char* languageCode(Language language)
{
    switch (language) {
    case Language::German: return "de";
    case Language::French: return "fr";
    case Language::Italian: return "it";
    case Language::Spanish: return "es";
    default: return "en";
    }
}

const char* languageDisplayName(Language language)
{
    switch (language) {
    case Language::German: return "Deutsch";
    case Language::French: return "Français";
    case Language::Italian: return "Italiano";
    case Language::Spanish: return "Español";
    default: return "English";
    }
}

// Unlike the code check in report/Texts.cpp, only ASCII letters block a code match, so "de"
// followed by a multi-byte character still matches German. A row with an empty second word is
// matched on its first word only.
bool parseLanguageName(std::string name, Language& language)
{
    for (char& c : name)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    static const struct {
        const char* code;
        const char* word;
        const char* word2;
        Language language;
    } table[] = {{"en", "english", "", Language::English},
                 {"de", "german", "deutsch", Language::German},
                 {"fr", "french", "", Language::French},
                 {"it", "italian", "", Language::Italian},
                 {"es", "spanish", "", Language::Spanish}};
    auto isLetter = [](char c) { return (c >= 'a' && c <= 'z'); };
    for (const auto& row : table)
        if (name.size() >= 2 && name.compare(0, 2, row.code) == 0 && (name.size() == 2 || !isLetter(name[2]))) {
            language = row.language;
            return true;
        }
    for (const auto& row : table)
        if (name == row.word || (row.word2[0] && name == row.word2)) {
            language = row.language;
            return true;
        }
    return false;
}

// No environment is read: the system language is always empty here, and the timestamp below is
// empty too.
std::string systemUiLanguage() { return {}; }

std::string localTimestamp() { return {}; }

// Only for non-English languages, and only for text of signs, digits and a '.', which strtod must
// consume whole: "12.5" becomes "12,5", while "1.2.3" (strtod stops at the second '.') and " dB"
// (no '.') stay as they are. Every '.' is replaced.
std::string localizeNumber(const std::string& text, Language language)
{
    if (language == Language::English || text.empty())
        return text;
    if (text.find('.') == std::string::npos || text.find_first_not_of("+-0123456789.") != std::string::npos)
        return text;
    char* end = nullptr;
    std::strtod(text.c_str(), &end);
    if (*end != '\0')
        return text;
    std::string result = text;
    for (char& c : result)
        if (c == '.')
            c = ',';
    return result;
}

// Placeholders are a single digit: "{0}" to "{9}" take args[d], one whose index has no argument is
// dropped, and "{12}" is copied literally. With args {"0.35", "\x1FGain", " dB"} in German, "max.
// {0}{2} in {1}." becomes "max. 0,35 dB in Gain.". Children follow recursively, firstSeparator
// before the first and separator before the rest; a label goes in front with ": ".
std::string localizeNote(const Note& note, Language language)
{
    const std::string p = translateText(note.pattern, language);
    std::string text;
    for (std::size_t i = 0; i < p.size();) {
        if (p[i] == '{' && i + 2 < p.size() && p[i + 1] >= '0' && p[i + 1] <= '9' && p[i + 2] == '}') {
            const std::size_t d = static_cast<std::size_t>(p[i + 1] - '0');
            if (d < note.args.size()) {
                const std::string& arg = note.args[d];
                text += !arg.empty() && arg[0] == '\x1F' ? translateText(arg.substr(1), language)
                                                          : localizeNumber(arg, language);
            }
            i += 3;
        } else {
            text += p[i];
            ++i;
        }
    }
    for (std::size_t c = 0; c < note.children.size(); ++c)
        text += (c == 0 ? note.firstSeparator : note.separator) + localizeNote(note.children[c], language);
    return note.label.empty() ? text : note.label + ": " + text;
}

// A provisional page starts with the translated "PROVISIONAL." and a space; each note then takes
// one line ending in "\n".
std::string pageNotesText(const Page& page, Language language)
{
    std::string text;
    if (page.provisional)
        text += translateText("PROVISIONAL.", language) + " ";
    for (const Note& note : page.notes)
        text += localizeNote(note, language) + "\n";
    return text;
}

} // namespace tarnel
