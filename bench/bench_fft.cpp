// Times the engine's radix-2 transform against FFTW (when present) at sizes the probes use.

#include "engine/Fft.h"

#include <benchmark/benchmark.h>

#include <complex>
#include <cstdint>
#include <vector>

#ifdef KELVANE_HAVE_FFTW
#include <fftw3.h>
#endif

namespace {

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

void BM_TarnelFft(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    const auto source = testData(n);
    auto data = source;
    for (auto _ : state) {
        state.PauseTiming();
        data = source;
        state.ResumeTiming();
        tarnel::fftInPlace(data, false);
        benchmark::DoNotOptimize(data.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(n));
}
BENCHMARK(BM_TarnelFft)->Arg(4096)->Arg(32768)->Arg(1048576)->Unit(benchmark::kMicrosecond);

#ifdef KELVANE_HAVE_FFTW
void BM_Fftw(benchmark::State& state)
{
    const auto n = static_cast<int>(state.range(0));
    const auto source = testData(static_cast<std::size_t>(n));
    auto* in = fftw_alloc_complex(static_cast<std::size_t>(n));
    // In place, like the engine's transform; the plan is made once, outside the timing.
    fftw_plan plan = fftw_plan_dft_1d(n, in, in, FFTW_FORWARD, FFTW_ESTIMATE);
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < n; ++i) {
            in[i][0] = source[static_cast<std::size_t>(i)].real();
            in[i][1] = source[static_cast<std::size_t>(i)].imag();
        }
        state.ResumeTiming();
        fftw_execute(plan);
        benchmark::DoNotOptimize(in);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * n);
    fftw_destroy_plan(plan);
    fftw_free(in);
}
BENCHMARK(BM_Fftw)->Arg(4096)->Arg(32768)->Arg(1048576)->Unit(benchmark::kMicrosecond);
#endif

} // namespace

BENCHMARK_MAIN();
