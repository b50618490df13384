/*
 * Tests the module search against real folder trees built in a temporary directory: which files
 * count as modules, how results are ordered, made unique and made absolute, how links and
 * unreadable folders are handled, which folders are searched by default, and where the scan helper
 * program is looked for. The helpers touch and bundle lay out empty files and bundle folders, so
 * each test first builds its tree and then calls findModuleFiles on it. Tests that change the
 * current folder, HOME or permissions put them back before checking, so one test's setup does not
 * leak into the next.
 */
#include "host/scan/HelperProcess.h"
#include "host/scan/ModuleSearch.h"
#include "host/Paths.h"

#include "tests/support/RunProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using tarnel::host::findModuleFiles;

namespace fs = std::filesystem;

namespace {

// The parent folders are created first because writeFile is given only the file's path; the file
// itself stays empty.
void touch(const std::string& path)
{
    fs::create_directories(fs::path(path).parent_path());
    kelvane_test::writeFile(path, "");
}

// Lays out a bundle folder, for example "x/Comp.vst3" gets
// "x/Comp.vst3/Contents/x86_64-linux/Comp.so", so the module is a folder rather than a file.
void bundle(const std::string& path)
{
    touch(path + "/Contents/x86_64-linux/" + fs::path(path).stem().string() + ".so");
}

} // namespace

TEST(ModuleSearchTest, FindsModulesWithoutEnteringBundles)
{
    kelvane_test::TempDir dir;
    const std::string root = dir.file("plugins");
    bundle(root + "/Comp.vst3");
    touch(root + "/Comp.vst3/Contents/Resources/Inner.vst3"); // inside a bundle: not a module of its own
    touch(root + "/vendor/deep/er/Flat.VST3");
    bundle(root + "/vendor/Eq.Vst3");
    touch(root + "/notes.txt");
    touch(root + "/vst3");          // no extension
    touch(root + "/.vst3");         // a hidden file, not a module
    touch(root + "/Thing.vst3.bak"); // another extension
    // The expected list shows that bundle folders and plain files both count, that the extension
    // matches in any letter case, and that ordinary subfolders are searched to any depth.
    EXPECT_EQ(findModuleFiles({root}), (std::vector<std::string>{root + "/Comp.vst3", root + "/vendor/Eq.Vst3",
                                                                  root + "/vendor/deep/er/Flat.VST3"}));
}

TEST(ModuleSearchTest, ResultIsSortedByBytesAndUnique)
{
    kelvane_test::TempDir dir;
    const std::string root = dir.file("p");
    // The names make byte order differ from alphabetical order: "B" (0x42) comes before "_"
    // (0x5F), which comes before "a", and the name starting with byte 0xC3 sorts last, above every
    // ASCII byte.
    for (const char* name : {"b.vst3", "B.vst3", "a.vst3", "_.vst3", "\xC3\xA9.vst3"})
        bundle(root + "/" + name);
    // The same root with and without a trailing slash, and modules also given directly, must each
    // appear only once.
    const std::vector<std::string> found =
        findModuleFiles({root, root + "/", root + "/a.vst3", root + "/a.vst3/", root + "/b.vst3"});
    EXPECT_EQ(found, (std::vector<std::string>{root + "/B.vst3", root + "/_.vst3", root + "/a.vst3", root + "/b.vst3",
                                               root + "/\xC3\xA9.vst3"}));
}

// Paths relative to the current folder come back absolute, "." parts left out, so a catalog made from
// them is good from any other folder.
TEST(ModuleSearchTest, RelativePathsComeBackAbsolute)
{
    kelvane_test::TempDir dir;
    // Canonical, because the current folder read back after changing into root has its links
    // resolved, and the expected paths must match it.
    const std::string root = std::filesystem::canonical(dir.path()).string();
    bundle(root + "/p/a.vst3");
    bundle(root + "/p/sub/b.vst3");
    const std::filesystem::path before = std::filesystem::current_path();
    // The current folder is process-wide, so it is restored right after the three searches, before
    // any check.
    std::filesystem::current_path(root);
    const std::vector<std::string> folders = findModuleFiles({"p"});
    const std::vector<std::string> dotted = findModuleFiles({"./p/", "."});
    // A missing module path is still listed, made absolute against the current folder, and sorts
    // before the "p/" entries.
    const std::vector<std::string> modules = findModuleFiles({"p/a.vst3", "./p/./sub/b.vst3", "missing.vst3"});
    std::filesystem::current_path(before);
    const std::vector<std::string> expected = {root + "/p/a.vst3", root + "/p/sub/b.vst3"};
    EXPECT_EQ(folders, expected);
    EXPECT_EQ(dotted, expected);
    EXPECT_EQ(modules, (std::vector<std::string>{root + "/missing.vst3", root + "/p/a.vst3", root + "/p/sub/b.vst3"}));
}

