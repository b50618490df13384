/*
 * These tests check the plugin catalog file and the functions around it. writeCatalog writes a
 * fixed header line, then one tab-separated PLUGIN line per entry and one FAILED line per failure,
 * going through a temporary file with a ".tmp-" suffix. readCatalog parses such a file back, skips
 * lines of the wrong shape and leaves the catalog untouched on a bad file. queryCatalog filters by
 * case-insensitive text and sorts with entryLess, and catalogPath derives the file's location from
 * environment variables.
 */
#include "host/scan/Catalog.h"
#include "host/scan/CatalogText.h"

#include "tests/host/scan/Printers.h"
#include "tests/support/RunProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using tarnel::host::Catalog;
using tarnel::host::PluginEntry;
using tarnel::host::ScanFailure;
using tarnel::host::writeCatalog;

namespace fs = std::filesystem;

namespace {

// The exact first line of every written catalog. A reader accepts it with or without a final line
// feed, but not with a CR, a trailing blank or another version.
const std::string header = "# TN Plugin Kelvane catalog v1\n";

// Fills the fields in the same order as a PLUGIN line's columns: a module path derived from name,
// a fixed id, name, vendor, version, SDK text, then sub-categories.
PluginEntry entry(std::string name, std::string vendor, std::string subcategories = "Fx")
{
    return {"/m/" + name + ".vst3", "0123456789ABCDEF0123456789ABCDEF", name, vendor, "1.0", "VST 3.7.2",
            std::move(subcategories)};
}

// Reduces entries to "name/vendor" strings so expectations stay short. An entry with empty name
// and vendor becomes "/".
std::vector<std::string> namesOf(const std::vector<PluginEntry>& entries)
{
    std::vector<std::string> names;
    for (const PluginEntry& e : entries)
        names.push_back(e.name + "/" + e.vendor);
    return names;
}

// Sorted, because directory_iterator yields entries in no specified order.
std::vector<std::string> filesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// Checks the exact bytes and that only the catalog itself is left in the folder.
TEST(CatalogTest, WritesTheFileFormatExactly)
{
    kelvane_test::TempDir dir;
    Catalog catalog;
    catalog.entries = {{"/a/Comp.vst3", "ID1", "Comp", "Tarnel", "1.0", "VST 3.7.2", "Fx|Dynamics"}};
    catalog.failures = {{"/a/Bad.vst3", "Plugin crashed while loading (exit code -11)"}};
    std::string error;
    ASSERT_TRUE(writeCatalog(catalog, dir.file("c.tsv"), error)) << error;
    EXPECT_EQ(kelvane_test::readFile(dir.file("c.tsv")),
              header + "PLUGIN\t/a/Comp.vst3\tID1\tComp\tTarnel\t1.0\tVST 3.7.2\tFx|Dynamics\n"
                       "FAILED\t/a/Bad.vst3\tPlugin crashed while loading (exit code -11)\n");
    EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"c.tsv"}); // no temporary file left
}

// Trace: each tab, CR or LF in a field comes back as one blank, so "Al\tpha" becomes "Al pha" and
// the module path built from it becomes "/m/Al pha.vst3". "Fx\r|EQ" becomes "Fx |EQ". Reading
// keeps the file's order (Zeta first) and an empty vendor stays empty.
TEST(CatalogTest, WriteThenReadGivesTheSameCatalogAfterSanitising)
{
    kelvane_test::TempDir dir;
    Catalog written;
    written.entries = {entry("Zeta", "V"), entry("Al\tpha", "Ven\ndor", "Fx\r|EQ"), entry("Mid", "")};
    written.failures = {{"/m/x.vst3", "line\nbreak"}, {"/m/a.vst3", "No effect classes"}};
    std::string error;
    ASSERT_TRUE(writeCatalog(written, dir.file("c.tsv"), error));

    Catalog read;
    ASSERT_TRUE(read.readCatalog(dir.file("c.tsv"), error)) << error;
    Catalog expected = written;
    expected.entries[1].modulePath = "/m/Al pha.vst3";
    expected.entries[1].name = "Al pha";
    expected.entries[1].vendor = "Ven dor";
    expected.entries[1].subcategories = "Fx |EQ";
    expected.failures[0].message = "line break";
    EXPECT_EQ(read.entries, expected.entries);
    EXPECT_EQ(read.failures, expected.failures);
}

// A later, shorter write leaves nothing of the 50-entry file behind, only the header.
TEST(CatalogTest, WritingReplacesTheWholeFile)
{
    kelvane_test::TempDir dir;
    Catalog big;
    for (int i = 0; i < 50; ++i)
        big.entries.push_back(entry("E" + std::to_string(i), "V"));
    std::string error;
    ASSERT_TRUE(writeCatalog(big, dir.file("c.tsv"), error));
    ASSERT_TRUE(writeCatalog(Catalog{}, dir.file("c.tsv"), error));
    EXPECT_EQ(kelvane_test::readFile(dir.file("c.tsv")), header);
}

