// The shared file writer and reader: replacement through an exclusive temporary file, new files in
// shared folders, and reads that refuse anything but a regular file of a sane size.
#include "platform/SafeFiles.h"

#include "tests/support/RunProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace tarnel::files;

namespace {

std::set<std::string> namesIn(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.insert(e.path().filename().string());
    return names;
}

bool isLink(const std::string& path)
{
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// The id of a process that has ended and been reaped.
pid_t endedProcessId()
{
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    waitpid(child, nullptr, 0);
    return child;
}

} // namespace

// Links planted at the file's name or at the temporary file's name are never written through.
TEST(SafeFilesTest, ReplacingNeverFollowsAPlantedLink)
{
    kelvane_test::TempDir dir;
    const std::string victim = dir.file("victim");
    kelvane_test::writeFile(victim, "precious");
    const std::string path = dir.file("settings.ini");

    ASSERT_EQ(symlink(victim.c_str(), temporaryPathFor(path).c_str()), 0);
    ASSERT_EQ(replaceFile(path, "first\n"), ReplaceResult::Ok);
    EXPECT_EQ(kelvane_test::readFile(path), "first\n");
    EXPECT_TRUE(isLink(temporaryPathFor(path))); // left alone: not ours

    fs::remove(path);
    ASSERT_EQ(symlink(victim.c_str(), path.c_str()), 0);
    ASSERT_EQ(replaceFile(path, "second\n"), ReplaceResult::Ok);
    EXPECT_FALSE(isLink(path)); // the link itself was replaced by a file
    EXPECT_EQ(kelvane_test::readFile(path), "second\n");
    EXPECT_EQ(kelvane_test::readFile(victim), "precious");
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"settings.ini", "victim",
                                                          fs::path(temporaryPathFor(path)).filename().string()}));
}

// A reader holding the old file sees it whole; failures leave no temporary file and the old entry.
TEST(SafeFilesTest, ReplacementIsWholeOrNothing)
{
    kelvane_test::TempDir dir;
    const std::string path = dir.file("catalog.tsv");
    kelvane_test::writeFile(path, "old\n");
    const int reader = open(path.c_str(), O_RDONLY);
    ASSERT_GE(reader, 0);
    ASSERT_EQ(replaceFile(path, "new contents\n"), ReplaceResult::Ok);
    char buffer[16] = {};
    EXPECT_EQ(read(reader, buffer, sizeof buffer), 4);
    EXPECT_EQ(std::string(buffer), "old\n");
    close(reader);

    std::string error;
    EXPECT_EQ(replaceFile(dir.file("no-folder/x"), "x", &error), ReplaceResult::WriteFailed);
    EXPECT_EQ(error, "No such file or directory");
    fs::create_directories(dir.file("busy/inside"));
    EXPECT_EQ(replaceFile(dir.file("busy"), "x", &error), ReplaceResult::RenameFailed);
    EXPECT_TRUE(fs::is_directory(dir.file("busy/inside")));
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"busy", "catalog.tsv"}));
}

