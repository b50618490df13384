// The text hash as the GUI application has it: report rows plus the user-interface rows, added once at
// start. The hash is process-wide, so these tests live in a program of their own.

#include "report/NoteRendering.h"
#include "report/Texts.h"
#include "tests/support/TextColumn.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

using namespace tarnel;
using kelvane_test::column;

namespace {

// The four languages besides English that the per-row checks loop over; English is left out
// because a key translates to itself there.
constexpr Language kTranslated[] = {Language::German, Language::French, Language::Italian, Language::Spanish};

// Lower-cases byte by byte, passing each char through unsigned char first, because std::tolower
// accepts only unsigned char values or EOF, and the bytes of a multi-byte letter such as ü would
// otherwise be negative.
std::string lowerCase(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

class UiTextHash : public ::testing::Test {
protected:
    // Runs once before the suite's first test, so every test meets the hash as the application has
    // it after start; AddingTwiceChangesNothing adds the rows again on top of this.
    static void SetUpTestSuite() { addUiTextsToHash(); }
};

} // namespace

TEST_F(UiTextHash, HoldsBothTablesWithTheUserInterfaceRowWinning) {
    const TextHash& hash = textHashTable();
    // "Input" and "Output" are in both tables.
    EXPECT_EQ(hash.size(), reportTextTable().size() + uiTextTable().size() - 2u);
    // Each user-interface row must be found and must point at that very row, not at a report row
    // with the same English key.
    for (const TextRow& row : uiTextTable()) {
        const auto it = hash.find(row.english);
        ASSERT_NE(it, hash.end()) << row.english;
        EXPECT_EQ(it->second, &row) << row.english;
    }
    for (const TextRow& row : reportTextTable()) {
        const auto it = hash.find(row.english);
        ASSERT_NE(it, hash.end()) << row.english;
        const std::string key = row.english;
        // For the two shared keys the hash points at the user-interface row, which is checked
        // above, so the report row's pointer is compared only for the other keys.
        if (key != "Input" && key != "Output") {
            EXPECT_EQ(it->second, &row) << row.english;
        }
    }
}

TEST_F(UiTextHash, AddingTwiceChangesNothing) {
    const std::size_t size = textHashTable().size();
    // A second add after the suite's setup must not grow the hash.
    addUiTextsToHash();
    EXPECT_EQ(textHashTable().size(), size);
    EXPECT_EQ(buildTextHash().size(), reportTextTable().size()); // a fresh hash holds the report rows only
}

TEST_F(UiTextHash, TranslatesRowsOfBothTables) {
    struct Case {
        const char* key;
        Language language;
        const char* expected;
    };
    // The last two cases expect English and a key that is in neither table to come back unchanged.
    const Case cases[] = {
        {"Language", Language::German, "Sprache"},
        {"Language", Language::Spanish, "Idioma"},
        {"Input", Language::German, "Eingang"},
        {"Output", Language::Italian, "Uscita"},
        {"Phase", Language::German, "Phasengang"},
        {"Tarnel", Language::French, "Tarnel anthracite"},
        {"Measurement cancelled", Language::Spanish, "Medida cancelada"},
        {"A chain holds at most eight stages", Language::German, "Eine Kette fasst höchstens acht Glieder"},
        {"Language", Language::English, "Language"},
        {"Not a key", Language::German, "Not a key"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(translateText(c.key, c.language), c.expected) << c.key;
}

TEST_F(UiTextHash, EveryUserInterfaceRowTranslatesToItsColumn) {
    for (const TextRow& row : uiTextTable()) {
        // Each translation is compared with the row's own column for that language, so a hash
        // entry pointing at another row with the same key would show up here.
        for (Language language : kTranslated)
            EXPECT_EQ(translateText(row.english, language), column(row, language)) << row.english;
    }
}

TEST_F(UiTextHash, ReorderedPlaceholdersTakeArgumentsByNumber) {
    // German reorders the placeholders to {0}, {2}, {1}, so each argument must be placed by its
    // number and not by its position in the text.
    const Note n("Replaced {0} with {1} in chain {2}.", {"EQ One", "EQ Two", "A"});
    EXPECT_EQ(localizeNote(n, Language::English), "Replaced EQ One with EQ Two in chain A.");
    EXPECT_EQ(localizeNote(n, Language::German), "EQ One in Kette A durch EQ Two ersetzt.");
    EXPECT_EQ(localizeNote(n, Language::Spanish), "EQ One sustituido por EQ Two en la cadena A.");
}

TEST_F(UiTextHash, StatusNotesWithTranslatedPageNames) {
    // translatableArg marks an argument that is translated as well: German turns "Frequency" into
    // "Frequenz" before it goes into the note.
    const Note missing("No {0} measurement yet. Click its page tab to measure.", {translatableArg("Frequency")});
    EXPECT_EQ(localizeNote(missing, Language::English), "No Frequency measurement yet. Click its page tab to measure.");
    EXPECT_EQ(localizeNote(missing, Language::German), "Noch keine Messung für Frequenz. Zum Messen auf den Seitenreiter klicken.");

    const Note stopped("{0} stopped: {1}", {translatableArg("Impulse"), translatableArg("Measurement cancelled")});
    EXPECT_EQ(localizeNote(stopped, Language::Italian), "Impulso interrotto: misura annullata");

    // These plain arguments are not looked up, yet the German expectation shows their decimal
    // point becoming a comma, so 10.0 becomes 10,0.
    const Note latency("Round trip {0} samples ({1} ms) · return level {2} dB", {"480", "10.0", "-0.5"});
    EXPECT_EQ(localizeNote(latency, Language::English), "Round trip 480 samples (10.0 ms) · return level -0.5 dB");
    EXPECT_EQ(localizeNote(latency, Language::German), "Umlauf 480 Samples (10,0 ms) · Rückpegel -0,5 dB");
}

TEST_F(UiTextHash, ReverseMapResolvesSharedTranslationsToOneOfTheirKeys) {
    // Maps translated text back to an English key; where several keys share one translation, as
    // "Mute" and "Muted" share "Muet", any of them is accepted.
    const ReverseTranslations reverse = buildReverseTranslations();
    struct Case {
        const char* text;
        std::set<std::string> keys;
    };
    const Case cases[] = {
        {"Eingangspegel", {"Input level", "Input Level"}},
        {"Niveau d'entrée", {"Input level", "Input Level"}},
        {"Livello di ingresso", {"Input level", "Input Level"}},
        {"Nivel de entrada", {"Input level", "Input Level"}},
        {"Referenz", {"Reference", "reference"}},
        {"Referenzen", {"References", "references"}},
        {"Muet", {"Mute", "Muted"}},
        {"Muto", {"Mute", "Muted"}},
        {"Eingang", {"Input"}},
        {"Sprache", {"Language"}},
        {"Phasengang", {"Phase"}},
        {"plugin", {"plugins"}},
        {"Plugin", {"plugin"}},
    };
    for (const Case& c : cases) {
        // Each text must have exactly one entry before at() reads it, so a missing text fails here
        // instead of throwing.
        ASSERT_EQ(reverse.count(c.text), 1u) << c.text;
        EXPECT_EQ(c.keys.count(reverse.at(c.text)), 1u) << c.text << " -> " << reverse.at(c.text);
    }
    // "plugin" is itself an English key and also a translation of "plugins"; toEnglishKey is
    // expected to return the reverse entry rather than the unchanged text.
    EXPECT_EQ(toEnglishKey(reverse, "plugin"), "plugins");
}

// In the GUI a report read back may meet a user-interface row that shares its translation; that only
// happens between keys that differ in letter case ("Input level" and "Input Level"). English report
// texts always stay themselves.
TEST_F(UiTextHash, ReportTextsReadBackToTheirKeyUpToLetterCase) {
    const ReverseTranslations reverse = buildReverseTranslations();
    for (const TextRow& row : reportTextTable()) {
        EXPECT_EQ(toEnglishKey(reverse, row.english), row.english);
        for (Language language : kTranslated) {
            const std::string back = toEnglishKey(reverse, translateText(row.english, language));
            // Compared in lower case because a shared translation may resolve to a key that
            // differs only in case: "Eingangspegel" may read back as "Input Level" for a row
            // "Input level", and both become "input level" here.
            EXPECT_EQ(lowerCase(back), lowerCase(row.english)) << column(row, language);
        }
    }
}

// A status line with a translated reason after a colon, as the application posts it when a measurement
// is stopped: French, Italian and Spanish go on in lower case, German and English keep the capital.
TEST_F(UiTextHash, AStoppedMeasurementsReasonGoesOnInLowerCase) {
    // The French expectation also has a space before the colon.
    const Note stopped("{0} stopped: {1}", {translatableArg("Frequency response"), translatableArg("Measurement cancelled")});
    EXPECT_EQ(localizeNote(stopped, Language::English), "Frequency response stopped: Measurement cancelled");
    EXPECT_EQ(localizeNote(stopped, Language::German), "Frequenzgang gestoppt: Messung abgebrochen");
    EXPECT_EQ(localizeNote(stopped, Language::French), "Réponse en fréquence arrêté : mesure annulée");
    EXPECT_EQ(localizeNote(stopped, Language::Italian), "Risposta in frequenza interrotto: misura annullata");
    EXPECT_EQ(localizeNote(stopped, Language::Spanish), "Respuesta en frecuencia detenido: medida cancelada");
}
