#include "engine/probes/StepMemory.h"

#include "engine/Render.h"
#include "engine/RestingProcessor.h"
#include "engine/probes/DynamicsProbe.h"
#include "engine/probes/ProbeSupport.h"
#include "engine/probes/ToneMemory.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace tarnel {

namespace {

// What is left of a response that plays on may move a test's quiet windows by at most this part of them
// (0.009 dB): far less than the attack and release plots show.
constexpr double stillWithin = 1e-3;
// A tone where the response's sum lies this far below its largest (60 dB) is not waited for.
constexpr double toneFloor = 1e-3;
// The response must shrink at least by this factor from stretch to stretch for the rest to be bounded, and
// is given up after this many stretches in a row that do not.
constexpr double slowestDecay = 0.9;
constexpr int slowStretches = 3;
// The response's running sums are kept at every this many samples.
constexpr std::size_t sumsStride = 1024;

// e^(-2 pi i q / period) for q < period.
std::vector<std::complex<double>> phasors(std::uint64_t period)
{
    std::vector<std::complex<double>> w(static_cast<std::size_t>(period));
    for (std::size_t q = 0; q < w.size(); ++q)
        w[q] = std::polar(1.0, -2.0 * std::numbers::pi * static_cast<double>(q) / static_cast<double>(period));
    return w;
}

// The response's running sums at a tone of `cycles` in `period` (see StepMemory::sums): entry m holds the
// sum over t < m sumsStride, the last one the sum over the whole response.
const std::vector<std::complex<double>>& sumsAt(StepMemory& memory, std::uint64_t cycles, std::uint64_t period,
                                                const std::vector<std::complex<double>>& w)
{
    const auto key = std::make_pair(cycles, period);
    const auto found = memory.sums.find(key);
    if (found != memory.sums.end())
        return found->second;
    const std::vector<double>& h = memory.response;
    std::vector<std::complex<double>> sums((h.size() + sumsStride - 1) / sumsStride + 1);
    std::complex<double> sum = 0.0;
    PhaseIndex q(cycles, 0, period);
    for (std::size_t t = 0; t < h.size(); ++t, q.up()) {
        if (t % sumsStride == 0)
            sums[t / sumsStride] = sum;
        sum += h[t] * w[*q];
    }
    sums.back() = sum;
    return memory.sums.emplace(key, std::move(sums)).first->second;
}

// Adds `scale` times the response's sum over t < v, for v = first, first + 1, ... (one per element of
// `into`), to `into`: the sum over the whole response from v = response.size() on, nothing for v <= 0.
void addRunningSums(StepMemory& memory, std::uint64_t cycles, std::uint64_t period,
                    const std::vector<std::complex<double>>& w, long long first, double scale,
                    std::vector<std::complex<double>>& into)
{
    const std::vector<double>& h = memory.response;
    const std::vector<std::complex<double>>& sums = sumsAt(memory, cycles, period, w);
    std::size_t i = 0;
    if (first < 0)
        i = static_cast<std::size_t>(std::min<long long>(-first, static_cast<long long>(into.size())));
    if (i >= into.size())
        return;
    const auto v = static_cast<std::size_t>(first + static_cast<long long>(i));
    if (v >= h.size()) {
        for (; i < into.size(); ++i)
            into[i] += scale * sums.back();
        return;
    }
    // From the nearest kept sum at or below v, on sample by sample.
    std::size_t t = v / sumsStride * sumsStride;
    std::complex<double> sum = sums[v / sumsStride];
    PhaseIndex q(cycles, t, period);
    for (; t < v; ++t, q.up())
        sum += h[t] * w[*q];
    for (; i < into.size() && t < h.size(); ++i, ++t, q.up()) {
        into[i] += scale * sum;
        sum += h[t] * w[*q];
    }
    for (; i < into.size(); ++i)
        into[i] += scale * sum;
}

// Renders `length` samples of silence (whole blocks) and appends them to `raw`.
void renderSilenceOnto(Processor& processor, const MeasurementConfig& config, const CancelCheck& cancel,
                       std::size_t length, std::vector<double>& raw)
{
    const std::vector<double> out =
        renderBlocks(processor, std::vector<double>(wholeBlocks(length, config), 0.0), config, cancel);
    raw.insert(raw.end(), out.begin(), out.end());
}

} // namespace

