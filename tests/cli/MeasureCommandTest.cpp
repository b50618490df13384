// The measure and params commands against the VST3 test plug-ins.

#include "cli/ModuleSpec.h"
#include "report/ReportCsvReader.h"
#include "test-plugins/TestPluginIds.h"
#include "tests/support/RunProcess.h"
#include "tests/support/TestBundles.h"

#include <gtest/gtest.h>

#include <cctype>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <future>
#include <sstream>
#include <string>
#include <vector>

namespace {

using kelvane_test::ProcessResult;
using kelvane_test::runCli;
using kelvane_test::bundle;
using kelvane_test::splitLines;

// The setup rows of the report header ("# Key: value"), in order.
std::vector<std::string> headerRows(const std::string& text)
{
    std::vector<std::string> rows;
    for (const std::string& line : splitLines(text)) {
        if (line == "plot,series,x,y")
            break;
        rows.push_back(line);
    }
    return rows;
}

bool hasRow(const std::string& text, const std::string& row)
{
    for (const std::string& line : headerRows(text))
        if (line == row)
            return true;
    return false;
}

// Every y value of the magnitude rows.
std::vector<double> magnitudes(const std::string& text)
{
    std::vector<double> result;
    for (const std::string& line : splitLines(text)) {
        if (line.rfind("Magnitude,", 0) != 0)
            continue;
        result.push_back(std::stod(line.substr(line.rfind(',') + 1)));
    }
    return result;
}

} // namespace

TEST(SplitModuleSpec, ClassAfterTheLastAt)
{
    struct Case {
        const char* text;
        const char* path;
        const char* classId;
    };
    const Case cases[] = {
        {"/p/Gain.vst3@544E504B4741494E53544552454F0001", "/p/Gain.vst3", "544E504B4741494E53544552454F0001"},
        {"/p/a@b/Gain.vst3", "/p/a@b/Gain.vst3", ""},
        {"C:\\x@y\\Gain.vst3", "C:\\x@y\\Gain.vst3", ""},
        {"@Gain.vst3", "@Gain.vst3", ""},
        {"/p/Gain.vst3@", "/p/Gain.vst3", ""},
        {"/p/a@b/Gain.vst3@CLASS", "/p/a@b/Gain.vst3", "CLASS"},
        {"Gain.vst3", "Gain.vst3", ""},
    };
    for (const Case& c : cases) {
        auto entry = cli::splitModuleSpec(c.text);
        EXPECT_EQ(entry.modulePath, c.path) << c.text;
        EXPECT_EQ(entry.classId, c.classId) << c.text;
    }
}

