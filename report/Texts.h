#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace tarnel {

enum class Language : std::int32_t {
    English = 0,
    German = 1,
    French = 2,
    Italian = 3,
    Spanish = 4,
};

// One text in five languages; the English text is the key.
struct TextRow {
    const char* english;
    const char* german;
    const char* french;
    const char* italian;
    const char* spanish;
};

using TextHash = std::unordered_map<std::string, const TextRow*>;
using ReverseTranslations = std::unordered_map<std::string, std::string>;

const std::vector<TextRow>& reportTextTable();
const std::vector<TextRow>& uiTextTable();

TextHash buildTextHash();
// The process-wide hash, built on first call from the report table.
TextHash& textHashTable();
// Adds the user-interface rows to the process-wide hash (the GUI does this once at start).
void addUiTextsToHash();

std::string translateText(const std::string& englishKey, Language language);
std::string translatableArg(const std::string& englishKey);

ReverseTranslations buildReverseTranslations();
std::string toEnglishKey(const ReverseTranslations& reverse, const std::string& text);

const char* languageCode(Language language);
const char* languageDisplayName(Language language);
bool parseLanguageName(std::string name, Language& language);
std::string systemUiLanguage();
std::string localTimestamp();

} // namespace tarnel