std::vector<double> predictedOutput(StepMemory& memory, const PlayedSignal& signal, std::size_t from,
                                    std::size_t length)
{
    std::vector<double> out(length, 0.0);
    const std::vector<double>& h = memory.response;
    if (signal.pieces.empty() || h.empty())
        return out;
    if (signal.cycles == 0) {
        // An impulse: its response, from `from` on.
        const double a = signal.pieces.front().second;
        for (std::size_t i = 0; i < length; ++i) {
            const std::size_t t = from + i;
            if (t >= signal.from && t - signal.from < h.size())
                out[i] = a * h[t - signal.from];
        }
        return out;
    }
    // With u = t - from of the signal: the output is Im(e^(i w u) sum over pieces of a (C(u - s) - C(u - e))),
    // C(v) the response's sum over t <= v of h[t] e^(-i w t), s and e a piece's start and end.
    const std::uint64_t cycles = signal.cycles;
    const std::uint64_t period = signal.period;
    const std::vector<std::complex<double>> w = phasors(period);
    std::vector<std::complex<double>> sum(length, 0.0);
    const auto u0 = static_cast<long long>(from) - static_cast<long long>(signal.from);
    const auto end = static_cast<long long>(signal.to - signal.from);
    for (std::size_t p = 0; p < signal.pieces.size(); ++p) {
        const auto s = static_cast<long long>(signal.pieces[p].first);
        const auto e = p + 1 < signal.pieces.size() ? static_cast<long long>(signal.pieces[p + 1].first) : end;
        const double a = signal.pieces[p].second;
        // C(u - s) is the sum over t < u - s + 1.
        addRunningSums(memory, cycles, period, w, u0 - s + 1, a, sum);
        addRunningSums(memory, cycles, period, w, u0 - e + 1, -a, sum);
    }
    const std::size_t first = u0 < 0 ? static_cast<std::size_t>(std::min<long long>(-u0, static_cast<long long>(length))) : 0;
    PhaseIndex q(cycles, static_cast<std::uint64_t>(u0 + static_cast<long long>(first)), period);
    for (std::size_t i = first; i < length; ++i, q.up())
        out[i] = (std::conj(w[*q]) * sum[i]).imag();
    return out;
}

std::vector<double> stillPlaying(StepMemory& memory, std::size_t from, std::size_t length)
{
    std::vector<double> still(length, 0.0);
    for (const PlayedSignal& signal : memory.played) {
        const std::vector<double> part = predictedOutput(memory, signal, from, length);
        for (std::size_t i = 0; i < length; ++i)
            still[i] += part[i];
    }
    return still;
}

