// Block rendering throughput: the engine's overhead around a processor that does nothing; and what
// bringing a device to rest before a capture costs.

#include "engine/MeasurementConfig.h"
#include "engine/Processor.h"
#include "engine/Render.h"
#include "engine/RestingProcessor.h"
#include "fixtures/Fixture.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

class UnityProcessor : public tarnel::Processor {
public:
    std::uint64_t latencySamples() override { return 0; }
    void prepare(double, std::uint64_t) override {}
    void processMono(double* block, std::uint64_t) override { benchmark::DoNotOptimize(block); }
    std::int32_t channelCount() override { return 1; }
    void processStereo(double* left, double* right, std::uint64_t) override
    {
        benchmark::DoNotOptimize(left);
        benchmark::DoNotOptimize(right);
    }
};

void BM_RenderBlocksUnity(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    std::vector<double> input(n);
    for (std::size_t i = 0; i < n; ++i)
        input[i] = static_cast<double>(i % 1000) / 1000.0;
    tarnel::MeasurementConfig config;
    config.blockSize = 256;
    UnityProcessor unity;
    unity.prepare(config.sampleRate, config.blockSize);
    for (auto _ : state) {
        auto out = tarnel::renderBlocks(unity, input, config, {});
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(n));
}
// One second and ten seconds of signal at 48 kHz.
BENCHMARK(BM_RenderBlocksUnity)->Arg(48000)->Arg(480000)->Unit(benchmark::kMicrosecond);

void BM_RenderBlocksUnityWithCancel(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    std::vector<double> input(n, 0.25);
    tarnel::MeasurementConfig config;
    config.blockSize = 256;
    UnityProcessor unity;
    bool stop = false;
    for (auto _ : state) {
        auto out = tarnel::renderBlocks(unity, input, config, [&] { return stop; });
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(n));
}
BENCHMARK(BM_RenderBlocksUnityWithCancel)->Arg(480000)->Unit(benchmark::kMicrosecond);

} // namespace

// Preparing the built-in processors as every probe does: bare, and brought to rest (half a second
// of silence at 48 kHz for a device that resets on prepare, as these do).
void BM_PrepareFixture(benchmark::State& state)
{
    tarnel::Fixture device(static_cast<tarnel::FixtureKind>(state.range(0)));
    const tarnel::MeasurementConfig config;
    const bool atRest = state.range(1) != 0;
    for (auto _ : state) {
        if (atRest)
            benchmark::DoNotOptimize(tarnel::prepareAtRest(device, config.sampleRate, config.blockSize, config, {}));
        else
            device.prepare(config.sampleRate, config.blockSize);
    }
}
BENCHMARK(BM_PrepareFixture)
    ->ArgNames({"fixture", "at_rest"})
    ->Args({static_cast<std::int64_t>(tarnel::FixtureKind::Unity), 0})
    ->Args({static_cast<std::int64_t>(tarnel::FixtureKind::Unity), 1})
    ->Args({static_cast<std::int64_t>(tarnel::FixtureKind::Reverb), 0})
    ->Args({static_cast<std::int64_t>(tarnel::FixtureKind::Reverb), 1})
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
