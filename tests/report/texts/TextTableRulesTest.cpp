// Rules that every row of both text tables must keep, checked over every row and every language.

#include "report/Texts.h"
#include "tests/support/TextColumn.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

using namespace tarnel;
using kelvane_test::column;

namespace {

// These are the four translated columns; English is the key column and is added by hand where a
// test checks it too.
constexpr Language kTranslated[] = {Language::German, Language::French, Language::Italian, Language::Spanish};

// Turns a 0-based index into a 1-based row in the message: index 92 of the report table in German
// reads "report row 93 (de)".
std::string where(const char* table, std::size_t index, Language language) {
    return std::string(table) + " row " + std::to_string(index + 1) + " (" + languageCode(language) + ")";
}

// The digits of the "{d}" placeholders, and the count of "{" that belong to none.
struct Placeholders {
    // This is a set, so a key that uses "{0}" twice yields just {0}; how often a placeholder
    // repeats is not compared.
    std::set<int> digits;
    // Counts each '{' that does not open brace, one digit, brace, for example in "{10}", "{x}" or
    // a "{0" at the very end.
    int strayBraces = 0;
};

// i + 2 < size keeps the closing-brace check inside the text. For example, "a {1} {x}" gives
// digits {1} and one stray brace.
Placeholders placeholdersOf(const std::string& text) {
    Placeholders result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '{')
            continue;
        if (i + 2 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9' && text[i + 2] == '}')
            result.digits.insert(text[i + 1] - '0');
        else
            ++result.strayBraces;
    }
    return result;
}

// Counts single bytes equal to c; the tests below use it to count line breaks.
int countOf(const std::string& text, char c) {
    int n = 0;
    for (char x : text)
        n += x == c;
    return n;
}

// Pairs a name for failure messages with the address of a table returned by reference, so nothing
// is copied.
struct TableCase {
    const char* name;
    const std::vector<TextRow>* rows;
};

// Report comes first, then UI, so the tests can loop over both tables in one pass.
std::vector<TableCase> bothTables() {
    return {{"report", &reportTextTable()}, {"ui", &uiTextTable()}};
}

} // namespace

// The exact counts pin the table sizes that the fixed indices below depend on, such as setup rows
// 74 to 91 and the UI theme rows. Adding or removing a row means updating these numbers. Keys must
// be unique within a table; the same key in both tables, such as "Input", is allowed.
TEST(TextTableRules, RowCountsAndUniqueKeys) {
    EXPECT_EQ(reportTextTable().size(), 184u);
    EXPECT_EQ(uiTextTable().size(), 261u);
    for (const TableCase& table : bothTables()) {
        std::set<std::string> keys;
        for (const TextRow& row : *table.rows) {
            // Stops the test at a null key before it is used to build a std::string.
            ASSERT_NE(row.english, nullptr);
            // insert().second is false when the key is already in the set, which marks a
            // duplicate.
            EXPECT_TRUE(keys.insert(row.english).second) << table.name << " key twice: " << row.english;
        }
    }
}

// The same address and data pointer on every call show that each table is built once and never
// moved. This keeps the pointers held in TableCase and TextRow pointers valid.
TEST(TextTableRules, TablesAreBuiltOnceAndStayPut) {
    EXPECT_EQ(&reportTextTable(), &reportTextTable());
    EXPECT_EQ(&uiTextTable(), &uiTextTable());
    EXPECT_EQ(reportTextTable().data(), reportTextTable().data());
}

// Every translated text must be present and non-empty. It must not contain byte 0x1F, which the
// note renderer treats specially when it comes first. It must not contain a carriage return, start
// or end with a blank, or contain a double blank.
TEST(TextTableRules, EveryTranslationIsPresentAndClean) {
    for (const TableCase& table : bothTables()) {
        for (std::size_t i = 0; i < table.rows->size(); ++i) {
            const TextRow& row = (*table.rows)[i];
            for (Language language : kTranslated) {
                const char* text = column(row, language);
                ASSERT_NE(text, nullptr) << where(table.name, i, language);
                const std::string t = text;
                EXPECT_FALSE(t.empty()) << where(table.name, i, language);
                EXPECT_EQ(t.find('\x1F'), std::string::npos) << where(table.name, i, language);
                EXPECT_EQ(t.find('\r'), std::string::npos) << where(table.name, i, language);
                // The empty check above is an EXPECT and does not stop the loop, so front() and
                // back() are guarded here.
                if (!t.empty()) {
                    EXPECT_NE(t.front(), ' ') << where(table.name, i, language);
                    EXPECT_NE(t.back(), ' ') << where(table.name, i, language);
                }
                EXPECT_EQ(t.find("  "), std::string::npos) << where(table.name, i, language) << ": " << t;
            }
        }
    }
}