TEST(CatalogTest, WritingCreatesMissingFolders)
{
    kelvane_test::TempDir dir;
    std::string error;
    ASSERT_TRUE(writeCatalog(Catalog{}, dir.file("a/b/c.tsv"), error));
    EXPECT_EQ(kelvane_test::readFile(dir.file("a/b/c.tsv")), header);
}

// A regular file in place of the parent folder fails with "Cannot write plugin catalog". The
// listing afterwards shows that no temporary file is left behind when the rename fails.
TEST(CatalogTest, WriteErrors)
{
    kelvane_test::TempDir dir;
    kelvane_test::writeFile(dir.file("plain"), "a file, not a folder");
    std::string error;
    EXPECT_FALSE(writeCatalog(Catalog{}, dir.file("plain/c.tsv"), error));
    EXPECT_EQ(error, "Cannot write plugin catalog");

    // The catalog's name is taken by a folder that holds something: the rename fails.
    fs::create_directories(dir.file("taken/inside"));
    error.clear();
    EXPECT_FALSE(writeCatalog(Catalog{}, dir.file("taken"), error));
    EXPECT_EQ(error, "Cannot replace plugin catalog");
    EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"plain", "taken"}));
}

// A link planted under the temporary file's name is neither followed nor removed.
TEST(CatalogTest, TemporaryFileIsCreatedExclusively)
{
    // catalogTemporaryPath gives the name the writer would use for this path and catalog. A
    // symbolic link is planted there pointing at a file whose content must survive the write.
    kelvane_test::TempDir dir;
    const std::string path = dir.file("c.tsv");
    Catalog catalog;
    catalog.entries = {entry("Comp", "V")};
    kelvane_test::writeFile(dir.file("victim"), "precious");
    const std::string planted = tarnel::host::catalogTemporaryPath(path, catalog);
    ASSERT_EQ(planted.rfind(path + ".tmp-", 0), 0u);
    ASSERT_EQ(symlink(dir.file("victim").c_str(), planted.c_str()), 0);

    std::string error;
    ASSERT_TRUE(writeCatalog(catalog, path, error)) << error;
    EXPECT_EQ(kelvane_test::readFile(dir.file("victim")), "precious");
    struct stat info;
    EXPECT_EQ(lstat(planted.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    Catalog read;
    ASSERT_TRUE(read.readCatalog(path, error));
    EXPECT_EQ(read.entries, catalog.entries);
}

// Each case starts from a freshly removed file and a catalog holding one entry and one failure. A
// refused file must leave both counts at 1.
TEST(CatalogTest, ReadErrorsLeaveTheCatalogUnchanged)
{
    kelvane_test::TempDir dir;
    struct Case {
        const char* what;
        std::string content; // nullopt-like: "<missing>" means no file
        std::string error;
    };
    const std::vector<Case> cases = {
        {"missing file", "<missing>", "No plugin catalog yet: scan plugins"},
        {"empty file", "", "Unknown catalog format: scan plugins again"},
        {"header with CR", "# TN Plugin Kelvane catalog v1\r\n", "Unknown catalog format: scan plugins again"},
        {"other version", "# TN Plugin Kelvane catalog v2\n", "Unknown catalog format: scan plugins again"},
        {"header not first", "\n# TN Plugin Kelvane catalog v1\n", "Unknown catalog format: scan plugins again"},
        {"header with trailing blank", "# TN Plugin Kelvane catalog v1 \n", "Unknown catalog format: scan plugins again"},
        {"binary", std::string("\x00\x01\x02", 3), "Unknown catalog format: scan plugins again"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file("c.tsv");
        // Removing a file that does not exist returns false without throwing, so the first case
        // needs no special handling.
        fs::remove(path);
        if (c.content != "<missing>")
            kelvane_test::writeFile(path, c.content);
        Catalog catalog;
        catalog.entries = {entry("Keep", "V")};
        catalog.failures = {{"/k.vst3", "kept"}};
        std::string error;
        EXPECT_FALSE(catalog.readCatalog(path, error));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(catalog.entries.size(), 1u);
        EXPECT_EQ(catalog.failures.size(), 1u);
    }
    Catalog catalog;
    std::string error;
    // A folder or a FIFO is refused without reading (a FIFO without writer must not block), and
    // said to be no regular file, not a catalog still to be made.
    EXPECT_FALSE(catalog.readCatalog(dir.path(), error));
    EXPECT_EQ(error, "Plugin catalog is not a regular file: " + dir.path());
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    EXPECT_FALSE(catalog.readCatalog(dir.file("fifo"), error));
    EXPECT_EQ(error, "Plugin catalog is not a regular file: " + dir.file("fifo"));
}

// Expected result: PLUGIN lines need exactly eight fields and FAILED lines exactly three, and the
// tags are case-sensitive. Blank and '#' lines are skipped, a CR before the line feed is dropped,
// empty fields are allowed (giving "/"), and a last line without a line feed still counts.
TEST(CatalogTest, SkipsMalformedLinesAndAcceptsCrLf)
{
    kelvane_test::TempDir dir;
    kelvane_test::writeFile(dir.file("c.tsv"),
                            header +
                                "PLUGIN\t/a.vst3\tID\tGood\tV\t1\tS\tFx\r\n"
                                "PLUGIN\t/a.vst3\tID\tSeven\tV\t1\tS\n"
                                "PLUGIN\t/a.vst3\tID\tNine\tV\t1\tS\tFx\textra\n"
                                "\n"
                                "# a comment\n"
                                "plugin\t/a.vst3\tID\tLower\tV\t1\tS\tFx\n"
                                "FAILED\t/b.vst3\n"
                                "FAILED\t/c.vst3\tbroken\r\n"
                                "FAILED\t/d.vst3\tx\ty\n"
                                "PLUGIN\t/e.vst3\t\t\t\t\t\t\n"
                                "PLUGIN\t/f.vst3\tID\tLast\tV\t1\tS\tFx"); // no final line feed
    Catalog catalog;
    std::string error;
    ASSERT_TRUE(catalog.readCatalog(dir.file("c.tsv"), error));
    EXPECT_EQ(namesOf(catalog.entries), (std::vector<std::string>{"Good/V", "/", "Last/V"}));
    EXPECT_EQ(catalog.entries[0], (PluginEntry{"/a.vst3", "ID", "Good", "V", "1", "S", "Fx"}));
    ASSERT_EQ(catalog.failures.size(), 1u);
    EXPECT_EQ(catalog.failures[0], (ScanFailure{"/c.vst3", "broken"}));
}

// A successful read replaces what the catalog held, so the old entry is gone even though the file
// has no lines after the header.
TEST(CatalogTest, HeaderOnlyWithoutLineFeedIsAnEmptyCatalog)
{
    kelvane_test::TempDir dir;
    kelvane_test::writeFile(dir.file("c.tsv"), "# TN Plugin Kelvane catalog v1");
    Catalog catalog;
    catalog.entries = {entry("Old", "V")};
    std::string error;
    ASSERT_TRUE(catalog.readCatalog(dir.file("c.tsv"), error));
    EXPECT_TRUE(catalog.entries.empty());
}

// Trace: "eq other fx|e" is found in "bright eq other fx|eq", while "other bright" is in the wrong
// order. The two entries whose sub-categories contain "Instrument" never appear, even for the
// empty query, which lists the rest sorted.
TEST(CatalogTest, QueryMatchesNameVendorAndSubcategoriesInAnyCase)
{
    Catalog catalog;
    catalog.entries = {entry("Squasher", "Tarnel", "Fx|Dynamics"), entry("Bright EQ", "Other", "Fx|EQ"),
                       entry("Plain", "COMPANY", "Fx"), entry("Synth", "Tarnel", "Instrument|Synth"),
                       entry("Drum Comp", "X", "Fx|InstrumentLike")};
    EXPECT_EQ(namesOf(catalog.queryCatalog("dynamics")), std::vector<std::string>{"Squasher/Tarnel"});
    EXPECT_EQ(namesOf(catalog.queryCatalog("DYNAMICS")), std::vector<std::string>{"Squasher/Tarnel"});
    EXPECT_EQ(namesOf(catalog.queryCatalog("comp")), std::vector<std::string>{"Plain/COMPANY"});
    EXPECT_EQ(namesOf(catalog.queryCatalog("tarnel")), std::vector<std::string>{"Squasher/Tarnel"});
    // The text searched is name, vendor and sub-categories joined by blanks, in that order.
    EXPECT_EQ(namesOf(catalog.queryCatalog("eq other fx|e")), std::vector<std::string>{"Bright EQ/Other"});
    EXPECT_TRUE(catalog.queryCatalog("other bright").empty());
    EXPECT_EQ(namesOf(catalog.queryCatalog("")),
              (std::vector<std::string>{"Bright EQ/Other", "Plain/COMPANY", "Squasher/Tarnel"}));
    EXPECT_TRUE(catalog.queryCatalog("synth").empty());
}

// Names are compared lower-cased, so "alpha" comes before "Alphabet", because a prefix sorts
// first, and both come before "Beta".
TEST(CatalogTest, ListingOrder)
{
    Catalog catalog;
    catalog.entries = {entry("Beta", "v"), entry("alpha", "x"), entry("Same", "apex"), entry("Same", "Apex"),
                       entry("Alphabet", "a"), entry("same", "Zed"), entry("[bracket]", "b")};
    // '[' (0x5B) sorts before every lower-case letter; equal names go by vendor bytes: 'A' < 'Z' < 'a'.
    EXPECT_EQ(namesOf(catalog.queryCatalog("")),
              (std::vector<std::string>{"[bracket]/b", "alpha/x", "Alphabet/a", "Beta/v", "Same/Apex", "same/Zed",
                                        "Same/apex"}));
}

// Trace: "Comp" and "comp" tie once lower-cased, so the vendors decide and 'A' < 'a'. Entries
// whose names differ only in case and whose vendors are equal compare as not less in either order.
TEST(CatalogTest, EntryLessComparesNamesLowerCasedThenVendorsAsTheyAre)
{
    using tarnel::host::entryLess;
    EXPECT_TRUE(entryLess(entry("alpha", "z"), entry("Beta", "a")));
    EXPECT_FALSE(entryLess(entry("Beta", "a"), entry("alpha", "z")));
    EXPECT_TRUE(entryLess(entry("Comp", "Apex"), entry("comp", "apex")));
    EXPECT_FALSE(entryLess(entry("comp", "x"), entry("Comp", "x")));
    EXPECT_TRUE(entryLess(entry("Ab", "x"), entry("abc", "a")));
    EXPECT_TRUE(entryLess(entry("a", "x"), entry(std::string("\xC3\xA4"), "x"))); // bytes compared unsigned
}

// Every tab, CR and LF becomes one blank, and existing blanks stay. n tabs split into n+1 fields,
// so an empty string gives one empty field, and an all-empty PLUGIN line still has eight.
TEST(CatalogTextTest, SanitizeAndSplit)
{
    using tarnel::host::sanitizeField;
    using tarnel::host::splitTabs;
    EXPECT_EQ(sanitizeField("a\tb\rc\nd e"), "a b c d e");
    EXPECT_EQ(splitTabs(""), std::vector<std::string>{""});
    EXPECT_EQ(splitTabs("one"), std::vector<std::string>{"one"});
    EXPECT_EQ(splitTabs("\ta\t\tb\t"), (std::vector<std::string>{"", "a", "", "b", ""}));
}

// Trace on "c\n\r\nlast": the first call gives "c". "\r\n" then gives an empty line, because one
// CR before the line feed is dropped. The rest without a line feed gives "last" and empties the
// view, and a lone "\r" is treated the same way.
TEST(CatalogTextTest, TakeLineDropsLineEndsAndEatsTheText)
{
    using tarnel::host::takeLine;
    std::string_view text = "a\tb\r\nc\n\r\nlast";
    EXPECT_EQ(takeLine(text), "a\tb");
    EXPECT_EQ(text, "c\n\r\nlast");
    EXPECT_EQ(takeLine(text), "c");
    EXPECT_EQ(takeLine(text), "");
    EXPECT_EQ(takeLine(text), "last");
    EXPECT_TRUE(text.empty());
    std::string_view lone = "\r";
    EXPECT_EQ(takeLine(lone), "");
    EXPECT_TRUE(lone.empty());
}

TEST(CatalogPathTest, FollowsTheConfigFolderVariables)
{
    kelvane_test::TempDir dir;
    const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
    const char* oldHome = std::getenv("HOME");
    // The values are copied, because the pointer getenv returns may be overwritten by the
    // following setenv calls.
    const std::string savedConfig = oldConfig ? oldConfig : "";
    const std::string savedHome = oldHome ? oldHome : "";

    // catalogPath appends the vendor and product folders plus the file name, and creates the
    // folders.
    setenv("XDG_CONFIG_HOME", dir.file("cfg").c_str(), 1);
    EXPECT_EQ(tarnel::host::catalogPath(), dir.file("cfg/Tarnel Audio/TN Plugin Kelvane/PluginKelvane-catalog.tsv"));
    EXPECT_TRUE(fs::is_directory(dir.file("cfg/Tarnel Audio/TN Plugin Kelvane")));

    unsetenv("XDG_CONFIG_HOME");
    setenv("HOME", dir.file("home").c_str(), 1);
    EXPECT_EQ(tarnel::host::catalogPath(),
              dir.file("home/.config/Tarnel Audio/TN Plugin Kelvane/PluginKelvane-catalog.tsv"));

    // With an empty XDG_CONFIG_HOME and no HOME, no folder is used and the bare file name is
    // returned, which resolves against the current directory.
    setenv("XDG_CONFIG_HOME", "", 1);
    unsetenv("HOME");
    EXPECT_EQ(tarnel::host::catalogPath(), "PluginKelvane-catalog.tsv");

    if (oldConfig)
        setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    if (oldHome)
        setenv("HOME", savedHome.c_str(), 1);
}
