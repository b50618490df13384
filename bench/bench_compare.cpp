// What `compare` costs for large report files: both files read, the comparison built and its CSV
// written, as the command does. One benchmark grows the series of one plot (distinct names, four
// points each), the other the plots of a page (one series each, B's plots in the opposite order, so
// no plot finds its partner at its own index). The time per series or plot should stay flat from
// 1,000 to 100,000: the fitted complexity is printed as O(N). Each size is warmed up first, so the
// figures show the work, not the first touch of fresh memory (which the system counts to the process).
#include "platform/MemoryReuse.h"
#include "report/ReportComparison.h"
#include "report/ReportCsvReader.h"
#include "report/ReportCsvWriter.h"

#include <benchmark/benchmark.h>

#include <sstream>
#include <string>

namespace {

tarnel::Series curve(const std::string& name, double offset)
{
    tarnel::Series series;
    series.name = name;
    for (int i = 0; i < 4; ++i)
        series.points.push_back({100.0 * (i + 1), offset + 0.25 * i});
    return series;
}

std::string csvOf(const tarnel::Page& page)
{
    std::ostringstream out;
    tarnel::writeReportCsv(out, page, {{"Tool", "bench"}}, tarnel::Language::English);
    return out.str();
}

// One Frequency page: `plots` plots of `seriesPerPlot` series; the plots in the opposite order when
// reversed.
std::string reportText(int plots, int seriesPerPlot, double offset, bool reversed)
{
    tarnel::Page page;
    page.kind = tarnel::PageKind::Frequency;
    page.title = "Frequency response";
    for (int p = 0; p < plots; ++p) {
        const int index = reversed ? plots - 1 - p : p;
        tarnel::Plot plot("Plot " + std::to_string(index), "Frequency / Hz", "Gain / dB", true);
        for (int s = 0; s < seriesPerPlot; ++s)
            plot.series.push_back(curve("Series " + std::to_string(s), offset));
        page.plots.push_back(std::move(plot));
    }
    return csvOf(page);
}

void compareTexts(benchmark::State& state, const std::string& textA, const std::string& textB)
{
    for (auto _ : state) {
        tarnel::Page a, b;
        tarnel::SetupTable setupA, setupB;
        std::string error;
        std::istringstream inA(textA), inB(textB);
        if (!tarnel::readReportCsv(inA, a, &setupA, error) || !tarnel::readReportCsv(inB, b, &setupB, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        const tarnel::Page result = tarnel::compareReports(a, b, tarnel::CompareOptions());
        const std::string csv = csvOf(result);
        benchmark::DoNotOptimize(csv.data());
    }
    state.SetComplexityN(state.range(0));
}

void BM_CompareSeries(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    compareTexts(state, reportText(1, n, 0.0, false), reportText(1, n, 0.5, false));
}
BENCHMARK(BM_CompareSeries)
    ->Arg(1000)->Arg(3000)->Arg(10000)->Arg(30000)->Arg(100000)
    ->MinWarmUpTime(2.0)
    ->MinTime(2.0)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

void BM_ComparePlots(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    compareTexts(state, reportText(n, 1, 0.0, false), reportText(n, 1, 0.5, true));
}
BENCHMARK(BM_ComparePlots)
    ->Arg(1000)->Arg(3000)->Arg(10000)->Arg(30000)->Arg(100000)
    ->MinWarmUpTime(2.0)
    ->MinTime(2.0)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

} // namespace

// As the command-line program does: freed memory is kept for the next allocations.
int main(int argc, char** argv)
{
    tarnel::platform::reuseFreedMemory();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