// Each translation must use exactly the key's set of placeholder digits, so arguments filled for
// the English pattern fill every translation. A stray brace in a key or translation would be
// printed literally.
TEST(TextTableRules, TranslationsKeepTheKeysPlaceholders) {
    for (const TableCase& table : bothTables()) {
        for (std::size_t i = 0; i < table.rows->size(); ++i) {
            const TextRow& row = (*table.rows)[i];
            const Placeholders key = placeholdersOf(row.english);
            EXPECT_EQ(key.strayBraces, 0) << table.name << " key " << row.english;
            for (Language language : kTranslated) {
                const Placeholders translated = placeholdersOf(column(row, language));
                EXPECT_EQ(translated.digits, key.digits) << where(table.name, i, language) << ": "
                                                         << column(row, language);
                EXPECT_EQ(translated.strayBraces, 0) << where(table.name, i, language);
            }
        }
    }
}

// Report indices 92, 100 and 117 must hold exactly one line break in every column, English
// included. Every other row in either table must hold none. Because the count is compared exactly,
// a second break also fails.
TEST(TextTableRules, LineBreaksOnlyInTheThreeNoteRows) {
    const std::set<std::size_t> breakRows = {92, 100, 117}; // rows 93, 101 and 118
    const auto& report = reportTextTable();
    for (std::size_t i = 0; i < report.size(); ++i) {
        // count() returns 1 or 0, which serves directly as the expected number of breaks.
        const int expected = breakRows.count(i) ? 1 : 0;
        for (Language language : {Language::English, Language::German, Language::French, Language::Italian,
                                  Language::Spanish})
            EXPECT_EQ(countOf(column(report[i], language), '\n'), expected) << where("report", i, language);
    }
    for (std::size_t i = 0; i < uiTextTable().size(); ++i) {
        for (Language language : {Language::English, Language::German, Language::French, Language::Italian,
                                  Language::Spanish})
            EXPECT_EQ(countOf(column(uiTextTable()[i], language), '\n'), 0) << where("ui", i, language);
    }
}

// Page, plot and axis titles and series names travel in the CSV's " | " separated header lines and in
// its comma separated data rows, so their translations may hold neither.
TEST(TextTableRules, TitlesAndAxisLabelsHoldNoCommaOrBar) {
    // Collects 49 rows: 1 to 23, nine single rows, 53 to 65 and 70 to 73.
    std::vector<int> rows;
    for (int r = 1; r <= 23; ++r)
        rows.push_back(r);
    for (int r : {28, 40, 44, 45, 46, 47, 48, 49, 50})
        rows.push_back(r);
    for (int r = 53; r <= 65; ++r)
        rows.push_back(r);
    for (int r = 70; r <= 73; ++r)
        rows.push_back(r);
    for (int r : rows) {
        // r - 1 turns the 1-based row into an index.
        const TextRow& row = reportTextTable()[static_cast<std::size_t>(r - 1)];
        for (Language language : {Language::English, Language::German, Language::French, Language::Italian,
                                  Language::Spanish}) {
            const std::string text = column(row, language);
            // English is checked alongside the four translations, since a key is also written to
            // the CSV.
            EXPECT_EQ(text.find(','), std::string::npos) << where("report", static_cast<std::size_t>(r - 1), language) << ": " << text;
            EXPECT_EQ(text.find(" | "), std::string::npos) << where("report", static_cast<std::size_t>(r - 1), language) << ": " << text;
        }
    }
}

// A setup line is "key: value"; the reader splits it at the first ": " found before position 60.
TEST(TextTableRules, SetupKeysSplitBackAtTheirOwnEnd) {
    // Setup rows 74 to 91 are the keys of "key: value" lines.
    for (int r = 74; r <= 91; ++r) {
        const TextRow& row = reportTextTable()[static_cast<std::size_t>(r - 1)];
        for (Language language : {Language::English, Language::German, Language::French, Language::Italian,
                                  Language::Spanish}) {
            const std::string key = column(row, language);
            // The value carries its own ": ", so the first ": " lies at the key's end only if the
            // key itself holds none. For example, "Sample rate" must give 11.
            const std::string line = key + ": " + "value: with colon";
            EXPECT_EQ(line.find(": "), key.size()) << where("report", static_cast<std::size_t>(r - 1), language) << ": " << key;
            // size() counts bytes, so an accented letter counts twice against the limit of 60.
            EXPECT_LT(key.size(), 60u) << where("report", static_cast<std::size_t>(r - 1), language);
        }
    }
}