// A file's first bytes are copied whole whatever the source's own offset, into a pipe, a file
// replaced or appended to (which the system cannot fill from another file directly) and a file
// replaced whole; bytes past the size given stay behind.
TEST(SafeFilesTest, AFilesFirstBytesAreCopiedWholeWhereverTheyGo)
{
    kelvane_test::TempDir dir;
    std::string content;
    for (int i = 0; content.size() < 300000; ++i)
        content += "row " + std::to_string(i) + "\n";
    const std::string source = dir.file("source");
    kelvane_test::writeFile(source, content + "not to be copied");
    const int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(in, 0);
    ASSERT_EQ(lseek(in, 12345, SEEK_SET), 12345);

    struct Case {
        const char* what;
        int flags;
        std::string before;
    };
    const Case cases[] = {{"replaced", O_WRONLY | O_TRUNC, "earlier\n"}, {"appended", O_WRONLY | O_APPEND, "earlier\n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string target = dir.file(c.what);
        kelvane_test::writeFile(target, c.before);
        const int out = open(target.c_str(), c.flags | O_CLOEXEC);
        ASSERT_GE(out, 0);
        EXPECT_TRUE(copyFileContent(out, in, content.size()));
        close(out);
        EXPECT_TRUE(kelvane_test::readFile(target) == ((c.flags & O_APPEND) ? c.before : "") + content);
    }

    int pipeFds[2];
    ASSERT_EQ(pipe2(pipeFds, O_CLOEXEC), 0);
    std::string piped;
    std::thread reader([&] {
        char buffer[65536];
        for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
            piped.append(buffer, static_cast<std::size_t>(n));
    });
    EXPECT_TRUE(copyFileContent(pipeFds[1], in, content.size()));
    close(pipeFds[1]);
    reader.join();
    close(pipeFds[0]);
    EXPECT_TRUE(piped == content);

    const std::string report = dir.file("report.csv");
    kelvane_test::writeFile(report, "earlier\n");
    ASSERT_EQ(chmod(report.c_str(), 0640), 0);
    ASSERT_EQ(replaceRegularFileFrom(report, in, content.size()), ReplaceResult::Ok);
    EXPECT_TRUE(kelvane_test::readFile(report) == content);
    struct stat info {};
    ASSERT_EQ(stat(report.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(lseek(in, 0, SEEK_CUR), 12345);
    close(in);
}

// Temporary files of a writer that was killed go with the next write; those of a running writer,
// links and other files stay.
TEST(SafeFilesTest, StaleTemporariesAreRemovedOnTheNextWrite)
{
    kelvane_test::TempDir dir;
    const std::string path = dir.file("session.txt");
    const std::string dead = std::to_string(endedProcessId());
    const std::string alive = std::to_string(getppid());
    kelvane_test::writeFile(path + ".tmp-" + dead, "left by a kill (old name form)");
    kelvane_test::writeFile(path + ".tmp-" + dead + "-77", "left by a kill");
    kelvane_test::writeFile(path + ".tmp-" + alive + "-5", "being written by another process");
    kelvane_test::writeFile(dir.file("other.txt.tmp-" + dead + "-1"), "another file's");
    kelvane_test::writeFile(path + ".tmp-abc", "not a writer's name");
    ASSERT_EQ(symlink("/etc/hostname", (path + ".tmp-" + dead + "-9").c_str()), 0);

    ASSERT_EQ(replaceFile(path, "v2\n"), ReplaceResult::Ok);
    EXPECT_EQ(namesIn(dir.path()),
              (std::set<std::string>{"session.txt", "session.txt.tmp-" + alive + "-5", "other.txt.tmp-" + dead + "-1",
                                     "session.txt.tmp-abc", "session.txt.tmp-" + dead + "-9"}));
}

// A new file in a shared folder takes a free name and never opens what is already there.
TEST(SafeFilesTest, NewFilesTakeAFreeNameExclusively)
{
    kelvane_test::TempDir dir;
    const std::string stem = dir.file("TN Plugin Kelvane_screenshot_20260315_142501");
    kelvane_test::writeFile(dir.file("victim"), "precious");
    ASSERT_EQ(symlink(dir.file("victim").c_str(), (stem + ".png").c_str()), 0);
    kelvane_test::writeFile(stem + "-2.png", "someone else's");

    std::string path;
    const int fd = createNewFile(stem, ".png", path);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(path, stem + "-3.png");
    EXPECT_EQ(write(fd, "png", 3), 3);
    close(fd);
    EXPECT_EQ(kelvane_test::readFile(dir.file("victim")), "precious");
    EXPECT_EQ(kelvane_test::readFile(stem + "-2.png"), "someone else's");
    EXPECT_EQ(kelvane_test::readFile(path), "png");

    std::string error;
    EXPECT_LT(createNewFile(dir.file("missing/x"), ".png", path, &error), 0);
    EXPECT_EQ(error, "No such file or directory");
}

// A FIFO, a device and anything too large are refused at once, without reading or blocking.
TEST(SafeFilesTest, ReadingRefusesWhatIsNotARegularFileOfASaneSize)
{
    kelvane_test::TempDir dir;
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    ASSERT_EQ(symlink("/dev/zero", dir.file("zero").c_str()), 0);
    ASSERT_EQ(symlink(dir.file("fifo").c_str(), dir.file("fifo-link").c_str()), 0);
    kelvane_test::writeFile(dir.file("small"), "key\tvalue\n");
    kelvane_test::writeFile(dir.file("large"), std::string(1001, 'x'));
    fs::create_directories(dir.file("folder"));

    struct Case {
        const char* name;
        ReadStatus status;
    };
    const Case cases[] = {
        {"fifo", ReadStatus::NotRegular},  {"fifo-link", ReadStatus::NotRegular}, {"zero", ReadStatus::NotRegular},
        {"folder", ReadStatus::NotRegular}, {"large", ReadStatus::TooLarge},     {"missing", ReadStatus::Missing},
        {"small", ReadStatus::Ok},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string content = "unchanged";
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(readRegularFile(dir.file(c.name), 1000, content), c.status);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        EXPECT_EQ(content, c.status == ReadStatus::Ok ? "key\tvalue\n" : "unchanged");
    }
    EXPECT_FALSE(isRegularFile(dir.file("fifo")));
    EXPECT_TRUE(isRegularFile(dir.file("small")));
}

// Where a write lands: the path itself when no link stands on the way, else every link resolved as the
// kernel resolves it (a relative link from its own folder, ".." after the link), but for the links of
// /proc, which only the kernel can resolve. A link leading nowhere is named with where it points.
TEST(SafeFilesTest, WriteLinksAreResolvedLikeTheKernelResolvesThem)
{
    kelvane_test::TempDir dir;
    fs::create_directories(dir.file("real/sub"));
    fs::create_directories(dir.file("links"));
    kelvane_test::writeFile(dir.file("real/x.csv"), "x");
    fs::create_symlink("../real/x.csv", dir.file("links/relative.csv"));
    fs::create_symlink(dir.file("real/x.csv"), dir.file("links/absolute.csv"));
    fs::create_symlink("relative.csv", dir.file("links/chain.csv"));
    fs::create_symlink("../real/sub", dir.file("links/folder"));
    fs::create_symlink("../real/none/y.csv", dir.file("links/nowhere.csv"));
    const struct {
        std::string path;
        std::string target; // empty: refused
        std::string error;
    } cases[] = {
        {dir.file("real/x.csv"), dir.file("real/x.csv"), ""},
        {dir.file("real/./new.csv"), dir.file("real/./new.csv"), ""}, // no link: the path as given
        {dir.file("links/relative.csv"), dir.file("real/x.csv"), ""},
        {dir.file("links/absolute.csv"), dir.file("real/x.csv"), ""},
        {dir.file("links/chain.csv"), dir.file("real/x.csv"), ""},
        {dir.file("links/folder/new.csv"), dir.file("real/sub/new.csv"), ""},
        {dir.file("links/folder/../x.csv"), dir.file("real/x.csv"), ""}, // ".." leaves the link's target
        {dir.file("links//./relative.csv"), dir.file("real/x.csv"), ""},
        {"/dev/stderr", "/proc/self/fd/2", ""},
        {dir.file("links/nowhere.csv"), "",
         "the link points to " + dir.file("real/none") + "/y.csv, which does not exist"},
        {dir.file("links/nowhere.csv/z"), "",
         "the link " + dir.file("links/nowhere.csv") + " points to " + dir.file("real/none") + "/y.csv, which does not exist"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::string target = "unset", error;
        EXPECT_EQ(followWriteLinks(c.path, target, error), c.error.empty());
        if (c.error.empty()) {
            EXPECT_EQ(target, c.target);
        }
        EXPECT_EQ(error, c.error);
    }
    // Relative to the current folder, a link's target stays relative.
    const std::string before = fs::current_path().string();
    fs::current_path(dir.path());
    std::string target, error;
    EXPECT_TRUE(followWriteLinks("links/relative.csv", target, error));
    EXPECT_EQ(target, "real/x.csv");
    fs::current_path(before);
}
