// Seconds of audio analysed per second of processor time for every page, at the default measurement
// configuration, on the unity and the reverb test processors. The processor time is that of the whole
// process, so analysis spread over helper threads counts in full.

#include "bench/CountingFixture.h"
#include "engine/Chain.h"
#include "platform/MemoryReuse.h"
#include "report/PageBuilder.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <ctime>

namespace {

double processSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// range(0): page kind, range(1): fixture kind.
void BM_Page(benchmark::State& state)
{
    const auto kind = static_cast<tarnel::PageKind>(state.range(0));
    CountingFixture device(static_cast<tarnel::FixtureKind>(state.range(1)));
    tarnel::Chain chain;
    chain.addStage(&device, "device", false);
    const tarnel::MeasurementConfig config;
    const double start = processSeconds();
    for (auto _ : state)
        benchmark::DoNotOptimize(tarnel::measurePage(kind, chain, config, {}));
    const double cpu = processSeconds() - start;
    const double audioSeconds = static_cast<double>(device.samples) / config.sampleRate;
    state.counters["audio_s_per_run"] = benchmark::Counter(audioSeconds, benchmark::Counter::kAvgIterations);
    state.counters["audio_s_per_cpu_s"] = benchmark::Counter(cpu > 0.0 ? audioSeconds / cpu : 0.0);
}

void pages(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"page", "fixture"});
    for (tarnel::FixtureKind fixture : {tarnel::FixtureKind::Unity, tarnel::FixtureKind::Reverb})
        for (int page = 0; page <= 6; ++page)
            b->Args({page, static_cast<std::int64_t>(fixture)});
}
BENCHMARK(BM_Page)->Apply(pages)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// The programs keep freed memory for reuse from the start; so does this one.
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
