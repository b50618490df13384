// Times the engine's radix-2 transform against FFTW (when present) at sizes the probes use.
//
// Only the transforms are timed, in place, on data that stays in place: each iteration runs a forward
// and an inverse transform and then scales the data back by 1/N (exact, N is a power of two) outside
// the timed part, so the values neither grow nor decay. With FFTW the two libraries take turns within
// every iteration, so a machine whose speed drifts slows both alike; the "ratio" counter is the
// engine's time over FFTW_ESTIMATE's.

#include "engine/Fft.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <complex>
#include <cstdint>
#include <vector>

#ifdef KELVANE_HAVE_FFTW
#include <fftw3.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;

std::vector<std::complex<double>> testData(std::size_t n)
{
    std::vector<std::complex<double>> v(n);
    std::uint32_t s = 1;
    for (auto& x : v) {
        s = s * 1664525u + 1013904223u;
        x = {static_cast<double>(s >> 8) / 8388608.0 - 1.0, 0.0};
    }
    return v;
}

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Forward and inverse transform of the engine, timed; then the data is scaled back outside the timing.
double timeEnginePair(std::vector<std::complex<double>>& data)
{
    const auto start = Clock::now();
    tarnel::fftInPlace(data, false);
    tarnel::fftInPlace(data, true);
    const double seconds = secondsSince(start);
    benchmark::DoNotOptimize(data.data());
    benchmark::ClobberMemory();
    const double scale = 1.0 / static_cast<double>(data.size());
    for (auto& x : data)
        x *= scale;
    return seconds;
}

void BM_TarnelFft(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    auto data = testData(n);
    double seconds = 0.0;
    for (auto _ : state) {
        const double t = timeEnginePair(data);
        seconds += t;
        state.SetIterationTime(t / 2.0);
    }
    state.counters["us_per_transform"] =
        benchmark::Counter(1e6 * seconds / (2.0 * static_cast<double>(state.iterations())));
}
BENCHMARK(BM_TarnelFft)->Arg(4096)->Arg(32768)->Arg(1048576)->UseManualTime()->Unit(benchmark::kMicrosecond);

#ifdef KELVANE_HAVE_FFTW
// Both transforms in turn within each iteration: the engine's forward and inverse, then FFTW's.
void BM_FftVsFftw(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    auto data = testData(n);
    auto* in = fftw_alloc_complex(n);
    // In place, like the engine's transform; the plans are made once, outside the timing.
    fftw_plan forward = fftw_plan_dft_1d(static_cast<int>(n), in, in, FFTW_FORWARD, FFTW_ESTIMATE);
    fftw_plan backward = fftw_plan_dft_1d(static_cast<int>(n), in, in, FFTW_BACKWARD, FFTW_ESTIMATE);
    for (std::size_t i = 0; i < n; ++i) {
        in[i][0] = data[i].real();
        in[i][1] = data[i].imag();
    }
    const double scale = 1.0 / static_cast<double>(n);
    double engineSeconds = 0.0, fftwSeconds = 0.0;
    for (auto _ : state) {
        const double e = timeEnginePair(data);
        const auto start = Clock::now();
        fftw_execute(forward);
        fftw_execute(backward);
        const double f = secondsSince(start);
        benchmark::DoNotOptimize(in);
        benchmark::ClobberMemory();
        for (std::size_t i = 0; i < n; ++i) {
            in[i][0] *= scale;
            in[i][1] *= scale;
        }
        engineSeconds += e;
        fftwSeconds += f;
        state.SetIterationTime(e + f);
    }
    const double transforms = 2.0 * static_cast<double>(state.iterations());
    state.counters["engine_us"] = benchmark::Counter(1e6 * engineSeconds / transforms);
    state.counters["fftw_us"] = benchmark::Counter(1e6 * fftwSeconds / transforms);
    state.counters["ratio"] = benchmark::Counter(fftwSeconds > 0.0 ? engineSeconds / fftwSeconds : 0.0);
    fftw_destroy_plan(forward);
    fftw_destroy_plan(backward);
    fftw_free(in);
}
BENCHMARK(BM_FftVsFftw)->Arg(4096)->Arg(32768)->Arg(1048576)->UseManualTime()->Unit(benchmark::kMicrosecond);
#endif

} // namespace

BENCHMARK_MAIN();