// Within each translated language, no two report rows may share a text. English is already covered
// by the unique keys.
TEST(TextTableRules, ReportTranslationsAreDistinctWithinEachLanguage) {
    for (Language language : kTranslated) {
        std::map<std::string, std::size_t> seen;
        for (std::size_t i = 0; i < reportTextTable().size(); ++i) {
            const std::string text = column(reportTextTable()[i], language);
            // emplace keeps the earlier entry when the text repeats, so it->second names the first
            // row using it, which the message prints counted from 1.
            const auto [it, inserted] = seen.emplace(text, i);
            EXPECT_TRUE(inserted) << where("report", i, language) << " repeats row " << it->second + 1 << ": "
                                  << text;
        }
    }
}

// A translation that equals another row's English key would be read back as the wrong key.
TEST(TextTableRules, NoTranslationEqualsAnotherReportKey) {
    // The map is used only for its keys; the value is never read.
    std::map<std::string, std::string> reportKeys;
    for (const TextRow& row : reportTextTable())
        reportKeys.emplace(row.english, row.english);
    for (const TableCase& table : bothTables()) {
        for (std::size_t i = 0; i < table.rows->size(); ++i) {
            const TextRow& row = (*table.rows)[i];
            for (Language language : kTranslated) {
                const std::string text = column(row, language);
                // A translation equal to its own key is allowed, such as French "Phase" for
                // "Phase"; only another row's report key fails.
                if (text == row.english)
                    continue;
                // Translations from the UI table are checked against report keys as well.
                EXPECT_EQ(reportKeys.count(text), 0u) << where(table.name, i, language) << ": " << text;
            }
        }
    }
}

// Among the user-interface rows the Italian "plugin" of "plugins" is the one translation that is
// another row's key.
TEST(TextTableRules, UiTranslationsEqualAnotherUiKeyOnlyForItalianPlugins) {
    std::set<std::string> uiKeys;
    for (const TextRow& row : uiTextTable())
        uiKeys.insert(row.english);
    std::vector<std::string> found;
    for (std::size_t i = 0; i < uiTextTable().size(); ++i) {
        const TextRow& row = uiTextTable()[i];
        for (Language language : kTranslated) {
            const std::string text = column(row, language);
            // A translation equal to its own key is skipped here too, so only a match with another
            // UI key is recorded.
            if (text != row.english && uiKeys.count(text))
                found.push_back(std::string(row.english) + "/" + languageCode(language) + "=" + text);
        }
    }
    // Comparing the whole list fails both on a new collision and on losing the expected one.
    EXPECT_EQ(found, std::vector<std::string>{"plugins/it=plugin"});
}

TEST(TextTableRules, InputAndOutputAreIdenticalInBothTables) {
    for (const char* key : {"Input", "Output"}) {
        const TextRow* report = nullptr;
        const TextRow* ui = nullptr;
        // The loop keeps the last match; keys are unique per table, as checked above.
        for (const TextRow& row : reportTextTable())
            if (std::string(row.english) == key)
                report = &row;
        for (const TextRow& row : uiTextTable())
            if (std::string(row.english) == key)
                ui = &row;
        ASSERT_NE(report, nullptr) << key;
        ASSERT_NE(ui, nullptr) << key;
        // EXPECT_STREQ compares the texts, not the pointers, so the two rows may be stored apart.
        for (Language language : kTranslated)
            EXPECT_STREQ(column(*report, language), column(*ui, language)) << key;
    }
}