void openStepMemory(Processor& processor, const MeasurementConfig& config, const CancelCheck& cancel,
                    StepMemory& memory, const std::function<std::size_t(std::uint64_t latency)>& spanOf,
                    const std::vector<std::pair<std::uint64_t, std::uint64_t>>& tones, double loudest)
{
    memory = StepMemory{};
    memory.opened = true;
    memory.state = StepMemory::State::Unusable;
    const double fs = config.sampleRate;
    if (playsThroughHardware(processor))
        return;
    processor.prepare(fs, config.blockSize);
    if (const auto* resting = dynamic_cast<const RestingProcessor*>(&processor); resting && !resting->lastRestReached())
        return;
    const std::uint64_t latency = processor.latencySamples();
    if (latency > tenSecondsOfSamples(fs))
        return;
    const RestLimits limits = restLimits(config, latency);
    const std::size_t span = spanOf(latency);
    const auto block = static_cast<std::size_t>(std::max<std::uint64_t>(config.blockSize, 1));
    const double amplitude = dbToGain(config.levelDbfs);

    // The impulse and its first block, then a preparation without rest: a device that resets falls silent.
    std::vector<double> input(block, 0.0);
    input[0] = amplitude;
    std::vector<double> raw = renderBlocks(processor, input, config, cancel);
    unrested(processor).prepare(fs, config.blockSize);
    const auto quiet = static_cast<std::size_t>(limits.quietSamples);
    bool keeps = false;
    while (raw.size() < block + quiet && !keeps) {
        const std::size_t from = raw.size();
        renderSilenceOnto(processor, config, cancel, std::min(16 * block, block + quiet - raw.size()), raw);
        keeps = std::any_of(raw.begin() + static_cast<std::ptrdiff_t>(from), raw.end(),
                            [&limits](double v) { return !(std::fabs(v) <= limits.floor); });
    }
    if (!keeps) {
        // Reset, or hardly remembering: captured from rest when a test needs it.
        memory.state = StepMemory::State::Untried;
        return;
    }

    // It keeps its tail: its response goes on as if nothing had happened. It is captured in stretches of n
    // until what is left of it is bounded, as the Pre-Test bounds its response (ToneMemory), here by what
    // moves a test's quiet windows; given up for a response that stops dying away only past the test's span
    // (a reverb's diffusion may first build up).
    const std::size_t n = static_cast<std::size_t>(config.fftSize);
    const std::size_t cap = std::max(wholeBlocks(span, config) + n, static_cast<std::size_t>(samplesOf(responseCapSeconds, fs)));
    const double need = stillWithin * dbToGain(dynamicsQuietLevelDbfs) / loudest;
    // The response's sums at the tones as far as captured; the smallest of those not below toneFloor of the
    // largest.
    std::vector<std::vector<std::complex<double>>> tonePhasors;
    for (const auto& tone : tones)
        tonePhasors.push_back(phasors(tone.second));
    std::vector<std::complex<double>> toneSums(tones.size(), 0.0);
    std::size_t summed = 0;
    const auto smallestToneSum = [&](std::size_t upTo) {
        for (std::size_t j = 0; j < tones.size(); ++j) {
            const auto [cycles, period] = tones[j];
            PhaseIndex q(cycles, summed, period);
            for (std::size_t t = summed; t < upTo; ++t, q.up())
                toneSums[j] += raw[t] * tonePhasors[j][*q];
        }
        summed = upTo;
        double largest = 0.0;
        for (const std::complex<double>& sum : toneSums)
            largest = std::max(largest, std::abs(sum) / amplitude);
        double smallest = 0.0;
        for (const std::complex<double>& sum : toneSums)
            if (const double size = std::abs(sum) / amplitude; size >= toneFloor * largest)
                smallest = smallest > 0.0 ? std::min(smallest, size) : size;
        return smallest;
    };
    std::size_t soundEnd = 0;
    std::size_t stretchStart = 0;
    double previous = -1.0;
    double previousRatio = -1.0;
    int slow = 0;
    bool bounded = false;
    while (stretchStart < cap && !bounded) {
        if (raw.size() < stretchStart + n)
            renderSilenceOnto(processor, config, cancel, stretchStart + n - raw.size(), raw);
        const std::vector<double> stretch(raw.begin() + static_cast<std::ptrdiff_t>(stretchStart),
                                          raw.begin() + static_cast<std::ptrdiff_t>(stretchStart + n));
        for (std::size_t i = 0; i < n; ++i)
            if (stretch[i] != 0.0)
                soundEnd = stretchStart + i + 1;
        stretchStart += n;
        if (stretchStart - soundEnd >= std::max(n, soundEnd)) {
            // Silent for longer than it sounded: no echo of what was heard comes back.
            bounded = true;
            break;
        }
        const double m = largestBin(stretch) / amplitude;
        if (previous > 0.0 && m > 0.0) {
            const double ratio = m / previous;
            if (previousRatio >= 0.0) {
                const double r = std::max(ratio, previousRatio);
                const double rest = m * r / (1.0 - r);
                const double target = need * smallestToneSum(stretchStart);
                if (r <= slowestDecay && rest <= target) {
                    bounded = true;
                    break;
                }
                slow = r > slowestDecay ? slow + 1 : 0;
                const double stretches = r <= slowestDecay && target > 0.0 ? std::log(target / rest) / std::log(r) : 0.0;
                if (stretchStart > span &&
                    (slow >= slowStretches || !(target > 0.0) ||
                     static_cast<double>(stretchStart) + stretches * static_cast<double>(n) > 2.0 * static_cast<double>(cap)))
                    break;
            }
            previousRatio = ratio;
        }
        previous = m;
    }
    if (!bounded)
        return;
    memory.response.resize(raw.size());
    for (std::size_t t = 0; t < raw.size(); ++t)
        memory.response[t] = raw[t] / amplitude;
    memory.state = StepMemory::State::Known;
    memory.playsOn = true;
    memory.clock = raw.size();
    memory.played.push_back({0, 1, 0, 1, {{0, amplitude}}});
}

void captureStepResponse(Processor& processor, const MeasurementConfig& config, const CancelCheck& cancel,
                         StepMemory& memory, std::size_t span)
{
    memory.state = StepMemory::State::Unusable;
    if (playsThroughHardware(processor))
        return;
    processor.prepare(config.sampleRate, config.blockSize);
    if (const auto* resting = dynamic_cast<const RestingProcessor*>(&processor); resting && !resting->lastRestReached())
        return;
    const double amplitude = dbToGain(config.levelDbfs);
    std::vector<double> input(wholeBlocks(span, config), 0.0);
    input[0] = amplitude;
    const std::vector<double> out = renderBlocks(processor, input, config, cancel);
    memory.response.assign(span, 0.0);
    for (std::size_t t = 0; t < span; ++t)
        memory.response[t] = out[t] / amplitude;
    memory.sums.clear();
    memory.state = StepMemory::State::Known;
}

} // namespace tarnel
