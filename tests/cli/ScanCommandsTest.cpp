#include "tests/support/RunProcess.h"
#include "tests/support/TestBundles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <unistd.h>

using kelvane_test::ProcessResult;
using kelvane_test::readFile;
using kelvane_test::TempDir;
using kelvane_test::writeFile;

namespace fs = std::filesystem;

namespace {

const std::string header = "# TN Plugin Kelvane catalog v1\n";

std::string cli() { return kelvane_test::binPath("pluginkelvane-cli"); }

// A private configuration folder and home, so the per-user catalog is the test's own. In a
// sanitizer build the sanitizer's SIGSEGV handler is switched off, so a crash stays a signal.
std::vector<std::string> privateEnv(const TempDir& dir)
{
    std::vector<std::string> env{"XDG_CONFIG_HOME=" + dir.file("config"), "HOME=" + dir.file("home")};
    const kelvane_test::EnvVariable option = kelvane_test::sanitizerCrashOption();
    if (!option.name.empty())
        env.push_back(option.name + "=" + option.value);
    return env;
}

ProcessResult run(const std::vector<std::string>& args, const TempDir& dir)
{
    return kelvane_test::runProcess(cli(), args, {}, privateEnv(dir));
}

// A file named like a module that is none.
std::string fakeModule(const TempDir& dir, const std::string& relative)
{
    const std::string path = dir.file(relative);
    fs::create_directories(fs::path(path).parent_path());
    writeFile(path, "not a module");
    return path;
}

std::string userCatalog(const TempDir& dir)
{
    return dir.file("config/Tarnel Audio/TN Plugin Kelvane/PluginKelvane-catalog.tsv");
}

const std::string sampleCatalog = header +
                                  "PLUGIN\t/p/Squash.vst3\tAA\tSquash\tTarnel\t1.0\tVST 3.7.2\tFx|Dynamics\n"
                                  "PLUGIN\t/p/Keys.vst3\tBB\tKeys\tTarnel\t1.0\tVST 3.7.2\tInstrument|Synth\n"
                                  "PLUGIN\t/p/air.vst3\tCC\tair EQ\tComposer Labs\t2.0\tVST 3.7.2\tFx|EQ\n"
                                  "PLUGIN\t/p/Bus.vst3\tDD\tBus Glue\tX\t1.0\tVST 3.7.2\tFx|Compressor\n"
                                  "FAILED\t/p/Bad.vst3\tPlugin crashed while loading (exit code -11)\n";

} // namespace

TEST(ListCommandTest, PrintsEffectClassesInListingOrder)
{
    TempDir dir;
    writeFile(dir.file("c.tsv"), sampleCatalog);
    const ProcessResult r = run({"list", "--catalog", dir.file("c.tsv")}, dir);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "air EQ\tComposer Labs\tFx|EQ\t/p/air.vst3\tCC\n"
                     "Bus Glue\tX\tFx|Compressor\t/p/Bus.vst3\tDD\n"
                     "Squash\tTarnel\tFx|Dynamics\t/p/Squash.vst3\tAA\n");
}

TEST(ListCommandTest, FiltersByTheFirstPositionalInAnyCase)
{
    TempDir dir;
    writeFile(dir.file("c.tsv"), sampleCatalog);
    const ProcessResult r = run({"list", "COMP", "squash", "--catalog", dir.file("c.tsv")}, dir);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "air EQ\tComposer Labs\tFx|EQ\t/p/air.vst3\tCC\n"
                     "Bus Glue\tX\tFx|Compressor\t/p/Bus.vst3\tDD\n");
    EXPECT_EQ(run({"list", "synth", "--catalog", dir.file("c.tsv")}, dir).out, ""); // instruments never listed
}

TEST(ListCommandTest, ReadsThePerUserCatalogByDefault)
{
    TempDir dir;
    fs::create_directories(fs::path(userCatalog(dir)).parent_path());
    writeFile(userCatalog(dir), sampleCatalog);
    const ProcessResult r = run({"list", "dynamics"}, dir);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "Squash\tTarnel\tFx|Dynamics\t/p/Squash.vst3\tAA\n");

    // "--catalog" as the last argument has no value: a usage error, and nothing is read.
    const ProcessResult empty = run({"list", "--catalog"}, dir);
    EXPECT_EQ(empty.exitCode, 2);
    EXPECT_EQ(empty.err.rfind("Missing value for --catalog\nTN Plugin Kelvane 1.0.2\nUsage:\n", 0), 0u) << empty.err;
    EXPECT_EQ(empty.out, "");
}

