#include "engine/probes/ToneMemory.h"

#include "engine/Fft.h"
#include "engine/Render.h"
#include "engine/RestingProcessor.h"
#include "engine/probes/ProbeSupport.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tarnel {

namespace {

// The impulse's level: the loudest the Pre-Test's tones play, so that what rest leaves of a device that
// keeps its tail (120 dB below the test level) stands as far below it as anywhere.
constexpr double responseImpulseDbfs = -6.0;
// What is left of the response may add at most this part of its largest sum at any bin.
constexpr double leftBelow = 1e-12;
// The response must shrink at least by this factor from stretch to stretch for the rest to be bounded.
constexpr double slowestDecay = 0.9;

// e^(-2 pi i q / n) for q < n.
std::vector<std::complex<double>> twiddles(std::size_t n)
{
    std::vector<std::complex<double>> w(n);
    for (std::size_t q = 0; q < n; ++q)
        w[q] = std::polar(1.0, -2.0 * std::numbers::pi * static_cast<double>(q) / static_cast<double>(n));
    return w;
}

std::size_t wholeBlocks(std::size_t length, const MeasurementConfig& config)
{
    const auto block = static_cast<std::size_t>(std::max<std::uint64_t>(config.blockSize, 1));
    return (length + block - 1) / block * block;
}

// The largest magnitude of the transform of x at any bin: the most a stretch adds to the response's sum
// at a bin-centred frequency.
double largestBin(const std::vector<double>& x)
{
    double largest = 0.0;
    const std::vector<std::complex<double>> spectrum = realFft(x);
    for (std::size_t j = 0; j <= x.size() / 2; ++j)
        largest = std::max(largest, std::abs(spectrum[j]));
    return largest;
}

// Renders `length` samples of silence (whole blocks) and returns them divided by the impulse's amplitude.
std::vector<double> renderSilence(Processor& processor, const MeasurementConfig& config, const CancelCheck& cancel,
                                  std::size_t length, double amplitude)
{
    std::vector<double> out = renderBlocks(processor, std::vector<double>(wholeBlocks(length, config), 0.0), config, cancel);
    for (double& v : out)
        v /= amplitude;
    return out;
}

} // namespace

std::complex<double> toneAmplitude(const std::vector<double>& firstPeriod, std::size_t k)
{
    const std::size_t n = firstPeriod.size();
    const std::vector<std::complex<double>> w = twiddles(n);
    std::complex<double> sum = 0.0;
    for (std::size_t j = 0; j < n; ++j)
        sum += firstPeriod[j] * w[(k * j) % n];
    return 2.0 * sum / static_cast<double>(n);
}

std::vector<double> missingBuildUp(const ToneMemory& memory, std::complex<double> c, const ToneWindows& tone,
                                   std::size_t from, std::size_t length, bool withTail)
{
    const std::size_t n = tone.fftLength;
    const std::size_t k = tone.k;
    const std::size_t headLength = memory.head.size();
    const std::vector<std::complex<double>> w = twiddles(n);
    // sum = the response's sum over every sample after t, at the tone's frequency.
    std::complex<double> sum = 0.0;
    if (withTail)
        for (std::size_t j = 0; j < memory.tail.size(); ++j)
            sum += memory.tail[j] * w[(k * ((headLength + j) % n)) % n];
    std::vector<double> missing(length, 0.0);
    for (std::size_t t = headLength; t-- > from;) {
        if (t < from + length) {
            // The tone's past: sum over tau > t of h[tau] x(t - tau) = Re(c e^(i w t) sum).
            missing[t - from] = (c * std::conj(w[(k * (t % n)) % n]) * sum).real();
        }
        sum += memory.head[t] * w[(k * (t % n)) % n];
    }
    return missing;
}

std::complex<double> responseAt(const ToneMemory& memory, std::size_t k, std::size_t n)
{
    const std::vector<std::complex<double>> w = twiddles(n);
    std::complex<double> sum = 0.0;
    for (std::size_t t = 0; t < memory.head.size(); ++t)
        sum += memory.head[t] * w[(k * (t % n)) % n];
    for (std::size_t j = 0; j < memory.tail.size(); ++j)
        sum += memory.tail[j] * w[(k * ((memory.head.size() + j) % n)) % n];
    return sum;
}

