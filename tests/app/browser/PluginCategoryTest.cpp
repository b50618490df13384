// Categories from sub-categories and names, and the words of a search.

#include "host/PluginCategory.h"

#include <gtest/gtest.h>

using tarnel::host::categoryKeywordTable;
using tarnel::host::keywordCategory;
using tarnel::host::pluginCategory;
using tarnel::host::searchWords;

TEST(KeywordTable, HoldsThirteenRowsAndEveryFragmentInLowerCase)
{
    const auto& table = categoryKeywordTable();
    ASSERT_EQ(table.size(), 13u);
    std::size_t fragments = 0;
    for (const auto& row : table) {
        fragments += row.keywords.size();
        for (const char* keyword : row.keywords)
            EXPECT_EQ(lowerCaseAscii(keyword), keyword);
        // Every row's category is one of the type filter names, and none is "Other".
        const auto& names = browserCategoryNames();
        EXPECT_NE(std::find(names.begin(), names.end(), row.category), names.end()) << row.category;
        EXPECT_STRNE(row.category, "Other");
    }
    EXPECT_EQ(fragments, 102u);
    EXPECT_STREQ(table.front().category, "Analyzer");
    EXPECT_STREQ(table.back().category, "Tools");
}

TEST(BrowserCategoryNames, FourteenInFilterOrder)
{
    const std::vector<std::string> expected = {"EQ",      "Dynamics", "Reverb",   "Delay",       "Modulation",
                                               "Distortion", "Filter", "Pitch",   "Spatial",     "Analyzer",
                                               "Restoration", "Mastering", "Tools", "Other"};
    EXPECT_EQ(browserCategoryNames(), expected);
}

TEST(KeywordCategory, FirstRowInTableOrderWins)
{
    struct Case {
        const char* text;
        const char* category;
    };
    const Case cases[] = {
        {"tape echo", "Delay"},           // Delay (row 4) before Distortion's "tape" (row 9)
        {"mastering limiter", "Dynamics"}, // "limit" (row 8) before "master" (row 12)
        {"frequency shaper", "EQ"},        // "eq" inside "frequency"
        {"noise gate", "Restoration"},     // "noise" (row 2) before "gate" (row 8)
        {"spectrum analyser", "Analyzer"},
        {"vintage plate", "Reverb"},
        {"chorus ensemble", "Modulation"},
        {"wah", "Filter"},
        {"auto-key", "Pitch"},
        {"console strip", "Tools"},
        {"", ""},
        {"zzz", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(keywordCategory(c.text), c.category) << c.text;
}

TEST(KeywordCategory, IsCaseSensitiveBecauseTheTextMustAlreadyBeLowerCase)
{
    EXPECT_EQ(keywordCategory("DELAY"), "");
    EXPECT_EQ(keywordCategory("delay"), "Delay");
}

TEST(PluginCategory, SubcategoryTokensAndNames)
{
    struct Case {
        const char* subcategories;
        const char* name;
        const char* category;
    };
    const Case cases[] = {
        {"Fx|Dynamics", "Anything", "Dynamics"},
        {"Fx|EQ", "Compressor", "EQ"}, // the token decides before the name
        {"Fx|Pitch Shift", "", "Pitch"},
        {"Fx|Up-Downmix", "", "Spatial"},
        {"Fx|Surround", "", "Spatial"},
        {"Fx|Generator", "", "Tools"},
        {"Fx|Network", "", "Tools"},
        {"Fx|Equalizer", "", "EQ"},
        {"Fx|Delay|Reverb", "", "Delay"}, // the first deciding token
        {"Fx", "Tape Echo", "Delay"},
        {"Fx|Stereo", "Wide Imager", "Spatial"}, // both tokens skipped, the name decides
        {"Fx|Mono", "Plain", "Other"},           // "mono" is skipped, not taken as Spatial
        {"Effects|Effect", "Delay Line", "Delay"},
        {"", "Nothing Special", "Other"},
        {"", "", "Other"},
        {"Fx ; Reverb , Delay", "", "Reverb"},  // ',' and ';' split as '|' does, blanks trimmed
        {"  fx  |  eq  ", "", "EQ"},             // "eq" only once the blanks are gone
        {"Fx||Instrument|Synth", "Keys", "Other"}, // empty token dropped, nothing else matches
        {"Fx|Pitch Shifter", "", "Pitch"},       // not the exact token: "pitch" as a keyword
        {"Fx|Spatial|EQ", "", "Spatial"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pluginCategory(c.subcategories, c.name), c.category) << c.subcategories << " / " << c.name;
}

TEST(PluginCategory, OutsideBytesAreNeverLowerCasedOrSplit)
{
    // "Ä" (C3 84) and "é" (C3 A9) stay as they are; a stray lead byte at the end is harmless.
    EXPECT_EQ(pluginCategory("Fx", "\xC3\x84RA DELAY"), "Delay");
    EXPECT_EQ(pluginCategory("Fx|\xC3", "R\xC3\xA9verb\xE2\x82"), "Reverb");
    EXPECT_EQ(lowerCaseAscii("\xC3\x84\xC3\xA9 AbZ"), "\xC3\x84\xC3\xA9 abz");
}

TEST(SearchWords, SplitsAtBlanksOnly)
{
    using Words = std::vector<std::string>;
    EXPECT_EQ(searchWords("  Tape   ECHO "), (Words{"tape", "echo"}));
    EXPECT_EQ(searchWords(""), Words{});
    EXPECT_EQ(searchWords("    "), Words{});
    EXPECT_EQ(searchWords("a\tb c"), (Words{"a\tb", "c"})); // tabs are word characters
    EXPECT_EQ(searchWords("\xC3\x84Q"), (Words{"\xC3\x84q"}));
}
