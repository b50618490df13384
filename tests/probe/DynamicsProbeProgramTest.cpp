// The dynamics-probe program: one line of compact JSON on standard output.

#include "tests/support/RunProcess.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

// A JSON value as the strict parser below reads it; numbers keep their text.
struct Json {
    // Kind starts as Null, so a "null" literal needs no assignment in value() and a default-built
    // Json already reads as null.
    enum class Kind { Object, Array, Number, String, Bool, Null } kind = Kind::Null;
    // Kept as a vector rather than a map, so keys() returns the order the program printed and the
    // tests can check that order; a repeated key is kept twice, and at() finds the first.
    std::vector<std::pair<std::string, Json>> members; // in document order
    std::vector<Json> items;
    std::string text; // number text or string contents
    bool boolean = false;

    // Linear search that returns the first member with this key. A missing key throws
    // runtime_error, so the test fails with a message instead of reading a bad reference.
    const Json& at(const std::string& key) const
    {
        for (const auto& m : members)
            if (m.first == key)
                return m.second;
        throw std::runtime_error("no member " + key);
    }
    std::vector<std::string> keys() const
    {
        std::vector<std::string> k;
        for (const auto& m : members)
            k.push_back(m.first);
        return k;
    }
    // Converts the number text kept by the parser. The text itself stays available so the tests
    // can check the exact notation, for example "-0.0000", not just the value.
    double number() const { return std::strtod(text.c_str(), nullptr); }
};

// Recursive-descent parser for the JSON grammar (RFC 8259); throws on anything else.
class JsonParser {
public:
    explicit JsonParser(const std::string& s) : s_(s) {}

    // Reads exactly one value and then allows only whitespace. For example, "[]]" parses the empty
    // array and then fails here on the leftover ']'.
    Json parseDocument()
    {
        Json v = value();
        skipSpace();
        if (p_ != s_.size())
            fail("trailing characters");
        return v;
    }

private:
    // Held by reference, so the string must outlive the parser. Each use in this file builds the
    // parser and parses within one full expression, which keeps the string alive long enough.
    const std::string& s_;
    std::size_t p_ = 0;

    // The message carries the offset where parsing stopped, so a failing probe output can be
    // located.
    [[noreturn]] void fail(const std::string& what) const
    {
        throw std::runtime_error(what + " at offset " + std::to_string(p_));
    }
    void skipSpace()
    {
        // Only the four JSON whitespace characters are skipped; any other blank is an error.
        while (p_ < s_.size() && (s_[p_] == ' ' || s_[p_] == '\t' || s_[p_] == '\n' || s_[p_] == '\r'))
            ++p_;
    }
    // Skips whitespace before looking, so every structural check tolerates blanks between tokens.
    // Running off the end throws, so callers may index s_[p_] after peek().
    char peek()
    {
        skipSpace();
        if (p_ >= s_.size())
            fail("unexpected end");
        return s_[p_];
    }
    void expect(char c)
    {
        if (peek() != c)
            fail(std::string("expected ") + c);
        ++p_;
    }
    // Matches the word one character at a time, advancing p_. "tru" fails when the input ends
    // before the 'e'.
    void literal(const char* word)
    {
        for (const char* w = word; *w; ++w, ++p_)
            if (p_ >= s_.size() || s_[p_] != *w)
                fail(std::string("expected ") + word);
    }
    // Bounds-checked, so the number scanner can call it at the end of input without reading past
    // the string.
    bool digit() const { return p_ < s_.size() && s_[p_] >= '0' && s_[p_] <= '9'; }

