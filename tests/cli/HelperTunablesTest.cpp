#include "cli/PluginProcess.h"

#include <gtest/gtest.h>

#include <string>

TEST(HelperTunablesTest, LargePagesAreAskedForBesideTheUsersOwnTunables)
{
    struct Case {
        const char* current;
        std::string expected;
    };
    const Case cases[] = {
        {nullptr, "GLIBC_TUNABLES=glibc.malloc.hugetlb=1"},
        {"", "GLIBC_TUNABLES=glibc.malloc.hugetlb=1"},
        {"glibc.malloc.arena_max=2", "GLIBC_TUNABLES=glibc.malloc.arena_max=2:glibc.malloc.hugetlb=1"},
        // The user's own large-page choice stays, wherever it stands among the entries.
        {"glibc.malloc.hugetlb=0", "GLIBC_TUNABLES=glibc.malloc.hugetlb=0"},
        {"glibc.malloc.arena_max=2:glibc.malloc.hugetlb=2", "GLIBC_TUNABLES=glibc.malloc.arena_max=2:glibc.malloc.hugetlb=2"},
        // A name that only begins or ends like it is another tunable.
        {"glibc.malloc.hugetlbx=0", "GLIBC_TUNABLES=glibc.malloc.hugetlbx=0:glibc.malloc.hugetlb=1"},
        {"x.glibc.malloc.hugetlb=0", "GLIBC_TUNABLES=x.glibc.malloc.hugetlb=0:glibc.malloc.hugetlb=1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cli::helperTunables(c.current), c.expected) << (c.current ? c.current : "(unset)");
}