namespace {

struct FixedRow {
    const char* table; // "report" or "ui"
    int row;           // counted from 1
    const char* english;
    const char* german; // null where the row's text in that language is free
    const char* french;
    const char* italian;
    const char* spanish;
};

// For each entry, the row's position and English key are pinned, and every non-null translation
// must match word for word. Null leaves a language free. For example, ui row 94 pins Italian
// "plugin", the one UI collision allowed above, while report row 135 keeps Spanish equal to its
// key.
const FixedRow kFixedRows[] = {
    {"report", 1, "Frequency response", "Frequenzgang", "Réponse en fréquence", "Risposta in frequenza",
     "Respuesta en frecuencia"},
    {"report", 3, "Impulse response", "Impulsantwort", nullptr, nullptr, nullptr},
    {"report", 8, "Phase", "Phasengang", "Phase", "Fase", "Fase"},
    {"report", 23, "Input", "Eingang", "Entrée", "Ingresso", "Entrada"},
    {"report", 73, "Impulse", nullptr, nullptr, "Impulso", nullptr},
    {"report", 74, "Tool", "Werkzeug", "Outil", "Strumento", "Herramienta"},
    {"report", 75, "DUT", "Messobjekt", "Objet mesuré", "Oggetto misurato", "Objeto medido"},
    {"report", 83, "Sample rate", "Samplerate", "Fréquence d'échantillonnage", "Frequenza di campionamento",
     "Frecuencia de muestreo"},
    {"report", 85, "Input level", "Eingangspegel", nullptr, nullptr, nullptr},
    {"report", 89, "Reference", "Referenz", nullptr, nullptr, nullptr},
    {"report", 104, "{0} Hz {1} dB;", nullptr, "{0} Hz {1} dB ;", nullptr, nullptr},
    {"report", 123, "Pre-delay {0} ms.", "Pre-Delay {0} ms.", nullptr, nullptr, nullptr},
    {"report", 135, "PROVISIONAL.", "VORLÄUFIG.", "PROVISOIRE.", "PROVVISORIO.", "PROVISIONAL."},
    {"report", 136, "Plugin parameters were changed during the measurement: repeat it with settings left alone.",
     nullptr, nullptr, nullptr, nullptr},
    {"report", 137,
     "The response to the tone had not settled after a {0} s lead-in (the device's output still builds up or "
     "changes over time): "
     "its spread at {1} Hz is not reported as aliasing.",
     "Die Antwort auf den Ton war nach {0} s Vorlauf nicht eingeschwungen (die Antwort baut sich noch auf oder "
     "ändert sich mit der Zeit): ihre Streuung bei {1} Hz wird nicht als Aliasing gemeldet.",
     "La réponse au sinus n'était pas stabilisée après {0} s d'amorce (la réponse s'établit lentement ou varie "
     "dans le temps) : sa dispersion à {1} Hz n'est pas comptée comme aliasing.",
     "La risposta al tono non era assestata dopo {0} s di avvio (la risposta cresce ancora o varia nel tempo): "
     "la sua dispersione a {1} Hz non è riportata come aliasing.",
     "La respuesta al tono no se había estabilizado tras {0} s de arranque (la respuesta aún se está "
     "estableciendo o varía con el tiempo): su dispersión a {1} Hz no se contabiliza como aliasing."},
    {"report", 140,
     "The response to the tone had not settled after a {0} s lead-in (the device's output still builds up or "
     "changes over time): "
     "THD+N counts the change as noise.",
     nullptr, nullptr, nullptr, nullptr},
    {"report", 142,
     "The device was still sounding after {0} s of silence before a capture (less than 120 dB below the input "
     "level): earlier test signals may reach into this page.",
     "Das Gerät klang nach {0} s Stille vor einer Aufnahme noch nach (weniger als 120 dB unter dem "
     "Eingangspegel): frühere Testsignale können in die Messungen dieser Seite einfließen.",
     "L'appareil résonnait encore après {0} s de silence avant une capture (moins de 120 dB sous le niveau "
     "d'entrée) : des signaux de test antérieurs peuvent se mêler aux mesures de cette page.",
     "Il dispositivo risuonava ancora dopo {0} s di silenzio prima di una cattura (meno di 120 dB sotto il "
     "livello di ingresso): segnali di test precedenti possono influire sulle misure di questa pagina.",
     "El dispositivo seguía sonando tras {0} s de silencio antes de una captura (a menos de 120 dB bajo el nivel "
     "de entrada): señales de prueba anteriores pueden mezclarse con las medidas de esta página."},
    {"ui", 1, "Spectrogram", nullptr, nullptr, nullptr, nullptr},
    {"ui", 2, "Replaced {0} with {1} in chain {2}.", "{0} in Kette {2} durch {1} ersetzt.",
     "{0} remplacé par {1} dans la chaîne {2}.", "{0} sostituito con {1} nella catena {2}.",
     "{0} sustituido por {1} en la cadena {2}."},
    {"ui", 34, "Language", "Sprache", "Langue", "Lingua", "Idioma"},
    {"ui", 72, "Tarnel", "Tarnel Anthrazit", "Tarnel anthracite", "Tarnel antracite", "Tarnel antracita"},
    {"ui", 77, "Light", nullptr, nullptr, nullptr, nullptr},
    {"ui", 85, "Input Level", "Eingangspegel", nullptr, nullptr, nullptr},
    {"ui", 94, "plugins", nullptr, nullptr, "plugin", nullptr},
    {"ui", 101, "Mute", nullptr, "Muet", "Muto", nullptr},
    {"ui", 102, "Muted", nullptr, "Muet", "Muto", nullptr},
    {"ui", 121, "References", "Referenzen", nullptr, nullptr, nullptr},
    {"ui", 122, "reference", "Referenz", nullptr, nullptr, nullptr},
    {"ui", 123, "references", "Referenzen", nullptr, nullptr, nullptr},
    {"ui", 137, "Input", "Eingang", "Entrée", "Ingresso", "Entrada"},
    {"ui", 149, "A chain holds at most eight stages", "Eine Kette fasst höchstens acht Glieder",
     "Une chaîne contient au plus huit éléments", "Una catena contiene al massimo otto elementi",
     "Una cadena admite como máximo ocho elementos"},
    {"ui", 154, "Loaded {0} into chain {1}. Adjust it with \"Show Plugin\"; a page tab measures it.",
     "{0} in Kette {1} geladen. Mit „Plugin zeigen“ einstellen; zum Messen auf einen Seitenreiter klicken.",
     "{0} chargé dans la chaîne {1}. Réglez-le avec « Afficher le plugin » ; cliquez sur un onglet de page pour "
     "le mesurer.",
     "{0} caricato nella catena {1}. Regolalo con \"Mostra plugin\"; fai clic su una scheda di pagina per "
     "misurarlo.",
     "{0} cargado en la cadena {1}. Ajústelo con \"Mostrar plugin\"; haga clic en una pestaña de página para "
     "medirlo."},
    {"ui", 178, "Stored chain A as reference \"{0}\" ({1} pages).", nullptr, nullptr, nullptr, nullptr},
    {"ui", 185, "Measurement cancelled", "Messung abgebrochen", "Mesure annulée", "Misura annullata",
     "Medida cancelada"},
    {"ui", 201, "Measurement sample rate differs from Audio I/O", nullptr, nullptr, nullptr, nullptr},
    {"ui", 202, "Not a regular file", "Keine reguläre Datei", "Pas un fichier ordinaire", "Non è un file regolare",
     "No es un archivo normal"},
    {"ui", 203, "File too large", nullptr, nullptr, nullptr, nullptr},
    {"ui", 206, "The file was kept as {0}.", "Die Datei wurde als {0} aufbewahrt.", "Le fichier a été conservé sous {0}.",
     "Il file è stato conservato come {0}.", "El archivo se conservó como {0}."},
    {"ui", 207, "The file was left in place; the session will not be saved.", nullptr, nullptr, nullptr, nullptr},
    {"ui", 208, "The settings of {0} are too large to keep ({1} MB); it will reopen with its defaults.", nullptr,
     nullptr, nullptr, nullptr},
    {"ui", 209,
     "{0} has not returned from processing for over {1} s: the measurement cannot finish. Close the application; "
     "the stuck plugin is left behind.",
     "{0} hängt seit über {1} s in der Verarbeitung fest: die Messung kann nicht abgeschlossen werden. "
     "Anwendung schließen; das hängende Plugin bleibt zurück.",
     "Le traitement de {0} est bloqué depuis plus de {1} s : la mesure ne peut pas se terminer. Fermez "
     "l'application ; le plugin bloqué est abandonné.",
     "L'elaborazione di {0} è bloccata da oltre {1} s: la misura non può terminare. Chiudi l'applicazione; il "
     "plugin bloccato viene abbandonato.",
     "El procesamiento de {0} está bloqueado desde hace más de {1} s: la medida no puede terminar. Cierre la "
     "aplicación; el plugin bloqueado se abandona."},
    {"ui", 210, "No {0} measurement yet. Add a plugin or hardware insert to chain A, then click a page tab.",
     "Noch keine Messung für {0}. Ein Plugin oder Hardware-Insert zu Kette A hinzufügen, dann auf einen Seitenreiter klicken.",
     nullptr, nullptr, nullptr},
    {"ui", 211, "No {0} measurement yet. Click a page tab to measure.", nullptr,
     "Pas encore de mesure pour {0}. Cliquez sur un onglet de page pour mesurer.", nullptr, nullptr},
    {"ui", 212, "No {0} measurement yet. First detect the latency of {1}: open its chain, Setup, Detect latency.",
     nullptr, nullptr, "Ancora nessuna misura per {0}. Rileva prima la latenza di {1}: apri la sua catena, Configura, Rileva latenza.",
     "Aún no hay medida de {0}. Detecte primero la latencia de {1}: abra su cadena, Configurar, Detectar latencia."},
};

} // namespace