    Json value()
    {
        Json v;
        const char c = peek();
        if (c == '{') {
            v.kind = Json::Kind::Object;
            ++p_;
            // The empty object is handled before the loop. After a comma the loop insists on a
            // key, which rejects "{\"a\":1,}".
            if (peek() == '}') {
                ++p_;
                return v;
            }
            for (;;) {
                if (peek() != '"')
                    fail("expected a key");
                std::string key = string();
                expect(':');
                // Recursion handles nesting. Members are appended in the order they appear,
                // duplicates included.
                v.members.emplace_back(std::move(key), value());
                if (peek() == ',') {
                    ++p_;
                    continue;
                }
                expect('}');
                return v;
            }
        }
        if (c == '[') {
            v.kind = Json::Kind::Array;
            ++p_;
            // After a comma the loop requires another value. In "[1,]", value() meets ']' and
            // fails in the number path with "expected a value".
            if (peek() == ']') {
                ++p_;
                return v;
            }
            for (;;) {
                v.items.push_back(value());
                if (peek() == ',') {
                    ++p_;
                    continue;
                }
                expect(']');
                return v;
            }
        }
        if (c == '"') {
            v.kind = Json::Kind::String;
            v.text = string();
            return v;
        }
        if (c == 't' || c == 'f') {
            v.kind = Json::Kind::Bool;
            v.boolean = c == 't';
            literal(v.boolean ? "true" : "false");
            return v;
        }
        if (c == 'n') {
            literal("null");
            return v;
        }
        // Every other leading character is treated as the start of a number; one that is not a
        // digit or '-' fails two steps later.
        v.kind = Json::Kind::Number;
        const std::size_t start = p_;
        if (s_[p_] == '-')
            ++p_;
        if (!digit())
            fail("expected a value");
        // A leading '0' is the whole integer part, so "01" stops after the zero and parseDocument
        // rejects the '1' as trailing.
        if (s_[p_] == '0')
            ++p_;
        else
            while (digit())
                ++p_;
        // A dot must be followed by at least one digit, which rejects "1.".
        if (p_ < s_.size() && s_[p_] == '.') {
            ++p_;
            if (!digit())
                fail("expected a fraction digit");
            while (digit())
                ++p_;
        }
        // The exponent sign is optional but a digit is required, so "1e5" parses and "1e" fails.
        if (p_ < s_.size() && (s_[p_] == 'e' || s_[p_] == 'E')) {
            ++p_;
            if (p_ < s_.size() && (s_[p_] == '+' || s_[p_] == '-'))
                ++p_;
            if (!digit())
                fail("expected an exponent digit");
            while (digit())
                ++p_;
        }
        // Keeps the exact source characters, so "-0.0000" stays distinguishable from "0".
        v.text = s_.substr(start, p_ - start);
        return v;
    }

    std::string string()
    {
        expect('"');
        std::string out;
        while (true) {
            if (p_ >= s_.size())
                fail("unterminated string");
            const char c = s_[p_++];
            if (c == '"')
                return out;
            // Raw characters below 0x20 are not allowed inside JSON strings and are rejected.
            if (static_cast<unsigned char>(c) < 0x20)
                fail("control character in string");
            if (c == '\\') {
                if (p_ >= s_.size())
                    fail("unterminated escape");
                const char e = s_[p_++];
                // Consumes exactly four hex digits. The contents get a single '?' in place of the
                // escaped character.
                if (e == 'u') {
                    for (int i = 0; i < 4; ++i, ++p_)
                        if (p_ >= s_.size() || !std::isxdigit(static_cast<unsigned char>(s_[p_])))
                            fail("bad \\u escape");
                    out += '?';
                } else if (std::string("\"\\/bfnrt").find(e) != std::string::npos) {
                    out += e;
                } else {
                    fail("bad escape");
                }
                continue;
            }
            out += c;
        }
    }
};

// Fixed notation with exactly four decimals.
bool fourDecimals(const std::string& t)
{
    // Accepts an optional minus, at least one digit before the dot and exactly four digits after
    // it. For example, "-60.0000" passes, while "12.50" and ".5000" fail.
    std::size_t i = t[0] == '-' ? 1 : 0;
    const std::size_t dot = t.find('.');
    if (dot == std::string::npos || dot == i || t.size() - dot - 1 != 4)
        return false;
    for (std::size_t k = i; k < t.size(); ++k)
        if (k != dot && !(t[k] >= '0' && t[k] <= '9'))
            return false;
    return true;
}