// One folder in several spellings (with "..", through a link to it) yields each module once; ".."
// after a link leads where the system leads it.
TEST(ModuleSearchTest, EachModuleOnceWhateverTheSpellingOfItsFolder)
{
    kelvane_test::TempDir dir;
    const std::string root = std::filesystem::canonical(dir.path()).string();
    bundle(root + "/bus/a.vst3");
    bundle(root + "/bus/b.vst3");
    bundle(root + "/bus/sub/c.vst3");
    bundle(root + "/other/d.vst3");
    // The link points into bus, so c.vst3 can be reached through two different spellings.
    fs::create_directory_symlink(root + "/bus/sub", root + "/sublink");
    const std::vector<std::string> expected = {root + "/bus/a.vst3", root + "/bus/b.vst3", root + "/bus/sub/c.vst3"};
    EXPECT_EQ(findModuleFiles({root + "/bus", root + "/bus/../bus", root + "/./bus/sub/../../bus/"}), expected);
    // The link's target lies inside bus, so c.vst3 is reported once, under its path within bus.
    EXPECT_EQ(findModuleFiles({root + "/bus", root + "/sublink"}), expected);
    EXPECT_EQ(findModuleFiles({root + "/bus/a.vst3", root + "/other/../bus/a.vst3"}),
              std::vector<std::string>{root + "/bus/a.vst3"});
    // sublink/.. is the folder above the link's target (bus), not root.
    EXPECT_EQ(findModuleFiles({root + "/sublink/.."}), expected);
}

TEST(ModuleSearchTest, ModulePathIsTakenAsGivenEvenWhenMissing)
{
    // A name with the module extension is passed on without checking that it exists; a missing
    // folder or an empty string yields nothing.
    EXPECT_EQ(findModuleFiles({"/no/such/Thing.VST3"}), std::vector<std::string>{"/no/such/Thing.VST3"});
    EXPECT_TRUE(findModuleFiles({"/no/such/folder"}).empty());
    EXPECT_TRUE(findModuleFiles({""}).empty());
}

TEST(ModuleSearchTest, LinksToFoldersAreNotFollowed)
{
    kelvane_test::TempDir dir;
    bundle(dir.file("elsewhere/Hidden.vst3"));
    bundle(dir.file("root/Real.vst3"));
    fs::create_directory_symlink(dir.file("elsewhere"), dir.file("root/linked"));
    // A link back to root: if links to folders were followed, the search would never end.
    fs::create_directory_symlink(dir.file("root"), dir.file("root/loop"));
    // A link that is itself named like a module is a module.
    fs::create_directory_symlink(dir.file("elsewhere/Hidden.vst3"), dir.file("root/Alias.vst3"));
    // Hidden.vst3 behind "linked" and the repeats through "loop" are absent; only the link named
    // like a module and the real bundle remain.
    EXPECT_EQ(findModuleFiles({dir.file("root")}),
              (std::vector<std::string>{dir.file("root/Alias.vst3"), dir.file("root/Real.vst3")}));
    // A folder given directly may be a link.
    EXPECT_EQ(findModuleFiles({dir.file("root/linked")}),
              std::vector<std::string>{dir.file("root/linked/Hidden.vst3")});
}

