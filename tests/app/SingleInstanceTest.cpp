// The single-instance guard against other users' files and sockets, unreachable first instances and
// crowds of silent connections.
#include "frame/platform/SingleInstance.h"
#include "tests/support/RunProcess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The ids of the unprivileged user "nobody"; false when there is none or the test cannot switch to it.
bool nobody(uid_t& uid, gid_t& gid)
{
    const passwd* entry = getpwnam("nobody");
    if (!entry || geteuid() != 0)
        return false;
    uid = entry->pw_uid;
    gid = entry->pw_gid;
    return true;
}

// Runs fn in a child process as "nobody"; the child reports "r" on the pipe when fn says it is
// ready, then waits until the pipe's other end goes. Returns the child's id (0 on failure) and the
// descriptor to close to end it.
struct AsNobody {
    pid_t pid = 0;
    int release = -1;
    ~AsNobody()
    {
        if (release >= 0)
            close(release);
        if (pid > 0)
            waitpid(pid, nullptr, 0);
    }
};

template <typename Fn>
bool runAsNobody(AsNobody& child, Fn fn)
{
    uid_t uid;
    gid_t gid;
    if (!nobody(uid, gid))
        return false;
    int ready[2], release[2];
    if (pipe(ready) != 0 || pipe(release) != 0)
        return false;
    child.pid = fork();
    if (child.pid == 0) {
        close(ready[0]);
        close(release[1]);
        if (setgid(gid) != 0 || setuid(uid) != 0)
            _exit(2);
        const bool ok = fn();
        if (write(ready[1], ok ? "r" : "f", 1) != 1)
            _exit(3);
        char c;
        while (read(release[0], &c, 1) > 0) {
        }
        _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    child.release = release[1];
    char c = 0;
    const bool ok = read(ready[0], &c, 1) == 1 && c == 'r';
    close(ready[0]);
    return ok;
}

sockaddr_un addressOf(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    return address;
}

int connectTo(const std::string& path)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = addressOf(path);
    if (fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        return fd;
    if (fd >= 0)
        close(fd);
    return -1;
}

} // namespace

// Another user who creates the lock file first and holds its lock does not make every start end:
// the file is not ours, so it is not used, and the start says so.
TEST(SingleInstanceGuard, ALockFileOfAnotherUserIsNotUsed)
{
    uid_t uid;
    gid_t gid;
    if (!nobody(uid, gid))
        GTEST_SKIP() << "needs root and a user nobody";
    kelvane_test::TempDir dir;
    chmod(dir.path().c_str(), 0711);
    // Planted by the other user, who holds its lock.
    const std::string lock = dir.file("TNPluginKelvane.lock");
    kelvane_test::writeFile(lock, "");
    ASSERT_EQ(chown(lock.c_str(), uid, gid), 0);
    ASSERT_EQ(chmod(lock.c_str(), 0666), 0);
    AsNobody holder;
    ASSERT_TRUE(runAsNobody(holder, [&] {
        const int fd = open(lock.c_str(), O_RDWR);
        return fd >= 0 && flock(fd, LOCK_EX) == 0;
    }));
    SingleInstance instance(dir.path());
    EXPECT_TRUE(instance.isFirst());
    EXPECT_NE(instance.problem().find("The single-instance lock " + lock + " belongs to another user"),
              std::string::npos)
        << instance.problem();
}

// A socket of another user is never taken for the first instance, and the first instance hangs up on
// peers of other users.
TEST(SingleInstanceGuard, SocketsAndPeersOfOtherUsersAreRefused)
{
    kelvane_test::TempDir dir;
    chmod(dir.path().c_str(), 0711);
    {
        auto first = std::make_unique<SingleInstance>(dir.path());
        ASSERT_TRUE(first->isFirst());
        ASSERT_GE(first->listenFd(), 0);
        chmod(first->socketPath().c_str(), 0777);
        const std::string socketPath = first->socketPath();
        AsNobody stranger;
        if (!runAsNobody(stranger, [&] {
                const int fd = connectTo(socketPath);
                return fd >= 0 && write(fd, SingleInstance::kRaiseMessage, std::strlen(SingleInstance::kRaiseMessage)) > 0 &&
                       close(fd) == 0;
            }))
            GTEST_SKIP() << "cannot run as nobody here";
        int raised = 0;
        first->serve([&] { ++raised; });
        EXPECT_EQ(raised, 0);
    }

    // The lock is held by this user, but the socket in its place belongs to another user.
    const int lockFd = open(dir.file("TNPluginKelvane.lock").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_EQ(flock(lockFd, LOCK_EX), 0);
    const std::string socketPath = dir.file("TNPluginKelvane.sock");
    unlink(socketPath.c_str());
    // Made by this process, then given away: a listening socket that is not ours.
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un address = addressOf(socketPath);
    ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    uid_t uid;
    gid_t gid;
    ASSERT_TRUE(nobody(uid, gid));
    ASSERT_EQ(chown(socketPath.c_str(), uid, gid), 0);
    SingleInstance second(dir.path());
    EXPECT_FALSE(second.isFirst());
    EXPECT_FALSE(second.askFirstToRaise(200));
    close(listener);
    close(lockFd);
}

// Silent connections cannot hold the first instance: a raise gets through while 200 of them stay open.
TEST(SingleInstanceGuard, IdleConnectionsDoNotHoldUpARaise)
{
    kelvane_test::TempDir dir;
    SingleInstance first(dir.path());
    ASSERT_GE(first.listenFd(), 0);
    std::atomic<int> raised{0};
    first.startServing([&] { ++raised; });
    std::vector<int> idle;
    for (int i = 0; i < 200; ++i) {
        const int fd = connectTo(first.socketPath());
        ASSERT_GE(fd, 0) << i;
        idle.push_back(fd);
    }
    SingleInstance second(dir.path());
    ASSERT_FALSE(second.isFirst());
    EXPECT_TRUE(second.askFirstToRaise(10000));
    for (int i = 0; i < 1000 && raised.load() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(raised.load(), 1);
    for (int fd : idle)
        close(fd);
    first.stopServing();

    // serve() on its own returns after one connection time at most, whatever is still connected.
    std::vector<int> more;
    for (int i = 0; i < 20; ++i)
        more.push_back(connectTo(first.socketPath()));
    const auto start = std::chrono::steady_clock::now();
    first.serve([&] { ++raised; });
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    for (int fd : more)
        close(fd);
}

// A second start that finds the lock taken but nobody answering says so and fails, instead of ending
// silently as if the window had been raised.
TEST(SingleInstanceGuard, AnUnreachableFirstInstanceIsReported)
{
    const std::string program = kelvane_test::binPath("tn-plugin-kelvane");
    if (access(program.c_str(), X_OK) != 0)
        GTEST_SKIP() << "no GUI program";
    kelvane_test::TempDir dir;
    const int lockFd = open(dir.file("TNPluginKelvane.lock").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_EQ(flock(lockFd, LOCK_EX), 0);
    const kelvane_test::ProcessResult r =
        kelvane_test::runProcess(program, {"--no-io"}, "", {"XDG_RUNTIME_DIR=" + dir.path(), "DISPLAY="});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("TN Plugin Kelvane is already running (lock " + dir.file("TNPluginKelvane.lock") +
                         "), but the running instance cannot be reached"),
              std::string::npos)
        << r.err;
    close(lockFd);
}
