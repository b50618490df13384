// What bringing the device to rest before every capture costs a page: the time of each page on every
// built-in test processor (a one-stage chain, as the reference command measures), and on a stereo
// device that resets on prepare and costs about as much per sample as a light plug-in (the stereo
// page with both channels and the crosstalk, as the application measures a plug-in; Pre-Test mono), on
// the built-in reverb made to keep its tail across preparations, as many plug-in reverbs do, and on a
// reverb of 7 s of the bench's own and on a sparse single-precision convolution reverb, each once clearing
// its lines when prepared and once keeping them.
// BM_RestPagePeak adds what one page holds at its most, each page measured once in a process of its
// own. The file builds unchanged against earlier trees, so the same figures can be taken side by side.

#include "bench/CountingFixture.h"
#include "engine/Chain.h"
#include "report/PageBuilder.h"
#include "report/StereoPage.h"

#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

namespace {

// A stereo device that resets on prepare: 32 one-pole low-passes per channel at 20 kHz in series.
// Counts the samples it processed (a stereo pair counts once).
class ResettingStereoDevice : public tarnel::Processor {
public:
    static constexpr int stages = 32;
    std::array<double, stages> left{}, right{};
    double b = 0.0;
    std::uint64_t samples = 0;
    std::uint64_t latencySamples() override { return 0; }
    void prepare(double sampleRate, std::uint64_t) override
    {
        left.fill(0.0);
        right.fill(0.0);
        b = std::exp(-2.0 * 3.141592653589793 * 20000.0 / sampleRate);
    }
    void processMono(double* block, std::uint64_t n) override
    {
        samples += n;
        run(block, left, n);
    }
    std::int32_t channelCount() override { return 2; }
    void processStereo(double* l, double* r, std::uint64_t n) override
    {
        samples += n;
        run(l, left, n);
        run(r, right, n);
    }

private:
    void run(double* x, std::array<double, stages>& state, std::uint64_t n) const
    {
        for (std::uint64_t i = 0; i < n; ++i) {
            double v = x[i];
            for (double& s : state) {
                s = (1.0 - b) * v + b * s;
                v = s;
            }
            x[i] = v;
        }
    }
};

// The built-in reverb as a plug-in that keeps its tail when prepared again: only its first preparation
// clears it. Counts the samples it processed.
class KeepingReverb : public CountingFixture {
public:
    KeepingReverb() : CountingFixture(tarnel::FixtureKind::Reverb) {}
    bool prepared = false;
    void prepare(double sampleRate, std::uint64_t blockSize) override
    {
        if (!prepared)
            inner.prepare(sampleRate, blockSize);
        prepared = true;
    }
};

// A built-in processor returning single-precision samples, as a plug-in processing 32-bit samples does.
class SingleFixture : public CountingFixture {
public:
    explicit SingleFixture(tarnel::FixtureKind kind) : CountingFixture(kind) {}
    void processMono(double* block, std::uint64_t n) override
    {
        CountingFixture::processMono(block, n);
        for (std::uint64_t i = 0; i < n; ++i)
            block[i] = static_cast<double>(static_cast<float>(block[i]));
    }
};

// A reverb of 7 s: four feedback combs in parallel (delays of 1422 to 1617 samples, each fed back so that
// it falls 60 dB in 7 s), their sum a dense echo pattern under one decay, so the Impulse page captures it
// for as long as the reverb capture allows. With keepTail only its first preparation clears its lines, as
// many plug-in reverbs keep theirs. Counts the samples it processed.
class LongReverb : public tarnel::Processor {
public:
    explicit LongReverb(bool keepTail) : keepTail_(keepTail) {}
    std::uint64_t samples = 0;
    std::uint64_t latencySamples() override { return 0; }
    void prepare(double sampleRate, std::uint64_t) override
    {
        if (keepTail_ && !lines_[0].empty())
            return;
        const std::size_t delays[4] = {1557, 1617, 1491, 1422};
        for (std::size_t c = 0; c < 4; ++c) {
            lines_[c].assign(delays[c], 0.0);
            positions_[c] = 0;
            feedback_[c] = std::pow(10.0, -3.0 * static_cast<double>(delays[c]) / (7.0 * sampleRate));
        }
    }
    void processMono(double* block, std::uint64_t n) override
    {
        samples += n;
        for (std::uint64_t i = 0; i < n; ++i) {
            double sum = 0.0;
            for (std::size_t c = 0; c < 4; ++c) {
                std::vector<double>& line = lines_[c];
                std::size_t& pos = positions_[c];
                const double delayed = line[pos];
                line[pos] = block[i] + feedback_[c] * delayed;
                pos = pos + 1 == line.size() ? 0 : pos + 1;
                sum += delayed;
            }
            block[i] = 0.25 * sum;
        }
    }
    std::int32_t channelCount() override { return 1; }
    void processStereo(double* left, double*, std::uint64_t n) override { processMono(left, n); }

private:
    bool keepTail_;
    std::array<std::vector<double>, 4> lines_;
    std::array<std::size_t, 4> positions_{};
    std::array<double, 4> feedback_{};
};

// A convolution reverb as such plug-ins build it, sparse: a tap every 5 ms or so over 1.2 s, falling 60 dB
// over that time, each of random sign, computed and returned in single precision. With keepTail only its
// first preparation clears its history. Counts the samples it processed.
class SparseConvolution : public tarnel::Processor {
public:
    explicit SparseConvolution(bool keepTail) : keepTail_(keepTail)
    {
        const double fs = 48000.0;
        taps_.emplace_back(0, 1.0f);
        std::uint32_t state = 12345u;
        const auto next = [&state] {
            state = state * 1664525u + 1013904223u;
            return state >> 8;
        };
        const std::size_t stretch = 240;
        for (std::size_t start = 480; start + stretch <= static_cast<std::size_t>(1.2 * fs); start += stretch) {
            const std::size_t at = start + next() % stretch;
            const double decay = std::pow(10.0, -3.0 * static_cast<double>(at) / (1.2 * fs));
            taps_.emplace_back(at, static_cast<float>((next() % 2 == 0 ? 0.5 : -0.5) * decay));
        }
        size_ = taps_.back().first + 1;
        history_.assign(2 * size_, 0.0f);
    }
    std::uint64_t samples = 0;
    std::uint64_t latencySamples() override { return 0; }
    void prepare(double, std::uint64_t) override
    {
        if (keepTail_ && prepared_)
            return;
        std::fill(history_.begin(), history_.end(), 0.0f);
        position_ = size_;
        prepared_ = true;
    }
    void processMono(double* block, std::uint64_t n) override
    {
        samples += n;
        // The history is kept twice over, so that every tap reads position - at without wrapping.
        for (std::uint64_t i = 0; i < n; ++i) {
            history_[position_] = history_[position_ - size_] = static_cast<float>(block[i]);
            float sum = 0.0f;
            for (const auto& [at, gain] : taps_)
                sum += gain * history_[position_ - at];
            block[i] = static_cast<double>(sum);
            position_ = position_ + 1 == 2 * size_ ? size_ : position_ + 1;
        }
    }
    std::int32_t channelCount() override { return 1; }
    void processStereo(double* left, double*, std::uint64_t n) override { processMono(left, n); }

private:
    bool keepTail_;
    bool prepared_ = false;
    std::vector<std::pair<std::size_t, float>> taps_;
    std::vector<float> history_;
    std::size_t size_ = 0;
    std::size_t position_ = 0; // in [size_, 2 size_)
};

// One page of device `device` (see BM_RestPage), measured once; returns the samples the device processed.
std::uint64_t measureOnce(tarnel::PageKind kind, std::int64_t device, const tarnel::MeasurementConfig& config)
{
    const auto oneStage = [&](tarnel::Processor& processor) {
        tarnel::Chain chain;
        chain.addStage(&processor, "device", false);
        benchmark::DoNotOptimize(tarnel::measurePage(kind, chain, config, {}));
    };
    if (device == 7) {
        ResettingStereoDevice stereo;
        if (kind == tarnel::PageKind::PreTest)
            benchmark::DoNotOptimize(tarnel::measurePage(kind, stereo, config, {}));
        else
            benchmark::DoNotOptimize(tarnel::measureStereoPage(kind, stereo, config, {}, "Stereo."));
        return stereo.samples;
    }
    if (device == 8) {
        KeepingReverb reverb;
        oneStage(reverb);
        return reverb.samples;
    }
    if (device == 9 || device == 10) {
        SingleFixture single(device == 9 ? tarnel::FixtureKind::Lowpass : tarnel::FixtureKind::Reverb);
        oneStage(single);
        return single.samples;
    }
    if (device == 11 || device == 12) {
        LongReverb reverb(device == 12);
        oneStage(reverb);
        return reverb.samples;
    }
    if (device == 13 || device == 14) {
        SparseConvolution reverb(device == 14);
        oneStage(reverb);
        return reverb.samples;
    }
    CountingFixture fixture(static_cast<tarnel::FixtureKind>(device));
    oneStage(fixture);
    return fixture.samples;
}

// range(0): page kind; range(1): 0..6 a built-in processor (FixtureKind), 7 the resetting stereo device,
// 8 the reverb that keeps its tail, 9 the low-pass and 10 the reverb returning single precision, 11 the
// 7 s reverb and 12 the one that keeps its tail, 13 the sparse convolution reverb and 14 the one that keeps
// its tail. A fresh device for every page, so that no page
// starts with the tail of the one before.
void BM_RestPage(benchmark::State& state)
{
    const auto kind = static_cast<tarnel::PageKind>(state.range(0));
    const tarnel::MeasurementConfig config;
    std::uint64_t samples = 0;
    for (auto _ : state)
        samples += measureOnce(kind, state.range(1), config);
    state.counters["audio_s"] = benchmark::Counter(static_cast<double>(samples) / config.sampleRate,
                                                   benchmark::Counter::kAvgIterations);
}

void pages(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"page", "device"});
    for (std::int64_t device : {0, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14})
        for (int page = 0; page <= 6; ++page)
            b->Args({page, device});
}
BENCHMARK(BM_RestPage)->Apply(pages)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);

