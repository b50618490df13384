// Note rendering: placeholders, translatable arguments, decimal commas, labels, children and the
// notes panel text of a page. Uses the report rows of the text hash only.

#include "report/NoteRendering.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tarnel;

namespace {

// These are the four languages that write a decimal comma. English is checked on its own as the
// language that leaves numbers unchanged.
constexpr Language kCommaLanguages[] = {Language::German, Language::French, Language::Italian, Language::Spanish};

// This is a shorthand so that a case can give a pattern and its arguments in one brace list. The
// arguments default to none.
Note note(std::string pattern, std::vector<std::string> args = {}) {
    return Note(std::move(pattern), std::move(args));
}

} // namespace

// Only text that is wholly one plain decimal gets a comma. That means at most one leading sign,
// one point and at least one digit on either side of it combined: ".5" and "5." change, but "."
// and "-." do not. A second sign, an exponent, blanks, letters, a second point or an existing
// comma leave the text as it is.
TEST(LocalizeNumber, PlainDecimalsGetACommaOutsideEnglish) {
    struct Case {
        const char* text;
        const char* localized; // in German, French, Italian and Spanish
    };
    const Case cases[] = {
        {"12.5", "12,5"},
        {"-0.25", "-0,25"},
        {"+3.0", "+3,0"},
        {"0.001", "0,001"},
        {".5", ",5"},
        {"5.", "5,"},
        {"-.5", "-,5"},
        {"1000", "1000"},       // no point
        {"-3", "-3"},           // no point
        {"1e-05", "1e-05"},     // exponent form
        {"1.5e3", "1.5e3"},
        {"inf", "inf"},
        {"-inf", "-inf"},
        {"nan", "nan"},
        {"1.2.3", "1.2.3"},     // two points
        {"12.5 ms", "12.5 ms"}, // a blank
        {" 12.5", " 12.5"},
        {"12.5 ", "12.5 "},
        {".", "."},
        {"-.", "-."},
        {"+-1.5", "+-1.5"},
        {"1.5-", "1.5-"},
        {"1-2.5", "1-2.5"},
        {"--1.0", "--1.0"},
        {"0x1.8", "0x1.8"},
        {"v1.2", "v1.2"},
        {"A", "A"},
        {"", ""},
        {"12,5", "12,5"},
    };
    // English must return every input unchanged, including those the other languages rewrite.
    for (const Case& c : cases) {
        EXPECT_EQ(localizeNumber(c.text, Language::English), c.text) << c.text;
        for (Language language : kCommaLanguages)
            EXPECT_EQ(localizeNumber(c.text, language), c.localized) << c.text << " " << languageCode(language);
    }
}

// The pattern and the argument are localised separately: the German row capitalises "Delay", and
// the plain argument 12.5 gets its comma.
TEST(LocalizeNote, PreDelayInGermanAndEnglish) {
    const Note n = note("Pre-delay {0} ms.", {"12.5"});
    EXPECT_EQ(localizeNote(n, Language::German), "Pre-Delay 12,5 ms.");
    EXPECT_EQ(localizeNote(n, Language::English), "Pre-delay 12.5 ms.");
}

// The French row adds a blank before ";". "1000" has no point, so it stays as it is, while "-0.25"
// becomes "-0,25".
TEST(LocalizeNote, PlateauChildInFrench) {
    EXPECT_EQ(localizeNote(note("{0} Hz {1} dB;", {"1000", "-0.25"}), Language::French), "1000 Hz -0,25 dB ;");
    EXPECT_EQ(localizeNote(note("{0} Hz {1} dB;", {"1000", "-0.25"}), Language::English), "1000 Hz -0.25 dB;");
}

