#include "engine/probes/DynamicsProbe.h"

#include "engine/Render.h"
#include "engine/probes/ProbeSupport.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace tarnel {

namespace {

constexpr double twoPi = 2.0 * std::numbers::pi;

std::vector<double> toneSignal(std::uint64_t length, std::uint64_t phaseOffset, double toneHz, double sampleRate,
                               double amplitude)
{
    const double step = twoPi * toneHz / sampleRate;
    std::vector<double> signal(length);
    for (std::uint64_t i = 0; i < length; ++i)
        signal[i] = std::sin(static_cast<double>(i + phaseOffset) * step) * amplitude;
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

} // namespace

QuadratureSums quadratureSums(const std::vector<double>& output, std::uint64_t offset, std::uint64_t count,
                              double toneHz, double sampleRate, std::uint64_t window)
{
    return quadratureSums(output, offset, count, toneHz, sampleRate, window, nullptr);
}

QuadratureSums quadratureSums(const std::vector<double>& output, std::uint64_t offset, std::uint64_t count,
                              double toneHz, double sampleRate, std::uint64_t window, const double* sines)
{
    QuadratureSums sums;
    sums.window = window;
    sums.sampleRate = sampleRate;
    sums.inPhase.assign(count + 1, 0.0);
    sums.quadrature.assign(count + 1, 0.0);
    const double step = twoPi * toneHz / sampleRate;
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

std::vector<DynamicsResult> measureDynamics(Processor& processor, MeasurementConfig config, CancelCheck cancel,
                                            bool withLevelCurve)
{
    std::vector<DynamicsResult> results;
    for (double tone : {60.0, 250.0, 1000.0, 4000.0, 12000.0}) {
        if (tone > config.sampleRate * 0.25)
            continue;
        results.push_back(measureDynamicsAtTone(processor, config, tone, cancel, withLevelCurve));
    }
    return results;
}

DynamicsResult measureDynamicsAtTone(Processor& processor, MeasurementConfig config, double toneHz,
                                     CancelCheck cancel, bool withLevelCurve)
{
    config.toneHz = toneHz;
    validateMeasurementConfig(config);
    const double fs = config.sampleRate;
    if (toneHz < 20.0 || toneHz > fs * 0.25 || config.levelDbfs <= dynamicsQuietLevelDbfs)
        throw std::invalid_argument("Dynamics needs 20 Hz\xE2\x80\x93sampleRate/4 and a step above -42 dBFS");

    // Whole periods in the window; more than one only where a period is shorter than 8 samples.
    const double periods = std::max(1.0, std::ceil(8.0 * toneHz / fs));
    const auto window = static_cast<std::uint64_t>(std::llround(fs * periods / toneHz));
    const double tone = periods * fs / static_cast<double>(window);
    const auto second = static_cast<std::uint64_t>(fs);

    processor.prepare(fs, config.blockSize);
    const std::uint64_t latency = processor.latencySamples();
    checkLatencyLimit(latency, fs, "Reported latency exceeds ten seconds");

    // A device that reports latency may look ahead: its gain can move as soon as the step enters it, its
    // latency before the aligned step, and up to a block earlier still where it takes its look-ahead a
    // block at a time. Its quiet run is lengthened by the latency and a block, so that the baseline window
    // still lies a second into the quiet tone yet ends before the device can have met the step. A device
    // without latency cannot look ahead; its run stays one second.
    const std::uint64_t lead = latency > 0 ? latency + config.blockSize : 0;
    const std::uint64_t stepUp = lead + second;

    // sin(i x step) serves three times: the quiet and the loud tone, and the quadrature sums (whose phase
    // starts at the first analysed sample with the same step), so each value is computed once.
    const double step = twoPi * tone / fs;
    std::vector<double> sines(lead + latency + 4 * second);
    for (std::uint64_t i = 0; i < sines.size(); ++i)
        sines[i] = std::sin(static_cast<double>(i) * step);
    const double quiet = dbToGain(dynamicsQuietLevelDbfs);
    const double loud = dbToGain(config.levelDbfs);
    std::vector<double> signal(sines.size());
    for (std::uint64_t i = 0; i < signal.size(); ++i)
        signal[i] = sines[i] * (i >= stepUp && i < stepUp + second ? loud : quiet);

    const std::vector<double> output = renderWhole(processor, signal, config, cancel);
    signal.clear();
    signal.shrink_to_fit();
    // Sums over the output aligned on the latency, from the start of the tone: index i holds the answer to
    // the input sample i.
    const QuadratureSums sums = quadratureSums(output, latency, lead + 4 * second, tone, fs, window, sines.data());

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

    if (!result.attack.empty() && !result.release.empty()) {
        const std::size_t n = result.attack.size();
        const double attackDrift = result.attack.back().second - result.attack[9 * n / 10].second;
        result.settled = std::fabs(attackDrift) < 0.1 && std::fabs(result.release.back().second) < 0.1;
    }

    if (withLevelCurve) {
        config.toneHz = tone;
        result.levelCurve = measureLevelCurve(processor, config, cancel);
    }
    return result;
}

std::vector<std::pair<double, double>> measureLevelCurve(Processor& processor, MeasurementConfig config,
                                                         CancelCheck cancel)
{
    validateMeasurementConfig(config);
    const double fs = config.sampleRate;
    const std::uint64_t blockSize = config.blockSize;
    processor.prepare(fs, blockSize);

    const auto window = static_cast<std::uint64_t>(std::ceil(0.1 * fs));
    std::uint64_t stepLength = static_cast<std::uint64_t>(std::ceil(std::max(config.settleSeconds, 0.2) * fs)) + window;
    stepLength = (stepLength + blockSize - 1) / blockSize * blockSize;
    const long long cycles = std::llround(static_cast<double>(window) * config.toneHz / fs);
    const double tone = static_cast<double>(std::max(cycles, 1LL)) * fs / static_cast<double>(window);

    std::vector<std::pair<double, double>> curve;
    curve.reserve(31);
    std::uint64_t offset = 0;
    for (int level = -60; level <= 0; level += 2) {
        const std::vector<double> input = toneSignal(stepLength, offset, tone, fs, dbToGain(level));
        if (cancel && cancel())
            throw std::runtime_error("Measurement cancelled");
        const std::vector<double> output = renderWholeAfterCancelCheck(processor, input, config, cancel);
        double energy = 0.0;
        for (std::uint64_t i = stepLength - window; i < stepLength; ++i)
            energy += output[i] * output[i];
        const double peak = std::sqrt(2.0 * energy / static_cast<double>(window));
        curve.emplace_back(static_cast<double>(level), amplitudeDb(peak));
        offset += stepLength;
    }
    return curve;
}

} // namespace tarnel