// A line of /proc/self/status in kB ("VmRSS", "VmHWM"); 0 when it cannot be read.
double statusKilobytes(const char* key)
{
    double value = 0.0;
    if (std::FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        const std::size_t length = std::strlen(key);
        while (std::fgets(line, sizeof line, f))
            if (std::strncmp(line, key, length) == 0 && line[length] == ':')
                value = std::atof(line + length + 1);
        std::fclose(f);
    }
    return value;
}

// What one page takes at its most (page_MB: the high-water mark of resident memory above what the process
// held before, measured in a child process of its own, so no earlier page's memory hides it) and the audio
// it played (audio_s). The page is measured once, outside the timing.
void BM_RestPagePeak(benchmark::State& state)
{
    const auto kind = static_cast<tarnel::PageKind>(state.range(0));
    const std::int64_t device = state.range(1);
    double figures[2] = {-1.0, -1.0};
    for (auto _ : state) {
        int fds[2];
        if (pipe(fds) != 0) {
            state.SkipWithError("pipe failed");
            return;
        }
        const pid_t child = fork();
        if (child == 0) {
            close(fds[0]);
            const double before = statusKilobytes("VmRSS");
            const tarnel::MeasurementConfig config;
            const std::uint64_t samples = measureOnce(kind, device, config);
            const double result[2] = {(statusKilobytes("VmHWM") - before) / 1024.0,
                                      static_cast<double>(samples) / config.sampleRate};
            const ssize_t written = write(fds[1], result, sizeof result);
            _exit(written == static_cast<ssize_t>(sizeof result) ? 0 : 1);
        }
        close(fds[1]);
        const ssize_t got = child > 0 ? read(fds[0], figures, sizeof figures) : -1;
        close(fds[0]);
        if (child > 0)
            waitpid(child, nullptr, 0);
        if (got != static_cast<ssize_t>(sizeof figures)) {
            state.SkipWithError("the page's process failed");
            return;
        }
    }
    state.counters["page_MB"] = figures[0];
    state.counters["audio_s"] = figures[1];
}

void peakPages(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"page", "device"});
    for (std::int64_t device : {0, 6, 8, 11, 12})
        for (int page = 0; page <= 6; ++page)
            b->Args({page, device});
}
BENCHMARK(BM_RestPagePeak)->Apply(peakPages)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
