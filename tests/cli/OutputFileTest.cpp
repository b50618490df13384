// The file "--out" names, as a user points at it: a link (its own, another user's in a shared folder, one
// that leads nowhere), another user's file, a folder that cannot be written, a device that is full, a
// signal while the report replaces it.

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

// A descriptor the shell opened, named through /proc ("--out /dev/fd/3" with "3>file"), is written
// through the kernel: its links are no paths to resolve.
TEST(OutputFile, ADescriptorNamedThroughProcIsWritten)
{
    kelvane_test::TempDir dir;
    const std::string path = dir.file("report.csv");
    const ProcessResult r = kelvane_test::runProcess(
        "/bin/sh", {"-c", "exec \"$0\" reference --page frequency --fixture unity --out /dev/fd/3 3>\"$1\"",
                    kelvane_test::binPath("pluginkelvane-cli"), path});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(kelvane_test::readFile(path) == runCli(unityReport).out);
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"report.csv"});
}

// A report the superuser replaces keeps the group it was given, also when its owner stays the same.
TEST(OutputFile, AReplacedReportKeepsItsGroup)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs the superuser to give a file another group";
    kelvane_test::TempDir dir;
    const std::string path = dir.file("report.csv");
    kelvane_test::writeFile(path, "old\n");
    ASSERT_EQ(::chown(path.c_str(), static_cast<uid_t>(-1), otherGroup), 0); // chgrp
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    const ProcessResult r = runCli(withOut(path));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 0u);
    EXPECT_EQ(info.st_gid, otherGroup);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_TRUE(kelvane_test::readFile(path) == runCli(unityReport).out);
}

// In a folder every user may write to and only its owners may delete from (sticky, such as /tmp), a
// link is followed only as the kernel's protected-links rule allows, whatever the system's setting:
// when it is the user's own or the folder owner's. Another user's link there never leads the
// superuser's report onto a file of the superuser's (nor onto a device), at the end of the path or
// on the way. The folder and the links are the test's own: links given to another user with lchown.
TEST(OutputFile, AnotherUsersLinkInASharedFolderIsNotFollowed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs the superuser to make links of another user";
    kelvane_test::TempDir dir;
    const std::string expected = runCli(unityReport).out;
    const std::string shared = dir.file("shared");
    std::filesystem::create_directory(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    std::filesystem::create_directory(dir.file("theirs"));
    ASSERT_EQ(::chown(dir.file("theirs").c_str(), otherUser, otherGroup), 0);
    ASSERT_EQ(::chmod(dir.file("theirs").c_str(), 01777), 0);
    std::filesystem::create_directory(dir.file("private"));
    std::filesystem::create_directory(dir.file("root")); // the superuser's files

    const uid_t nobody = 65534;
    struct Case {
        const char* name;
        std::string folder;  // where the link stands
        uid_t linkOwner;
        bool followed;
    };
    const Case cases[] = {
        {"another user's link in a shared folder", shared, nobody, false},
        {"the user's own link in a shared folder", shared, 0, true},
        {"the folder owner's link in their shared folder", dir.file("theirs"), otherUser, true},
        {"a third user's link in another user's shared folder", dir.file("theirs"), nobody, false},
        {"another user's link in a folder that is not shared", dir.file("private"), nobody, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string victim = dir.file("root/victim.csv");
        kelvane_test::writeFile(victim, "precious\n");
        const std::string link = c.folder + "/report.csv";
        std::filesystem::remove(link);
        std::filesystem::create_symlink(victim, link);
        ASSERT_EQ(::lchown(link.c_str(), c.linkOwner, c.linkOwner), 0);
        const ProcessResult r = runCli(withOut(link));
        EXPECT_TRUE(std::filesystem::is_symlink(link));
        if (c.followed) {
            EXPECT_EQ(r.exitCode, 0) << r.err;
            EXPECT_TRUE(kelvane_test::readFile(victim) == expected);
        } else {
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_EQ(r.err, "Cannot open " + link + ": the link belongs to another user in the shared folder " +
                                 c.folder + ", and is not followed\n");
            EXPECT_EQ(kelvane_test::readFile(victim), "precious\n");
        }
        EXPECT_EQ(namesIn(c.folder), std::vector<std::string>{"report.csv"});
        std::filesystem::remove(link);
    }

    // On the way: the user's own link leads to another user's link in the shared folder, and a
    // folder of the path is another user's link there. Neither is followed; the link is named.
    kelvane_test::writeFile(dir.file("root/victim.csv"), "precious\n");
    std::filesystem::create_symlink(dir.file("root/victim.csv"), shared + "/planted.csv");
    ASSERT_EQ(::lchown((shared + "/planted.csv").c_str(), nobody, nobody), 0);
    std::filesystem::create_symlink(shared + "/planted.csv", dir.file("mine.csv"));
    std::filesystem::create_symlink(dir.file("root"), shared + "/reports");
    ASSERT_EQ(::lchown((shared + "/reports").c_str(), nobody, nobody), 0);
    const struct {
        std::string out;
        std::string link;
    } onTheWay[] = {{dir.file("mine.csv"), shared + "/planted.csv"}, {shared + "/reports/victim.csv", shared + "/reports"}};
    for (const auto& c : onTheWay) {
        SCOPED_TRACE(c.out);
        const ProcessResult r = runCli(withOut(c.out));
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, "Cannot open " + c.out + ": the link " + c.link + " belongs to another user in the shared folder " +
                             shared + ", and is not followed\n");
        EXPECT_EQ(kelvane_test::readFile(dir.file("root/victim.csv")), "precious\n");
    }
    EXPECT_EQ(namesIn(dir.file("root")), std::vector<std::string>{"victim.csv"});
}

// A link that leads nowhere or goes round in a loop, and a device that is full, are said as such.
TEST(OutputFile, ALinkThatLeadsNowhereAndAFullDeviceAreSaidAsSuch)
{
    kelvane_test::TempDir dir;
    std::filesystem::create_directory(dir.file("real"));
    std::filesystem::create_symlink("real/missing.csv", dir.file("dangling.csv"));
    std::filesystem::create_symlink("dangling.csv", dir.file("to-dangling.csv"));
    std::filesystem::create_symlink("gone", dir.file("folder-link"));
    std::filesystem::create_symlink("loop-b", dir.file("loop-a"));
    std::filesystem::create_symlink("loop-a", dir.file("loop-b"));
    const struct {
        std::string out;
        std::string why;
    } cases[] = {
        {dir.file("dangling.csv"), "the link points to " + dir.file("real/missing.csv") + ", which does not exist"},
        {dir.file("to-dangling.csv"), "the link points to " + dir.file("real/missing.csv") + ", which does not exist"},
        {dir.file("folder-link/report.csv"),
         "the link " + dir.file("folder-link") + " points to " + dir.file("gone") + ", which does not exist"},
        {dir.file("loop-a"), "the link goes round in a loop of links"},
        {"/dev/full", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.out);
        const ProcessResult r = runCli(withOut(c.out));
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, c.why.empty() ? "Cannot write /dev/full: no space left on device\n"
                                       : "Cannot open " + c.out + ": " + c.why + "\n");
    }
    EXPECT_EQ(namesIn(dir.path()),
              (std::vector<std::string>{"dangling.csv", "folder-link", "loop-a", "loop-b", "real", "to-dangling.csv"}));
    EXPECT_TRUE(namesIn(dir.file("real")).empty());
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