struct ProgramRun {
    kelvane_test::ProcessResult result;
    Json document;
};

// Runs the program once per test process, on first use, and shares the output and parse with every
// test. If the parse throws, the static is not initialised and the next call runs the program
// again.
const ProgramRun& firstRun()
{
    static const std::unique_ptr<ProgramRun> run = [] {
        auto r = std::make_unique<ProgramRun>();
        r->result = kelvane_test::runProcess(kelvane_test::binPath("dynamics-probe"), {});
        r->document = JsonParser(r->result.out).parseDocument();
        return r;
    }();
    return *run;
}

} // namespace

TEST(JsonParserTest, RejectsWhatIsNotJson)
{
    // Each input hits a different rejection: unterminated, trailing comma, leading zero, missing
    // fraction digit, lone sign, missing comma, unquoted key, short literal, extra bracket,
    // unterminated string.
    for (const char* bad : {"{", "[1,]", "{\"a\":1,}", "01", "1.", "-", "[1 2]", "{a:1}", "tru", "[]]", "\"a"}) {
        EXPECT_THROW(JsonParser(bad).parseDocument(), std::runtime_error) << bad;
    }
    EXPECT_NO_THROW(JsonParser("{\"a\":[[-0.0000,1e5],true,false,null,\"x\\\"\"]}").parseDocument());
}

TEST(DynamicsProbeProgramTest, PrintsOneLineOfCompactJson)
{
    const ProgramRun& run = firstRun();
    ASSERT_EQ(run.result.exitCode, 0);
    EXPECT_EQ(run.result.err, "");
    const std::string& out = run.result.out;
    // Checks the overall size first, so the substr of the last 12 characters below cannot go out
    // of range.
    ASSERT_GT(out.size(), 100000u);
    // rfind with position 0 only matches at the start, so this checks the output's prefix.
    EXPECT_EQ(out.rfind("{\"broadband\":{\"-18\":[{\"hz\":60.0000,\"resolution\":16.6667,\"plateau\":", 0), 0u);
    EXPECT_EQ(out.substr(out.size() - 12), ",\"io\":[]}]}}"); // level 0 of "filtered": two closing braces
    EXPECT_EQ(out.find_first_of(" \t\r\n"), std::string::npos); // no blanks, no line break at all
}