TEST(TextTableRules, FixedRowsHoldTheirGivenTexts) {
    for (const FixedRow& fixed : kFixedRows) {
        // Any table name other than "report" selects the UI table.
        const auto& rows = std::string(fixed.table) == "report" ? reportTextTable() : uiTextTable();
        // Checks that the 1-based row lies within the table before row - 1 is used as an index.
        ASSERT_LE(static_cast<std::size_t>(fixed.row), rows.size());
        const TextRow& row = rows[static_cast<std::size_t>(fixed.row - 1)];
        // Names the row as written in kFixedRows, already counted from 1, so unlike where() it
        // adds nothing.
        const std::string at = std::string(fixed.table) + " row " + std::to_string(fixed.row);
        EXPECT_STREQ(row.english, fixed.english) << at;
        // Ordered like kTranslated, so k pairs each expected text with German, French, Italian and
        // Spanish in turn.
        const char* expected[] = {fixed.german, fixed.french, fixed.italian, fixed.spanish};
        for (int k = 0; k < 4; ++k) {
            if (expected[k]) {
                EXPECT_STREQ(column(row, kTranslated[k]), expected[k]) << at << " " << languageCode(kTranslated[k]);
            }
        }
    }
}

// Indices 71 to 76 (rows 72 to 77 counted from 1) must hold the six theme names in this order.
// This agrees with rows 72 and 77 pinned in kFixedRows.
TEST(TextTableRules, ColourThemeRowsFollowTheThemeOrder) {
    const char* themes[] = {"Tarnel", "Night", "Petrol", "Mint", "Ember", "Light"};
    for (int k = 0; k < 6; ++k)
        EXPECT_STREQ(uiTextTable()[static_cast<std::size_t>(71 + k)].english, themes[k]);
}

