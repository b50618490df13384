/*
 * Runs the command-line binary with the version flag and expects a zero exit code and exactly the
 * version line.
 */
#include "tests/support/RunProcess.h"

#include <gtest/gtest.h>

TEST(CliSmokeTest, Version)
{
    auto r = kelvane_test::runProcess(kelvane_test::binPath("pluginkelvane-cli"), {"--version"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "1.0.2\n");
}
