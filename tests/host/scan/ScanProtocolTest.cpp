/*
 * Tests the text protocol a scan helper uses to report one module's plug-in classes.
 * writeScanResult renders entries and an optional error as a magic header line, one tab-separated
 * CLASS line per entry, an ERROR line and END. parseScanOutput reads such text back and appends
 * entries stamped with the module path it is given. The tests check the exact text written and how
 * fields are cleaned. They check how the reader finds the header among other output, and when it
 * refuses an answer as incomplete, truncated or too large.
 */
#include "host/scan/ScanProtocol.h"

#include "tests/host/scan/Printers.h"
#include <gtest/gtest.h>

#include <string>
#include <vector>

using tarnel::host::parseScanOutput;
using tarnel::host::PluginEntry;
using tarnel::host::writeScanResult;

namespace {

// Fixed class id shared by every entry that entry() builds, so those entries differ only by name.
const std::string id1 = "0123456789ABCDEF0123456789ABCDEF";

// The module path here matches the one WrittenResultReadsBack passes to the parser, because CLASS
// lines carry no path and the reader stamps its argument onto each entry.
PluginEntry entry(std::string name)
{
    return {"/m/Mod.vst3", id1, std::move(name), "Vendor", "1.2.3", "VST 3.7.2", "Fx|Dynamics"};
}

// One row of the parse table: complete is the expected return value of parseScanOutput.
struct ParseCase {
    const char* what;
    std::string output;
    bool complete;
    std::vector<std::string> names; // names of the entries read, in order
    std::string error;              // error after parsing ("" = untouched)
};

} // namespace

TEST(ScanProtocolTest, WritesHeaderClassLinesAndEnd)
{
    // The module path is not written; each CLASS line starts with the class id and keeps the
    // remaining six fields in order.
    EXPECT_EQ(writeScanResult({entry("Comp"), entry("EQ")}, ""),
              "TNPK-SCAN 1\n"
              "CLASS\t" + id1 + "\tComp\tVendor\t1.2.3\tVST 3.7.2\tFx|Dynamics\n"
              "CLASS\t" + id1 + "\tEQ\tVendor\t1.2.3\tVST 3.7.2\tFx|Dynamics\n"
              "END\n");
}

TEST(ScanProtocolTest, WritesErrorLineWhenGivenOne)
{
    EXPECT_EQ(writeScanResult({}, "Module could not be loaded"),
              "TNPK-SCAN 1\nERROR\tModule could not be loaded\nEND\n");
    // An empty error string writes no ERROR line at all.
    EXPECT_EQ(writeScanResult({}, ""), "TNPK-SCAN 1\nEND\n");
}

TEST(ScanProtocolTest, BlanksTabsAndLineBreaksInsideFields)
{
    // The module path is never written, so its content does not matter here.
    PluginEntry e{"/ignored", "I\tD", "Na\nme", "Ven\rdor", "1\t0", "S\r\nK", "Fx\tEQ"};
    // CR and LF are each replaced by a space, not as a pair, so "S\r\nK" becomes "S  K" with two
    // spaces.
    EXPECT_EQ(writeScanResult({e}, "bad\tthing\r\nhappened"),
              "TNPK-SCAN 1\nCLASS\tI D\tNa me\tVen dor\t1 0\tS  K\tFx EQ\nERROR\tbad thing  happened\nEND\n");
}

TEST(ScanProtocolTest, WrittenResultReadsBack)
{
    const std::vector<PluginEntry> written{entry("Comp"), entry("EQ")};
    std::vector<PluginEntry> read;
    std::string error;
    // ASSERT because the comparison below only means something if the answer was read as complete.
    ASSERT_TRUE(parseScanOutput("/m/Mod.vst3", writeScanResult(written, ""), read, error));
    EXPECT_EQ(read, written);
    EXPECT_EQ(error, "");
}

