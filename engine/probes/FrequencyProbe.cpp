#include "engine/probes/FrequencyProbe.h"
#include "engine/probes/ProbeSupport.h"

#include "engine/Fft.h"
#include "engine/Render.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace tarnel {

namespace {

constexpr double pi = std::numbers::pi;

// A stretch whose every sample lies this far below the response's peak counts as silence (240 dB).
constexpr double silentBelow = 1e-12;
// A floor: the stretch's power stays within this of the stretch before ...
constexpr double steadyWithinDb = 0.5;
// ... and the stretch is dense, its peak power at most this many times its mean power (20 dB).
constexpr double denseCrest = 100.0;
// The bound of a capture: a response that falls 240 dB within a minute decays by 60 dB in 15 s or less,
// longer than the slowest rooms and plates, and as a feedback delay of 160 ms at a feedback of 0.9 does.
// What lasts longer (a feedback near 1, a frozen tail) is cut there, and the result says so. A minute of
// audio is what ten Reverb pages cost at their default capture.
constexpr double longestResponseSeconds = 60.0;

struct Stretch {
    double peak = 0.0;  // largest magnitude
    double power = 0.0; // mean square
    double sum = 0.0;   // sum of magnitudes
};

Stretch measureStretch(const std::vector<double>& h, std::size_t from, std::size_t to)
{
    Stretch s;
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i) {
        s.peak = std::max(s.peak, std::fabs(h[i]));
        s.sum += std::fabs(h[i]);
        sum += h[i] * h[i];
    }
    s.power = to > from ? sum / static_cast<double>(to - from) : 0.0;
    return s;
}

bool dense(const Stretch& s) { return s.power > 0.0 && s.peak * s.peak <= denseCrest * s.power; }

// Whether the response rests on a floor: `last` and the stretch before it are dense and equally loud.
bool onFloor(const Stretch& before, const Stretch& last)
{
    return dense(before) && dense(last) &&
           std::fabs(10.0 * std::log10(last.power / before.power)) <= steadyWithinDb;
}

// Whether what follows `last` is bound to be silent: the response at least halves its sum from one
// stretch to the next, and continuing at that rate the rest sums to less than the silence level. No bin
// then changes by more than that sum.
bool decayedAway(const Stretch& before, const Stretch& last, double peak)
{
    if (!(before.sum > 0.0) || !(last.sum > 0.0))
        return false;
    const double ratio = last.sum / before.sum;
    return ratio <= 0.5 && last.sum * ratio / (1.0 - ratio) <= silentBelow * peak;
}

enum class TailEnd { Silent, Floor, Sounding };

// The first capture: the response has ended when its second half is silent or dies away in its last
// quarter, or when its last two quarters rest on a floor. Any echo train whose echoes come at most fftSize samples apart leaves an
// echo in the second half.
TailEnd judgeFirst(const std::vector<double>& h, std::size_t n, double peak)
{
    const Stretch third = measureStretch(h, n / 2, 3 * n / 4);
    const Stretch fourth = measureStretch(h, 3 * n / 4, n);
    if (std::max(third.peak, fourth.peak) <= silentBelow * peak || decayedAway(third, fourth, peak))
        return TailEnd::Silent;
    return onFloor(third, fourth) ? TailEnd::Floor : TailEnd::Sounding;
}

// Each further stretch of fftSize samples: it holds an echo of every echo train that reached the first
// capture's second half, so a silent stretch ends the response.
TailEnd judgeNext(const Stretch& before, const Stretch& last, double peak)
{
    if (last.peak <= silentBelow * peak || decayedAway(before, last, peak))
        return TailEnd::Silent;
    return onFloor(before, last) ? TailEnd::Floor : TailEnd::Sounding;
}

// Renders the excitation as renderWhole does and says whether the processor rendered it block by block:
// only then does rendering more silence continue the same capture. A block-rendered excitation is
// lengthened to whole blocks, so that no sample the processor produced is dropped.
std::vector<double> renderExcitation(Processor& processor, std::vector<double> excitation,
                                     const MeasurementConfig& config, const CancelCheck& cancel, bool& inBlocks)
{
    checkCancel(cancel);
    std::vector<double> output;
    if (processor.renderMono(excitation, output, config, cancel)) {
        inBlocks = false;
        if (output.size() != excitation.size())
            throw std::runtime_error("Device returned a signal of the wrong length");
        for (double v : output)
            if (!std::isfinite(v))
                throw std::runtime_error("Non-finite plugin output");
        return output;
    }
    inBlocks = true;
    excitation.resize(wholeBlocks(excitation.size(), config), 0.0);
    return renderBlocks(processor, excitation, config, cancel);
}

} // namespace

