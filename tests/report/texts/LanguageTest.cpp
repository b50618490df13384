// Language codes, display names, the language-name parser, the system language and the time stamp.

#include "report/Texts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

using namespace tarnel;

// Each case casts a raw integer to Language and checks both lookups. 0 to 4 are the five
// languages. 5, -1 and 99 match none of them and must still come back as "en" and "English", so
// neither lookup rejects a value outside the enum.
TEST(Language, CodesAndDisplayNames) {
    struct Case {
        int value;
        const char* code;
        const char* name;
    };
    const Case cases[] = {
        {0, "en", "English"}, {1, "de", "Deutsch"}, {2, "fr", "Français"},  {3, "it", "Italiano"},
        {4, "es", "Español"}, {5, "en", "English"}, {-1, "en", "English"}, {99, "en", "English"},
    };
    // Streaming c.value names the raw integer on failure, which reads better than an out-of-range
    // enum.
    for (const Case& c : cases) {
        EXPECT_STREQ(languageCode(static_cast<Language>(c.value)), c.code) << c.value;
        EXPECT_STREQ(languageDisplayName(static_cast<Language>(c.value)), c.name) << c.value;
    }
}

// A two-letter code in either case is accepted, alone or followed by a non-letter such as '-',
// '_', '.' or a digit ("de1", "es-419"). A whole English or native name in any case is accepted
// too. A third letter ("deu"), one letter, a blank at either end, "C", an unknown code such as
// "nl" and accented names ("Français", "dé") all fail.
TEST(Language, ParseLanguageName) {
    struct Case {
        const char* name;
        std::optional<Language> expected;
    };
    const Case cases[] = {
        {"en", Language::English},
        {"EN-us", Language::English},
        {"en_US.UTF-8", Language::English},
        {"English", Language::English},
        {"ENGLISH", Language::English},
        {"DE", Language::German},
        {"de", Language::German},
        {"de-AT", Language::German},
        {"de_DE", Language::German},
        {"de-CH", Language::German},
        {"Deutsch", Language::German},
        {"DEUTSCH", Language::German},
        {"german", Language::German},
        {"de.", Language::German},
        {"de1", Language::German},
        {"fr", Language::French},
        {"fr-CA", Language::French},
        {"French", Language::French},
        {"IT", Language::Italian},
        {"it_CH", Language::Italian},
        {"Italian", Language::Italian},
        {"es", Language::Spanish},
        {"es-419", Language::Spanish},
        {"Spanish", Language::Spanish},
        {"deu", std::nullopt},
        {"ger", std::nullopt},
        {"eng", std::nullopt},
        {"", std::nullopt},
        {" de", std::nullopt},
        {"d", std::nullopt},
        {"nl", std::nullopt},
        {"pt-BR", std::nullopt},
        {"deutsch ", std::nullopt},
        {"Français", std::nullopt},
        {"español", std::nullopt},
        {"C", std::nullopt},
        {"dé", std::nullopt},
    };
    for (const Case& c : cases) {
        // 77 matches none of the five languages, so finding it unchanged after a failed parse
        // shows the output is written only on success.
        Language language = static_cast<Language>(77); // untouched on failure
        const bool ok = parseLanguageName(c.name, language);
        EXPECT_EQ(ok, c.expected.has_value()) << '"' << c.name << '"';
        if (c.expected) {
            EXPECT_EQ(language, *c.expected) << '"' << c.name << '"';
        } else {
            EXPECT_EQ(static_cast<int>(language), 77) << '"' << c.name << '"';
        }
    }
}

// Reusing one variable shows both halves: the failed parse keeps Italian, and the next successful
// one replaces it.
TEST(Language, ParseLeavesTheOutputUnchangedOnFailure) {
    Language language = Language::Italian;
    EXPECT_FALSE(parseLanguageName("klingon", language));
    EXPECT_EQ(language, Language::Italian);
    EXPECT_TRUE(parseLanguageName("es", language));
    EXPECT_EQ(language, Language::Spanish);
}