// Words that read as calques or break a table's own usage, per language: a response that "builds itself
// up" where it is still settling, and Spanish "equipo" where every other row says "dispositivo".
TEST(TextTableRules, NoCalquesOrStrayTerms) {
    struct Banned {
        Language language;
        const char* text;
    };
    const Banned banned[] = {
        {Language::German, "baut sich auf"},   {Language::French, "se construit"},
        {Language::Italian, "costruendo"},     {Language::Spanish, "se está formando"},
        {Language::Spanish, "equipo"},         {Language::German, "Seitenreiter misst"},
        {Language::French, "onglet de page le mesure"}, {Language::Italian, "pagina lo misura"},
        {Language::Spanish, "página lo mide"},
        // A slow build-up explained by itself, pages that signals "reach into", a plug-in that "opens" like a
        // shop, processing that a plug-in "returns from", the table's one formal imperative in German.
        {Language::German, "schwingt sich noch ein"}, {Language::German, "hineinreichen"},
        {Language::German, "öffnet wieder"},          {Language::German, "aus der Verarbeitung zurück"},
        {Language::German, "Schließen Sie"},          {Language::German, ": Die Messung"},
        {Language::French, "revenu du traitement"},   {Language::Italian, "tornato dall'elaborazione"},
        {Language::Spanish, "vuelto del procesamiento"},
        // Italian says "segnali di test" and "scheda di pagina"; a device still sounding "risuonava".
        {Language::Italian, "segnali di prova"},      {Language::Italian, "dispositivo suonava"},
        {Language::Italian, "ricadere"},              {Language::Italian, "scheda della pagina"},
        // Spanish: aliasing is counted, not "informed"; a crash is not a hang ("bloquear").
        {Language::Spanish, "se informa como"},       {Language::Spanish, "bloqueó la aplicación"},
        // One term per thing: French scans "recherchent" as the Scan button says, the test tone is a
        // "sinus", aliasing is "aliasing", a response's peak a "pic"; Spanish "medidas", a "gate" (a bare
        // "puerta" is a door), a "pitch shifter" beside "el tono", the menu's "Reabrir" as on the button;
        // German "Threshold" and "Range" as the table has them, "Kettenfeld"; Italian tooltips in the
        // imperative; a linear response's build-up is no settling.
        {Language::French, "Analyser"},               {Language::French, "Analyse de"},
        {Language::French, "analyse interrompue"},    {Language::French, "assistant d'analyse"},
        {Language::French, "analysez"},               {Language::French, "repliement"},
        {Language::French, "sous sa crête"},          {Language::French, "du son à"},
        {Language::French, "le son porte"},           {Language::French, "au son,"},
        {Language::French, "où le son"},              {Language::Spanish, "mediciones"},
        {Language::Spanish, "puerta"},                {Language::Spanish, "cambiador de tono"},
        {Language::Spanish, "Volver a abrir {0}"},    {Language::German, "Schwelle"},
        {Language::German, "im Bereich der Kette"},   {Language::Italian, "Riaprire il plugin"},
        {Language::Italian, "Rimuovere dalla catena"}, {Language::Italian, "assestamento"},
        {Language::Spanish, "asentamiento"},
        // Word for word: a failure, a tone that is "not mainly" the output, Spanish's own content and tolerance.
        {Language::Italian, "ha fallito"},            {Language::German, "vor allem der Ton"},
        {Language::Spanish, "mucho propio"},          {Language::Spanish, "dentro de 0,3"},
        // Grammar: the strongest of the harmonics, a subjunctive, whom the range is given to, agreement.
        {Language::German, "stärkster:"},             {Language::Spanish, "la más fuerte:"},
        {Language::Spanish, "después de que cesa"},   {Language::German, "oder einen Bereich geben"},
        {Language::French, "gain dépendant du niveau"},
    };
    for (const TableCase& table : bothTables())
        for (std::size_t i = 0; i < table.rows->size(); ++i)
            for (const Banned& b : banned) {
                // The text is fetched once per banned entry, since each entry may name a different
                // language.
                const std::string text = column((*table.rows)[i], b.language);
                EXPECT_EQ(text.find(b.text), std::string::npos) << where(table.name, i, b.language) << ": " << text;
            }
}

