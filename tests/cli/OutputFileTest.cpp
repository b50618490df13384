// The file "--out" names, as a user points at it: a link, another user's file, a folder that cannot be
// written, a signal while the report replaces it.

#include "tests/support/RunProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using kelvane_test::ProcessResult;
using kelvane_test::runCli;

const std::vector<std::string> unityReport = {"reference", "--page", "frequency", "--fixture", "unity"};

std::vector<std::string> withOut(const std::string& path)
{
    std::vector<std::string> args = unityReport;
    args.insert(args.end(), {"--out", path});
    return args;
}

std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Another user than the one running the tests, and a group it is in.
constexpr uid_t otherUser = 4242;
constexpr gid_t otherGroup = 4243;

// The command run as otherUser (in otherGroup only); needs the superuser.
ProcessResult runCliAsOtherUser(const std::vector<std::string>& args)
{
    std::vector<std::string> all = {"--reuid=" + std::to_string(otherUser), "--regid=" + std::to_string(otherGroup),
                                    "--clear-groups", kelvane_test::binPath("pluginkelvane-cli")};
    all.insert(all.end(), args.begin(), args.end());
    return kelvane_test::runProcess("/usr/bin/setpriv", all);
}

} // namespace

// "--out" naming a link writes the report to the link's target, as editors do: the link stays a link.
TEST(OutputFile, ALinkIsWrittenThrough)
{
    kelvane_test::TempDir dir;
    const std::string expected = runCli(unityReport).out;
    ASSERT_FALSE(expected.empty());
    std::filesystem::create_directory(dir.file("real"));
    kelvane_test::writeFile(dir.file("real/report.csv"), "old\n");
    std::filesystem::create_symlink("real/report.csv", dir.file("inner.csv"));
    std::filesystem::create_symlink("inner.csv", dir.file("link.csv")); // a link to a link

    const ProcessResult r = runCli(withOut(dir.file("link.csv")));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.csv")));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("inner.csv")));
    EXPECT_EQ(std::filesystem::read_symlink(dir.file("link.csv")).string(), "inner.csv");
    EXPECT_TRUE(kelvane_test::readFile(dir.file("real/report.csv")) == expected);
    EXPECT_EQ(namesIn(dir.file("real")), std::vector<std::string>{"report.csv"});
}

// A report replaced keeps the owner, group and mode it had; a user who may write another user's file
// but could not give the new one back is refused with the reason, as is a folder that cannot be
// written. Setting up files of other users needs the superuser.
TEST(OutputFile, AnotherUsersFileKeepsItsOwnerOrIsRefusedWithTheReason)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs the superuser to make files of another user";
    kelvane_test::TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    const std::string expected = runCli(unityReport).out;

    // The superuser replaces a user's group-writable report: it stays the user's.
    const std::string theirs = dir.file("theirs.csv");
    kelvane_test::writeFile(theirs, "old\n");
    ASSERT_EQ(::chown(theirs.c_str(), otherUser, otherGroup), 0);
    ASSERT_EQ(::chmod(theirs.c_str(), 0664), 0);
    const ProcessResult replaced = runCli(withOut(theirs));
    ASSERT_EQ(replaced.exitCode, 0) << replaced.err;
    struct stat info {};
    ASSERT_EQ(::stat(theirs.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, otherUser);
    EXPECT_EQ(info.st_gid, otherGroup);
    EXPECT_EQ(info.st_mode & 07777, 0664u);
    EXPECT_TRUE(kelvane_test::readFile(theirs) == expected);

    // A user of the file's group may write it, but a new report would be theirs: refused.
    const std::string shared = dir.file("shared.csv");
    kelvane_test::writeFile(shared, "old\n");
    ASSERT_EQ(::chown(shared.c_str(), 0, otherGroup), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 0664), 0);
    const ProcessResult refused = runCliAsOtherUser(withOut(shared));
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err,
              "Cannot open " + shared + ": the file belongs to another user, and a new report would belong to you\n");
    EXPECT_EQ(kelvane_test::readFile(shared), "old\n");
    ASSERT_EQ(::stat(shared.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 0u);

    // A folder the user may not write in.
    std::filesystem::create_directory(dir.file("closed"));
    ASSERT_EQ(::chmod(dir.file("closed").c_str(), 0555), 0);
    const ProcessResult closed = runCliAsOtherUser(withOut(dir.file("closed/report.csv")));
    EXPECT_EQ(closed.exitCode, 1);
    EXPECT_EQ(closed.err, "Cannot open " + dir.file("closed/report.csv") + ": no permission to write in folder " +
                              dir.file("closed") + "\n");
    EXPECT_TRUE(namesIn(dir.file("closed")).empty());
    // A read-only report of the user's own.
    const std::string own = dir.file("own.csv");
    kelvane_test::writeFile(own, "old\n");
    ASSERT_EQ(::chown(own.c_str(), otherUser, otherGroup), 0);
    ASSERT_EQ(::chmod(own.c_str(), 0444), 0);
    const ProcessResult readOnly = runCliAsOtherUser(withOut(own));
    EXPECT_EQ(readOnly.exitCode, 1);
    EXPECT_EQ(readOnly.err, "Cannot open " + own + ": the file is read-only\n");
    EXPECT_EQ(kelvane_test::readFile(own), "old\n");
}

// SIGTERM while the report replaces its file (sent the moment the temporary file appears, with the
// program stopped meanwhile so that it arrives during the write): the file is the old report or the
// new one, whole, and nothing stays beside it.
TEST(OutputFile, ATerminationDuringTheWriteLeavesNoTemporaryFile)
{
    const std::string expected =
        runCli({"reference", "--page", "frequency", "--fixture", "lowpass"}).out;
    ASSERT_FALSE(expected.empty());
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        kelvane_test::TempDir dir;
        const std::string path = dir.file("report.csv");
        kelvane_test::writeFile(path, "old\n");
        const int watch = inotify_init1(IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(inotify_add_watch(watch, dir.path().c_str(), IN_CREATE), 0);

        std::vector<std::string> argStore = {kelvane_test::binPath("pluginkelvane-cli"), "reference", "--page",
                                             "frequency", "--fixture", "lowpass", "--out", path};
        std::vector<char*> argv;
        for (std::string& a : argStore)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        ASSERT_EQ(posix_spawn(&pid, argStore[0].c_str(), &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);

        alignas(inotify_event) char buffer[4096];
        bool seen = false;
        while (!seen) {
            const ssize_t n = read(watch, buffer, sizeof buffer);
            if (n <= 0)
                break;
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0 && std::string(event->name).find(".tmp-") != std::string::npos)
                    seen = true;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        kill(pid, SIGSTOP);
        kill(pid, SIGTERM);
        kill(pid, SIGCONT);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        close(watch);
        EXPECT_TRUE(seen);
        EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"report.csv"});
        const std::string now = kelvane_test::readFile(path);
        EXPECT_TRUE(now == "old\n" || now == expected) << now.size();
    }
}
