// The command line's Frequency page of the test echo, whose response outlasts the FFT many times over.

#include "test-plugins/TestPluginIds.h"
#include "tests/support/RunProcess.h"
#include "tests/support/TestBundles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <sstream>
#include <string>

namespace {

using kelvane_test::bundle;
using kelvane_test::ProcessResult;
using kelvane_test::runCli;

TEST(FrequencyEchoCommand, TheEchoReadsItsWholeTransferFunction)
{
    // Left output: the input plus the echo line, which takes g times that output back after D samples:
    // H = 1 / (1 - g z^-D), D = 2400, g = 0.8. Its echoes fall by 1.9 dB per 50 ms, so the first 32768
    // samples hold 14 of them and miss up to 0.39 dB. The few ten-thousandths of a dB left are the plug-in
    // path's own: the first 32768 samples differ as much from their share of the echoes.
    const ProcessResult r = runCli({"measure", bundle("tnpk-echo"), "--page", "frequency"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.find("capture ended"), std::string::npos) << r.err;
    std::istringstream rows(r.out);
    std::string row;
    int bins = 0;
    double worst = 0.0;
    while (std::getline(rows, row)) {
        if (row.rfind("Magnitude,Magnitude,", 0) != 0)
            continue;
        std::istringstream fields(row.substr(20));
        double f = 0.0, db = 0.0;
        char comma = 0;
        fields >> f >> comma >> db;
        const std::complex<double> zd =
            std::polar(1.0, -2.0 * std::numbers::pi * f * TNPK_ECHO_DELAY / 48000.0);
        worst = std::max(worst, std::fabs(db - 20.0 * std::log10(std::abs(1.0 / (1.0 - TNPK_ECHO_FEEDBACK * zd)))));
        ++bins;
    }
    EXPECT_EQ(bins, 13640);
    EXPECT_LT(worst, 1e-3);
}

} // namespace
