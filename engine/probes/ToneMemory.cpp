#include "engine/probes/ToneMemory.h"

#include "engine/ChannelTap.h"
#include "engine/Fft.h"
#include "engine/Render.h"
#include "engine/RestingProcessor.h"
#include "engine/probes/ProbeSupport.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace tarnel {

namespace {

// The impulse's level: the loudest the Pre-Test's tones play.
constexpr double responseImpulseDbfs = -6.0;
// What is left of the response may add at most this part of its largest sum at any bin: far below the
// rounding of double precision at the tone's scale. A device returning single precision is held to a part
// in 1e5: its own windows never repeat closer than a few parts in 1e5 when it computes its state in floats
// (a feedback network's rounding builds up over its decay), and a tone completed to that moves no figure
// the page prints.
constexpr double leftBelow = 1e-12;
constexpr double leftBelowSingle = 1e-5;
// A tone on a bin where the response's sum lies this far below its largest (60 dB) is not waited for when
// the response is followed only as far as the page resolves (ToneMemory::coarse): its tone settles on its
// own.
constexpr double coarseBinFloor = 1e-3;
// The response must shrink at least by this factor from stretch to stretch for the rest to be bounded.
constexpr double slowestDecay = 0.9;
// Stretches in a row that do not shrink so after which the response is given up.
constexpr int slowStretches = 3;

// e^(-2 pi i q / n) for q < n.
std::vector<std::complex<double>> twiddles(std::size_t n)
{
    std::vector<std::complex<double>> w(n);
    for (std::size_t q = 0; q < n; ++q)
        w[q] = std::polar(1.0, -2.0 * std::numbers::pi * static_cast<double>(q) / static_cast<double>(n));
    return w;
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

// e^(-2 pi i q / n) for the memory's transform length n, worked out once.
const std::vector<std::complex<double>>& twiddlesOf(const ToneMemory& memory)
{
    if (memory.twiddles.size() != memory.fftLength)
        memory.twiddles = twiddles(memory.fftLength);
    return memory.twiddles;
}

// Where the response's sums are kept: every eighth of the transform length, so that a window's build-up is
// worked out from the nearest one after it.
std::size_t sumsStride(std::size_t n) { return std::max<std::size_t>(1, n / 8); }

// The response's sums from every stride on, at bin k (see ToneMemory::sums), over the head and what
// followed it.
const std::vector<std::complex<double>>& sumsFrom(ToneMemory& memory, std::size_t k)
{
    const auto found = memory.sums.find(k);
    if (found != memory.sums.end())
        return found->second;
    const std::size_t n = memory.fftLength;
    const std::size_t stride = sumsStride(n);
    const std::size_t length = memory.head.size() + memory.after.size();
    const std::vector<std::complex<double>>& w = twiddlesOf(memory);
    std::vector<std::complex<double>> sums(length / stride + 2, 0.0);
    std::complex<double> sum = 0.0;
    PhaseIndex q(k, length > 0 ? length - 1 : 0, n);
    for (std::size_t t = length; t-- > 0; q.down()) {
        const double h = t < memory.head.size() ? memory.head[t] : memory.after[t - memory.head.size()];
        sum += h * w[*q];
        if (t % stride == 0)
            sums[t / stride] = sum;
    }
    return memory.sums.emplace(k, std::move(sums)).first->second;
}

} // namespace

double largestBin(const std::vector<double>& x)
{
    double largest = 0.0;
    const std::vector<std::complex<double>> spectrum = realFft(x);
    for (std::size_t j = 0; j <= x.size() / 2; ++j)
        largest = std::max(largest, std::abs(spectrum[j]));
    return largest;
}

std::complex<double> toneAmplitude(const std::vector<double>& firstPeriod, std::size_t k)
{
    const std::size_t n = firstPeriod.size();
    const std::vector<std::complex<double>> w = twiddles(n);
    std::complex<double> sum = 0.0;
    PhaseIndex q(k, 0, n);
    for (std::size_t j = 0; j < n; ++j, q.up())
        sum += firstPeriod[j] * w[*q];
    return 2.0 * sum / static_cast<double>(n);
}

std::vector<double> missingBuildUp(const ToneMemory& memory, std::complex<double> c, const ToneWindows& tone,
                                   std::size_t from, std::size_t length, bool withTail)
{
    const std::size_t n = tone.fftLength;
    const std::size_t k = tone.k;
    const std::size_t headLength = memory.head.size();
    const std::vector<std::complex<double>> own = n == memory.fftLength ? std::vector<std::complex<double>>{} : twiddles(n);
    const std::vector<std::complex<double>>& w = n == memory.fftLength ? twiddlesOf(memory) : own;
    // sum = the response's sum over every sample after t, at the tone's frequency.
    std::complex<double> sum = 0.0;
    if (withTail) {
        PhaseIndex q(k, headLength, n);
        for (std::size_t j = 0; j < memory.tail.size(); ++j, q.up())
            sum += memory.tail[j] * w[*q];
    }
    std::vector<double> missing(length, 0.0);
    PhaseIndex q(k, headLength > 0 ? headLength - 1 : 0, n);
    for (std::size_t t = headLength; t-- > from; q.down()) {
        if (t < from + length) {
            // The tone's past: sum over tau > t of h[tau] x(t - tau) = Re(c e^(i w t) sum).
            missing[t - from] = (c * std::conj(w[*q]) * sum).real();
        }
        sum += memory.head[t] * w[*q];
    }
    return missing;
}

std::complex<double> responseAt(const ToneMemory& memory, std::size_t k, std::size_t n)
{
    const std::vector<std::complex<double>> own = n == memory.fftLength ? std::vector<std::complex<double>>{} : twiddles(n);
    const std::vector<std::complex<double>>& w = n == memory.fftLength ? twiddlesOf(memory) : own;
    const auto key = std::make_pair(k, n);
    auto found = memory.headSums.find(key);
    if (found == memory.headSums.end()) {
        std::complex<double> head = 0.0;
        PhaseIndex q(k, 0, n);
        for (std::size_t t = 0; t < memory.head.size(); ++t, q.up())
            head += memory.head[t] * w[*q];
        found = memory.headSums.emplace(key, head).first;
    }
    // The tail goes on from the head's sum, in the same order of additions.
    std::complex<double> sum = found->second;
    PhaseIndex q(k, memory.head.size(), n);
    for (std::size_t j = 0; j < memory.tail.size(); ++j, q.up())
        sum += memory.tail[j] * w[*q];
    return sum;
}

namespace {

// Adds `sign` times what missingFromWhole gives for [from, from + out.size()) to out.
void addMissing(ToneMemory& memory, std::complex<double> c, std::size_t k, std::size_t from, double sign,
                std::vector<double>& out)
{
    const std::size_t length = out.size();
    const std::size_t n = memory.fftLength;
    const std::size_t captured = memory.head.size() + memory.after.size();
    if (length == 0 || n == 0 || k == 0 || k >= n || from + 1 >= captured)
        return;
    const std::vector<std::complex<double>>& sums = sumsFrom(memory, k);
    const std::vector<std::complex<double>>& w = twiddlesOf(memory);
    const auto h = [&memory](std::size_t t) {
        return t < memory.head.size() ? memory.head[t] : memory.after[t - memory.head.size()];
    };
    // sum = the response's sum over every sample after t, starting from the last t asked for (or the last
    // captured) and the nearest stride above it; q = k t mod n, stepped down with t.
    const std::size_t stride = sumsStride(n);
    std::size_t t = std::min(from + length, captured) - 1;
    const std::size_t mark = (t + stride) / stride; // the first stride after t
    const std::complex<double> sum = mark * stride < captured ? sums[mark] : 0.0;
    const std::size_t top = std::min(mark * stride, captured);
    std::size_t q = (k * (top % n)) % n;
    const auto down = [&q, k, n] { q = q >= k ? q - k : q + n - k; };
    // In real arithmetic: thousands of samples per window, for every tone before.
    double sumRe = sum.real();
    double sumIm = sum.imag();
    for (std::size_t u = top; u-- > t + 1;) {
        down();
        const double v = h(u);
        sumRe += v * w[q].real();
        sumIm += v * w[q].imag();
    }
    const double cRe = sign * c.real();
    const double cIm = sign * c.imag();
    for (;; --t) {
        down();
        // The tone's past: sum over tau > t of h[tau] x(t - tau) = Re(c e^(i w t) sum), with
        // e^(i w t) = conj(w[q]).
        const double zRe = cRe * w[q].real() + cIm * w[q].imag();
        const double zIm = cIm * w[q].real() - cRe * w[q].imag();
        out[t - from] += zRe * sumRe - zIm * sumIm;
        if (t == from)
            break;
        const double v = h(t);
        sumRe += v * w[q].real();
        sumIm += v * w[q].imag();
    }
}

} // namespace

std::vector<double> missingFromWhole(ToneMemory& memory, std::complex<double> c, std::size_t k, std::size_t from,
                                     std::size_t length)
{
    std::vector<double> missing(length, 0.0);
    addMissing(memory, c, k, from, 1.0, missing);
    return missing;
}

std::vector<double> playedTonesStill(ToneMemory& memory, std::size_t from, std::size_t length)
{
    std::vector<double> still(length, 0.0);
    const std::size_t n = memory.fftLength;
    const std::size_t captured = memory.head.size() + memory.after.size();
    const double amplitude = dbToGain(responseImpulseDbfs);
    for (std::size_t at : memory.clicks) {
        // From the click on (or from `from`, where the click came before), as far as its response was captured.
        for (std::size_t i = at > from ? at - from : 0; i < length && from + i - at < captured; ++i) {
            const std::size_t t = from + i - at;
            still[i] += amplitude * (t < memory.head.size() ? memory.head[t] : memory.after[t - memory.head.size()]);
        }
    }
    for (const PlayedTone& p : memory.played) {
        if (p.to > from)
            continue; // only tones that ended before
        // x on [a, b) is the tone from a on less the same tone from b on, whose amplitude at b is
        // c e^(i w (b - a)): what the tone from b on still misses, less what the tone from a on does.
        const std::complex<double> atEnd =
            p.c * std::polar(1.0, 2.0 * std::numbers::pi * static_cast<double>((p.k * ((p.to - p.from) % n)) % n) /
                                      static_cast<double>(n));
        addMissing(memory, atEnd, p.k, from - p.to, 1.0, still);
        addMissing(memory, p.c, p.k, from - p.from, -1.0, still);
    }
    return still;
}

bool playsThroughHardware(Processor& processor)
{
    if (auto* resting = dynamic_cast<RestingProcessor*>(&processor))
        return playsThroughHardware(resting->device());
    if (auto* tap = dynamic_cast<ChannelTap*>(&processor))
        return tap->inner && playsThroughHardware(*tap->inner);
    return containsHardwareInsert(processor);
}

bool isSingleValue(double v)
{
    return std::fabs(v) < static_cast<double>(std::numeric_limits<float>::max()) &&
           static_cast<double>(static_cast<float>(v)) == v;
}

void captureToneResponse(Processor& processor, const MeasurementConfig& config, const CancelCheck& cancel,
                         ToneMemory& memory, std::uint64_t latency, std::size_t headLength, std::size_t n,
                         const std::vector<std::size_t>& toneBins)
{
    memory = ToneMemory{};
    memory.fftLength = n;
    const RestLimits limits = restLimits(config, latency);
    const auto quiet = static_cast<std::size_t>(limits.quietSamples);
    const double amplitude = dbToGain(responseImpulseDbfs);
    const auto block = static_cast<std::size_t>(std::max<std::uint64_t>(config.blockSize, 1));
    const std::size_t headSize = wholeBlocks(std::max(headLength, n), config);
    const std::size_t cap = std::max<std::size_t>(headSize + n, samplesOf(responseCapSeconds, config.sampleRate));

    // The head, a few blocks at a time: a device without memory falls silent, or at least quiet, within a
    // quiet run, and is captured no further. An echo may follow a silence: the response has ended only once
    // it has been silent for twice as long as it sounded.
    std::vector<double> raw;
    raw.reserve(headSize);
    bool single = true;
    std::size_t soundEnd = 0; // after the last sample that was not exactly 0
    std::size_t loudEnd = 0;  // after the last sample beyond the rest's floor
    while (raw.size() < headSize) {
        std::vector<double> input(std::min(16 * block, headSize - raw.size()), 0.0);
        if (raw.empty())
            input[0] = amplitude;
        const std::vector<double> output = renderBlocks(processor, input, config, cancel);
        for (double v : output) {
            single = single && isSingleValue(v);
            raw.push_back(v);
            if (v != 0.0)
                soundEnd = raw.size();
            if (!(std::fabs(v) <= limits.floor))
                loudEnd = raw.size();
        }
        const std::size_t captured = raw.size();
        if (captured - soundEnd >= std::max(quiet, 2 * soundEnd)) {
            memory.head.assign(headSize, 0.0);
            for (std::size_t t = 0; t < soundEnd; ++t)
                memory.head[t] = raw[t] / amplitude;
            memory.tail.assign(n, 0.0);
            memory.single = single;
            memory.state = ToneMemory::State::Known;
            return;
        }
        if (captured - loudEnd >= std::max(quiet, 2 * loudEnd)) {
            // Quiet, not silent: hardly a memory, and none to complete a tone from.
            memory.state = ToneMemory::State::Unusable;
            return;
        }
    }
    memory.single = single;
    memory.head.resize(headSize);
    for (std::size_t t = 0; t < headSize; ++t)
        memory.head[t] = raw[t] / amplitude;
    raw = {};

    // Stretches of n after the head, until what is left of the response is bounded.
    const std::vector<double>& head = memory.head;
    memory.tail.assign(n, 0.0);
    const double below = single ? leftBelowSingle : leftBelow;
    // The largest sum a stretch of the response adds at any bin, the last stretch's, and the ratio of the
    // last two.
    double largest = std::max(largestBin(std::vector<double>(head.begin(), head.begin() + static_cast<std::ptrdiff_t>(n))),
                              largestBin(std::vector<double>(head.end() - static_cast<std::ptrdiff_t>(n), head.end())));
    double previous = largestBin(std::vector<double>(head.end() - static_cast<std::ptrdiff_t>(n), head.end()));
    double previousRatio = -1.0;
    int slow = 0;
    // What the tones' bins need of a response followed only as far as single precision asks (see
    // ToneMemory::coarse): what is left may add at most missingCoarse of the response's sum at each of them.
    // Bins where the response lies below coarseBinFloor of its largest sum are not waited for. 0: none.
    const auto coarseNeed = [&]() {
        double need = 0.0;
        for (std::size_t k : toneBins) {
            const double at = std::abs(responseAt(memory, k, n));
            if (at >= coarseBinFloor * largest)
                need = need > 0.0 ? std::min(need, missingCoarse * at) : missingCoarse * at;
        }
        return need;
    };
    std::vector<double> pending; // rendered past the last whole stretch
    // Room for every stretch up to the cap at once: reserved, it is touched only as far as it is followed,
    // and no stretch moves what came before it.
    memory.after.reserve(cap - headSize + n);
    std::size_t captured = headSize;
    bool bounded = false;
    while (captured < cap && !bounded) {
        while (pending.size() < n) {
            const std::vector<double> more = renderSilence(processor, config, cancel, n, amplitude);
            pending.insert(pending.end(), more.begin(), more.end());
        }
        const std::vector<double> stretch(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(n));
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(n));
        memory.after.insert(memory.after.end(), stretch.begin(), stretch.end());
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
                bounded = true;
                break;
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
                if (r <= slowestDecay && rest <= below * largest) {
                    memory.missing = rest;
                    bounded = true;
                    break;
                }
                // Found out early: a response that stopped dying away, or that at its rate would not fall
                // far enough within twice the cap, is given up now rather than at the cap.
                slow = r > slowestDecay ? slow + 1 : 0;
                double stretches = r <= slowestDecay ? std::log(below * largest * (1.0 - r) / rest) / std::log(r) : 0.0;
                // A double-precision response that at its rate would not get to the last digit within the cap
                // is taken as soon as what is left moves the tones' bins by no more than the page resolves.
                const double need = single || r > slowestDecay ? 0.0 : coarseNeed();
                if (need > 0.0 &&
                    static_cast<double>(captured) + stretches * static_cast<double>(n) > static_cast<double>(cap)) {
                    if (rest <= need) {
                        memory.missing = rest;
                        memory.coarse = true;
                        bounded = true;
                        break;
                    }
                    stretches = std::log(need / rest) / std::log(r);
                }
                if (slow >= slowStretches ||
                    static_cast<double>(captured) + stretches * static_cast<double>(n) > 2.0 * static_cast<double>(cap))
                    break;
            }
            previousRatio = ratio;
        }
        previous = m;
        largest = std::max(largest, m);
    }
    if (!bounded) {
        memory.state = ToneMemory::State::Unusable;
        return;
    }
    memory.state = ToneMemory::State::Known;

    // Prepared without rest, a device that keeps its tail goes on from where it is; one that resets falls
    // silent. A click just before the preparation shows which: the blocks after it go on with the click's
    // response (as captured), up to its largest sample after the first block, or they do not.
    const std::size_t end = memory.head.size() + memory.after.size();
    const auto h = [&memory](std::size_t t) {
        return t < memory.head.size() ? memory.head[t] : memory.after[t - memory.head.size()];
    };
    std::size_t loudest = block;
    const std::size_t within = std::min(end, static_cast<std::size_t>(samplesOf(1.0, config.sampleRate)));
    for (std::size_t t = block; t < within; ++t)
        if (std::fabs(h(t)) > std::fabs(h(loudest)))
            loudest = t;
    std::vector<double> input(block, 0.0);
    input[0] = amplitude;
    renderBlocks(processor, input, config, cancel);
    unrested(processor).prepare(config.sampleRate, config.blockSize);
    const std::vector<double> next = renderSilence(processor, config, cancel, loudest + 1 - block, amplitude);
    double expected = 0.0;
    double heard = 0.0;
    for (std::size_t i = 0; i < next.size() && block + i < end; ++i) {
        expected += h(block + i) * h(block + i);
        heard += next[i] * h(block + i);
    }
    // Kept: the blocks go on with the click's response (their part along it is about all of it).
    if (!(expected > 0.0) || !(heard >= 0.5 * expected))
        return;
    memory.clicks.push_back(end);
    memory.playsOn = true;
    memory.clock = end + block + next.size();
}

} // namespace tarnel
