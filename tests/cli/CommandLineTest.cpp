/*
 * Checks cli::parseCommandLine directly. A word beginning with two dashes is an option key that
 * takes the next word as its value, except for the flags seen here, and single-dash words are
 * positionals. Options come back sorted bytewise by key, with repeats kept in command-line order.
 * Lookups return the first occurrence, all occurrences, or presence.
 */
#include "cli/CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Options = std::vector<std::pair<std::string, std::string>>;

// Builds an argv of pointers into words, which live until the call returns; first is the index
// where parsing starts.
cli::CommandLine parse(const std::vector<std::string>& words, int first = 0)
{
    std::vector<const char*> argv;
    for (const auto& w : words)
        argv.push_back(w.c_str());
    return cli::parseCommandLine(static_cast<int>(argv.size()), argv.data(), first);
}

// Copies the options in their stored order, so a test compares order as well as content.
Options optionsOf(const cli::CommandLine& line) { return Options(line.options.begin(), line.options.end()); }

} // namespace

TEST(CommandLineTest, ArgumentRules)
{
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::vector<std::string> positionals;
        Options options;   // in map order: keys bytewise, repeated keys in command-line order
    } cases[] = {
        {"measure with a flag among valued options",
         {"plug.vst3", "--page", "frequency", "--offline", "--out", "r.csv"},
         {"plug.vst3"},
         {{"--offline", ""}, {"--out", "r.csv"}, {"--page", "frequency"}}},
        {"compare with both flags",
         {"a.csv", "b.csv", "--no-match", "--no-difference"},
         {"a.csv", "b.csv"},
         {{"--no-difference", ""}, {"--no-match", ""}}},
        {"--in-process takes no value", {"--in-process", "x"}, {"x"}, {{"--in-process", ""}}},
        {"last option word gets the empty value", {"query", "--catalog"}, {"query"}, {{"--catalog", ""}}},
        {"--out swallows --lang", {"--out", "--lang", "de"}, {"de"}, {{"--out", "--lang"}}},
        {"-- is an option word taking the next argument", {"--", "x", "y"}, {"y"}, {{"--", "x"}}},
        {"-- as the last argument", {"a", "--"}, {"a"}, {{"--", ""}}},
        {"no split at =", {"--level=-6", "5"}, {}, {{"--level=-6", "5"}}},
        {"single dash and lone dash are positional", {"-h", "-", "-x"}, {"-h", "-", "-x"}, {}},
        {"empty argument is positional", {""}, {""}, {}},
        {"value may begin with dashes", {"--set", "--offline"}, {}, {{"--set", "--offline"}}},
        {"repeated option keeps its order",
         {"--fixture", "lowpass", "--fixture", "unity", "--fixture", "reverb"},
         {},
         {{"--fixture", "lowpass"}, {"--fixture", "unity"}, {"--fixture", "reverb"}}},
        {"keys are ordered bytewise", {"--b", "1", "--a", "2", "--B", "3"}, {}, {{"--B", "3"}, {"--a", "2"}, {"--b", "1"}}},
        {"nothing", {}, {}, {}},
    };
    // In the cases above, "--B" sorts before "--a" because 'B' (0x42) is below 'a' (0x61).
    // "--level=-6" is one key with the value 5, not split at '='. A flag such as --in-process
    // leaves the next word positional.
    for (const auto& c : cases) {
        const auto line = parse(c.args);
        EXPECT_EQ(line.positionals, c.positionals) << c.what;
        EXPECT_EQ(optionsOf(line), c.options) << c.what;
    }
}

TEST(CommandLineTest, StartsAtTheGivenIndex)
{
    // first = 2 skips the program name and the command word, so only m.vst3 and the --page pair
    // are parsed.
    const auto line = parse({"pluginkelvane-cli", "measure", "m.vst3", "--page", "dynamics"}, 2);
    EXPECT_EQ(line.positionals, std::vector<std::string>{"m.vst3"});
    EXPECT_EQ(optionsOf(line), (Options{{"--page", "dynamics"}}));
}

TEST(CommandLineTest, FirstOccurrenceWins)
{
    // Keys that sort around "--level" make sure the lookup is not fooled by its neighbours.
    const auto line = parse({"--levek", "a", "--level", "-6", "--levem", "b", "--level", "-12", "--level", "-3"});
    // "--levek" and "--levem" sort just before and after "--level", so the value -6 must come from
    // the key itself, not from a neighbour.
    EXPECT_EQ(line.optionValue("--level", "-18"), "-6");
    EXPECT_EQ(line.optionValues("--level"), (std::vector<std::string>{"-6", "-12", "-3"}));
}

TEST(CommandLineTest, OptionValueAndHasOption)
{
    const auto line = parse({"--catalog", "--offline", "--name-a", ""});
    EXPECT_TRUE(line.hasOption("--catalog"));
    EXPECT_EQ(line.optionValue("--catalog", "default.txt"), "--offline");
    EXPECT_FALSE(line.hasOption("--offline")) << "consumed as the value of --catalog";
    EXPECT_TRUE(line.hasOption("--name-a"));
    // An empty value is still a value: the option is present and the default A is not used.
    EXPECT_EQ(line.optionValue("--name-a", "A"), "");
    EXPECT_FALSE(line.hasOption("--name-b"));
    EXPECT_EQ(line.optionValue("--name-b", "B"), "B");
    EXPECT_FALSE(line.hasOption("--Catalog"));
    EXPECT_FALSE(line.hasOption("catalog"));
    EXPECT_TRUE(line.optionValues("--folder").empty());

    const auto split = parse({"--level", "=", "-6"});
    EXPECT_EQ(split.optionValue("--level", "-18"), "=");
    const auto glued = parse({"--level=", "-6"});
    // "--level=" is its own key, distinct from "--level", and it takes the next word, -6, as its
    // value.
    EXPECT_FALSE(glued.hasOption("--level"));
    EXPECT_EQ(glued.optionValue("--level=", ""), "-6");
}
