/*
 * Implements the built-in test processors: memoryless gain and saturation curves, a one-pole
 * lowpass, a compressor with an optional high-pass in its detector, and a reverb of a pre-delay,
 * six parallel feedback combs and two allpass stages in series. prepare clears all filter state
 * and, for Reverb only, builds delayLines, positions and coefficients with one shared index: 0 is
 * the pre-delay, 1 to 6 the combs, 7 and 8 the allpasses, the layout reverbSample reads. Stereo
 * output is the mono result on both channels.
 */
#include "cli/Fixture.h"

#include <algorithm>
#include <cmath>

namespace tarnel {

namespace {

constexpr double twoPi = 6.283185307179586;

// Nearest integer, halves away from zero; negative or non-finite lengths count as 0.
std::size_t roundLength(double v)
{
    // NaN fails this test too, so it yields 0 like any value below 0.5.
    if (!(v >= 0.5))
        return 0;
    return static_cast<std::size_t>(std::llround(v));
}

} // namespace

void Fixture::prepare(double rate, std::uint64_t)
{
    sampleRate = rate;
    lowpassState = 0.0;
    envelope = 0.0;
    highPassOut = 0.0;
    highPassIn = 0.0;
    delayLines.clear();
    positions.clear();
    coefficients.clear();
    if (kind != FixtureKind::Reverb)
        return;

    // The lengths below are in samples at 44100 Hz; at 48000 Hz the first comb becomes 1557 ×
    // 1.0884 = 1694.7, rounded to 1695.
    const double scale = sampleRate / 44100.0;
    std::size_t preDelay = roundLength(sampleRate * preDelayMs / 1000.0);
    if (preDelay <= 1)
        preDelay = 1;
    delayLines.emplace_back(preDelay, 0.0);
    // This coefficient of the pre-delay is a placeholder that keeps the indices of all three
    // vectors aligned.
    coefficients.push_back(0.0);
    for (double base : {1557.0, 1617.0, 1491.0, 1422.0, 1277.0, 1356.0}) {
        const std::size_t length = std::max<std::size_t>(1, roundLength(base * scale));
        delayLines.emplace_back(length, 0.0);
        // Gain per trip around the comb so that the loop falls by 60 dB in rt60S: for 1695 samples
        // at 48000 Hz and 1.2 s, 10^(-3 × 1695 / 57600) ≈ 0.816.
        coefficients.push_back(std::pow(10.0, -3.0 * static_cast<double>(length) / (sampleRate * rt60S)));
    }
    for (double base : {225.0, 556.0}) {
        delayLines.emplace_back(std::max<std::size_t>(1, roundLength(base * scale)), 0.0);
        coefficients.push_back(0.5);
    }
    positions.assign(delayLines.size(), 0);
}

double Fixture::reverbSample(double x)
{
    auto advance = [this](std::size_t i) { positions[i] = (positions[i] + 1) % delayLines[i].size(); };

    std::vector<double>& pre = delayLines[0];
    const double v = pre[positions[0]];
    pre[positions[0]] = x;
    advance(0);
    // A one-sample pre-delay is bypassed: the input goes on undelayed instead of the previous
    // sample.
    const double u = pre.size() == 1 ? x : v;

    double sum = 0.0;
    for (std::size_t i = 1; i <= 6; ++i) {
        double& cell = delayLines[i][positions[i]];
        const double w = coefficients[i] * cell + u;
        cell = w;
        advance(i);
        sum += w;
    }
    const double s = sum / 6.0;

    double& a1 = delayLines[7][positions[7]];
    const double o1 = a1 - coefficients[7] * s;
    a1 = coefficients[7] * o1 + s;
    advance(7);

    double& a2 = delayLines[8][positions[8]];
    const double o2 = a2 - coefficients[8] * o1;
    a2 = coefficients[8] * o2 + o1;
    advance(8);
    return o2;
}

void Fixture::processMono(double* block, std::uint64_t n)
{
    if (kind == FixtureKind::Reverb) {
        // Runs prepare with the current sampleRate if it was never called, so the delay lines
        // exist before reverbSample indexes them.
        if (delayLines.empty())
            prepare(sampleRate, n);
        for (std::uint64_t i = 0; i < n; ++i)
            block[i] = reverbSample(block[i]);
        return;
    }
    // With the defaults, b = exp(−2π × 3000 / 48000) ≈ 0.675, so each lowpass output is 0.325 of
    // the input plus 0.675 of the previous output.
    const double b = std::exp(-twoPi * cutoffHz / sampleRate);
    for (std::uint64_t i = 0; i < n; ++i) {
        const double x = block[i];
        double y = x;
        switch (kind) {
        case FixtureKind::Gain:
            y = x * gain;
            break;
        case FixtureKind::Lowpass:
            y = (1.0 - b) * x + b * lowpassState;
            lowpassState = y;
            break;
        case FixtureKind::CubicSaturator:
            y = x + x * cubic * x * x;
            break;
        case FixtureKind::Saturator:
            y = std::tanh(drive * x) / drive;
            break;
        case FixtureKind::Compressor: {
            double d = x;
            if (detectorHighPassHz > 0.0) {
                const double a = std::exp(-twoPi * detectorHighPassHz / sampleRate);
                d = a * ((x + highPassOut) - highPassIn);
                highPassIn = x;
                highPassOut = d;
            }
            const double r = std::fabs(d);
            const double t = r > envelope ? attackS : releaseS;
            const double c = std::exp(-1.0 / (sampleRate * t));
            envelope = (1.0 - c) * r + c * envelope;
            // The 1e-15 floor keeps log10 away from zero. Example: an envelope at −6 dBFS with
            // threshold −18 is 12 dB over; ratio 4 removes 12 × 0.75 = 9 dB, a factor of about
            // 0.355.
            const double over = 20.0 * std::log10(std::max(std::fabs(envelope), 1e-15)) - thresholdDb;
            y = x * std::pow(10.0, -(std::max(over, 0.0) * (1.0 - 1.0 / ratio)) / 20.0);
            break;
        }
        default:
            break;
        }
        block[i] = y;
    }
}

void Fixture::processStereo(double* left, double* right, std::uint64_t n)
{
    processMono(left, n);
    // The right input is overwritten unread.
    std::copy_n(left, n, right);
}

} // namespace tarnel

namespace cli {

// Gain and CubicSaturator have no word here; on no match kind is left unchanged.
bool parseFixtureKind(const std::string& name, tarnel::FixtureKind& kind)
{
    using tarnel::FixtureKind;
    static const struct {
        const char* word;
        FixtureKind kind;
    } table[] = {{"unity", FixtureKind::Unity},
                 {"lowpass", FixtureKind::Lowpass},
                 {"saturator", FixtureKind::Saturator},
                 {"compressor", FixtureKind::Compressor},
                 {"reverb", FixtureKind::Reverb}};
    for (const auto& row : table)
        if (name == row.word) {
            kind = row.kind;
            return true;
        }
    return false;
}

} // namespace cli
