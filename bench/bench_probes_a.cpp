// Harmonics, dynamics, level-curve and pre-test probes on the built-in test processors at the default
// measurement configuration: wall time per run and seconds of audio processed per second.

#include "fixtures/Fixture.h"
#include "engine/probes/DynamicsProbe.h"
#include "engine/probes/HarmonicsProbe.h"
#include "engine/probes/PreTestProbe.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

// Forwards to a fixture and counts the samples it processes.
class Counting : public tarnel::Processor {
public:
    // Wraps one built-in fixture of the given kind, and the probe sees only this wrapper. Latency,
    // prepare and audio are passed on to the fixture unchanged.
    explicit Counting(tarnel::FixtureKind kind) : inner(kind) {}
    tarnel::Fixture inner;
    // Total samples over every iteration; a stereo call of n frames adds n, not 2n.
    std::uint64_t samples = 0;
    std::uint64_t latencySamples() override { return inner.latencySamples(); }
    void prepare(double sampleRate, std::uint64_t blockSize) override { inner.prepare(sampleRate, blockSize); }
    void processMono(double* block, std::uint64_t n) override
    {
        samples += n;
        inner.processMono(block, n);
    }
    // Reports one channel whatever the fixture is.
    std::int32_t channelCount() override { return 1; }
    void processStereo(double* left, double* right, std::uint64_t n) override
    {
        samples += n;
        inner.processStereo(left, right, n);
    }
};

// Runs one probe on the fixture chosen by range(0). The count grows across iterations, so
// audio_s_per_run divides the total by the iteration count, and audio_s_per_s divides it by the
// measured time.
template <typename Probe>
void runProbe(benchmark::State& state, Probe probe)
{
    Counting device(static_cast<tarnel::FixtureKind>(state.range(0)));
    const tarnel::MeasurementConfig config;
    for (auto _ : state)
        benchmark::DoNotOptimize(probe(device, config));
    const double audioSeconds = static_cast<double>(device.samples) / config.sampleRate;
    state.counters["audio_s_per_run"] =
        benchmark::Counter(audioSeconds, benchmark::Counter::kAvgIterations);
    state.counters["audio_s_per_s"] = benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate);
}

void harmonics(benchmark::State& state)
{
    runProbe(state, [](tarnel::Processor& p, const tarnel::MeasurementConfig& c) {
        return tarnel::measureHarmonics(p, c, {});
    });
}

void dynamics(benchmark::State& state)
{
    runProbe(state, [](tarnel::Processor& p, const tarnel::MeasurementConfig& c) {
        return tarnel::measureDynamics(p, c, {}, false);
    });
}

void levelCurve(benchmark::State& state)
{
    runProbe(state, [](tarnel::Processor& p, const tarnel::MeasurementConfig& c) {
        return tarnel::measureLevelCurve(p, c, {});
    });
}

void preTest(benchmark::State& state)
{
    runProbe(state, [](tarnel::Processor& p, const tarnel::MeasurementConfig& c) {
        return tarnel::measurePreTest(p, c, {});
    });
}

// Each probe runs once on each of the five fixtures, taking the kind's enum value as its argument,
// timed in milliseconds.
void fixtures(benchmark::internal::Benchmark* b)
{
    b->ArgName("fixture");
    for (tarnel::FixtureKind kind : {tarnel::FixtureKind::Unity, tarnel::FixtureKind::Lowpass,
                                     tarnel::FixtureKind::Saturator, tarnel::FixtureKind::Compressor,
                                     tarnel::FixtureKind::Reverb})
        b->Arg(static_cast<int>(kind));
    b->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(harmonics)->Apply(fixtures);
BENCHMARK(dynamics)->Apply(fixtures);
BENCHMARK(levelCurve)->Apply(fixtures);
BENCHMARK(preTest)->Apply(fixtures);

BENCHMARK_MAIN();
