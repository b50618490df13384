// Opening and closing a VST3 plug-in: module load, component and controller creation,
// bus configuration, then teardown and unload.

#include "host/vst3/Vst3Plugin.h"

#include <benchmark/benchmark.h>

#include <string>

// Each iteration opens the gain test plug-in and destroys it when the pointer leaves scope, so the
// time covers both opening and closing.
static void BM_OpenCloseStereoGain(benchmark::State& state)
{
    tarnel::host::PluginEntry entry;
    entry.modulePath = std::string(KELVANE_TEST_PLUGIN_DIR) + "/tnpk-gain.vst3";
    for (auto _ : state) {
        std::string error;
        auto plugin = tarnel::host::openVst3Plugin(entry, error, {});
        // A failed open marks the benchmark as skipped and leaves the loop.
        if (!plugin) {
            state.SkipWithError(error.c_str());
            break;
        }
        benchmark::DoNotOptimize(plugin.get());
    }
}
BENCHMARK(BM_OpenCloseStereoGain)->Unit(benchmark::kMicrosecond);

// The plug-in is opened once, before timing; only stereo processing of range(0)-sample blocks at
// 48 kHz is timed.
static void BM_ProcessStereoGainBlock(benchmark::State& state)
{
    tarnel::host::PluginEntry entry;
    entry.modulePath = std::string(KELVANE_TEST_PLUGIN_DIR) + "/tnpk-gain.vst3";
    std::string error;
    auto plugin = tarnel::host::openVst3Plugin(entry, error, {});
    if (!plugin) {
        state.SkipWithError(error.c_str());
        return;
    }
    const auto blockSize = static_cast<std::uint64_t>(state.range(0));
    plugin->prepare(48000, blockSize);
    // The channels are filled with constants, 0.25 and -0.25, and the same buffers are passed on
    // every iteration.
    std::vector<double> left(blockSize, 0.25), right(blockSize, -0.25);
    for (auto _ : state) {
        plugin->processStereo(left.data(), right.data(), blockSize);
        benchmark::DoNotOptimize(left.data());
    }
    // Items are sample frames, iterations times the block size, so the report shows frames per
    // second.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(blockSize));
}
// Runs twice, with blocks of 256 and of 4096 samples.
BENCHMARK(BM_ProcessStereoGainBlock)->Arg(256)->Arg(4096);

BENCHMARK_MAIN();