FrequencyResult measureFrequencyResponse(Processor& processor, MeasurementConfig config, CancelCheck cancel)
{
    validateMeasurementConfig(config);
    processor.prepare(config.sampleRate, config.blockSize);

    const std::uint64_t latency = processor.latencySamples();
    checkLatencyLimit(latency, config.sampleRate, "Reported latency exceeds ten seconds");
    const std::size_t lat = static_cast<std::size_t>(latency);

    // Let the processor run for the settle time before the impulse arrives.
    const auto preRoll = static_cast<std::size_t>(config.sampleRate * config.settleSeconds);
    renderWhole(processor, std::vector<double>(preRoll, 0.0), config, cancel);

    const std::size_t n = static_cast<std::size_t>(config.fftSize);
    const double amplitude = std::pow(10.0, config.levelDbfs / 20.0);
    std::vector<double> excitation(lat + n, 0.0);
    excitation[0] = amplitude;
    bool inBlocks = false;
    std::vector<double> output = renderExcitation(processor, excitation, config, cancel, inBlocks);

    if (processor.latencySamples() != latency)
        throw std::runtime_error("Latency changed during measurement; repeat after stabilization");

    std::vector<double> h(output.begin() + static_cast<std::ptrdiff_t>(lat), output.end());
    std::vector<double>().swap(output);
    // A silent output holds no transfer function: every bin would sit at the -300 dB clamp. The threshold
    // is the one of the reverb probe, relative to the impulse.
    double peak = 0.0;
    for (std::size_t i = 0; i < n; ++i)
        peak = std::max(peak, std::fabs(h[i]));
    if (!(peak >= 1e-12 * amplitude))
        throw std::runtime_error("No measurable impulse response");

    // The response is captured on in stretches of n samples, folded onto the first n as they come, up to
    // the bound.
    const std::size_t bound = std::max<std::size_t>(
        1, (static_cast<std::size_t>(samplesOf(longestResponseSeconds, config.sampleRate)) + n - 1) / n) * n;
    std::vector<double> response(h.begin(), h.begin() + static_cast<std::ptrdiff_t>(n));
    std::size_t used = n;
    bool cut = false;
    double cutLevelDb = -300.0;
    if (judgeFirst(h, n, peak) == TailEnd::Sounding && bound > n) {
        const std::size_t block = static_cast<std::size_t>(std::max<std::uint64_t>(config.blockSize, 1));
        // A processor that renders whole signals (a hardware insert) cannot be continued: a second rendering
        // is a new take. It is taken again, four times as long each time, until the response ends within
        // the take or the take reaches the bound.
        std::size_t take = h.size();
        TailEnd end = TailEnd::Sounding;
        for (;;) {
            Stretch before = measureStretch(h, 0, n);
            std::size_t next = n; // where the next stretch starts in h
            while (end == TailEnd::Sounding && used < bound) {
                if (h.size() < next + n) {
                    if (!inBlocks)
                        break;
                    // Silence through the processor continues the capture, in whole blocks; what is folded
                    // in is dropped.
                    h.erase(h.begin(), h.begin() + static_cast<std::ptrdiff_t>(next));
                    next = 0;
                    const std::size_t more = (n - h.size() + block - 1) / block * block;
                    const std::vector<double> rendered =
                        renderBlocks(processor, std::vector<double>(more, 0.0), config, cancel);
                    h.insert(h.end(), rendered.begin(), rendered.end());
                }
                const Stretch last = measureStretch(h, next, next + n);
                peak = std::max(peak, last.peak);
                end = judgeNext(before, last, peak);
                for (std::size_t i = 0; i < n; ++i)
                    if (h[next + i] != 0.0)
                        response[i] += h[next + i];
                before = last;
                next += n;
                used += n;
            }
            if (end != TailEnd::Sounding || used >= bound) {
                if (end == TailEnd::Sounding) {
                    cut = true;
                    cutLevelDb = 20.0 * std::log10(std::max(before.peak / peak, 1e-15));
                }
                break;
            }
            take = std::min(bound, 4 * take);
            processor.prepare(config.sampleRate, config.blockSize);
            renderWhole(processor, std::vector<double>(preRoll, 0.0), config, cancel);
            excitation.assign(lat + take, 0.0);
            excitation[0] = amplitude;
            output = renderExcitation(processor, excitation, config, cancel, inBlocks);
            if (processor.latencySamples() != latency)
                throw std::runtime_error("Latency changed during measurement; repeat after stabilization");
            h.assign(output.begin() + static_cast<std::ptrdiff_t>(lat), output.end());
            std::vector<double>().swap(output);
            response.assign(h.begin(), h.begin() + static_cast<std::ptrdiff_t>(n));
            used = n;
            peak = measureStretch(h, 0, n).peak;
            if (!(peak >= 1e-12 * amplitude))
                throw std::runtime_error("No measurable impulse response");
        }
        if (processor.latencySamples() != latency)
            throw std::runtime_error("Latency changed during measurement; repeat after stabilization");
    }
    std::vector<double>().swap(h);

    // The n-point transform of the response folded modulo n is the transfer function at the n bin
    // frequencies: sum over m of h[k + m n] e^(-2 pi i j k / n) = sum over t of h[t] e^(-2 pi i j t / n).
    const std::vector<std::complex<double>> spectrum = realFft(response);

    FrequencyResult result;
    result.latencySamples = latency;
    result.responseSamples = used;
    result.responseCut = cut;
    result.cutLevelDb = cutLevelDb;
    double unwrapped = 0.0;
    double previous = 0.0;
    for (std::size_t j = 1; j < n / 2; ++j) {
        const double raw = std::atan2(spectrum[j].imag(), spectrum[j].real());
        double d = raw - previous;
        while (d > pi)
            d -= 2.0 * pi;
        while (d < -pi)
            d += 2.0 * pi;
        unwrapped += d;
        previous = raw;

        const double f = static_cast<double>(j) * config.sampleRate / static_cast<double>(n);
        if (f < config.bandLowHz || f > config.bandHighHz)
            continue;
        const double gain = std::hypot(spectrum[j].real(), spectrum[j].imag()) / amplitude;
        result.magnitude.emplace_back(f, 20.0 * std::log10(std::max(gain, 1e-15)));
        result.phase.emplace_back(f, unwrapped * 180.0 / pi);
    }
    return result;
}

} // namespace tarnel
