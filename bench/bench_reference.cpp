// Cost of a reference Frequency report: the whole page build plus the CSV, and the CSV alone.
#include "fixtures/Fixture.h"
#include "engine/Chain.h"
#include "report/PageBuilder.h"
#include "report/ReportCsvWriter.h"

#include "KelvaneVersion.h"

#include <benchmark/benchmark.h>

#include <sstream>
#include <string>

namespace {

// The Tool row joins the fixed name with kelvaneVersion, so the CSV's length follows the version
// string.
tarnel::SetupTable setupRows()
{
    return {{"Tool", std::string("TN Plugin Kelvane ") + tarnel::kelvaneVersion},
            {"DUT", "built-in fixture chain: unity (not an external plugin)"},
            {"Sample rate", "48000 Hz"},
            {"Block size", "256"},
            {"Input level", "-18.0 dBFS peak"},
            {"FFT size", "32768"},
            {"Excitation", "mono, identical on every input channel; output channel 1 analysed"}};
}

tarnel::Page unityPage()
{
    tarnel::Fixture unity(tarnel::FixtureKind::Unity);
    tarnel::Chain chain;
    // addStage takes the address of a fixture local to this function, so the page is measured
    // here, before unity is destroyed.
    chain.addStage(&unity, "unity", false);
    return tarnel::measurePage(tarnel::PageKind::Frequency, chain, tarnel::MeasurementConfig(), {});
}

void BM_FrequencyPageAndCsv(benchmark::State& state)
{
    // The rows are built once, outside the timing; only the page build and the CSV are timed.
    const tarnel::SetupTable rows = setupRows();
    for (auto _ : state) {
        // The page is measured again on every iteration, so this figure holds the whole
        // measurement as well as the CSV.
        const tarnel::Page page = unityPage();
        std::ostringstream out;
        tarnel::writeReportCsv(out, page, rows, tarnel::Language::English);
        // Keeping the size alive keeps the writing from being optimised away.
        benchmark::DoNotOptimize(out.str().size());
    }
}
BENCHMARK(BM_FrequencyPageAndCsv)->Unit(benchmark::kMillisecond);

void BM_ReportCsvOnly(benchmark::State& state)
{
    // The page is measured once, before the loop, so only writeReportCsv is timed.
    const tarnel::Page page = unityPage();
    const tarnel::SetupTable rows = setupRows();
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::ostringstream out;
        tarnel::writeReportCsv(out, page, rows, tarnel::Language::English);
        bytes = out.str().size();
        benchmark::DoNotOptimize(bytes);
    }
    // The page and rows never change, so every iteration writes the same number of bytes, and the
    // last size times the iteration count gives the total.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_ReportCsvOnly)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