TEST(ScanProtocolTest, ParsesOutputTexts)
{
    const std::string cls = "CLASS\t" + id1 + "\tComp\tV\t1\tS\tFx";
    // The header must be the exact line "TNPK-SCAN 1" at a line start, ended by LF or CRLF, and
    // any earlier line is skipped. CLASS lines need exactly seven fields. ERROR needs a second
    // field, and the latest one wins. Nothing after END is read. Without END the parser returns
    // false and keeps no entries. The message from an ERROR line takes precedence over "Scan
    // result truncated".
    const std::vector<ParseCase> cases = {
        {"empty output", "", false, {}, "Scan helper produced no result"},
        {"ten bytes are too few", "TNPK-SCAN\n", false, {}, "Scan helper produced no result"},
        {"no magic", "plug-in chatter only\n", false, {}, "Scan helper produced no result"},
        {"magic not at line start", "xTNPK-SCAN 1\nEND\n", false, {}, "Scan helper produced no result"},
        {"magic without line end", "TNPK-SCAN 1 \nEND\n", false, {}, "Scan helper produced no result"},
        {"magic at the very end", "chatter\nTNPK-SCAN 1", false, {}, "Scan helper produced no result"},
        {"minimal", "TNPK-SCAN 1\nEND\n", true, {}, ""},
        {"CR LF and chatter before", "loading...\r\nTNPK-SCAN 1\r\n" + cls + "\r\nEND\r\n", true, {"Comp"}, ""},
        {"later line holds the magic", "xTNPK-SCAN 1\nTNPK-SCAN 1\n" + cls + "\nEND\n", true, {"Comp"}, ""},
        {"magic inside chatter line, then real one", "say TNPK-SCAN 1\nTNPK-SCAN 1\nEND\n", true, {}, ""},
        {"6 and 8 fields skipped",
         "TNPK-SCAN 1\nCLASS\ta\tb\tc\td\te\n" + cls + "\nCLASS\ta\tb\tc\td\te\tf\tg\nEND\n", true, {"Comp"}, ""},
        {"END with further fields", "TNPK-SCAN 1\n" + cls + "\nEND\textra\n" + cls + "\n", true, {"Comp"}, ""},
        {"END without line feed", "TNPK-SCAN 1\n" + cls + "\nEND", true, {"Comp"}, ""},
        {"lines after END ignored", "TNPK-SCAN 1\nEND\nERROR\tlate\n", true, {}, ""},
        {"truncated gives no entries", "TNPK-SCAN 1\n" + cls + "\n" + cls + "\n", false, {},
         "Scan result truncated"},
        {"truncated after an ERROR line", "TNPK-SCAN 1\n" + cls + "\nERROR\tboom\n", false, {}, "boom"},
        {"error line, no END", "TNPK-SCAN 1\nERROR\tboom\n", false, {}, "boom"},
        {"latest error wins", "TNPK-SCAN 1\nERROR\tfirst\nERROR\tsecond\textra\nEND\n", true, {}, "second"},
        {"ERROR alone is ignored", "TNPK-SCAN 1\nERROR\nEND\n", true, {}, ""},
        {"unknown lines ignored", "TNPK-SCAN 1\nHELLO\tworld\n\nclass\ta\tb\tc\td\te\tf\nEND\n", true, {}, ""},
        {"empty fields kept", "TNPK-SCAN 1\nCLASS\t\t\t\t\t\t\nEND\n", true, {""}, ""},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<PluginEntry> entries;
        std::string error;
        // Each case starts from an empty error, so an expected "" cannot tell an untouched error
        // from a cleared one.
        EXPECT_EQ(parseScanOutput("/p/M.vst3", c.output, entries, error), c.complete);
        std::vector<std::string> names;
        for (const PluginEntry& e : entries) {
            names.push_back(e.name);
            // Every entry gets the path passed in, whatever the text says.
            EXPECT_EQ(e.modulePath, "/p/M.vst3");
        }
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(error, c.error);
    }
}

// Up to the cap every class counts; one more and the answer is refused whole, END or not.
TEST(ScanProtocolTest, ClassesOfOneModuleAreCapped)
{
    // Pinned at 10000 because the expected message below spells that number out.
    const std::size_t cap = tarnel::host::maxScanClasses;
    ASSERT_EQ(cap, 10000u);
    // Class ids are the line index, so the id of the last kept entry shows how many were read.
    auto answer = [](std::size_t classes, bool end) {
        std::string text = "TNPK-SCAN 1\n";
        for (std::size_t i = 0; i < classes; ++i)
            text += "CLASS\t" + std::to_string(i) + "\tC\tV\t1\tS\tFx\n";
        return end ? text + "END\n" : text;
    };
    const std::string tooMany = "Too many effect classes (more than 10000)";
    struct Case {
        std::size_t classes;
        bool end;
        bool complete;
        std::size_t entries;
        std::string error;
    };
    // Exactly cap classes are accepted. One more is refused with the same message whether or not
    // END follows, and so is three times the cap.
    for (const Case& c : std::vector<Case>{{cap, true, true, cap, ""},
                                           {cap + 1, true, false, 0, tooMany},
                                           {cap + 1, false, false, 0, tooMany},
                                           {3 * cap, true, false, 0, tooMany}}) {
        SCOPED_TRACE(c.classes);
        // Starting with one existing entry shows that parsing appends, and that a refused answer
        // leaves the vector as it was.
        std::vector<PluginEntry> entries{entry("already there")};
        std::string error;
        EXPECT_EQ(parseScanOutput("/p/M.vst3", answer(c.classes, c.end), entries, error), c.complete);
        EXPECT_EQ(entries.size(), 1 + c.entries);
        EXPECT_EQ(entries.front().name, "already there");
        if (c.entries > 0) {
            // For the accepted case the last id is cap - 1, that is "9999".
            EXPECT_EQ(entries.back().classId, std::to_string(c.entries - 1));
        }
        EXPECT_EQ(error, c.error);
    }
}

TEST(ScanProtocolTest, ClassLineFieldsGoToTheirPlaces)
{
    std::vector<PluginEntry> entries{entry("already there")};
    std::string error;
    ASSERT_TRUE(parseScanOutput("/x/Y.vst3", "TNPK-SCAN 1\nCLASS\tID\tName\tVendor\t2.0\tVST 3.7.1\tFx|EQ\nEND\n",
                                entries, error));
    ASSERT_EQ(entries.size(), 2u);
    // The new entry is appended at index 1, after the existing one, with the six fields in their
    // written order.
    EXPECT_EQ(entries[1], (PluginEntry{"/x/Y.vst3", "ID", "Name", "Vendor", "2.0", "VST 3.7.1", "Fx|EQ"}));
}