TEST(ListCommandTest, CatalogErrors)
{
    TempDir dir;
    const ProcessResult missing = run({"list", "--catalog", dir.file("none.tsv")}, dir);
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err, "No plugin catalog yet: scan plugins\n");

    writeFile(dir.file("old.tsv"), "# TN Plugin Kelvane catalog v0\nPLUGIN\ta\tb\tc\td\te\tf\tg\n");
    const ProcessResult unknown = run({"list", "--catalog", dir.file("old.tsv")}, dir);
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_EQ(unknown.out, "");
    EXPECT_EQ(unknown.err, "Unknown catalog format: scan plugins again\n");

    const ProcessResult noUserCatalog = run({"list"}, dir);
    EXPECT_EQ(noUserCatalog.exitCode, 1);
    EXPECT_EQ(noUserCatalog.err, "No plugin catalog yet: scan plugins\n");

    // A FIFO or a folder given as the catalog is no catalog that is missing: it is not a regular file.
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    fs::create_directories(dir.file("folder"));
    for (const std::string& path : {dir.file("fifo"), dir.file("folder")}) {
        const ProcessResult notRegular = run({"list", "--catalog", path}, dir);
        EXPECT_EQ(notRegular.exitCode, 1);
        EXPECT_EQ(notRegular.out, "");
        EXPECT_EQ(notRegular.err, "Plugin catalog is not a regular file: " + path + "\n");
    }
}

// The catalog is a file anyone could have written: its control characters (terminal escapes, carriage
// returns, backspaces, DEL, C1 controls) are printed as blanks, so they cannot act on the terminal.
TEST(ListCommandTest, ControlCharactersOfTheCatalogArePrintedAsBlanks)
{
    TempDir dir;
    writeFile(dir.file("c.tsv"), header + "PLUGIN\t/p/\x1b]0;title\x07.vst3\tAA\tSquash\x1b[2J\rFake\tTar\bnel\x7f\t1.0\t"
                                          "VST 3.7.2\tFx\xc2\x9b" "31m|\xc3\xa9q\n");
    const ProcessResult r = run({"list", "--catalog", dir.file("c.tsv")}, dir);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "Squash [2J Fake\tTar nel \tFx 31m|\xc3\xa9q\t/p/ ]0;title .vst3\tAA\n");
}

TEST(ScanModuleCommandTest, NeedsExactlyOneModule)
{
    TempDir dir;
    for (const std::vector<std::string>& args : {std::vector<std::string>{"scan-module"},
                                                 std::vector<std::string>{"scan-module", "a.vst3", "b.vst3"}}) {
        const ProcessResult r = run(args, dir);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind("TN Plugin Kelvane 1.0.2\nUsage:\n", 0), 0u);
    }
}

TEST(ScanModuleCommandTest, AnswersWithTheProtocolAndExitsZero)
{
    TempDir dir;
    for (const std::string& module : {dir.file("missing.vst3"), fakeModule(dir, "Fake.vst3"), dir.path()}) {
        SCOPED_TRACE(module);
        const ProcessResult r = run({"scan-module", module}, dir);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.out.rfind("TNPK-SCAN 1\nERROR\t", 0), 0u) << r.out;
        EXPECT_GE(r.out.size(), 5u);
        EXPECT_EQ(r.out.substr(r.out.size() - 5), "\nEND\n");
        EXPECT_EQ(r.out.find('\r'), std::string::npos);
    }
}

TEST(ScanCommandTest, WritesEmptyCatalogOverTheOldOne)
{
    TempDir dir;
    fs::create_directories(dir.file("empty"));
    writeFile(dir.file("c.tsv"), sampleCatalog);
    const ProcessResult r = run({"scan", "--folder", dir.file("empty"), "--catalog", dir.file("c.tsv")}, dir);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "0 effect classes, 0 failures -> " + dir.file("c.tsv") + "\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(readFile(dir.file("c.tsv")), header);
}

