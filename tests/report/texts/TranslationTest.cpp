// Translation through the process-wide text hash as the command-line program has it: report rows
// only. This program never adds the user-interface rows (see the report_ui_texts tests for that).

#include "report/Texts.h"
#include "tests/support/TextColumn.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace tarnel;
using kelvane_test::column;

namespace {

constexpr Language kAll[] = {Language::English, Language::German, Language::French, Language::Italian,
                             Language::Spanish};

} // namespace

TEST(Translation, KnownCases) {
    struct Case {
        const char* key;
        Language language;
        const char* expected;
    };
    // Lookup is exact: a different case ("phase"), a trailing space or an unknown string returns
    // the input unchanged, and so does the empty string. The last two rows show that
    // user-interface keys are absent from this program's hash.
    const Case cases[] = {
        {"Phase", Language::French, "Phase"},
        {"Phase", Language::German, "Phasengang"},
        {"Phase", Language::Italian, "Fase"},
        {"Input", Language::German, "Eingang"},
        {"Output", Language::Spanish, "Salida"},
        {"Frequency response", Language::Spanish, "Respuesta en frecuencia"},
        {"Impulse", Language::Italian, "Impulso"},
        {"PROVISIONAL.", Language::German, "VORLÄUFIG."},
        {"Sample rate", Language::French, "Fréquence d'échantillonnage"},
        {"Impulse response", Language::English, "Impulse response"},
        // not keys: plug-in names, numbers, near misses
        {"FabFilter Pro-Q 3", Language::German, "FabFilter Pro-Q 3"},
        {"-12.5", Language::French, "-12.5"},
        {"phase", Language::German, "phase"},
        {"Phase ", Language::German, "Phase "},
        {"", Language::Spanish, ""},
        // user-interface rows are not in this program's hash
        {"Language", Language::German, "Language"},
        {"Measurement cancelled", Language::French, "Measurement cancelled"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(translateText(c.key, c.language), c.expected) << c.key << " " << languageCode(c.language);
}

TEST(Translation, UnknownLanguageValueGivesTheKey) {
    // Casting values outside the declared enumerators shows that translateText falls back to the
    // key unchanged rather than indexing past the language columns.
    EXPECT_EQ(translateText("Phase", static_cast<Language>(5)), "Phase");
    EXPECT_EQ(translateText("Phase", static_cast<Language>(-1)), "Phase");
    EXPECT_EQ(translateText("Phase", static_cast<Language>(1000)), "Phase");
}

// Checks the whole report table in all five languages, so any row whose hash lookup disagrees with
// its own column fails here with its English key.
TEST(Translation, EveryReportRowTranslatesToItsColumn) {
    for (const TextRow& row : reportTextTable()) {
        for (Language language : kAll)
            EXPECT_EQ(translateText(row.english, language), column(row, language)) << row.english;
    }
}

TEST(Translation, HashHoldsTheReportRowsOnly) {
    const TextHash& hash = textHashTable();
    // Both calls yield the same address, so textHashTable hands out one shared instance instead of
    // building a hash per call.
    EXPECT_EQ(&hash, &textHashTable());
    // Equal sizes mean there are no extra entries, and no two report rows share an English key
    // that would collapse into one entry.
    EXPECT_EQ(hash.size(), reportTextTable().size());
    for (const TextRow& row : reportTextTable()) {
        const auto it = hash.find(row.english);
        ASSERT_NE(it, hash.end()) << row.english;
        // Compares pointers: each hash value refers to the row inside reportTextTable itself, not
        // to a copy of it.
        EXPECT_EQ(it->second, &row) << row.english;
    }
    EXPECT_EQ(hash.count("Language"), 0u);
}

TEST(Translation, BuildTextHashMakesAFreshReportHash) {
    TextHash hash = buildTextHash();
    EXPECT_EQ(hash.size(), reportTextTable().size());
    // Clearing the returned hash leaves the shared table at full size, so buildTextHash returns an
    // independent hash each time.
    hash.clear();
    EXPECT_EQ(textHashTable().size(), reportTextTable().size());
}

TEST(Translation, TranslatableArgIsUnitSeparatorAndKey) {
    const std::string arg = translatableArg("Impulse");
    ASSERT_EQ(arg.size(), 8u); // the byte 0x1F and the seven letters
    EXPECT_EQ(arg[0], '\x1F');
    EXPECT_EQ(arg.substr(1), "Impulse");
    // An empty key still yields the single separator byte.
    EXPECT_EQ(translatableArg(""), std::string(1, '\x1F'));
}

// Every report text written in any language reads back into its English key, and English texts stay
// as they are: a report written in Spanish reads back like one written in English.
TEST(ReverseTranslation, EveryReportTextReadsBackToItsKey) {
    // Maps each translated text back to its English key; English texts need no entry, because
    // toEnglishKey returns a text that has no entry unchanged.
    const ReverseTranslations reverse = buildReverseTranslations();
    for (const TextRow& row : reportTextTable()) {
        for (Language language : kAll) {
            const std::string written = translateText(row.english, language);
            EXPECT_EQ(toEnglishKey(reverse, written), row.english) << written << " (" << languageCode(language) << ")";
        }
    }
}

TEST(ReverseTranslation, SkipsTranslationsEqualToTheirKey) {
    const ReverseTranslations reverse = buildReverseTranslations();
    // A translation identical to its key gets no entry; French "Phase" still reads back as "Phase"
    // through the unchanged-text fallback.
    EXPECT_EQ(reverse.count("Phase"), 0u);        // French "Phase"
    EXPECT_EQ(reverse.count("PROVISIONAL."), 0u); // Spanish "PROVISIONAL."
    ASSERT_EQ(reverse.count("Phasengang"), 1u);
    EXPECT_EQ(reverse.at("Phasengang"), "Phase");
    EXPECT_EQ(reverse.at("Fase"), "Phase");
    EXPECT_EQ(reverse.at("Impulsantwort"), "Impulse response");
    EXPECT_EQ(reverse.at("Eingangspegel"), "Input level");
    EXPECT_EQ(reverse.at("Referenz"), "Reference");
}

TEST(ReverseTranslation, UnknownTextsStayAsTheyAre) {
    const ReverseTranslations reverse = buildReverseTranslations();
    EXPECT_EQ(toEnglishKey(reverse, "Magnitude"), "Magnitude");
    EXPECT_EQ(toEnglishKey(reverse, "My Plugin"), "My Plugin");
    EXPECT_EQ(toEnglishKey(reverse, ""), "");
    EXPECT_EQ(toEnglishKey(reverse, "Sprache"), "Sprache"); // a user-interface text, not in this hash
    // With an empty map, every text comes back unchanged, even one that is a known translation.
    EXPECT_EQ(toEnglishKey(ReverseTranslations{}, "Phasengang"), "Phasengang");
}

TEST(ReverseTranslation, HoldsOneEntryPerDistinctTranslation) {
    std::set<std::string> texts;
    for (const TextRow& row : reportTextTable()) {
        for (Language language : {Language::German, Language::French, Language::Italian, Language::Spanish}) {
            const std::string text = column(row, language);
            // Translations equal to the key are skipped, as the builder does, and the set merges
            // texts shared by several rows or languages. Equal sizes therefore show one reverse
            // entry per distinct translated text.
            if (text != row.english)
                texts.insert(text);
        }
    }
    EXPECT_EQ(buildReverseTranslations().size(), texts.size());
}