TEST(DynamicsProbeProgramTest, StructureAndNotation)
{
    const Json& doc = firstRun().document;
    ASSERT_EQ(doc.kind, Json::Kind::Object);
    ASSERT_EQ(doc.keys(), (std::vector<std::string>{"broadband", "filtered"}));
    const std::vector<std::string> tones = {"60.0000", "250.0000", "1000.0000", "4000.0000", "12000.0000"};
    const std::vector<std::string> resolutions = {"16.6667", "4.0000", "1.0000", "0.2500", "0.1667"};
    // Attack and release point counts differ by tone index, in the same order as tones.
    const std::size_t attackPoints[] = {492, 499, 500, 500, 500};
    const std::size_t releasePoints[] = {992, 999, 1000, 1000, 1000};
    for (const auto& [mode, levels] : doc.members) {
        ASSERT_EQ(levels.keys(), (std::vector<std::string>{"-18", "-12", "-6", "0"}));
        for (const auto& [level, results] : levels.members) {
            SCOPED_TRACE(mode + " " + level);
            ASSERT_EQ(results.kind, Json::Kind::Array);
            ASSERT_EQ(results.items.size(), 5u);
            for (std::size_t t = 0; t < 5; ++t) {
                const Json& r = results.items[t];
                ASSERT_EQ(r.keys(), (std::vector<std::string>{"hz", "resolution", "plateau", "settled", "attack",
                                                              "release", "io"}));
                EXPECT_EQ(r.at("hz").text, tones[t]);
                EXPECT_EQ(r.at("resolution").text, resolutions[t]);
                EXPECT_TRUE(fourDecimals(r.at("plateau").text)) << r.at("plateau").text;
                ASSERT_EQ(r.at("settled").kind, Json::Kind::Bool);
                EXPECT_TRUE(r.at("settled").boolean);
                EXPECT_EQ(r.at("attack").items.size(), attackPoints[t]);
                EXPECT_EQ(r.at("release").items.size(), releasePoints[t]);
                // The static level curve appears only in the -12 entries, with 31 inputs; every
                // other level prints an empty array.
                EXPECT_EQ(r.at("io").items.size(), level == "-12" ? 31u : 0u);
                for (const char* curve : {"attack", "release", "io"})
                    for (const Json& pair : r.at(curve).items) {
                        ASSERT_EQ(pair.kind, Json::Kind::Array);
                        ASSERT_EQ(pair.items.size(), 2u);
                        for (const Json& v : pair.items)
                            ASSERT_TRUE(v.kind == Json::Kind::Number && fourDecimals(v.text)) << v.text;
                    }
            }
        }
    }
    // The static curve's inputs run from -60 to 0 in 2 dB steps.
    const Json& io = doc.at("broadband").at("-12").items[2].at("io");
    EXPECT_EQ(io.items.front().items[0].text, "-60.0000");
    EXPECT_EQ(io.items.back().items[0].text, "0.0000");
    EXPECT_EQ(io.items.front().items[1].text, "-60.0000"); // far below the threshold: unchanged
}

TEST(DynamicsProbeProgramTest, ValuesFollowTheCompressorsLaw)
{
    const Json& doc = firstRun().document;
    auto plateau = [&](const char* mode, const char* level, std::size_t tone) {
        // The tone argument indexes the five-tone list: 0 is 60 Hz, 2 is 1000 Hz and 3 is 4000 Hz.
        return doc.at(mode).at(level).items[tone].at("plateau").number();
    };
    // Below the -18 dB threshold (the envelope of a -18 dBFS sine sits 1 dB below its peak): nothing.
    for (std::size_t t = 0; t < 5; ++t)
        EXPECT_EQ(std::fabs(plateau("broadband", "-18", t)), 0.0);
    // Above it: (peak - 1.04 dB + 18) x (1 - 1/4) of reduction at 1000 Hz, and 6 dB more input gives
    // 1.5 dB more output.
    EXPECT_NEAR(plateau("broadband", "-12", 2), -3.72, 0.01);
    // With ratio 4, 6 dB more input gives 6/4 = 1.5 dB more output, so the reduction grows by 4.5
    // dB and the plateau falls by 4.5.
    EXPECT_NEAR(plateau("broadband", "0", 2) - plateau("broadband", "-6", 2), -4.5, 0.01);
    // The detector high-pass mainly spares the low tones.
    EXPECT_GT(plateau("filtered", "0", 0), plateau("broadband", "0", 0) + 5.0);
    EXPECT_NEAR(plateau("filtered", "0", 3), plateau("broadband", "0", 3), 0.1);
}

TEST(DynamicsProbeProgramTest, RunsAreByteIdentical)
{
    // A second, independent run compared byte for byte with the cached first run.
    const auto again = kelvane_test::runProcess(kelvane_test::binPath("dynamics-probe"), {});
    ASSERT_EQ(again.exitCode, 0);
    EXPECT_TRUE(again.out == firstRun().result.out);
}

// A line that could not be written is not a success.
TEST(DynamicsProbeProgramTest, FullStandardOutputFails)
{
    // The shell receives the probe path as $0 and execs it with standard output on /dev/full,
    // where every write fails, so the program must report the failed write itself.
    const kelvane_test::ProcessResult r = kelvane_test::runProcess(
        "/bin/sh", {"-c", "exec \"$0\" >/dev/full", kelvane_test::binPath("dynamics-probe")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "Cannot write standard output\n");
}