TEST(ScanCommandTest, ReportsProgressAndFailuresAndWritesThem)
{
    TempDir dir;
    const std::string a = fakeModule(dir, "one/A.vst3");
    const std::string b = fakeModule(dir, "two/sub/B.vst3");
    fakeModule(dir, "three/C.vst3"); // not in a scanned folder
    const ProcessResult r = run({"scan", "--folder", dir.file("two"), "--folder", dir.file("one"), "--catalog",
                                 dir.file("first.tsv"), "--catalog", dir.file("second.tsv")},
                                dir);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "0 effect classes, 2 failures -> " + dir.file("first.tsv") + "\n");
    EXPECT_FALSE(fs::exists(dir.file("second.tsv")));

    // Two progress lines in either order, then the failures sorted by module path.
    const std::string progressA = "] " + a + "\n", progressB = "] " + b + "\n";
    EXPECT_TRUE(r.err.rfind("[1/2] ", 0) == 0) << r.err;
    EXPECT_NE(r.err.find("[2/2] "), std::string::npos);
    EXPECT_NE(r.err.find(progressA), std::string::npos);
    EXPECT_NE(r.err.find(progressB), std::string::npos);
    const std::size_t failedA = r.err.find("FAILED " + a + ": ");
    const std::size_t failedB = r.err.find("FAILED " + b + ": ");
    ASSERT_NE(failedA, std::string::npos);
    ASSERT_NE(failedB, std::string::npos);
    EXPECT_LT(failedA, failedB);
    EXPECT_GT(failedA, r.err.find("[2/2] "));

    const std::string catalog = readFile(dir.file("first.tsv"));
    EXPECT_EQ(catalog.rfind(header + "FAILED\t" + a + "\t", 0), 0u) << catalog;
    EXPECT_NE(catalog.find("\nFAILED\t" + b + "\t"), std::string::npos);
}

// Two spellings of one folder store each module once.
TEST(ScanCommandTest, OneFolderInTwoSpellingsIsScannedOnce)
{
    TempDir dir;
    const std::string a = fakeModule(dir, "bus/A.vst3");
    const std::string b = fakeModule(dir, "bus/B.vst3");
    const ProcessResult r = run({"scan", "--folder", dir.file("bus"), "--folder", dir.file("bus/../bus"), "--catalog",
                                 dir.file("c.tsv")},
                                dir);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "0 effect classes, 2 failures -> " + dir.file("c.tsv") + "\n");
    const std::string catalog = readFile(dir.file("c.tsv"));
    EXPECT_EQ(std::count(catalog.begin(), catalog.end(), '\n'), 3) << catalog;
}

// A time-out that is not one number of seconds in range is a usage error, as a malformed value of
// the other options is; nothing is scanned and no catalog written.
TEST(ScanCommandTest, RejectsBadTimeouts)
{
    TempDir dir;
    fs::create_directories(dir.file("empty"));
    const std::string usage = "--timeout expects a number of seconds above 0 and at most 86400\n";
    for (const std::string value : {"abc", "", "1e999", "nan", "NaN", "inf", "-inf", "-1", "0", "-0", "86401", "5s",
                                    "2.5 ", "0x10", "1,5", "60 s"}) {
        SCOPED_TRACE("[" + value + "]");
        const ProcessResult r = run({"scan", "--folder", dir.file("empty"), "--catalog", dir.file("c.tsv"),
                                     "--timeout", value},
                                    dir);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.err, usage);
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(fs::exists(dir.file("c.tsv")));
    }
    for (const std::string ok : {"0.001", "86400", "2.9", "1e3"}) {
        const ProcessResult r = run({"scan", "--folder", dir.file("empty"), "--catalog", dir.file("c.tsv"),
                                     "--timeout", ok},
                                    dir);
        EXPECT_EQ(r.exitCode, 0) << ok;
    }
}

// Started under another name without a pluginkelvane-cli beside it, the program is its own
// helper: its real path is used, also when it was found through PATH.
TEST(ScanCommandTest, ProgramCopyIsItsOwnHelper)
{
    TempDir dir;
    fs::create_directories(dir.file("bin"));
    fs::copy_file(cli(), dir.file("bin/other-cli"));
    fs::permissions(dir.file("bin/other-cli"), fs::perms::owner_all);
    const std::string module = fakeModule(dir, "m/Fake.vst3");
    const std::vector<std::string> args = {"scan", "--folder", dir.file("m"), "--catalog", dir.file("c.tsv")};

    const ProcessResult direct = kelvane_test::runProcess(dir.file("bin/other-cli"), args, {}, privateEnv(dir));
    std::vector<std::string> viaPath = {"PATH=" + dir.file("bin"), "other-cli"};
    viaPath.insert(viaPath.end(), args.begin(), args.end());
    const ProcessResult found = kelvane_test::runProcess("/usr/bin/env", viaPath, {}, privateEnv(dir));
    for (const ProcessResult& r : {direct, found}) {
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_NE(r.err.find("FAILED " + module + ": "), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("Scan helper could not be started"), std::string::npos) << r.err;
    }
}