bool captureResponseHead(Processor& processor, const MeasurementConfig& config, const CancelCheck& cancel,
                         ToneMemory& memory, std::size_t headLength, bool nearSilenceWillDo)
{
    processor.prepare(config.sampleRate, config.blockSize);
    if (auto* resting = dynamic_cast<RestingProcessor*>(&processor);
        resting && resting->lastRestHeardSound() && !nearSilenceWillDo) {
        memory.state = ToneMemory::State::Unusable;
        return false;
    }
    const double amplitude = dbToGain(responseImpulseDbfs);
    std::vector<double> impulse(wholeBlocks(headLength, config), 0.0);
    impulse[0] = amplitude;
    memory.head = renderBlocks(processor, impulse, config, cancel);
    for (double& v : memory.head)
        v /= amplitude;
    memory.tail.clear();
    memory.missing = 0.0;
    return true;
}

void lengthenResponseHead(Processor& processor, const MeasurementConfig& config, const CancelCheck& cancel,
                          ToneMemory& memory, std::size_t headLength)
{
    if (memory.head.size() >= headLength)
        return;
    const std::vector<double> more = renderSilence(processor, config, cancel, headLength - memory.head.size(),
                                                   dbToGain(responseImpulseDbfs));
    memory.head.insert(memory.head.end(), more.begin(), more.end());
}

void captureResponseTail(Processor& processor, const MeasurementConfig& config, const CancelCheck& cancel,
                         ToneMemory& memory, std::size_t n, std::size_t cap)
{
    const std::vector<double>& head = memory.head;
    const std::size_t headLength = head.size();
    memory.tail.assign(n, 0.0);
    if (headLength < n) {
        memory.state = ToneMemory::State::Unusable;
        return;
    }
    const double amplitude = dbToGain(responseImpulseDbfs);
    // The largest sum a stretch of the response adds at any bin, the last stretch's, and the ratio of the
    // last two.
    double largest = std::max(largestBin(std::vector<double>(head.begin(), head.begin() + static_cast<std::ptrdiff_t>(n))),
                              largestBin(std::vector<double>(head.end() - static_cast<std::ptrdiff_t>(n), head.end())));
    double previous = largestBin(std::vector<double>(head.end() - static_cast<std::ptrdiff_t>(n), head.end()));
    double previousRatio = -1.0;
    // Where the last sample that was not exactly zero ended.
    std::size_t soundEnd = 0;
    for (std::size_t t = 0; t < headLength; ++t)
        if (head[t] != 0.0)
            soundEnd = t + 1;

    std::vector<double> pending; // rendered past the last whole stretch
    std::size_t captured = headLength;
    while (captured < cap) {
        while (pending.size() < n) {
            const std::vector<double> more = renderSilence(processor, config, cancel, n, amplitude);
            pending.insert(pending.end(), more.begin(), more.end());
        }
        const std::vector<double> stretch(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(n));
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(n));
        bool silent = true;
        for (std::size_t i = 0; i < n; ++i) {
            memory.tail[i] += stretch[i];
            if (stretch[i] != 0.0) {
                silent = false;
                soundEnd = captured + i + 1;
            }
        }
        captured += n;
        if (silent) {
            // Silent for longer than everything before it: no echo of what was heard comes back.
            if (captured - soundEnd >= std::max(n, soundEnd)) {
                memory.missing = 0.0;
                memory.state = ToneMemory::State::Known;
                return;
            }
            previous = 0.0;
            previousRatio = -1.0;
            continue;
        }
        const double m = largestBin(stretch);
        if (previous > 0.0) {
            const double ratio = m / previous;
            if (previousRatio >= 0.0) {
                const double r = std::max(ratio, previousRatio);
                const double rest = m * r / (1.0 - r);
                if (r <= slowestDecay && rest <= leftBelow * largest) {
                    memory.missing = rest;
                    memory.state = ToneMemory::State::Known;
                    return;
                }
            }
            previousRatio = ratio;
        }
        previous = m;
        largest = std::max(largest, m);
    }
    memory.state = ToneMemory::State::Unusable;
}

} // namespace tarnel
