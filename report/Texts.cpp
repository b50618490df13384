/*
 * Translates English texts into German, French, Italian and Spanish through a process-wide hash
 * from each English text to its table row, and maps translated texts back to English.
 * textHashTable builds the hash from the report table on first use; addUiTextsToHash then
 * overwrites it with the user-interface rows, so a reverse map built earlier lacks those.
 * translatableArg marks a note argument with a leading 0x1F byte so that note rendering translates
 * it. The remaining functions turn languages into codes and names, parse a user's language name,
 * read the system language from the environment and format the local time.
 */
#include "report/Texts.h"

#include <cstdlib>
#include <ctime>
#include <mutex>

namespace tarnel {

namespace {

// The column of a row for a translated language; null for English and unknown values.
const char* translationColumn(const TextRow& row, Language language) {
    switch (language) {
    case Language::German: return row.german;
    case Language::French: return row.french;
    case Language::Italian: return row.italian;
    case Language::Spanish: return row.spanish;
    default: return nullptr;
    }
}

// The order decides which text buildReverseTranslations meets first within a row: German before
// French, Italian and Spanish.
constexpr Language kTranslatedLanguages[] = {Language::German, Language::French, Language::Italian,
                                             Language::Spanish};

bool isAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A locale name from the environment ("de_DE.UTF-8", "fr_CH@euro") as a language tag ("de-DE");
// empty for "C", "POSIX" and empty values.
std::string localeNameToTag(std::string name) {
    // Cutting at the first '.' or '@' turns "de_DE.UTF-8" into "de_DE", which the loop below makes
    // "de-DE".
    const std::size_t cut = name.find_first_of(".@");
    if (cut != std::string::npos)
        name.erase(cut);
    if (name.empty() || name == "C" || name == "POSIX")
        return {};
    // Keep ASCII; every other character (one UTF-8 sequence) becomes one "?".
    std::string tag;
    // A UTF-8 lead byte has top bits other than 10 and adds the "?"; continuation bytes (10xxxxxx)
    // add nothing, so "é" (two bytes) gives one "?".
    for (char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 128)
            tag += c == '_' ? '-' : c;
        else if ((byte & 0xC0) != 0x80)
            tag += '?';
    }
    return tag;
}

std::string environmentValue(const char* variable) {
    const char* value = std::getenv(variable);
    return value ? std::string(value) : std::string();
}

} // namespace

TextHash buildTextHash() {
    TextHash hash;
    for (const TextRow& row : reportTextTable()) {
        if (row.english)
            hash.emplace(row.english, &row); // an existing key keeps its first row
    }
    return hash;
}

TextHash& textHashTable() {
    // A function-local static is initialised once, on the first call, even when several threads
    // call at the same time.
    static TextHash hash = buildTextHash();
    return hash;
}

// Uses operator[] so that a key already taken by a report row is replaced, unlike emplace in
// buildTextHash.
void addUiTextsToHash() {
    TextHash& hash = textHashTable();
    for (const TextRow& row : uiTextTable()) {
        if (row.english)
            hash[row.english] = &row; // the user-interface row wins
    }
}

// Every miss falls back to the English key: English asked for, an empty key, a key not in the
// hash, a null row, or a null or empty column for that language.
std::string translateText(const std::string& englishKey, Language language) {
    if (language == Language::English || englishKey.empty())
        return englishKey;
    const TextHash& hash = textHashTable();
    const auto it = hash.find(englishKey);
    if (it == hash.end() || !it->second)
        return englishKey;
    const char* text = translationColumn(*it->second, language);
    if (!text || !*text)
        return englishKey;
    return text;
}

// 0x1F marks the argument as text; localizeNote strips it and translates the rest instead of
// treating the argument as a number.
std::string translatableArg(const std::string& englishKey) {
    std::string arg(1, '\x1F');
    arg += englishKey;
    return arg;
}

// Skips translations equal to their key, so a word spelled alike in both languages maps nowhere.
// When two keys share a translation, the key met first in the hash's unspecified iteration order
// wins.
ReverseTranslations buildReverseTranslations() {
    ReverseTranslations reverse;
    for (const auto& [key, row] : textHashTable()) {
        if (!row)
            continue;
        for (Language language : kTranslatedLanguages) {
            const char* text = translationColumn(*row, language);
            if (!text || !*text || key == text)
                continue;
            reverse.emplace(text, key); // the first insertion wins
        }
    }
    return reverse;
}

// A text with no entry comes back unchanged, which also covers text that is already English.
std::string toEnglishKey(const ReverseTranslations& reverse, const std::string& text) {
    const auto it = reverse.find(text);
    return it == reverse.end() ? text : it->second;
}

const char* languageCode(Language language) {
    switch (language) {
    case Language::German: return "de";
    case Language::French: return "fr";
    case Language::Italian: return "it";
    case Language::Spanish: return "es";
    default: return "en";
    }
}

const char* languageDisplayName(Language language) {
    switch (language) {
    case Language::German: return "Deutsch";
    case Language::French: return "Français";
    case Language::Italian: return "Italiano";
    case Language::Spanish: return "Español";
    default: return "English";
    }
}

// Only ASCII letters are lower-cased. A code matches on the first two characters when the name is
// exactly two long or its third byte is ASCII but not a letter: "de-CH" and "FR_fr" match,
// "deutsch" falls through to the word list. On no match language is left untouched.
bool parseLanguageName(std::string name, Language& language) {
    for (char& c : name) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    struct Code {
        const char* code;
        Language language;
    };
    static constexpr Code codes[] = {{"en", Language::English},
                                     {"de", Language::German},
                                     {"fr", Language::French},
                                     {"it", Language::Italian},
                                     {"es", Language::Spanish}};
    // A byte of a multi-byte character counts as a letter: "de" followed by one is no code.
    const bool codeShaped = name.size() == 2 ||
                            (name.size() > 2 && !isAsciiLetter(name[2]) && static_cast<unsigned char>(name[2]) < 128);
    if (codeShaped) {
        for (const Code& code : codes) {
            if (name.compare(0, 2, code.code) == 0) {
                language = code.language;
                return true;
            }
        }
    }
    struct Word {
        const char* word;
        Language language;
    };
    static constexpr Word words[] = {{"english", Language::English}, {"german", Language::German},
                                     {"deutsch", Language::German},  {"french", Language::French},
                                     {"italian", Language::Italian}, {"spanish", Language::Spanish}};
    for (const Word& word : words) {
        if (name == word.word) {
            language = word.language;
            return true;
        }
    }
    return false;
}

// Order of lookup: the first entry of LANGUAGE, then LC_ALL, LC_MESSAGES and LANG; "en_US:de"
// gives "en-US". Empty when none yields a tag.
std::string systemUiLanguage() {
    // LANGUAGE is a colon-separated preference list; only its first entry counts.
    std::string language = environmentValue("LANGUAGE");
    const std::size_t colon = language.find(':');
    if (colon != std::string::npos)
        language.erase(colon);
    std::string tag = localeNameToTag(language);
    if (!tag.empty())
        return tag;
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        tag = localeNameToTag(environmentValue(variable));
        if (!tag.empty())
            return tag;
    }
    return {};
}

std::string localTimestamp() {
    static std::mutex timeMutex; // std::localtime shares one buffer
    const std::time_t now = std::time(nullptr);
    // Zero-filled so that a failed localtime returns an empty string; the year-month-day
    // hour:minute format needs 16 characters and fits.
    char buffer[32] = {};
    std::lock_guard<std::mutex> lock(timeMutex);
    if (const std::tm* local = std::localtime(&now))
        std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M", local);
    return buffer;
}

} // namespace tarnel