TEST(ScanCommandTest, DefaultFoldersAndPerUserCatalog)
{
    TempDir dir;
    const std::string module = fakeModule(dir, "home/.vst3/Mine.vst3");
    const ProcessResult r = run({"scan"}, dir);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.err.find("FAILED " + module + ": "), std::string::npos) << r.err;
    EXPECT_NE(r.out.find(" failures -> " + userCatalog(dir) + "\n"), std::string::npos) << r.out;
    EXPECT_NE(readFile(userCatalog(dir)).find("FAILED\t" + module + "\t"), std::string::npos);
}

TEST(ScanCommandTest, UnwritableCatalogIsAnError)
{
    TempDir dir;
    fs::create_directories(dir.file("empty"));
    writeFile(dir.file("file"), "x");
    const ProcessResult r =
        run({"scan", "--folder", dir.file("empty"), "--catalog", dir.file("file/c.tsv")}, dir);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Cannot write plugin catalog: Not a directory\n");
}

// The catalog is written through a link of the user's (the link kept, its target replaced), and never
// through another user's link in a folder every user may write to (sticky, such as /tmp), whatever the
// system's protected-links setting: the scan fails with the reason and the link's target stays.
TEST(ScanCommandTest, CatalogIsWrittenThroughTheUsersOwnLinkOnly)
{
    TempDir dir;
    fs::create_directories(dir.file("empty"));
    fs::create_directories(dir.file("kept"));
    writeFile(dir.file("kept/catalog.tsv"), sampleCatalog);
    fs::create_symlink("kept/catalog.tsv", dir.file("catalog-link.tsv"));
    const ProcessResult own = run({"scan", "--folder", dir.file("empty"), "--catalog", dir.file("catalog-link.tsv")}, dir);
    EXPECT_EQ(own.exitCode, 0) << own.err;
    EXPECT_TRUE(fs::is_symlink(dir.file("catalog-link.tsv")));
    EXPECT_EQ(readFile(dir.file("kept/catalog.tsv")), header);

    if (::geteuid() != 0)
        GTEST_SKIP() << "needs the superuser to make a link of another user";
    fs::create_directories(dir.file("shared"));
    ASSERT_EQ(::chmod(dir.file("shared").c_str(), 01777), 0);
    writeFile(dir.file("kept/catalog.tsv"), sampleCatalog);
    const std::string planted = dir.file("shared/catalog.tsv");
    fs::create_symlink(dir.file("kept/catalog.tsv"), planted);
    ASSERT_EQ(::lchown(planted.c_str(), 65534, 65534), 0);
    const ProcessResult theirs = run({"scan", "--folder", dir.file("empty"), "--catalog", planted}, dir);
    EXPECT_EQ(theirs.exitCode, 1);
    EXPECT_EQ(theirs.err, "Cannot replace plugin catalog: the link belongs to another user in the shared folder " +
                              dir.file("shared") + ", and is not followed\n");
    EXPECT_EQ(readFile(dir.file("kept/catalog.tsv")), sampleCatalog);
    EXPECT_TRUE(fs::is_symlink(planted));
}

// Only a regular file (or a link to one) at the catalog path is ever replaced: a FIFO, a device, a
// link to a device or to nothing, a folder stay as they were, and the scan fails.
TEST(ScanCommandTest, CatalogPathThatIsNoRegularFileIsLeftAlone)
{
    TempDir dir;
    fs::create_directories(dir.file("empty"));
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    fs::create_symlink("/dev/null", dir.file("null-link"));
    fs::create_symlink(dir.file("nowhere"), dir.file("dangling"));
    fs::create_directories(dir.file("folder"));
    std::vector<std::string> paths = {dir.file("fifo"), dir.file("null-link"), dir.file("dangling"), dir.file("folder")};
    // A device node of its own (the null device's numbers) where the system allows creating one.
    if (mknod(dir.file("device").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0)
        paths.push_back(dir.file("device"));
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        struct stat before {};
        ASSERT_EQ(lstat(path.c_str(), &before), 0);
        const ProcessResult r = run({"scan", "--folder", dir.file("empty"), "--catalog", path}, dir);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "Cannot replace plugin catalog: " +
                             (path == dir.file("dangling") ? "the link points to " + dir.file("nowhere") + ", which does not exist"
                                                           : std::string("Not a regular file")) +
                             "\n");
        struct stat after {};
        ASSERT_EQ(lstat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
    }
    // No temporary file is left beside them.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected = {"dangling", "empty", "fifo", "folder", "null-link"};
    if (paths.size() == 5)
        expected.push_back("device");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
}