TEST(MeasureCommand, GainPluginAtMinus6dBIsFlatWithItsRows)
{
    const ProcessResult r = runCli({"measure", bundle("tnpk-gain"), "--page", "frequency", "--set", "0=0.375"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto values = magnitudes(r.out);
    ASSERT_GT(values.size(), 1000u);
    for (double v : values)
        ASSERT_NEAR(v, -6.0, 1e-6);
    EXPECT_TRUE(hasRow(r.out, "# DUT: TNPK Gain")) << r.out.substr(0, 2000);
    EXPECT_TRUE(hasRow(r.out, "# Vendor: Tarnel Test"));
    EXPECT_TRUE(hasRow(r.out, "# Version: 1.2.3"));
    EXPECT_TRUE(hasRow(r.out, "# Category: Fx|Dynamics"));
    EXPECT_TRUE(hasRow(r.out, "# Module: " + bundle("tnpk-gain")));
    EXPECT_TRUE(hasRow(r.out, "# Class: " TNPK_UID_GAIN_TEXT));
    EXPECT_TRUE(hasRow(r.out, "# Channels: 2 in / 2 out"));
    EXPECT_TRUE(hasRow(r.out, "# Processing: 64-bit, realtime"));
    EXPECT_TRUE(hasRow(r.out, "# Parameter 0 Gain: -6.0000 dB (normalized 0.375000)")) << r.out.substr(0, 2000);
    // The read-only output parameter holds the input peak the plug-in reported last.
    bool level = false, secret = false;
    for (const std::string& row : headerRows(r.out)) {
        level = level || row.rfind("# Parameter 1 Level: ", 0) == 0;
        secret = secret || row.find("Secret") != std::string::npos;
    }
    EXPECT_TRUE(level);
    EXPECT_FALSE(secret) << "hidden parameters stay out of the report";
}

TEST(MeasureCommand, AnEchoKeepingItsTailAcrossPrepareRepeatsItsImpulseExactly)
{
    // The test echo keeps its lines across setActive and setupProcessing; each of the impulse page's
    // three captures still starts from the echo at rest, so they agree.
    const ProcessResult r = runCli({"measure", bundle("tnpk-echo"), "--page", "impulse"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("Repeat error 0.0000 %; 12 dB level-check error 0.0000 %."), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("PROVISIONAL"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("still sounding"), std::string::npos) << r.err;
    EXPECT_TRUE(hasRow(r.out, "# DUT: TNPK Echo"));
}

TEST(MeasureCommand, ASecondOutputThatWritesOnlyZerosIsSaidFirst)
{
    // The command line analyses output channel 1. The test plug-in "TNPK Left Only" never writes its second
    // output, so that output, and that of any chain it feeds into the stereo gain, holds only the zeros the
    // host handed over; the stereo gain alone writes both.
    const std::string note = "Output channel 2 writes only zeros: the page analyses output channel 1, the only one "
                             "that answers the test signal.";
    struct Case {
        std::vector<std::string> args;
        bool said;
    };
    const Case cases[] = {
        {{"measure", bundle("tnpk-leftonly"), "--page", "frequency"}, true},
        {{"measure", bundle("tnpk-leftonly"), "--page", "pre-test"}, true},
        {{"measure", bundle("tnpk-leftonly"), bundle("tnpk-gain"), "--page", "frequency"}, true},
        {{"measure", bundle("tnpk-gain"), "--page", "frequency"}, false},
    };
    for (const Case& c : cases) {
        const ProcessResult r = runCli(c.args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::vector<std::string> notes = splitLines(r.err);
        ASSERT_FALSE(notes.empty());
        EXPECT_EQ(notes.front() == note, c.said) << c.args[1] << " " << c.args[c.args.size() - 1] << ": " << r.err;
        EXPECT_EQ(r.out.find("# " + note) != std::string::npos, c.said);
    }
    const ProcessResult german =
        runCli({"measure", bundle("tnpk-leftonly"), "--page", "frequency", "--lang", "de"});
    ASSERT_EQ(german.exitCode, 0) << german.err;
    EXPECT_EQ(splitLines(german.err).front(),
              "Ausgangskanal 2 liefert nur Nullen: die Seite analysiert Ausgangskanal 1, den einzigen, der auf das "
              "Testsignal antwortet.");
}

TEST(MeasureCommand, HalfAmplitudeIsFlatAtMinus6Point02dB)
{
    const double halfDb = 20.0 * std::log10(0.5);
    char setting[64];
    std::snprintf(setting, sizeof setting, "0=%.17g", (halfDb + 24.0) / 48.0);
    const ProcessResult r = runCli({"measure", bundle("tnpk-gain"), "--page", "frequency", "--set", setting});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto values = magnitudes(r.out);
    ASSERT_GT(values.size(), 1000u);
    for (double v : values)
        ASSERT_NEAR(v, -6.0206, 1e-4);
    EXPECT_TRUE(hasRow(r.out, "# Parameter 0 Gain: -6.0206 dB (normalized 0.374571)")) << r.out.substr(0, 2000);
}

TEST(MeasureCommand, OfflineAndClassOption)
{
    const ProcessResult r = runCli({"measure", bundle("tnpk-multi"), "--class", TNPK_UID_MULTI_B_TEXT, "--offline",
                                 "--page", "frequency"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(hasRow(r.out, "# DUT: TNPK Multi B"));
    EXPECT_TRUE(hasRow(r.out, "# Processing: 32-bit, offline"));
}

TEST(MeasureCommand, ChainOfTwoModulesGetsStagePrefixes)
{
    // "--class" chooses the first module's class; "--set" applies to the first plug-in.
    const ProcessResult r = runCli({"measure", bundle("tnpk-multi"), bundle("tnpk-gain"), "--page", "frequency",
                                    "--class", TNPK_UID_MULTI_B_TEXT, "--set", "0=0.375"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(hasRow(r.out, "# Stage 1 DUT: TNPK Multi B")) << r.out.substr(0, 3000);
    EXPECT_TRUE(hasRow(r.out, "# Stage 1 Processing: 32-bit, realtime"));
    EXPECT_TRUE(hasRow(r.out, "# Stage 2 DUT: TNPK Gain"));
    EXPECT_TRUE(hasRow(r.out, "# Stage 2 Processing: 64-bit, realtime"));
    EXPECT_TRUE(hasRow(r.out, "# Stage 1 Parameter 0 Gain: -6.0000 dB (normalized 0.375000)"));
    EXPECT_TRUE(hasRow(r.out, "# Stage 2 Parameter 0 Gain: 0.0000 dB (normalized 0.500000)"));
    EXPECT_FALSE(hasRow(r.out, "# DUT: TNPK Multi B"));
    const auto values = magnitudes(r.out);
    ASSERT_GT(values.size(), 1000u);
    for (double v : values)
        ASSERT_NEAR(v, -6.0, 1e-5);

    // MODULE@CLASS names the class of any module; "--class" then does not reach the second one.
    const ProcessResult at = runCli({"measure", bundle("tnpk-gain"), bundle("tnpk-multi") + "@" TNPK_UID_MULTI_B_TEXT,
                                     "--page", "frequency"});
    ASSERT_EQ(at.exitCode, 0) << at.err;
    EXPECT_TRUE(hasRow(at.out, "# Stage 2 DUT: TNPK Multi B"));
    EXPECT_TRUE(hasRow(at.out, "# Stage 2 Class: " TNPK_UID_MULTI_B_TEXT));

    // "--class" names a class of the first module only; the gain module has no such class.
    const ProcessResult wrong =
        runCli({"measure", bundle("tnpk-gain"), "--class", TNPK_UID_MULTI_A_TEXT, "--page", "frequency"});
    EXPECT_EQ(wrong.exitCode, 1);
    EXPECT_EQ(wrong.err,
              "Could not load " + bundle("tnpk-gain") + ": Plugin class not found in module (rescan plugins)\n");
}

TEST(MeasureCommand, UsageAndErrors)
{
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string err; // exact, unless empty
    };
    const std::string gain = bundle("tnpk-gain");
    std::vector<std::string> nine = {"measure"};
    for (int i = 0; i < 9; ++i)
        nine.push_back(gain);
    nine.push_back("--page");
    nine.push_back("frequency");
    const Case cases[] = {
        {{"measure", "--page", "frequency"}, 2, ""},
        {nine, 2, "A chain holds at most 8 plugins\n"},
        {{"measure", gain}, 2, ""},
        {{"measure", gain, "--page", "nonsense"}, 2, ""},
        {{"measure", bundle("no-such"), "--page", "frequency", "--set", "x"}, 1, ""},
        {{"measure", gain, "--page", "frequency", "--set", "0"}, 2, "--set expects ID=VALUE\n"},
        {{"measure", gain, "--page", "frequency", "--set", "0="}, 1, "Error: invalid stod argument\n"},
        {{"measure", gain, "--page", "frequency", "--set", "x=0.5"}, 1, "Error: invalid stoul argument\n"},
        {{"measure", gain, "--page", "frequency", "--set", "0=nan"}, 1,
         "Error: Parameter value must be a finite number\n"},
        {{"measure", gain, "--page", "frequency", "--set", "0=-inf"}, 1,
         "Error: Parameter value must be a finite number\n"},
        {{"measure", gain, "--page", "frequency", "--set", "4294967296=0.5"}, 1, "Error: stoul argument out of range\n"},
        // Refused before any plug-in is opened: the module named does not exist.
        {{"measure", bundle("no-such"), "--page", "reverb", "--reverb-seconds", "30.5"}, 2,
         "--reverb-seconds expects a number of seconds from 1 to 30\n"},
        {{"measure", gain, "--page", "reverb", "--reverb-seconds", "0"}, 2,
         "--reverb-seconds expects a number of seconds from 1 to 30\n"},
        {{"measure", bundle("tnpk-refusals") + "@" TNPK_UID_NO_INPUT_TEXT, "--page", "frequency"}, 1,
         "Could not load " + bundle("tnpk-refusals") + "@" TNPK_UID_NO_INPUT_TEXT +
             ": Plugin has no audio input (generators are not supported)\n"},
    };
    for (const Case& c : cases) {
        const ProcessResult r = runCli(c.args);
        std::string joined;
        for (const auto& a : c.args)
            joined += a + " ";
        EXPECT_EQ(r.exitCode, c.exitCode) << joined << "\n" << r.err;
        if (!c.err.empty()) {
            EXPECT_EQ(r.err, c.err) << joined;
        }
        if (c.exitCode != 0) {
            EXPECT_EQ(r.out, "") << joined;
        }
    }
    // A bad page is reported before any plug-in is opened.
    const ProcessResult badPage = runCli({"measure", bundle("no-such"), "--page", "nonsense"});
    EXPECT_EQ(badPage.exitCode, 2);
}

TEST(MeasureCommand, SetValuesAreClampedAndTheLastWins)
{
    const ProcessResult r = runCli({"measure", bundle("tnpk-gain"), "--page", "frequency", "--set", "0=0.1", "--set",
                                 "0=1.5"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(hasRow(r.out, "# Parameter 0 Gain: 24.0000 dB (normalized 1.000000)")) << r.out.substr(0, 2000);
    for (double v : magnitudes(r.out))
        ASSERT_NEAR(v, 24.0, 1e-6);
}

// An ID the plug-in does not have is a typo to be told about, not a silent no-op; the others still apply.
TEST(MeasureCommand, SetWithAnUnknownParameterIdWarns)
{
    const ProcessResult r = runCli({"measure", bundle("tnpk-gain"), "--page", "frequency", "--set", "7=0.5", "--set",
                                    "0=0.375"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.rfind("Ignoring --set for unknown parameter 7\n", 0), 0u) << r.err;
    EXPECT_EQ(r.err.find("Ignoring", 1), std::string::npos) << r.err;
    EXPECT_TRUE(hasRow(r.out, "# Parameter 0 Gain: -6.0000 dB (normalized 0.375000)"));
    // A hidden parameter is still one of the plug-in's.
    const ProcessResult hidden = runCli({"measure", bundle("tnpk-gain"), "--page", "frequency", "--set", "2=0.5"});
    ASSERT_EQ(hidden.exitCode, 0);
    EXPECT_EQ(hidden.err.find("Ignoring"), std::string::npos) << hidden.err;
}

TEST(ParamsCommand, ListsEveryParameterWithFlags)
{
    const ProcessResult r = runCli({"params", bundle("tnpk-gain")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "0\tGain\t0.0000 dB\t0.5\n"
                     "1\tLevel\t0.0000\t0\tread-only\n"
                     "2\tSecret\t0.2500\t0.25\thidden\n");
}

TEST(ParamsCommand, ClassOptionAndErrors)
{
    const ProcessResult b = runCli({"params", bundle("tnpk-multi"), "--class", TNPK_UID_MULTI_B_TEXT});
    EXPECT_EQ(b.exitCode, 0) << b.err;
    // params never splits at "@".
    const ProcessResult at = runCli({"params", bundle("tnpk-multi") + "@" TNPK_UID_MULTI_B_TEXT});
    EXPECT_EQ(at.exitCode, 1);
    EXPECT_EQ(at.err.rfind("Could not load plugin: ", 0), 0u) << at.err;
    const ProcessResult none = runCli({"params"});
    EXPECT_EQ(none.exitCode, 2);
    const ProcessResult refused = runCli({"params", bundle("tnpk-refusals"), "--class", TNPK_UID_TOO_WIDE_TEXT});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err, "Could not load plugin: Main bus wider than 8 channels is not supported\n");
}

TEST(MeasureCommand, StageAndParameterKeysStayUntranslated)
{
    const ProcessResult one = runCli({"measure", bundle("tnpk-gain"), "--page", "frequency", "--lang", "de"});
    ASSERT_EQ(one.exitCode, 0) << one.err;
    EXPECT_FALSE(hasRow(one.out, "# DUT: TNPK Gain")) << "a single plug-in's DUT key is a text-table key";
    EXPECT_TRUE(hasRow(one.out, "# Parameter 0 Gain: 0.0000 dB (normalized 0.500000)"));
    const ProcessResult two =
        runCli({"measure", bundle("tnpk-gain"), bundle("tnpk-mono"), "--page", "frequency", "--lang", "de"});
    ASSERT_EQ(two.exitCode, 0) << two.err;
    EXPECT_TRUE(hasRow(two.out, "# Stage 1 DUT: TNPK Gain"));
    EXPECT_TRUE(hasRow(two.out, "# Stage 2 DUT: TNPK Mono"));
    EXPECT_TRUE(hasRow(two.out, "# Stage 2 Channels: 1 in / 1 out"));
}

namespace {

const char* const kEveryPage[] = {"frequency", "harmonics", "impulse", "dynamics", "pretest", "reverb", "aliasing"};

// Whether the text holds "inf" or "nan" as a word of its own (a number the report's reader refuses).
bool holdsNonFinite(const std::string& text)
{
    for (const char* word : {"inf", "nan"})
        for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
            const auto letter = [&](std::size_t i) { return i < text.size() && std::isalpha(static_cast<unsigned char>(text[i])); };
            if ((at == 0 || !letter(at - 1)) && !letter(at + 3))
                return true;
        }
    return false;
}

} // namespace

// Effects that process each block correctly and then rewrite what the host handed them: the output
// bus widened to 64 channels, the channel buffer arrays nulled, or bus counts, channel pointers,
// sample count, sample size and process context all scribbled over. The host writes its own buffer
// descriptions again before every call, so every page measures the unity gain these effects have.
TEST(MeasureCommand, PluginsThatRewriteTheProcessDataMeasureOnEveryPage)
{
    const std::string hostile = bundle("tnpk-hostile");
    for (const char* classId : {TNPK_UID_WIDEN_OUTPUT_TEXT, TNPK_UID_NULL_BUFFERS_TEXT, TNPK_UID_SCRIBBLE_TEXT}) {
        for (const char* page : kEveryPage) {
            const ProcessResult r = runCli({"measure", hostile + "@" + classId, "--page", page});
            ASSERT_EQ(r.exitCode, 0) << classId << " " << page << "\n" << r.err;
            if (std::string(page) == "frequency") {
                const std::vector<double> levels = magnitudes(r.out);
                ASSERT_GT(levels.size(), 100u) << classId;
                for (double v : levels)
                    ASSERT_NEAR(v, 0.0, 1e-4) << classId; // unity gain (32-bit samples round a little)
            }
        }
    }
}

// A gain of 1e200 overflows the 32-bit samples to infinity and the 64-bit ones' powers: results that
// are not finite numbers read "-" (not measurable) and points that are not finite are left out, so
// every page's report reads back with its own reader.
TEST(MeasureCommand, AHugeGainNeverWritesWhatTheReaderRefuses)
{
    kelvane_test::TempDir dir;
    const std::string hostile = bundle("tnpk-hostile");
    for (const char* classId : {TNPK_UID_HUGE_GAIN_TEXT, TNPK_UID_HUGE_GAIN64_TEXT}) {
        for (const char* page : kEveryPage) {
            const std::string out = dir.file(std::string(page) + ".csv");
            const ProcessResult r = runCli({"measure", hostile + "@" + classId, "--page", page, "--out", out});
            const std::string where = std::string(classId) + " " + page;
            if (r.exitCode != 0) { // a page that finds nothing to measure says so
                EXPECT_EQ(r.exitCode, 1) << where << "\n" << r.err;
                EXPECT_EQ(r.err.rfind("Error: ", 0), 0u) << where << "\n" << r.err;
                continue;
            }
            const std::string report = kelvane_test::readFile(out);
            EXPECT_FALSE(holdsNonFinite(report)) << where << "\n" << report.substr(0, 3000);
            EXPECT_FALSE(holdsNonFinite(r.err)) << where << "\n" << r.err;
            std::istringstream in(report);
            tarnel::Page read;
            std::string error;
            EXPECT_TRUE(tarnel::readReportCsv(in, read, nullptr, error)) << where << ": " << error;
            if (std::string(page) == "harmonics") {
                EXPECT_NE(r.err.find("THD - % | THD+N - % | tone "), std::string::npos) << where << "\n" << r.err;
            }
        }
    }
}

// A plug-in reporting a latency of 10^9 samples: every page that aligns on the latency refuses it with
// its own text at once, before any silence is played to bring the plug-in to rest (which would take
// hours). The plug-in refuses to process, so a single block played to it would end with another error.
TEST(MeasureCommand, AHugeReportedLatencyIsRefusedAtOnce)
{
    const std::string plugin = bundle("tnpk-hostile") + "@" + TNPK_UID_HUGE_LATENCY_TEXT;
    const struct {
        const char* page;
        const char* text;
    } cases[] = {
        {"frequency", "Reported latency exceeds ten seconds"},
        {"impulse", "Latency exceeds impulse limit"},
        {"pretest", "Latency exceeds probe limit"},
        {"reverb", "Reported latency exceeds ten seconds"},
    };
    for (const auto& c : cases) {
        const ProcessResult r = runCli({"measure", plugin, "--page", c.page});
        EXPECT_EQ(r.exitCode, 1) << c.page << "\n" << r.err;
        EXPECT_NE(r.err.find(c.text), std::string::npos) << c.page << "\n" << r.err;
    }
}

// A plug-in whose process() never returns: a watchdog gives the measurement up after the limit per
// block (10 s), says why on standard error and ends the command with exit code 1, writing no report.
TEST(MeasureCommand, AProcessCallThatNeverReturnsEndsTheCommandWithAMessage)
{
    // Without the watchdog the command would wait for ever: the time-out fails the test instead.
    const ProcessResult r = kelvane_test::runProcess(
        "/usr/bin/timeout", {"-s", "KILL", "120", kelvane_test::binPath("pluginkelvane-cli"), "measure",
                             bundle("tnpk-hangprocess"), "--page", "frequency"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.err, "Error: TNPK Hang Process did not return from processing within 10 s; measurement abandoned\n");
    EXPECT_EQ(r.out, "");
}

TEST(MeasureCommand, APlugInDrawingFromRandGivesTheSameReportOnEveryRun)
{
    // The plug-in adds noise from rand() to its output. The SDK's object-ID initialiser in the program and in
    // the module seeds rand with an address that moves with address-space randomisation; the program
    // restores the default seed before any plug-in code runs, so every run reports the same numbers.
    const std::vector<std::string> args = {"measure", bundle("tnpk-random"), "--page", "frequency"};
    const ProcessResult first = runCli(args);
    ASSERT_EQ(first.exitCode, 0) << first.err;
    // The noise is in the report: the magnitude is not flat.
    const std::vector<double> m = magnitudes(first.out);
    ASSERT_FALSE(m.empty());
    const auto [low, high] = std::minmax_element(m.begin(), m.end());
    EXPECT_GT(*high - *low, 0.01);
    for (int run = 0; run < 2; ++run) {
        const ProcessResult again = runCli(args);
        EXPECT_EQ(again.exitCode, 0);
        // Compared whole (a diff of two reports of this size would take minutes to print).
        EXPECT_TRUE(again.out == first.out) << "run " << run + 2 << ": the report differs";
        EXPECT_TRUE(again.err == first.err) << again.err;
    }
}

// Standard output holds the report (or the parameter list) alone. What a plug-in writes there, at
// loading (the forge module writes a forged scan answer to descriptors 1 and 2 in ModuleEntry), in
// setActive (straight to descriptor 1), in process and in terminate (through the C library, left
// unflushed), goes to standard error instead, where it is kept.
TEST(MeasureCommand, WhatAPlugInWritesToStandardOutputGoesToStandardError)
{
    struct Case {
        std::string module;
        std::vector<std::string> written; // what the plug-in writes, each found on standard error
    };
    const Case cases[] = {
        {bundle("tnpk-forge"), {"TNPK-SCAN 1\nCLASS\tFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF\tForged"}},
        {bundle("tnpk-quirks") + "@" TNPK_UID_CHATTY_TEXT,
         {TNPK_CHATTY_TEXT " setActive\n", TNPK_CHATTY_TEXT " process\n", TNPK_CHATTY_TEXT " terminate\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.module);
        const ProcessResult r = runCli({"measure", c.module, "--page", "frequency"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // The whole of standard output reads back as a report.
        std::istringstream in(r.out);
        tarnel::Page page;
        std::string error;
        EXPECT_TRUE(tarnel::readReportCsv(in, page, nullptr, error)) << error << "\n" << r.out.substr(0, 300);
        EXPECT_EQ(r.out.rfind("# Page: Frequency | ", 0), 0u) << r.out.substr(0, 300);
        EXPECT_GT(magnitudes(r.out).size(), 1000u);
        for (const std::string& text : c.written) {
            EXPECT_EQ(r.out.find(text), std::string::npos) << text;
            EXPECT_NE(r.err.find(text), std::string::npos) << text << "\n" << r.err;
        }
        EXPECT_EQ(r.out.find("Forged"), std::string::npos);
        EXPECT_EQ(r.out.find(TNPK_CHATTY_TEXT), std::string::npos);

        // The same for the parameter list: only its lines on standard output.
        const std::string path = c.module.substr(0, c.module.find('@'));
        const std::string classId = c.module.find('@') == std::string::npos ? "" : c.module.substr(c.module.find('@') + 1);
        std::vector<std::string> args = {"params", path};
        if (!classId.empty())
            args.insert(args.end(), {"--class", classId});
        const ProcessResult params = runCli(args);
        ASSERT_EQ(params.exitCode, 0) << params.err;
        EXPECT_EQ(params.out.find("Forged"), std::string::npos) << params.out;
        EXPECT_EQ(params.out.find(TNPK_CHATTY_TEXT), std::string::npos) << params.out;
        for (const std::string& row : splitLines(params.out))
            EXPECT_NE(row.find('\t'), std::string::npos) << row;
    }
    // "--out /dev/stdout" still means the real standard output.
    const ProcessResult named = runCli({"measure", bundle("tnpk-forge"), "--page", "frequency", "--out", "/dev/stdout"});
    ASSERT_EQ(named.exitCode, 0) << named.err;
    EXPECT_EQ(named.out.rfind("# Page: Frequency | ", 0), 0u) << named.out.substr(0, 300);
    EXPECT_EQ(named.err.find("plot,series,x,y"), std::string::npos);
}

// A plug-in that accepts only its own layout of four channels, as plug-ins built with a framework often
// do, and crashes when processed without an accepted arrangement: offered its own arrangement back after
// refusing stereo and mono, it accepts and is measured on its four channels. One that accepts no layout
// at all, not even its own, is refused with a message and never processed.
TEST(MeasureCommand, APlugInWithAChannelLayoutOfItsOwnIsMeasuredOnIt)
{
    const ProcessResult four =
        runCli({"measure", bundle("tnpk-quirks") + "@" TNPK_UID_FOUR_CHANNELS_TEXT, "--page", "frequency"});
    ASSERT_EQ(four.exitCode, 0) << four.err;
    EXPECT_TRUE(hasRow(four.out, "# DUT: TNPK Four Channels"));
    EXPECT_TRUE(hasRow(four.out, "# Channels: 4 in / 4 out"));
    const std::vector<double> values = magnitudes(four.out);
    ASSERT_GT(values.size(), 1000u);
    for (double v : values)
        ASSERT_NEAR(v, 0.0, 1e-6); // unity gain

    const ProcessResult refused =
        runCli({"measure", bundle("tnpk-quirks") + "@" TNPK_UID_REFUSES_LAYOUTS_TEXT, "--page", "frequency"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err, "Could not load " + bundle("tnpk-quirks") + "@" TNPK_UID_REFUSES_LAYOUTS_TEXT +
                               ": Plugin accepts no channel layout, not even its own\n");
    EXPECT_EQ(refused.out, "");
}

namespace {

// measure with the fault module misbehaving in one call, under a time-out that kills a command that
// would never end.
ProcessResult measureWithFault(const std::string& call, const std::string& kind)
{
    return kelvane_test::runProcess("/usr/bin/timeout",
                                    {"-s", "KILL", "120", kelvane_test::binPath("pluginkelvane-cli"), "measure",
                                     bundle("tnpk-fault"), "--page", "frequency"},
                                    {}, {std::string(TNPK_FAULT_CALL_ENV) + "=" + call,
                                         std::string(TNPK_FAULT_KIND_ENV) + "=" + kind});
}

} // namespace

// A plug-in that never returns from a call other than process() is given up as process() is: the
// command names the plug-in and the call on standard error and ends with exit code 1. Before the report
// is written the limit is that of such calls (30 s) and nothing is written; once the report is out,
// teardown gets 5 s and the report stays whole. The cases run side by side (each waits for its limit).
TEST(MeasureCommand, AHangInAnyCallIntoAPluginEndsTheCommandWithAMessage)
{
    struct Case {
        const char* call;
        const char* named; // how the message names the plug-in; empty: "TNPK Fault"
        bool afterReport;
    };
    const std::string path = bundle("tnpk-fault");
    const std::vector<Case> cases = {
        {"ModuleEntry", "path", false},     {"GetPluginFactory", "path", false}, {"createInstance", "", false},
        {"initialize", "", false},          {"setupProcessing", "", false},      {"setActive(1)", "", false},
        {"setProcessing(1)", "", false},    {"getLatencySamples", "", false},    {"setProcessing(0)", "", false},
        {"setActive(0)", "", false},        {"terminate", "", true},             {"ModuleExit", "", true},
    };
    std::vector<std::future<ProcessResult>> runs;
    for (const Case& c : cases)
        runs.push_back(std::async(std::launch::async, [&c] { return measureWithFault(c.call, "hang"); }));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.call);
        const ProcessResult r = runs[i].get();
        std::string call = c.call;
        call = call.substr(0, call.find('('));
        const std::string name = std::string(c.named) == "path" ? path : "TNPK Fault";
        EXPECT_EQ(r.exitCode, 1) << r.err;
        if (c.afterReport) {
            EXPECT_EQ(r.err.substr(r.err.rfind("Error: ")),
                      "Error: " + name + " did not return from " + call + " within 5 s; the report was written\n");
            ASSERT_FALSE(r.out.empty());
            EXPECT_EQ(r.out.back(), '\n');
            EXPECT_FALSE(magnitudes(r.out).empty());
        } else {
            EXPECT_EQ(r.err, "Error: " + name + " did not return from " + call + " within 30 s; measurement abandoned\n");
            EXPECT_EQ(r.out, "");
        }
    }
}

// A plug-in that calls exit(0) while it is measured ends the command with a message and exit code 1,
// never with exit code 0 and an empty or partial report.
TEST(MeasureCommand, APluginEndingTheProgramDuringAMeasurementIsAFailureWithAMessage)
{
    for (const char* call : {"initialize", "setActive(1)", "getLatencySamples", "process"}) {
        SCOPED_TRACE(call);
        const ProcessResult r = measureWithFault(call, "exit");
        std::string name = call;
        name = name.substr(0, name.find('('));
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, "Error: TNPK Fault ended the program during " + name + "; measurement abandoned\n");
        EXPECT_EQ(r.out, "");
    }
}