TEST(ModuleSearchTest, UnreadableFoldersAreSkipped)
{
    kelvane_test::TempDir dir;
    // The child running as uid 65534 must be able to enter the temporary folder.
    chmod(dir.path().c_str(), 0755);
    bundle(dir.file("root/A.vst3"));
    bundle(dir.file("root/locked/B.vst3"));
    bundle(dir.file("root/z/C.vst3"));
    // Mode 0 makes locked unlistable: its content must be left out without failing the whole
    // search.
    chmod(dir.file("root/locked").c_str(), 0);
    const std::vector<std::string> expected{dir.file("root/A.vst3"), dir.file("root/z/C.vst3")};

    bool same = false;
    if (geteuid() != 0) {
        same = findModuleFiles({dir.file("root")}) == expected;
    } else {
        // Root reads every folder: search as an ordinary user in a child process.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The group is changed first because once root is given up it can no longer be
            // changed; exit code 2 marks that failure apart from a wrong result.
            if (setgid(65534) != 0 || setuid(65534) != 0)
                _exit(2);
            _exit(findModuleFiles({dir.file("root")}) == expected ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_NE(WEXITSTATUS(status), 2) << "cannot become an ordinary user";
        same = WEXITSTATUS(status) == 0;
    }
    // Permissions are restored so the temporary folder can be removed.
    chmod(dir.file("root/locked").c_str(), 0755);
    EXPECT_TRUE(same);
}

TEST(ModuleSearchTest, DefaultFoldersIncludeHomeAndBesideTheProgram)
{
    const char* home = std::getenv("HOME");
    const std::string savedHome = home ? home : "";
    kelvane_test::TempDir dir;
    // HOME points at the temporary folder so that $HOME/.vst3 is a folder this test controls.
    setenv("HOME", dir.path().c_str(), 1);
    bundle(dir.file(".vst3/User.vst3"));
    const std::vector<std::string> roots = tarnel::host::defaultModuleRoots();
    // An empty list searches the default folders, which may hold other modules on this machine, so
    // only presence and order are checked.
    const std::vector<std::string> found = findModuleFiles({});
    if (home)
        setenv("HOME", savedHome.c_str(), 1);
    else
        unsetenv("HOME");

    EXPECT_EQ(roots, (std::vector<std::string>{dir.file(".vst3"), "/usr/lib/vst3", "/usr/local/lib/vst3",
                                                tarnel::host::executableFolder() + "/vst3"}));
    EXPECT_NE(std::find(found.begin(), found.end(), dir.file(".vst3/User.vst3")), found.end());
    EXPECT_TRUE(std::is_sorted(found.begin(), found.end()));
}

TEST(PathsTest, ExecutableFolderIsTheFolderOfThisProgram)
{
    const std::string folder = tarnel::host::executableFolder();
    // binPath("") is the folder of the test binaries; canonical resolves links so it compares with
    // executableFolder.
    EXPECT_EQ(folder, fs::canonical(kelvane_test::binPath("")).string());
    // rfind at position 0 is a prefix check, so anything after the program name is allowed.
    EXPECT_EQ(tarnel::host::executablePath().rfind(folder + "/test_host_scan", 0), 0u);
}

TEST(FindScanHelperTest, LooksBesideTheProgramThenInHelpersAndResources)
{
    using tarnel::host::findScanHelperIn;
    kelvane_test::TempDir dir;
    const std::string app = dir.file("App/bin");
    fs::create_directories(app);
    EXPECT_EQ(findScanHelperIn(app), "");
    EXPECT_EQ(findScanHelperIn(""), "");

    // Each touch adds a location of higher priority and the answer moves to it: Resources, then
    // Helpers, then the folder itself.
    touch(dir.file("App/Resources/pluginkelvane-cli"));
    EXPECT_EQ(findScanHelperIn(app), dir.file("App/Resources/pluginkelvane-cli"));
    touch(dir.file("App/Helpers/pluginkelvane-cli"));
    EXPECT_EQ(findScanHelperIn(app), dir.file("App/Helpers/pluginkelvane-cli"));
    touch(app + "/pluginkelvane-cli");
    EXPECT_EQ(findScanHelperIn(app), app + "/pluginkelvane-cli");
}

TEST(FindScanHelperTest, FindsTheBuiltHelperBesideTheTests)
{
    // The helper is expected to be built into the same folder as the test programs.
    EXPECT_EQ(tarnel::host::findScanHelper(), tarnel::host::executableFolder() + "/pluginkelvane-cli");
}
