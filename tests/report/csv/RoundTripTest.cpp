/*
 * Checks that every page kind, measured from a built-in fixture, survives a write to report CSV
 * and a read back in each of five languages. Each test parameter pairs a page kind with the
 * fixture that drives it and a language. The measured page is cached per kind, so one measurement
 * serves all languages. The page is written with a fixed setup table and read back. The test then
 * compares the kind, title, provisional flag and setup keys, and checks every plot that has series
 * point by point within a relative tolerance. Plots without series are expected to be absent from
 * the read-back page.
 */
#include "fixtures/Fixture.h"
#include "report/PageBuilder.h"
#include "report/ReportCsvReader.h"
#include "report/ReportCsvWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>

using namespace tarnel;

namespace {

struct KindCase {
    PageKind kind;
    FixtureKind fixture;
};

// One page per kind, measured once from a built-in processor and kept for all languages.
const Page& measured(const KindCase& c)
{
    // Static cache keyed by the kind's integer value, shared by every test instance. Returned
    // references stay valid because std::map never moves existing nodes on insertion.
    static std::map<int, Page> pages;
    auto it = pages.find(static_cast<int>(c.kind));
    if (it == pages.end()) {
        Fixture fixture(c.fixture);
        MeasurementConfig config;
        // One config serves every kind; only the reverb length is set here.
        config.reverbSeconds = 2.0;
        it = pages.emplace(static_cast<int>(c.kind), measurePage(c.kind, fixture, config, {})).first;
    }
    return it->second;
}

// Relative tolerance of 1e-8 of the larger magnitude. The 1e-300 term lets two zeros compare
// equal. Example: 1000 against 1000.000005 differs by 5e-6, which is within 1e-5, so it passes.
bool closeEnough(double a, double b)
{
    // NaN matches only NaN.
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    // Infinities must match exactly, sign included.
    if (std::isinf(a) || std::isinf(b))
        return a == b;
    return std::fabs(a - b) <= 1e-8 * std::max(std::fabs(a), std::fabs(b)) + 1e-300;
}

} // namespace

class RoundTripTest : public ::testing::TestWithParam<std::tuple<KindCase, Language>> {};

TEST_P(RoundTripTest, EveryPageKindReadsBackInEveryLanguage)
{
    const auto [c, language] = GetParam();
    const Page& page = measured(c);
    std::size_t plotsWithSeries = 0;
    for (const auto& p : page.plots)
        plotsWithSeries += p.series.empty() ? 0u : 1u;
    // Every page kind measured from a built-in processor has curves: a page that lost them is a fault,
    // not a case to leave out.
    ASSERT_GT(plotsWithSeries, 0u) << pageKindName(c.kind) << " page has no curves";

    SetupTable setup = {{"Tool", "TN Plugin Kelvane 1.0.2"}, {"Sample rate", "48000"}, {"Input level", "-18 dBFS"}};
    std::ostringstream out;
    writeReportCsv(out, page, setup, language);
    std::istringstream in(out.str());
    Page back;
    SetupTable backSetup;
    std::string error;
    ASSERT_TRUE(readReportCsv(in, back, &backSetup, error)) << error;

    EXPECT_EQ(back.kind, page.kind);
    EXPECT_EQ(back.title, page.title);
    EXPECT_EQ(back.provisional, page.provisional);
    // The reader may return more setup rows than were written. Only the keys of the written rows
    // are compared, not their values.
    ASSERT_GE(backSetup.size(), setup.size());
    for (std::size_t i = 0; i < setup.size(); ++i)
        EXPECT_EQ(backSetup[i].first, setup[i].first);

    // k indexes the read-back plots and advances only for source plots that have series, so those
    // plots must come back in the same order.
    std::size_t k = 0;
    for (const auto& p : page.plots) {
        if (p.series.empty())
            continue;
        ASSERT_LT(k, back.plots.size());
        const Plot& q = back.plots[k++];
        EXPECT_EQ(q.title, p.title);
        EXPECT_EQ(q.xLabel, p.xLabel);
        EXPECT_EQ(q.yLabel, p.yLabel);
        EXPECT_EQ(q.logX, p.logX) << p.title;
        EXPECT_EQ(q.levelMatch, p.levelMatch) << p.title;
        EXPECT_EQ(q.waterfall, p.waterfall) << p.title;
        ASSERT_EQ(q.series.size(), p.series.size()) << p.title;
        for (std::size_t s = 0; s < p.series.size(); ++s) {
            EXPECT_EQ(q.series[s].name, p.series[s].name);
            ASSERT_EQ(q.series[s].points.size(), p.series[s].points.size());
            for (std::size_t i = 0; i < p.series[s].points.size(); ++i) {
                ASSERT_TRUE(closeEnough(q.series[s].points[i].first, p.series[s].points[i].first));
                ASSERT_TRUE(closeEnough(q.series[s].points[i].second, p.series[s].points[i].second))
                    << p.title << " " << p.series[s].name << " point " << i;
            }
        }
    }
    // No extra plots may appear beyond those with series.
    EXPECT_EQ(k, back.plots.size());
}

INSTANTIATE_TEST_SUITE_P(
    PagesAndLanguages, RoundTripTest,
    ::testing::Combine(::testing::Values(KindCase{PageKind::Frequency, FixtureKind::Lowpass},
                                         KindCase{PageKind::Harmonics, FixtureKind::Saturator},
                                         KindCase{PageKind::Impulse, FixtureKind::Lowpass},
                                         KindCase{PageKind::Dynamics, FixtureKind::Compressor},
                                         KindCase{PageKind::PreTest, FixtureKind::Saturator},
                                         KindCase{PageKind::Reverb, FixtureKind::Reverb},
                                         KindCase{PageKind::Aliasing, FixtureKind::Saturator}),
                       ::testing::Values(Language::English, Language::German, Language::French, Language::Italian,
                                         Language::Spanish)),
    [](const auto& testInfo) {
        // The name is the first three characters of the kind name, "_" and the language code.
        // gtest needs unique names, so the prefixes of the listed kinds must differ.
        return pageKindName(std::get<0>(testInfo.param).kind).substr(0, 3) + std::string("_") +
               languageCode(std::get<1>(testInfo.param));
    });