// A rewrite keeps the permission bits of the catalog it replaces, whatever the umask; a link to a
// regular file is written through (the link kept) and its file's bits kept; a new catalog gets 0666 less the umask.
TEST(ScanCommandTest, RewriteKeepsTheCatalogsMode)
{
    TempDir dir;
    fs::create_directories(dir.file("empty"));
    const mode_t oldMask = umask(022);
    for (const mode_t mode : {mode_t(0600), mode_t(0664), mode_t(0640), mode_t(0444)}) {
        SCOPED_TRACE(mode);
        const std::string path = dir.file("c-" + std::to_string(mode) + ".tsv");
        writeFile(path, sampleCatalog);
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
        const ProcessResult r = run({"scan", "--folder", dir.file("empty"), "--catalog", path}, dir);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(readFile(path), header);
        struct stat info {};
        ASSERT_EQ(lstat(path.c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(info.st_mode & 07777, mode);
    }
    writeFile(dir.file("target.tsv"), sampleCatalog);
    ASSERT_EQ(chmod(dir.file("target.tsv").c_str(), 0660), 0);
    fs::create_symlink(dir.file("target.tsv"), dir.file("link.tsv"));
    const ProcessResult linked = run({"scan", "--folder", dir.file("empty"), "--catalog", dir.file("link.tsv")}, dir);
    EXPECT_EQ(linked.exitCode, 0) << linked.err;
    // Written through the link, which stays: its target keeps its mode.
    EXPECT_TRUE(fs::is_symlink(dir.file("link.tsv")));
    EXPECT_EQ(readFile(dir.file("target.tsv")), header);
    struct stat info {};
    ASSERT_EQ(lstat(dir.file("target.tsv").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0660u);

    const ProcessResult fresh = run({"scan", "--folder", dir.file("empty"), "--catalog", dir.file("new.tsv")}, dir);
    EXPECT_EQ(fresh.exitCode, 0) << fresh.err;
    ASSERT_EQ(lstat(dir.file("new.tsv").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
    umask(oldMask);
}

// A listing that cannot be written is a failure, as for --version and the report commands.
TEST(ListCommandTest, OutputOnAFullDeviceFails)
{
    TempDir dir;
    writeFile(dir.file("c.tsv"), sampleCatalog);
    const ProcessResult full = kelvane_test::runProcess(
        "/bin/sh", {"-c", "exec \"$0\" list --catalog \"$1\" >/dev/full", cli(), dir.file("c.tsv")}, {},
        privateEnv(dir));
    EXPECT_EQ(full.exitCode, 1);
    EXPECT_EQ(full.err, "Cannot write standard output\n");
    // Nothing to list: nothing is lost, so no failure.
    const ProcessResult none = kelvane_test::runProcess(
        "/bin/sh", {"-c", "exec \"$0\" list nomatch --catalog \"$1\" >/dev/full", cli(), dir.file("c.tsv")}, {},
        privateEnv(dir));
    EXPECT_EQ(none.exitCode, 0);
    EXPECT_EQ(none.err, "");
}

#ifdef KELVANE_TEST_PLUGIN_DIR

using kelvane_test::linkBundles;

TEST(ScanCommandTest, ScansTheTestPlugins)
{
    TempDir dir;
    const std::string f = linkBundles(dir, {"tnpk-gain", "tnpk-multi", "tnpk-instrument", "tnpk-crash", "tnpk-hang",
                                            "tnpk-noclasses", "tnpk-nofactory", "tnpk-throw"});
    const ProcessResult r = run({"scan", "--folder", f, "--catalog", dir.file("c.tsv"), "--timeout", "2.5"}, dir);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "5 effect classes, 5 failures -> " + dir.file("c.tsv") + "\n");

    const std::string failures =
        "FAILED " + f + "/tnpk-crash.vst3: Plugin crashed while loading (exit code -11)\n"
        "FAILED " + f + "/tnpk-hang.vst3: Timed out after 2 s (plugin hangs while loading)\n"
        "FAILED " + f + "/tnpk-noclasses.vst3: Module contains no VST3 audio processor class\n"
        "FAILED " + f + "/tnpk-nofactory.vst3: The shared library does not export the required 'GetPluginFactory' function\n"
        "FAILED " + f + "/tnpk-throw.vst3: Test plug-in factory exploded\n";
    ASSERT_GE(r.err.size(), failures.size());
    EXPECT_EQ(r.err.substr(r.err.size() - failures.size()), failures) << r.err;
    // Eight progress lines before the failures, counting up, each module once.
    const std::string progress = r.err.substr(0, r.err.size() - failures.size());
    for (int i = 1; i <= 8; ++i)
        EXPECT_NE(progress.find("[" + std::to_string(i) + "/8] " + f + "/tnpk-"), std::string::npos) << progress;
    for (const char* name : {"gain", "multi", "instrument", "crash", "hang", "noclasses", "nofactory", "throw"})
        EXPECT_NE(progress.find("] " + f + "/tnpk-" + name + ".vst3\n"), std::string::npos) << name;
    EXPECT_EQ(std::count(progress.begin(), progress.end(), '\n'), 8);

    const std::string catalog = readFile(dir.file("c.tsv"));
    EXPECT_NE(catalog.find("\nPLUGIN\t" + f +
                           "/tnpk-gain.vst3\t544E504B4741494E53544552454F0001\tTNPK Gain\tTarnel Test\t1.2.3\tVST 3.7.2\t"
                           "Fx|Dynamics\n"),
              std::string::npos)
        << catalog;
    EXPECT_NE(catalog.find("\tTNPK Synth Only\t"), std::string::npos);
    EXPECT_NE(catalog.find("FAILED\t" + f + "/tnpk-crash.vst3\tPlugin crashed while loading (exit code -11)\nFAILED\t" +
                           f + "/tnpk-hang.vst3\t"),
              std::string::npos);

    // The list leaves out the instruments and sorts by name.
    const ProcessResult list = run({"list", "--catalog", dir.file("c.tsv")}, dir);
    EXPECT_EQ(list.exitCode, 0);
    EXPECT_EQ(list.out, "TNPK Gain\tTarnel Test\tFx|Dynamics\t" + f +
                            "/tnpk-gain.vst3\t544E504B4741494E53544552454F0001\n"
                            "TNPK Multi A\tTarnel Test\tFx|EQ\t" + f + "/tnpk-multi.vst3\t544E504B4D554C54000000000000000A\n"
                            "TNPK Multi B\tTarnel Test\tFx|Delay\t" + f + "/tnpk-multi.vst3\t544E504B4D554C54000000000000000B\n");
}

// A folder given relative to where the scan runs is stored with absolute module paths, so the listed
// modules are found and measured from any other folder.
TEST(ScanCommandTest, RelativeFoldersAreStoredAsAbsolutePaths)
{
    TempDir dir;
    linkBundles(dir, {"tnpk-gain"});
    const std::string root = fs::canonical(dir.path()).string();
    const std::vector<std::string> env = privateEnv(dir);
    // The program started in the folder given first.
    const auto runIn = [&](const std::string& folder, std::vector<std::string> args) {
        args.insert(args.begin(), {"-c", "cd \"$0\" && exec \"$@\"", folder, cli()});
        return kelvane_test::runProcess("/bin/sh", args, {}, env);
    };
    for (const std::string& folder : {std::string("plugins"), std::string("./plugins/"), std::string(".")}) {
        SCOPED_TRACE(folder);
        const ProcessResult scan = runIn(root, {"scan", "--folder", folder, "--catalog", root + "/c.tsv"});
        ASSERT_EQ(scan.exitCode, 0) << scan.err;
        EXPECT_EQ(scan.err, "[1/1] " + root + "/plugins/tnpk-gain.vst3\n");
        const ProcessResult list = runIn("/", {"list", "--catalog", root + "/c.tsv"});
        ASSERT_EQ(list.exitCode, 0) << list.err;
        const std::string module = root + "/plugins/tnpk-gain.vst3";
        EXPECT_EQ(list.out, "TNPK Gain\tTarnel Test\tFx|Dynamics\t" + module + "\t544E504B4741494E53544552454F0001\n");
    }
    // The module as listed is measured from elsewhere.
    const ProcessResult measure =
        runIn("/", {"measure", root + "/plugins/tnpk-gain.vst3@544E504B4741494E53544552454F0001", "--page", "frequency"});
    EXPECT_EQ(measure.exitCode, 0) << measure.err;
    EXPECT_EQ(measure.out.rfind("# Page: Frequency", 0), 0u);
}

// The crashing module ends only its helper in an isolated scan, but the program itself in process.
TEST(ScanCommandTest, InProcessLoadsModulesIntoTheProgramItself)
{
    TempDir dir;
    const std::string f = linkBundles(dir, {"tnpk-crash"});
    const ProcessResult isolated = run({"scan", "--folder", f, "--catalog", dir.file("c.tsv")}, dir);
    EXPECT_EQ(isolated.exitCode, 0);
    EXPECT_EQ(isolated.err, "[1/1] " + f + "/tnpk-crash.vst3\nFAILED " + f +
                                "/tnpk-crash.vst3: Plugin crashed while loading (exit code -11)\n");

    const ProcessResult inProcess =
        run({"scan", "--in-process", "--folder", f, "--catalog", dir.file("in.tsv")}, dir);
    EXPECT_EQ(inProcess.exitCode, -11);
    EXPECT_FALSE(fs::exists(dir.file("in.tsv")));
}

// In process the time-out does not apply: a time-out that no helper could meet still finds the classes.
TEST(ScanCommandTest, InProcessScansTheTestPluginsWithoutHelper)
{
    TempDir dir;
    const std::string f = linkBundles(dir, {"tnpk-gain", "tnpk-noclasses"});
    const ProcessResult r = run({"scan", "--in-process", "--folder", f, "--catalog", dir.file("c.tsv"), "--timeout",
                                 "0.000001"},
                                dir);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "1 effect classes, 1 failures -> " + dir.file("c.tsv") + "\n");
    EXPECT_EQ(r.err, "[1/2] " + f + "/tnpk-gain.vst3\n[2/2] " + f + "/tnpk-noclasses.vst3\nFAILED " + f +
                         "/tnpk-noclasses.vst3: Module contains no VST3 audio processor class\n");
}

// In process, what a module writes to standard output while it is loaded goes to standard error:
// standard output holds the summary alone.
TEST(ScanCommandTest, InProcessWhatAModuleWritesGoesToStandardError)
{
    TempDir dir;
    const std::string f = linkBundles(dir, {"tnpk-forge"});
    const ProcessResult r = run({"scan", "--in-process", "--folder", f, "--catalog", dir.file("c.tsv")}, dir);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "1 effect classes, 0 failures -> " + dir.file("c.tsv") + "\n");
    EXPECT_NE(r.err.find("TNPK-SCAN 1\nCLASS\tFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF\tForged"), std::string::npos) << r.err;
    EXPECT_EQ(readFile(dir.file("c.tsv")).find("Forged"), std::string::npos);
}

TEST(ScanModuleCommandTest, AnswersForTheTestPlugins)
{
    TempDir dir;
    const std::string plugins = KELVANE_TEST_PLUGIN_DIR;
    const ProcessResult gain = run({"scan-module", plugins + "/tnpk-gain.vst3"}, dir);
    EXPECT_EQ(gain.exitCode, 0);
    EXPECT_EQ(gain.out, "TNPK-SCAN 1\nCLASS\t544E504B4741494E53544552454F0001\tTNPK Gain\tTarnel Test\t1.2.3\tVST 3.7.2\t"
                        "Fx|Dynamics\nEND\n");

    const ProcessResult none = run({"scan-module", plugins + "/tnpk-noclasses.vst3"}, dir);
    EXPECT_EQ(none.exitCode, 0);
    EXPECT_EQ(none.out, "TNPK-SCAN 1\nERROR\tModule contains no VST3 audio processor class\nEND\n");

    const ProcessResult thrown = run({"scan-module", plugins + "/tnpk-throw.vst3"}, dir);
    EXPECT_EQ(thrown.exitCode, 0);
    EXPECT_EQ(thrown.out, "TNPK-SCAN 1\nERROR\tTest plug-in factory exploded\nEND\n");

    const ProcessResult crash = run({"scan-module", plugins + "/tnpk-crash.vst3"}, dir);
    EXPECT_EQ(crash.exitCode, -11);
}

#endif
