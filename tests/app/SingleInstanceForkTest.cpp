// The single-instance guard against children that a plug-in forks without exec: they share the
// running instance's descriptors, yet must not keep its lock once it has ended.
#include "frame/platform/SingleInstance.h"
#include "tests/support/RunProcess.h"

#include <gtest/gtest.h>

#include <memory>

#include <sys/wait.h>
#include <unistd.h>

TEST(SingleInstanceFork, AForkedChildDoesNotKeepTheLockAfterTheInstanceEnds)
{
    kelvane_test::TempDir dir;
    auto first = std::make_unique<SingleInstance>(dir.path());
    ASSERT_TRUE(first->isFirst());
    int release[2], ready[2];
    ASSERT_EQ(::pipe(release), 0);
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork(); // as a plug-in's helper is made: no exec, every descriptor shared
    if (child == 0) {
        ::close(release[1]);
        if (::write(ready[1], "r", 1) != 1) // running: whatever a fork does to the child is done
            ::_exit(2);
        char c;
        while (::read(release[0], &c, 1) > 0) {
        }
        ::_exit(0);
    }
    ::close(release[0]);
    ::close(ready[1]);
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    // While the instance runs, a second start finds it; once it has ended, the next start is the first,
    // though the child lives on.
    {
        SingleInstance second(dir.path());
        EXPECT_FALSE(second.isFirst());
    }
    first.reset();
    SingleInstance next(dir.path());
    EXPECT_TRUE(next.isFirst()) << next.problem();
    EXPECT_GE(next.listenFd(), 0);
    ::close(release[1]);
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
}