// Rows in the words an audio engineer of each language uses, where they were worked out word by word:
// each row holds the given phrase in its language.
TEST(TextTableRules, RowsSayItAsAudioEngineersSayIt) {
    // Searches the report table before the UI table, so a key found in both, such as "Input",
    // yields the report row.
    const auto rowOf = [](const std::string& key) -> const TextRow* {
        for (const auto* table : {&reportTextTable(), &uiTextTable()})
            for (const TextRow& row : *table)
                if (key == row.english)
                    return &row;
        return nullptr;
    };
    struct Case {
        const char* key;
        Language language;
        const char* phrase;
    };
    // Keys must equal the table keys byte for byte, including punctuation such as "…", or the
    // ASSERT below fails with "no row".
    const Case cases[] = {
        // The French scan rows, as the button reads "Rechercher".
        {"No effects in catalog: press Scan", Language::French, "appuyez sur Rechercher"},
        {"Scan a folder…", Language::French, "Rechercher dans un dossier…"},
        {"Scanning {0} modules…", Language::French, "Recherche dans {0} modules…"},
        {"Scanning plugins in isolated helper processes: {0} / {1}", Language::French, "Recherche de plugins"},
        {"Scanning for plugins… They appear here when the scan is done.", Language::French, "Recherche de plugins…"},
        {"(scan stopped early)", Language::French, "(recherche interrompue avant la fin)"},
        // Several closed plug-ins.
        {"Chain {0} was measured without {1}, which stay closed: reopen or remove them in the chain's panel.",
         Language::German, "die geschlossen bleiben: im Kettenfeld wieder öffnen oder entfernen"},
        {"Chain {0} was measured without {1}, which stay closed: reopen or remove them in the chain's panel.",
         Language::French, "qui restent fermés : rouvrez-les ou retirez-les"},
        {"Chain {0} was measured without {1}, which stay closed: reopen or remove them in the chain's panel.",
         Language::Italian, "che restano chiusi: riaprili o rimuovili"},
        {"Chain {0} was measured without {1}, which stay closed: reopen or remove them in the chain's panel.",
         Language::Spanish, "que siguen cerrados: vuelva a abrirlos o quítelos"},
        {"{0} of {1} plugin", Language::German, "{0} von {1} Plugin"},
        {"{0} of {1} plugins", Language::German, "{0} von {1} Plugins"},
        // One term per thing.
        {"The output's strongest component lies at {0} Hz, {1} dB above the tone at {2} Hz: the output is not "
         "mainly the tone (a pitch shifter, a modulator, or a filter that removes it), so THD and THD+N describe no "
         "distortion.",
         Language::French, "au-dessus du sinus à {2} Hz"},
        {"The device still sounds {0} s after its input stops: below the sweep line lies its tail of the "
         "frequencies already swept, which is not aliasing; red marks only folded lines that stand out of it.",
         Language::French, "qui n'est pas de l'aliasing"},
        {"The response still sounded {0} dB below its peak when its capture ended after {1} s: what followed is "
         "missing from the curves.",
         Language::French, "sous son pic"},
        {"The device was still sounding after {0} s of silence before a capture (less than 120 dB below the input "
         "level): earlier test signals may reach into this page.",
         Language::Spanish, "las medidas de esta página"},
        {"Reopen {0}", Language::Spanish, "Reabrir {0}"},
        {"Reopen", Language::Spanish, "Reabrir"},
        {"Quiet levels come back silent while louder ones pass: a gate or expander closes there", Language::Spanish,
         "un gate o un expansor"},
        {"The output's strongest component lies at {0} Hz, {1} dB above the tone at {2} Hz: the output is not "
         "mainly the tone (a pitch shifter, a modulator, or a filter that removes it), so THD and THD+N describe no "
         "distortion.",
         Language::Spanish, "(un pitch shifter, un modulador"},
        {"The -42 dBFS quiet probe comes back silent: a gate or expander closes there. Set its threshold below "
         "-42 dBFS (or give it a range that lets the probe through) to time attack and release.",
         Language::German, "Seinen Threshold unter -42 dBFS legen (oder ihm einen Range geben, der"},
        {"The -42 dBFS quiet probe comes back silent: a gate or expander closes there. Set its threshold below "
         "-42 dBFS (or give it a range that lets the probe through) to time attack and release.",
         Language::Spanish, "un gate o un expansor"},
        {"Chain {0} was measured without {1}, which stays closed: reopen or remove it in the chain's panel.",
         Language::German, "im Kettenfeld"},
        {"Open the plugin again at its place, with its settings.", Language::Italian, "Riapri il plugin"},
        {"Remove the closed plugin and its settings from the chain.", Language::Italian, "Rimuovi dalla catena"},
        // Word for word no more.
        {"The application ended unexpectedly in the last run, and no plugin was found at fault. The session's "
         "plugins were not opened: their stages and settings stay in the session, closed; reopen them from the "
         "settings menu.",
         Language::French, "mis en cause"},
        {"The output's strongest component lies at {0} Hz, {1} dB above the tone at {2} Hz: the output is not "
         "mainly the tone (a pitch shifter, a modulator, or a filter that removes it), so THD and THD+N describe no "
         "distortion.",
         Language::German, "besteht nicht überwiegend aus dem Ton"},
        {"At {0} the tone carries less than half of the output's power at the step level: the device changes the "
         "frequency or adds much of its own (a pitch shifter, a modulator, noise), and the curves follow only what "
         "is left at the tone, so attack and release are not timed.",
         Language::Spanish, "añade mucho contenido propio"},
        {"No level-dependent gain change at {0}: the gain at {1} dBFS is that at -42 dBFS (within 0.3 dB), so attack "
         "and release are not timed.",
         Language::Spanish, "(con una tolerancia de 0,3 dB)"},
        {"{0} stays closed: it failed in {1} in an earlier run. Its stage and settings stay in the session until "
         "its chain is changed.",
         Language::Italian, "ha dato errore durante"},
        {"{0} stays closed: it failed while it was being opened in an earlier run. Its stage and settings stay in "
         "the session until its chain is changed.",
         Language::Italian, "ha dato errore durante"},
        // Grammar.
        {"Aliasing {0} dB re fundamental (the mirrored harmonics of orders 2 to 60 at {1} Hz, summed); strongest: "
         "{2} at {3} Hz, {4} dB.",
         Language::German, "stärkste: {2}"},
        {"Aliasing {0} dB re fundamental (the mirrored harmonics of orders 2 to 60 at {1} Hz, summed); strongest: "
         "{2} at {3} Hz, {4} dB.",
         Language::Spanish, "el más fuerte: {2}"},
        {"The device still sounds {0} s after its input stops: below the sweep line lies its tail of the "
         "frequencies already swept, which is not aliasing; red marks only folded lines that stand out of it.",
         Language::Spanish, "después de que cese"},
        {"No level-dependent gain change at {0}: the gain at {1} dBFS is that at -42 dBFS (within 0.3 dB), so attack "
         "and release are not timed.",
         Language::French, "variation de gain dépendante du niveau"},
        {"Reopen", Language::German, "Öffnen"},
    };
    for (const Case& c : cases) {
        const TextRow* row = rowOf(c.key);
        ASSERT_NE(row, nullptr) << "no row: " << c.key;
        const std::string text = column(*row, c.language);
        // On failure the message gives the language code, the row's full text and the wanted
        // phrase on a line of its own.
        EXPECT_NE(text.find(c.phrase), std::string::npos) << languageCode(c.language) << ": " << text << "\n  wants: "
                                                         << c.phrase;
    }
}
