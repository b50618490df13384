#include "engine/probes/DynamicsProbe.h"

#include "engine/Render.h"
#include "engine/probes/ProbeSupport.h"
#include "engine/probes/StepMemory.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <stdexcept>

namespace tarnel {

namespace {

constexpr double twoPi = 2.0 * std::numbers::pi;

// The tone makes `cycles` whole periods in every `period` samples.
std::vector<double> toneSignal(std::uint64_t length, std::uint64_t phaseOffset, double toneHz, double sampleRate,
                               double amplitude, std::uint64_t cycles, std::uint64_t period)
{
    const double step = twoPi * toneHz / sampleRate;
    std::vector<double> signal(length);
    WholePeriodSteps steps(cycles, period);
    for (std::uint64_t i = 0; i < length; ++i) {
        const std::uint64_t j = i + phaseOffset;
        signal[i] = steps.at(j, std::sin(static_cast<double>(j) * step)) * amplitude;
    }
    return signal;
}

// The smallest tone amplitude a window measures.
constexpr double amplitudeFloor = 1e-12;

double rawWindowAmplitude(const QuadratureSums& sums, std::uint64_t start)
{
    const std::uint64_t end = start + sums.window;
    const double i = sums.inPhase[end] - sums.inPhase[start];
    const double q = sums.quadrature[end] - sums.quadrature[start];
    return 2.0 * std::sqrt(i * i + q * q) / static_cast<double>(sums.window);
}

double windowAmplitude(const QuadratureSums& sums, std::uint64_t start)
{
    const double a = rawWindowAmplitude(sums, start);
    if (a < amplitudeFloor)
        throw std::runtime_error("Probe fundamental below measurement floor");
    return a;
}

// The tone's complex amplitude in the window [start, start + W), on the scale of the sums: the phase
// reference runs on from the first sample, and the window holds whole periods, so windows anywhere
// compare in phase as well as in level.
std::complex<double> windowPhasor(const QuadratureSums& sums, std::uint64_t start)
{
    const std::uint64_t end = start + sums.window;
    return {sums.inPhase[end] - sums.inPhase[start], sums.quadrature[end] - sums.quadrature[start]};
}

// How closely the step test must follow a linear device's response to count as one: 1 % of the
// response (0.09 dB). A gain that changes with the level by 0.3 dB (3.5 %) misses it by 0.5 and more
// at a step of 24 dB (see linearStepResponse), the rounding of a device computing in single precision
// by less than 1e-4.
constexpr double linearTolerance = 0.01;

// How closely a device must answer a step test as its response predicts to count as linear: to half the 1 %
// of linearTolerance, of the quiet tone's and the step's parts of the answer each. A gain that changes
// with the level by 1 % or more then misses it at one level or the other, wherever the impulse that
// gave the response sets the gain in between, so no device passes it that the test played once more,
// quieter, would tell non-linear; a device that misses it is played that test.
constexpr double predictedTolerance = 0.5 * linearTolerance;
// Rounding: a window where neither part sounds yet (before a delay's first echo) may differ by this part of
// the loudest window.
constexpr double roundingShare = 1e-6;

} // namespace

bool linearStepResponse(const QuadratureSums& sums, std::uint64_t second, double quiet, double loud)
{
    // A linear, time-invariant device answers the tone that starts at 0 with the phasor q G(t) in the
    // window at t, G being its response to the tone switched on (settling to the transfer H once its
    // memory is over). The probe is the quiet tone from 0 plus (loud - quiet) times the tone from S to
    // 2 S, so for 0 <= k <= S - W:
    //     Z(k)      = q G(k)
    //     Z(S + k)  = q G(S + k) + (l - q) G(k)
    //     Z(2S + k) = q G(2S + k) + (l - q) (G(S + k) - G(k))
    //     Z(3S + k) = q G(3S + k) + (l - q) (G(2S + k) - G(S + k)).
    // With its memory shorter than 2 S - W (G(2S + k) = G(3S + k) = H) that leaves two sums that must
    // stand still at every k, whatever G does in the first two seconds, and agree with each other:
    //     Z(3S + k) + (l - q) G(S + k)               = l H, G(S + k) from the first two lines,
    //     Z(2S + k) + Z(3S + k) + (l / q - 1) Z(k)    = (q + l) H.
    // H itself is not at hand: the last window still carries the end of the loud second's response,
    // (l - q) (G(3S - W) - G(2S - W)), an echo that arrives after two seconds. So H is taken from the
    // first sum at the last k. A gain that changes with the level at once sets the two sums apart (the
    // first moves by about l / q times the relative change of the gain, the second not at all), a gain
    // that moves after the step moves them from k to k. Neither needs more than the l / q of the step
    // from the sums, so rounding stays small.
    const std::uint64_t w = sums.window;
    if (second < w)
        return false;
    const double r = loud / quiet - 1.0;
    const std::uint64_t hop = std::max<std::uint64_t>(1, static_cast<std::uint64_t>(sums.sampleRate * 0.002));
    const auto sumsAt = [&](std::uint64_t k) {
        const std::complex<double> z0 = windowPhasor(sums, k);
        const std::complex<double> z1 = windowPhasor(sums, second + k);
        const std::complex<double> z2 = windowPhasor(sums, 2 * second + k);
        const std::complex<double> z3 = windowPhasor(sums, 3 * second + k);
        const std::complex<double> afterStep = (z1 - r * z0) / quiet; // G(S + k)
        return std::pair{(z3 + (loud - quiet) * afterStep) / loud, (z2 + z3 + r * z0) / (quiet + loud)};
    };
    const std::complex<double> h = sumsAt((second - w) / hop * hop).first;
    const double size = std::abs(h);
    if (!(size > 0.0) || !std::isfinite(size))
        return false;
    for (std::uint64_t k = 0; k + w <= second; k += hop) {
        const auto [held, both] = sumsAt(k);
        if (std::abs(held - h) > linearTolerance * size || std::abs(both - h) > linearTolerance * size)
            return false;
    }
    return true;
}

bool longMemoryEvidence(const QuadratureSums& sums, std::uint64_t quietEnd, double releaseEndDb)
{
    // The release's own test of having come back (see DynamicsResult::settled).
    if (!(std::fabs(releaseEndDb) < 0.1))
        return true;
    const std::uint64_t w = sums.window;
    if (quietEnd < w)
        return false;
    // A filter's or a detector's answer to the tone's start is over long before a quarter of a second;
    // an echo or a loop goes on changing the answer after it.
    const std::complex<double> last = windowPhasor(sums, quietEnd - w);
    const double size = std::abs(last);
    const std::uint64_t hop = std::max<std::uint64_t>(1, static_cast<std::uint64_t>(sums.sampleRate * 0.002));
    for (std::uint64_t k = static_cast<std::uint64_t>(sums.sampleRate * 0.25); k + w <= quietEnd; k += hop)
        if (std::abs(windowPhasor(sums, k) - last) > linearTolerance * size)
            return true;
    return false;
}

bool scaledResponseMatches(const QuadratureSums& step, const QuadratureSums& scaled, double scale)
{
    const std::uint64_t w = step.window;
    if (scaled.window != w || scaled.inPhase.size() != step.inPhase.size() || step.inPhase.size() <= w)
        return false;
    // Windows side by side over the whole test: every sample is compared.
    const std::uint64_t count = step.inPhase.size() - 1;
    double largest = 0.0;
    for (std::uint64_t k = 0; k + w <= count; k += w)
        largest = std::max(largest, std::abs(windowPhasor(step, k)));
    const double allowed = linearTolerance * std::fabs(scale) * largest;
    if (!(allowed > 0.0) || !std::isfinite(allowed))
        return false;
    for (std::uint64_t k = 0; k + w <= count; k += w)
        if (!(std::abs(windowPhasor(scaled, k) - scale * windowPhasor(step, k)) <= allowed))
            return false;
    return true;
}

bool answersAsPredicted(const QuadratureSums& measured, const QuadratureSums& quietPart, const QuadratureSums& stepPart)
{
    const std::uint64_t w = measured.window;
    if (quietPart.window != w || stepPart.window != w || quietPart.inPhase.size() != measured.inPhase.size() ||
        stepPart.inPhase.size() != measured.inPhase.size() || measured.inPhase.size() <= w)
        return false;
    const std::uint64_t count = measured.inPhase.size() - 1;
    double largest = 0.0;
    for (std::uint64_t k = 0; k + w <= count; k += w)
        largest = std::max(largest, std::abs(windowPhasor(quietPart, k) + windowPhasor(stepPart, k)));
    if (!(largest > 0.0) || !std::isfinite(largest))
        return false;
    // Windows side by side over the whole test: every sample is compared.
    for (std::uint64_t k = 0; k + w <= count; k += w) {
        const std::complex<double> quiet = windowPhasor(quietPart, k);
        const std::complex<double> step = windowPhasor(stepPart, k);
        const double allowed = predictedTolerance * (std::abs(quiet) + std::abs(step)) + roundingShare * largest;
        if (!(std::abs(windowPhasor(measured, k) - quiet - step) <= allowed))
            return false;
    }
    return true;
}

std::vector<double> gainChangeBySample(const std::vector<double>& output, std::uint64_t latency,
                                       const QuadratureSums& sums, std::uint64_t start, std::uint64_t count,
                                       std::uint64_t reference, double inputAmplitude, double baselineGainDb,
                                       double toneHz, const double* sines)
{
    std::vector<double> curve(count, std::numeric_limits<double>::quiet_NaN());
    // Over whole periods the sums of A sin(i x step + phi) are I = A W sin(phi) / 2 and Q = A W cos(phi) / 2:
    // the tone the device answers with, at unit amplitude, is sin(i x step) cos(phi) + cos(i x step) sin(phi).
    const std::complex<double> z = windowPhasor(sums, reference);
    const double size = std::abs(z);
    if (!(size > 0.0) || !std::isfinite(size))
        return curve;
    const double cosPhi = z.imag() / size;
    const double sinPhi = z.real() / size;
    // The window holds whole periods, so the tone repeats every window: one window of it serves throughout.
    const double step = twoPi * toneHz / sums.sampleRate;
    const std::uint64_t w = sums.window;
    std::vector<double> period(w);
    for (std::uint64_t k = 0; k < w; ++k)
        period[k] = sines[k] * cosPhi + std::cos(static_cast<double>(k) * step) * sinPhi;
    PhaseIndex at(1, start, w); // (start + i) mod w
    for (std::uint64_t i = 0; i < count; ++i, at.up()) {
        const std::uint64_t n = start + i;
        const double tone = period[*at];
        if (std::fabs(tone) < readableToneShare)
            continue;
        const double gain = output[latency + n] / (inputAmplitude * tone);
        if (gain > 0.0)
            curve[i] = 20.0 * std::log10(gain) - baselineGainDb;
    }
    return curve;
}

QuadratureSums quadratureSums(const std::vector<double>& output, std::uint64_t offset, std::uint64_t count,
                              double toneHz, double sampleRate, std::uint64_t window)
{
    return quadratureSums(output, offset, count, toneHz, sampleRate, window, nullptr);
}

QuadratureSums quadratureSums(const std::vector<double>& output, std::uint64_t offset, std::uint64_t count,
                              double toneHz, double sampleRate, std::uint64_t window, const double* sines)
{
    return quadratureSums(output, offset, count, toneHz, sampleRate, window, sines, nullptr);
}

QuadratureSums quadratureSums(const std::vector<double>& output, std::uint64_t offset, std::uint64_t count,
                              double toneHz, double sampleRate, std::uint64_t window, const double* sines,
                              const double* cosines)
{
    QuadratureSums sums;
    sums.window = window;
    sums.sampleRate = sampleRate;
    sums.inPhase.assign(count + 1, 0.0);
    sums.quadrature.assign(count + 1, 0.0);
    const double step = twoPi * toneHz / sampleRate;
    if (sines && cosines) {
        for (std::uint64_t i = 0; i < count; ++i) {
            const double z = output[offset + i];
            sums.inPhase[i + 1] = sums.inPhase[i] + cosines[i] * z;
            sums.quadrature[i + 1] = sums.quadrature[i] + sines[i] * z;
        }
        return sums;
    }
    if (sines) {
        for (std::uint64_t i = 0; i < count; ++i) {
            const double z = output[offset + i];
            const double phase = static_cast<double>(i) * step;
            sums.inPhase[i + 1] = sums.inPhase[i] + std::cos(phase) * z;
            sums.quadrature[i + 1] = sums.quadrature[i] + sines[i] * z;
        }
        return sums;
    }
    for (std::uint64_t i = 0; i < count; ++i) {
        const double z = output[offset + i];
        const double phase = static_cast<double>(i) * step;
        sums.inPhase[i + 1] = sums.inPhase[i] + std::cos(phase) * z;
        sums.quadrature[i + 1] = sums.quadrature[i] + std::sin(phase) * z;
    }
    return sums;
}

double windowGainDb(const QuadratureSums& sums, std::uint64_t start, double levelDbfs)
{
    return 20.0 * std::log10(windowAmplitude(sums, start)) - levelDbfs;
}

std::vector<std::pair<double, double>> gainChangeCurve(const QuadratureSums& sums, std::uint64_t start,
                                                       std::uint64_t span, double levelDbfs,
                                                       double baselineGainDb)
{
    const std::uint64_t hop = std::max<std::uint64_t>(1, static_cast<std::uint64_t>(sums.sampleRate * 0.002));
    const std::uint64_t w = sums.window;
    std::vector<std::pair<double, double>> curve;
    if (w > span)
        return curve;
    curve.reserve(static_cast<std::size_t>((span - w) / hop + 1));
    for (std::uint64_t k = 0; k + w <= span; k += hop) {
        const double x = (static_cast<double>(w) / 2.0 + static_cast<double>(k)) * 1000.0 / sums.sampleRate;
        const double y = 20.0 * std::log10(windowAmplitude(sums, start + k)) - levelDbfs - baselineGainDb;
        curve.emplace_back(x, y);
    }
    return curve;
}

double restingScatterDb(const std::vector<std::pair<double, double>>& curve)
{
    const std::size_t from = curve.size() / 2;
    double sum = 0.0;
    std::size_t count = 0;
    for (std::size_t k = from + 1; k < curve.size(); ++k) {
        const double d = curve[k].second - curve[k - 1].second;
        if (std::isfinite(d)) {
            sum += d * d;
            ++count;
        }
    }
    return count == 0 ? 0.0 : std::sqrt(sum / static_cast<double>(count) / 2.0);
}

double timedChangeThresholdDb(double scatterDb)
{
    // The attack and release plots span at least 4 dB over a few hundred pixels, so a change of 0.01 dB is
    // about the least they show; a tenth of it is no change. A device without memory gives curves flat to
    // within the detector's rounding, some 1e-11 dB. A change must also stand clear of the detector's own
    // scatter on the device's output.
    constexpr double smallestTimedChangeDb = 0.001;
    constexpr double scatterMargin = 8.0;
    return std::max(smallestTimedChangeDb, scatterMargin * scatterDb);
}

std::size_t releaseStartIndex(const std::vector<std::pair<double, double>>& release, double plateauDb,
                              double thresholdDb)
{
    // How far a point stands out from the baseline towards the plateau.
    const double side = plateauDb < 0.0 ? -1.0 : 1.0;
    std::size_t start = 0;
    while (start + 1 < release.size() &&
           side * release[start + 1].second > side * release[start].second + thresholdDb)
        ++start;
    return start;
}

namespace {

// The tones of the Dynamics page.
constexpr double dynamicsTones[] = {60.0, 250.0, 1000.0, 4000.0, 12000.0};

// A tone's analysis window: whole periods of it, more than one only where a period is shorter than 8
// samples; the tone is snapped to them.
struct StepWindow {
    std::uint64_t periods = 1;
    std::uint64_t window = 1;
    double toneHz = 0.0;
};

StepWindow stepWindow(double toneHz, double fs)
{
    StepWindow w;
    const double periods = std::max(1.0, std::ceil(8.0 * toneHz / fs));
    w.periods = static_cast<std::uint64_t>(periods);
    w.window = static_cast<std::uint64_t>(std::llround(fs * periods / toneHz));
    w.toneHz = periods * fs / static_cast<double>(w.window);
    return w;
}

// The samples a device that reports this latency may look ahead before the step (see the test), and the
// test's length: the look-ahead, the latency and four seconds.
std::uint64_t stepLookAhead(std::uint64_t latency, const MeasurementConfig& config)
{
    return latency > 0 ? latency + config.blockSize : 0;
}

std::uint64_t stepTestLength(std::uint64_t latency, const MeasurementConfig& config)
{
    return stepLookAhead(latency, config) + latency + 4 * static_cast<std::uint64_t>(config.sampleRate);
}

// How one test of the page went where it shares a memory: whether a device that plays on answered it as its
// response predicts (otherwise nothing of it counts and the device has played it for nothing).
struct StepOutcome {
    bool followed = true;
};

DynamicsResult stepTest(Processor& processor, MeasurementConfig config, double toneHz, CancelCheck cancel,
                        bool withLevelCurve, StepReading reading, const PlayedBefore& playedBefore,
                        StepMemory* memory, StepOutcome& outcome);

} // namespace

std::vector<DynamicsResult> measureDynamics(Processor& processor, MeasurementConfig config, CancelCheck cancel,
                                            bool withLevelCurve)
{
    std::vector<DynamicsResult> results;
    for (double tone : dynamicsTones) {
        if (tone > config.sampleRate * 0.25)
            continue;
        results.push_back(measureDynamicsAtTone(processor, config, tone, cancel, withLevelCurve, StepReading::ForPage));
    }
    return results;
}

std::vector<DynamicsResult> measureDynamics(Processor& processor, MeasurementConfig config, CancelCheck cancel,
                                            bool withLevelCurve, StepMemory& memory)
{
    const double fs = config.sampleRate;
    if (!memory.opened) {
        // The tones' windows, for the response's sums there; the loudest the page plays before a test.
        std::vector<std::pair<std::uint64_t, std::uint64_t>> tones;
        for (double tone : dynamicsTones)
            if (tone <= fs * 0.25 && tone >= 20.0) {
                const StepWindow w = stepWindow(tone, fs);
                tones.emplace_back(w.periods, w.window);
            }
        const double loudest = withLevelCurve ? 1.0 : dbToGain(std::max(config.levelDbfs, dynamicsQuietLevelDbfs));
        // A configuration the first test refuses plays nothing before.
        MeasurementConfig first = config;
        first.toneHz = dynamicsTones[0];
        validateMeasurementConfig(first);
        if (config.levelDbfs <= dynamicsQuietLevelDbfs)
            throw std::invalid_argument("Dynamics needs 20 Hz\xE2\x80\x93sampleRate/4 and a step above -42 dBFS");
        openStepMemory(processor, config, cancel, memory,
                       [&config](std::uint64_t latency) { return static_cast<std::size_t>(stepTestLength(latency, config)); },
                       tones, loudest);
    }
    std::vector<DynamicsResult> results;
    for (double tone : dynamicsTones) {
        if (tone > fs * 0.25)
            continue;
        StepOutcome outcome;
        if (memory.playsOn) {
            DynamicsResult result =
                stepTest(processor, config, tone, cancel, withLevelCurve, StepReading::ForPage, {}, &memory, outcome);
            if (outcome.followed) {
                results.push_back(std::move(result));
                continue;
            }
            // Not as its response predicts: what it still plays cannot be worked out. From here on it is
            // prepared and brought to rest before each test, and this one is played again.
            memory.playsOn = false;
            memory.state = StepMemory::State::Unusable;
        }
        results.push_back(stepTest(processor, config, tone, cancel, withLevelCurve, StepReading::ForPage, {}, &memory,
                                   outcome));
    }
    return results;
}

DynamicsResult measureDynamicsAtTone(Processor& processor, MeasurementConfig config, double toneHz,
                                     CancelCheck cancel, bool withLevelCurve, StepReading reading,
                                     const PlayedBefore& playedBefore)
{
    StepOutcome outcome;
    return stepTest(processor, std::move(config), toneHz, std::move(cancel), withLevelCurve, reading, playedBefore,
                    nullptr, outcome);
}

namespace {

DynamicsResult stepTest(Processor& processor, MeasurementConfig config, double toneHz, CancelCheck cancel,
                        bool withLevelCurve, StepReading reading, const PlayedBefore& playedBefore,
                        StepMemory* memory, StepOutcome& outcome)
{
    config.toneHz = toneHz;
    validateMeasurementConfig(config);
    const double fs = config.sampleRate;
    if (toneHz < 20.0 || toneHz > fs * 0.25 || config.levelDbfs <= dynamicsQuietLevelDbfs)
        throw std::invalid_argument("Dynamics needs 20 Hz\xE2\x80\x93sampleRate/4 and a step above -42 dBFS");

    // Whole periods in the window; more than one only where a period is shorter than 8 samples.
    const StepWindow snapped = stepWindow(toneHz, fs);
    const auto periods = static_cast<double>(snapped.periods);
    const std::uint64_t window = snapped.window;
    const double tone = snapped.toneHz;
    const auto second = static_cast<std::uint64_t>(fs);

    // A device that plays on follows what it played before without a preparation.
    const bool playsOn = memory && memory->playsOn;
    if (!playedBefore && !playsOn)
        processor.prepare(fs, config.blockSize);
    const std::uint64_t latency = processor.latencySamples();
    checkLatencyLimit(latency, fs, "Reported latency exceeds ten seconds");

    // A device that reports latency may look ahead: its gain can move as soon as the step enters it, its
    // latency before the aligned step, and up to a block earlier still where it takes its look-ahead a
    // block at a time. Its quiet run is lengthened by the latency and a block, so that the baseline window
    // still lies a second into the quiet tone yet ends before the device can have met the step. A device
    // without latency cannot look ahead; its run stays one second.
    const std::uint64_t lead = stepLookAhead(latency, config);
    const std::uint64_t stepUp = lead + second;

    // sin(i x step) serves three times: the quiet and the loud tone, and the quadrature sums (whose phase
    // starts at the first analysed sample with the same step), so each value is computed once.
    const double step = twoPi * tone / fs;
    std::vector<double> sines(stepTestLength(latency, config));
    WholePeriodSteps steps(static_cast<std::uint64_t>(periods), window);
    for (std::uint64_t i = 0; i < sines.size(); ++i)
        sines[i] = steps.at(i, std::sin(static_cast<double>(i) * step));
    // cos(i x step) for the in-phase sums, computed once for every sum of this test.
    std::vector<double> cosines(sines.size());
    for (std::uint64_t i = 0; i < cosines.size(); ++i)
        cosines[i] = std::cos(static_cast<double>(i) * step);
    const double quiet = dbToGain(dynamicsQuietLevelDbfs);
    const double loud = dbToGain(config.levelDbfs);
    const auto stepSignal = [&](double scale) {
        std::vector<double> signal(sines.size());
        for (std::uint64_t i = 0; i < signal.size(); ++i)
            signal[i] = sines[i] * (i >= stepUp && i < stepUp + second ? loud : quiet) * scale;
        return signal;
    };

    // The test as a signal played through a device whose response the page knows, from its own start.
    const PlayedSignal test{0, sines.size(), snapped.periods, window, {{0, quiet}, {stepUp, loud}, {stepUp + second, quiet}}};

    std::vector<double> output = renderWhole(processor, stepSignal(1.0), config, cancel);
    if (playedBefore || playsOn) {
        const std::vector<double> before =
            playsOn ? stillPlaying(*memory, memory->clock, output.size()) : playedBefore(output.size());
        for (std::size_t i = 0; i < output.size(); ++i)
            output[i] -= before[i];
    }
    // Sums over the output aligned on the latency, from the start of the tone: index i holds the answer to
    // the input sample i.
    const QuadratureSums sums =
        quadratureSums(output, latency, lead + 4 * second, tone, fs, window, sines.data(), cosines.data());
    // Whether the device answered the test as its response predicts (answersAsPredicted).
    const auto asPredicted = [&] {
        if (!memory || memory->state != StepMemory::State::Known)
            return false;
        // The answer to the quiet tone throughout and to the step on top of it, apart.
        PlayedSignal quietPart = test;
        quietPart.pieces = {{0, quiet}};
        PlayedSignal stepPart = test;
        stepPart.pieces = {{0, 0.0}, {stepUp, loud - quiet}, {stepUp + second, 0.0}};
        const auto sumsOf = [&](const PlayedSignal& part) {
            return quadratureSums(predictedOutput(*memory, part, 0, output.size()), latency, lead + 4 * second, tone,
                                  fs, window, sines.data(), cosines.data());
        };
        if (answersAsPredicted(sums, sumsOf(quietPart), sumsOf(stepPart)))
            return true;
        // A device that answers one test otherwise than its response predicts is not linear and
        // time-invariant: no later test is predicted from it.
        memory->state = StepMemory::State::Unusable;
        return false;
    };
    if (playsOn) {
        // What it still plays was worked out right only where it answers as predicted.
        outcome.followed = asPredicted();
        if (!outcome.followed)
            return {};
        PlayedSignal played = test;
        played.from = memory->clock;
        played.to = memory->clock + sines.size();
        memory->played.push_back(std::move(played));
        memory->clock += wholeBlocks(sines.size(), config);
    }

    // The baseline window ends with the device's output sample latency + second: a block before the step
    // enters a device with latency (at latency + block + second), at the step for one without.
    const std::uint64_t baselineStart = second - window;
    const std::uint64_t plateauStart = stepUp + second - window;
    if (rawWindowAmplitude(sums, baselineStart) < amplitudeFloor &&
        rawWindowAmplitude(sums, plateauStart) >= amplitudeFloor)
        throw std::runtime_error(dynamicsQuietProbeSilent);

    DynamicsResult result;
    result.toneHz = tone;
    result.windowMs = static_cast<double>(window) * 1000.0 / fs;
    result.baselineGainDb = windowGainDb(sums, baselineStart, dynamicsQuietLevelDbfs);
    result.attack = gainChangeCurve(sums, stepUp, second, config.levelDbfs, result.baselineGainDb);
    result.release =
        gainChangeCurve(sums, stepUp + second, 2 * second, dynamicsQuietLevelDbfs, result.baselineGainDb);
    result.plateauDb = windowGainDb(sums, plateauStart, config.levelDbfs) - result.baselineGainDb;

    result.linear = linearStepResponse(sums, second, quiet, loud);
    const bool forPage = reading == StepReading::ForPage;
    if (forPage && !result.linear && !result.release.empty() &&
        longMemoryEvidence(sums, second, result.release.back().second)) {
        // A memory longer than the step test's two seconds (an echo or a loop still building up) leaves
        // linearStepResponse nothing at rest to compare. Where the page knows the device's response (captured
        // from rest once, when the first test needs it), a device that answers the test as the response
        // predicts is linear. Otherwise the step test is played once more, as much quieter as the step is
        // loud, so that its loud second plays at the quiet level: a linear device answers with its first
        // answer scaled down; a gain that changes with the level does not.
        if (memory && memory->state == StepMemory::State::Untried)
            captureStepResponse(processor, config, cancel, *memory, sines.size());
        result.linear = playsOn || asPredicted();
    }
    if (forPage && !result.linear && !result.release.empty() &&
        longMemoryEvidence(sums, second, result.release.back().second)) {
        const double scale = quiet / loud;
        processor.prepare(fs, config.blockSize);
        const std::vector<double> quieter = renderWhole(processor, stepSignal(scale), config, cancel);
        const QuadratureSums quieterSums =
            quadratureSums(quieter, latency, lead + 4 * second, tone, fs, window, sines.data(), cosines.data());
        result.linear = scaledResponseMatches(sums, quieterSums, scale);
    }
    {
        // Whole windows over the last 0.1 s of the loud second: the tone's power a^2 / 2 there against the
        // output's mean square.
        const std::uint64_t windows = std::max<std::uint64_t>(1, second / 10 / window);
        const std::uint64_t from = 2 * second - windows * window;
        const std::complex<double> z(sums.inPhase[2 * second] - sums.inPhase[from],
                                     sums.quadrature[2 * second] - sums.quadrature[from]);
        const double a = 2.0 * std::abs(z) / static_cast<double>(windows * window);
        double power = 0.0;
        for (std::uint64_t i = from; i < 2 * second; ++i)
            power += output[latency + i] * output[latency + i];
        power /= static_cast<double>(windows * window);
        if (power > 0.0)
            result.toneShare = std::min(1.0, a * a / 2.0 / power);
    }

    result.sampleMs = 1000.0 / fs;
    // Only a step whose gain changes enough for the page to time it is read sample by sample.
    if (forPage && std::fabs(result.plateauDb) >= timedPlateauDb) {
        result.attackBySample = gainChangeBySample(output, latency, sums, stepUp, second, baselineStart, loud,
                                                   result.baselineGainDb, tone, sines.data());
        result.releaseBySample = gainChangeBySample(output, latency, sums, stepUp + second, 2 * second,
                                                    baselineStart, quiet, result.baselineGainDb, tone, sines.data());
    }

    if (!result.attack.empty() && !result.release.empty()) {
        const std::size_t n = result.attack.size();
        const double attackDrift = result.attack.back().second - result.attack[9 * n / 10].second;
        result.settled = std::fabs(attackDrift) < 0.1 && std::fabs(result.release.back().second) < 0.1;
    }

    if (withLevelCurve) {
        config.toneHz = tone;
        result.levelCurve = memory ? measureLevelCurve(processor, config, cancel, *memory)
                                   : measureLevelCurve(processor, config, cancel);
    }
    return result;
}

} // namespace

std::vector<std::pair<double, double>> measureLevelCurve(Processor& processor, MeasurementConfig config,
                                                         CancelCheck cancel)
{
    StepMemory none;
    return measureLevelCurve(processor, std::move(config), std::move(cancel), none);
}

std::vector<std::pair<double, double>> measureLevelCurve(Processor& processor, MeasurementConfig config,
                                                         CancelCheck cancel, StepMemory& memory)
{
    validateMeasurementConfig(config);
    const double fs = config.sampleRate;
    const std::uint64_t blockSize = config.blockSize;
    // A device that plays on follows the tests without a preparation.
    const bool playsOn = memory.playsOn;
    if (!playsOn)
        processor.prepare(fs, blockSize);

    const auto window = static_cast<std::uint64_t>(std::ceil(0.1 * fs));
    std::uint64_t stepLength = static_cast<std::uint64_t>(std::ceil(std::max(config.settleSeconds, 0.2) * fs)) + window;
    stepLength = wholeBlocks(stepLength, config);
    const long long cycles = std::max(std::llround(static_cast<double>(window) * config.toneHz / fs), 1LL);
    const double tone = static_cast<double>(cycles) * fs / static_cast<double>(window);

    std::vector<std::pair<double, double>> curve;
    curve.reserve(31);
    std::uint64_t offset = 0;
    for (int level = -60; level <= 0; level += 2) {
        const std::vector<double> input = toneSignal(stepLength, offset, tone, fs, dbToGain(level),
                                                     static_cast<std::uint64_t>(cycles), window);
        checkCancel(cancel);
        std::vector<double> output = renderWholeAfterCancelCheck(processor, input, config, cancel);
        if (playsOn) {
            // What the tests before still play there (the curve's own steps before are part of it).
            const std::vector<double> before = stillPlaying(memory, memory.clock + offset, output.size());
            for (std::size_t i = 0; i < output.size(); ++i)
                output[i] -= before[i];
        }
        double energy = 0.0;
        for (std::uint64_t i = stepLength - window; i < stepLength; ++i)
            energy += output[i] * output[i];
        const double peak = std::sqrt(2.0 * energy / static_cast<double>(window));
        curve.emplace_back(static_cast<double>(level), amplitudeDb(peak));
        offset += stepLength;
    }
    if (playsOn) {
        PlayedSignal played{memory.clock, memory.clock + offset, static_cast<std::uint64_t>(cycles), window, {}};
        std::size_t start = 0;
        for (int level = -60; level <= 0; level += 2, start += stepLength)
            played.pieces.emplace_back(start, dbToGain(level));
        memory.played.push_back(std::move(played));
        memory.clock += offset;
    }
    return curve;
}

} // namespace tarnel