// translatableArg marks an argument as a table key, so localizeNote replaces it with that row's
// text in the target language instead of inserting it as given.
TEST(LocalizeNote, TranslatableArguments) {
    const Note n = note("{0}", {translatableArg("Impulse")});
    EXPECT_EQ(localizeNote(n, Language::Italian), "Impulso");
    EXPECT_EQ(localizeNote(n, Language::English), "Impulse");
    EXPECT_EQ(localizeNote(n, Language::German), "Impuls");
    // A translatable argument is never treated as a number, and an unknown key stays as it is.
    EXPECT_EQ(localizeNote(note("{0}", {translatableArg("1.5")}), Language::German), "1.5");
    EXPECT_EQ(localizeNote(note("{0}", {translatableArg("My Plugin")}), Language::French), "My Plugin");
    EXPECT_EQ(localizeNote(note("{0}", {translatableArg("")}), Language::French), "");
    // A 0x1F that is not the first byte is plain text.
    EXPECT_EQ(localizeNote(note("{0}", {std::string("x\x1F")}), Language::French), std::string("x\x1F"));
}

// Lowering needs all of these: French, Italian or Spanish, a colon and blank just before the
// placeholder, a translation that was found, and a first word not all in capitals. "x {0}" keeps
// "Réponse" capitalised. In the last case the lowering handles a two-byte first letter, and the
// "{0}" to "{4}" inside the translated argument are left as they are.
TEST(LocalizeNote, TranslatedReasonsAfterAColonGoOnInLowerCase) {
    // French, Italian and Spanish go on in lower case after a colon ("x : réponse en fréquence"); German
    // nouns and English keep their capitals, and so does a first word written in capitals. The patterns
    // here are no rows of the table, so they stay as written.
    struct Case {
        const char* pattern;
        const char* key;
        Language language;
        const char* expected;
    };
    const Case cases[] = {
        {"x: {0}", "Frequency response", Language::English, "x: Frequency response"},
        {"x: {0}", "Frequency response", Language::German, "x: Frequenzgang"},
        {"x : {0}", "Frequency response", Language::French, "x : réponse en fréquence"},
        {"x: {0}", "Frequency response", Language::Italian, "x: risposta in frequenza"},
        {"x: {0}", "Frequency response", Language::Spanish, "x: respuesta en frecuencia"},
        {"x: {0}", "Sample rate", Language::Italian, "x: frequenza di campionamento"},
        {"x : {0}", "PROVISIONAL.", Language::French, "x : PROVISOIRE."},
        {"x: {0}", "PROVISIONAL.", Language::Spanish, "x: PROVISIONAL."},
        {"x : {0}", "My Plugin", Language::French, "x : My Plugin"}, // not translated: left as it is
        {"x {0}", "Frequency response", Language::French, "x Réponse en fréquence"}, // no colon before it
        {"x: {0}", "", Language::Spanish, "x: "},
        // A capital of two bytes in UTF-8.
        {"x : {0}", "Frequency spread {0} dB; gain drop {1} dB; max THD {2} %; repeat deviation {3} dB; silent output "
                    "{4} dBFS.",
         Language::French,
         "x : écart en fréquence {0} dB ; baisse de gain {1} dB ; THD max. {2} % ; écart de répétition {3} dB ; "
         "sortie au silence {4} dBFS."},
    };
    // Each case passes its key as the only argument, wrapped by translatableArg.
    for (const Case& c : cases)
        EXPECT_EQ(localizeNote(note(c.pattern, {translatableArg(c.key)}), c.language), c.expected)
            << c.key << " " << languageCode(c.language);
    // A plain argument is no translated text: unchanged.
    EXPECT_EQ(localizeNote(note("x: {0}", {"Abc"}), Language::Spanish), "x: Abc");
}

// " dB" is a plain argument with a leading blank, so it is inserted word for word right after the
// number. "Magnitude" is replaced by the German row's text.
TEST(LocalizeNote, LeftAndRightDifferWithTranslatedPlotTitle) {
    const Note n = note("Left and right differ: max. {0}{2} in {1}.", {"1.25", translatableArg("Magnitude"), " dB"});
    EXPECT_EQ(localizeNote(n, Language::English), "Left and right differ: max. 1.25 dB in Magnitude.");
    EXPECT_EQ(localizeNote(n, Language::German), "Links und rechts verschieden: max. 1,25 dB in Amplitudengang.");
}