namespace {

// The constructor saves, the destructor restores and set() writes by position in this array, so
// saved_[i] and values[i] always concern the same variable. The order also matches the priority
// that systemUiLanguage is tested for below.
const char* const kLanguageVariables[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};

// Sets the four language variables for one test and puts the old values back afterwards.
class LanguageEnvironment {
public:
    // An unset variable is saved as nullopt, not as an empty string, so the destructor can unset
    // it again instead of leaving it set but empty.
    LanguageEnvironment() {
        for (const char* name : kLanguageVariables) {
            const char* value = std::getenv(name);
            saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
        }
    }
    // This runs when the test function returns, also after a failed expectation, so later tests
    // see the environment as it was before.
    ~LanguageEnvironment() {
        for (std::size_t i = 0; i < saved_.size(); ++i)
            apply(kLanguageVariables[i], saved_[i] ? saved_[i]->c_str() : nullptr);
    }
    // Null leaves the variable unset.
    void set(const char* language, const char* lcAll, const char* lcMessages, const char* lang) {
        // All four variables are written on every call, so a case never inherits a value left by
        // the case before it.
        const char* values[] = {language, lcAll, lcMessages, lang};
        for (int i = 0; i < 4; ++i)
            apply(kLanguageVariables[i], values[i]);
    }

private:
    static void apply(const char* name, const char* value) {
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    std::vector<std::optional<std::string>> saved_;
};

} // namespace

// LANGUAGE comes first, then LC_ALL, LC_MESSAGES and LANG. Empty values, "C", "POSIX" and
// "C.UTF-8" are passed over. Only the first colon-separated LANGUAGE entry is read, and ":fr"
// falls through to LANG. The codeset after '.' and the modifier after '@' are dropped and '_'
// becomes '-', so "de_AT.UTF-8@euro" gives "de-AT". "pt_BR" gives "pt-BR" although no Portuguese
// language exists.
TEST(Language, SystemUiLanguageFromTheEnvironment) {
    struct Case {
        const char* language;
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        const char* expected;
    };
    const Case cases[] = {
        {nullptr, nullptr, nullptr, nullptr, ""},
        {nullptr, nullptr, nullptr, "de_DE.UTF-8", "de-DE"},
        {nullptr, nullptr, "fr_FR.UTF-8", "de_DE.UTF-8", "fr-FR"},
        {nullptr, "it_IT", "fr_FR.UTF-8", "de_DE.UTF-8", "it-IT"},
        {"es_ES:en_US", "it_IT", "fr_FR", "de_DE", "es-ES"},
        {"es:de", nullptr, nullptr, nullptr, "es"},
        {"pt_BR", nullptr, nullptr, "de_DE.UTF-8", "pt-BR"},
        {"", "", "", "en_GB.ISO-8859-1", "en-GB"},
        {"C", "POSIX", "C.UTF-8", "de_AT.UTF-8@euro", "de-AT"},
        {nullptr, "C", nullptr, "fr_CA", "fr-CA"},
        {":fr", nullptr, nullptr, "it_CH", "it-CH"},
        {nullptr, nullptr, nullptr, "C", ""},
        {nullptr, nullptr, nullptr, "POSIX", ""},
        {nullptr, nullptr, nullptr, "C.UTF-8", ""},
        {nullptr, nullptr, nullptr, "de_DE@euro", "de-DE"},
        {nullptr, nullptr, nullptr, "sr_RS@latin", "sr-RS"},
        {nullptr, nullptr, nullptr, "fr\xC3\xA9", "fr?"},
    };
    // One environment object serves every case and restores the saved values once, after the last
    // case.
    LanguageEnvironment environment;
    for (const Case& c : cases) {
        environment.set(c.language, c.lcAll, c.lcMessages, c.lang);
        EXPECT_EQ(systemUiLanguage(), c.expected)
            << (c.language ? c.language : "-") << " | " << (c.lcAll ? c.lcAll : "-") << " | "
            << (c.lcMessages ? c.lcMessages : "-") << " | " << (c.lang ? c.lang : "-");
    }
}

// "de_CH.UTF-8" comes back as "de-CH", which the parser takes as German, so no conversion is
// needed between the two calls.
TEST(Language, SystemLanguageFeedsTheParser) {
    LanguageEnvironment environment;
    environment.set(nullptr, nullptr, nullptr, "de_CH.UTF-8");
    Language language = Language::English;
    EXPECT_TRUE(parseLanguageName(systemUiLanguage(), language));
    EXPECT_EQ(language, Language::German);
}

TEST(Language, LocalTimestampFormat) {
    // Reading the clock on both sides of the call brackets the moment the stamp was made, so a
    // stamp taken as the minute changes still matches one side.
    const std::time_t before = std::time(nullptr);
    const std::string stamp = localTimestamp();
    const std::time_t after = std::time(nullptr);
    ASSERT_EQ(stamp.size(), 16u) << stamp;
    for (std::size_t i = 0; i < stamp.size(); ++i) {
        const char c = stamp[i];
        // Positions 4 and 7 hold '-', 10 holds a blank and 13 holds ':'. A '0' here stands for any
        // digit, which the branch below checks by range.
        const char expected = (i == 4 || i == 7) ? '-' : i == 10 ? ' ' : i == 13 ? ':' : '0';
        if (expected == '0') {
            EXPECT_TRUE(c >= '0' && c <= '9') << stamp;
        } else {
            EXPECT_EQ(c, expected) << stamp;
        }
    }
    // It is the local time of now (either side of a minute boundary).
    auto format = [](std::time_t t) {
        char buffer[32] = {};
        std::tm local{};
        // localtime_r fills a caller-owned tm, and this strftime format gives the same
        // 16-character layout as checked above.
        localtime_r(&t, &local);
        std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M", &local);
        return std::string(buffer);
    };
    EXPECT_TRUE(stamp == format(before) || stamp == format(after)) << stamp;
}