// English is used so that no translation or comma interferes. A digit placeholder without an
// argument renders as nothing ("{3}" with two arguments gives ""). Anything that is not brace, one
// digit, brace stays literal: "{10}", "{x}", an unclosed "{0". In "{{0}}" the inner placeholder is
// filled and the outer braces kept. Placeholders may repeat and come in any order, and "{9}"
// reaches the tenth argument.
TEST(LocalizeNote, PlaceholderEdgeCases) {
    struct Case {
        const char* pattern;
        std::vector<std::string> args;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"{3}", {"a", "b"}, ""},
        {"x{2}y", {"a", "b"}, "xy"},
        {"{10}", {"a", "b"}, "{10}"},
        {"{x}", {"a"}, "{x}"},
        {"end {0", {"a"}, "end {0"},
        {"{0", {"a"}, "{0"},
        {"{", {}, "{"},
        {"{{0}}", {"a"}, "{a}"},
        {"{0}{0}{1}", {"a", "b"}, "aab"},
        {"{1} before {0}", {"a", "b"}, "b before a"},
        {"{0}", {""}, ""},
        {"no placeholders", {"a"}, "no placeholders"},
        {"{9}", {"0", "1", "2", "3", "4", "5", "6", "7", "8", "nine"}, "nine"},
        {"", {"a"}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(localizeNote(note(c.pattern, c.args), Language::English), c.expected) << c.pattern;
}

// A placeholder has exactly one digit between its braces.
TEST(LocalizeNote, TwoDigitBraceIsNotAPlaceholder) {
    // Even with no arguments "{10}" stays, whereas "{3}" would be emptied; this separates "not a
    // placeholder" from "missing argument".
    EXPECT_EQ(localizeNote(note("{10}", {}), Language::English), "{10}");
    EXPECT_EQ(localizeNote(note("{10}", {"a"}), Language::English), "{10}");
}

// A pattern with no row keeps its English words in Spanish, yet its plain numeric argument still
// gets a comma.
TEST(LocalizeNote, ArgumentsInAnUnknownPatternAreStillFilled) {
    EXPECT_EQ(localizeNote(note("Plugin {0}: {1} dB", {"EQ", "-1.5"}), Language::Spanish), "Plugin EQ: -1,5 dB");
}

// A parent's children follow its text after a blank and are separated from each other by blanks,
// each rendered as a note of its own. "1 kHz" and "-" are not plain decimals, so they stay as
// given.
TEST(LocalizeNote, LabelAndChildren) {
    Note n = note("Attack / release (90 %):");
    n.children.push_back(note("{0} {1} / {2} ms;", {"1 kHz", "4.5", "700"}));
    n.children.push_back(note("{0} {1} / {2} ms;", {"4 kHz", "-", "-"}));
    EXPECT_EQ(localizeNote(n, Language::English), "Attack / release (90 %): 1 kHz 4.5 / 700 ms; 4 kHz - / - ms;");
    EXPECT_EQ(localizeNote(n, Language::French),
              "Attaque / relâchement (90 %) : 1 kHz 4,5 / 700 ms ; 4 kHz - / - ms ;");

    // A label is written before the rendered text, followed by a colon and a blank; the label
    // itself is not translated.
    Note labelled = note("Pre-delay {0} ms.", {"3.0"});
    labelled.label = "L";
    EXPECT_EQ(localizeNote(labelled, Language::English), "L: Pre-delay 3.0 ms.");
    EXPECT_EQ(localizeNote(labelled, Language::German), "L: Pre-Delay 3,0 ms.");

    // A default Note has an empty pattern, but its label and the ": " after it are still written.
    Note empty;
    empty.label = "Stage 1";
    EXPECT_EQ(localizeNote(empty, Language::English), "Stage 1: ");
}

// separator goes between children, and firstSeparator between a note's own text and its first
// child, defaulting to a blank here. third's "/" applies only to its own nested child, which is
// rendered in the same language. "first", "second" and "third" have no rows, so they stay English
// in German.
TEST(LocalizeNote, SeparatorsAndNestedChildren) {
    Note parent = note("Largest difference {0} - {1}:", {"A", "B"});
    parent.separator = " | ";
    parent.children.push_back(note("first"));
    parent.children.push_back(note("second"));
    Note third = note("third");
    third.firstSeparator = "/";
    third.children.push_back(note("{0}", {"0.5"}));
    parent.children.push_back(third);
    EXPECT_EQ(localizeNote(parent, Language::English), "Largest difference A - B: first | second | third/0.5");
    EXPECT_EQ(localizeNote(parent, Language::German), "Größte Differenz A - B: first | second | third/0,5");

    // With both separators set to a line break, a parent and its children come out on separate
    // lines, each translated from its own Italian row.
    Note lines = note("Observed at current settings (not a type verdict):");
    lines.firstSeparator = "\n";
    lines.separator = "\n";
    lines.children.push_back(note("Level-dependent gain observed"));
    lines.children.push_back(note("Harmonic components above -60 dBr observed"));
    EXPECT_EQ(localizeNote(lines, Language::Italian),
              "Osservato con le impostazioni attuali (non un giudizio sul tipo):\n"
              "Guadagno dipendente dal livello osservato\nComponenti armoniche sopra -60 dBr osservate");
}

TEST(LocalizeNote, LineBreakPatternsStayMultiLine) {
    const Note n = note("Valid as a transfer function only for linear, time-invariant processing.\nUse Impulse to "
                        "check repeatability and level dependence.");
    const std::string text = localizeNote(n, Language::Spanish);
    EXPECT_NE(text.find('\n'), std::string::npos);
    // rfind starting at the position after the break returns that position only if "Use Impulso"
    // begins exactly there, that is, at the start of the second line.
    EXPECT_EQ(text.rfind("Use Impulso", text.find('\n') + 1), text.find('\n') + 1);
}

// An empty page gives "". A provisional page gives the translated "PROVISIONAL. " even with no
// notes, and each note follows it, ended by a line break.
TEST(PageNotesText, ProvisionalPrefixAndOneLinePerNote) {
    Page page;
    EXPECT_EQ(pageNotesText(page, Language::English), "");
    EXPECT_EQ(pageNotesText(page, Language::German), "");

    page.provisional = true;
    EXPECT_EQ(pageNotesText(page, Language::English), "PROVISIONAL. ");
    EXPECT_EQ(pageNotesText(page, Language::German), "VORLÄUFIG. ");

    page.notes.push_back(note("Pre-delay {0} ms.", {"12.5"}));
    page.notes.push_back(note("Not settled within the observation window."));
    EXPECT_EQ(pageNotesText(page, Language::English),
              "PROVISIONAL. Pre-delay 12.5 ms.\nNot settled within the observation window.\n");
    EXPECT_EQ(pageNotesText(page, Language::German),
              "VORLÄUFIG. Pre-Delay 12,5 ms.\nInnerhalb des Beobachtungsfensters nicht eingeschwungen.\n");
    // rfind with position 0 returns 0 only when the text starts with the prefix.
    EXPECT_EQ(pageNotesText(page, Language::Italian).rfind("PROVVISORIO. ", 0), 0u);

    page.provisional = false;
    EXPECT_EQ(pageNotesText(page, Language::French),
              "Pré-délai 12,5 ms.\nNon stabilisé dans la fenêtre d'observation.\n");
}

// A default note still adds its line break, so the text has exactly one line per note.
TEST(PageNotesText, EmptyNoteStillEndsItsLine) {
    Page page;
    page.notes.push_back(Note());
    page.notes.push_back(note("x"));
    EXPECT_EQ(pageNotesText(page, Language::English), "\nx\n");
}

// Every report note pattern renders in every language without leaving a placeholder behind when all
// its arguments are given.
TEST(LocalizeNote, EveryReportPatternFillsAllPlaceholders) {
    // Six numeric arguments fill "{0}" to "{5}". In every non-English result the first argument
    // must appear as "0,5", never "0.5", wherever its row places it.
    const std::vector<std::string> args = {"0.5", "1.5", "2.5", "3.5", "4.5", "5.5"};
    for (const TextRow& row : reportTextTable()) {
        for (Language language : {Language::English, Language::German, Language::French, Language::Italian,
                                  Language::Spanish}) {
            // Each row's English key is used as the pattern, so the lookup must find it in every
            // language.
            const std::string text = localizeNote(note(row.english, args), language);
            for (int d = 0; d <= 9; ++d)
                EXPECT_EQ(text.find("{" + std::to_string(d) + "}"), std::string::npos) << row.english;
            if (language != Language::English) {
                EXPECT_EQ(text.find("0.5"), std::string::npos) << text;
            }
        }
    }
}

// Warnings stand first among the notes shown: a stage left out, a provisional result, a response cut
// short, an output without response; every other note keeps its place. Each warning is a row of the
// tables (a note whose words changed would silently stop counting as one).
TEST(PageNotesText, WarningsComeFirst) {
    // Searches both tables, comparing the pattern's contents with each row's English key.
    const auto hasRow = [](const std::string& key) {
        for (const auto* table : {&reportTextTable(), &uiTextTable()})
            for (const TextRow& row : *table)
                if (key == row.english)
                    return true;
        return false;
    };
    struct Case {
        Note n;
        bool warning;
    };
    // The two tail notes differ only after the colon: only the one whose decay times are
    // underestimated counts as a warning.
    const Case cases[] = {
        {note("Chain {0} was measured without {1}, which stays closed: reopen or remove it in the chain's panel.",
              {"B", "Verb"}), true},
        {note("Chain {0} was measured without {1}, which stay closed: reopen or remove them in the chain's panel.",
              {"A", "Verb, Echo"}), true},
        {note("Repeat check unstable: interpretation provisional"), true},
        {note("PROVISIONAL: unstable or level-dependent response; not a general linear transfer function."), true},
        {note("Plugin parameters were changed during the measurement: repeat it with settings left alone."), true},
        {note("The response still sounded {0} dB below its peak when its capture ended after {1} s: what followed is "
              "missing from the curves.", {"-80", "60"}), true},
        {note("The device was still sounding after {0} s of silence before a capture (less than 120 dB below the "
              "input level): earlier test signals may reach into this page.", {"6"}), true},
        {note("The left output gives no measurable response (it is silent or mutes the test signal): the page shows "
              "the right output only."), true},
        {note("The right output gives no measurable response (it is silent or mutes the test signal): the page "
              "shows the left output only."), true},
        {note("The tail outlasts the {0} s capture: decay times are underestimated.", {"6"}), true},
        {note("The tail outlasts the {0} s capture: its decay was extrapolated past the end of the capture, and the "
              "decay times are reliable.", {"6"}), false},
        {note("Pre-delay {0} ms.", {"12.5"}), false},
        {note("{0} and {1} measured with the same stimulus, one after the other.", {"A", "B"}), false},
    };
    // Warnings are appended and other notes are inserted at the front, so the page holds the
    // non-warnings in reverse case order, followed by the warnings.
    Page page;
    std::string warnings, others;
    for (const Case& c : cases) {
        EXPECT_EQ(isWarningNote(c.n), c.warning) << c.n.pattern;
        EXPECT_TRUE(hasRow(c.n.pattern)) << "no row: " << c.n.pattern;
        // The page lists the other notes first: the box turns that round.
        page.notes.insert(c.warning ? page.notes.end() : page.notes.begin(), c.n);
    }
    // The expected text keeps each group in its page order: all warnings, then all other notes,
    // each rendered alone with a line break. The page is not provisional, so there is no prefix.
    for (const Note& n : page.notes)
        (isWarningNote(n) ? warnings : others) += localizeNote(n, Language::English) + "\n";
    EXPECT_EQ(pageNotesText(page, Language::English), warnings + others);
    // A result other than npos from rfind at 0 means the text starts with the first warning case,
    // with its arguments filled in.
    EXPECT_NE(pageNotesText(page, Language::English).rfind("Chain B was measured without Verb", 0), std::string::npos);
}
