#pragma once

// Devices that remember longer than a page's fixed window, with responses worked out by hand.

#include "engine/Processor.h"

#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <vector>

namespace probe_test {

// A feedback delay: y[n] = dry x[n] + w[n - D], w[n] = x[n] + g w[n - D]. Fully wet (dry 0) its impulse
// response is a train of echoes g^(k-1) at k D samples, k = 1, 2, ...; its transfer function is
// dry + z^-D / (1 - g z^-D) (see transfer below). In stereo the right channel uses its own delay
// (rightDelay, 0: the same as the left), so the two channels carry different echo trains. Keeps its
// memory across nothing: prepare clears it. With loopPole p > 0 the feedback passes a one-pole low-pass,
// L(z) = (1 - p) / (1 - p z^-1), as a tape or analogue delay's loop dulls each repeat: w[n] = x[n] +
// g L(w)[n - D], and the transfer function is dry + z^-D / (1 - g L(z) z^-D).
class FeedbackDelayDevice : public tarnel::Processor {
public:
    FeedbackDelayDevice(std::size_t delaySamples, double feedback, double dryGain = 0.0, std::size_t rightDelay = 0,
                        std::uint64_t latency = 0)
        : delay(delaySamples), g(feedback), dry(dryGain), delayRight(rightDelay == 0 ? delaySamples : rightDelay),
          reportedLatency(latency)
    {
        reset();
    }

    std::size_t delay;
    double g;
    double dry;
    std::size_t delayRight;
    std::uint64_t reportedLatency;
    int prepareCount = 0;
    // Samples processed since construction (a stereo pair counts once).
    std::uint64_t processedSamples = 0;
    std::int32_t channels = 1;
    double loopPole = 0.0;

    // The exact transfer function at f Hz (left channel).
    std::complex<double> transfer(double f, double sampleRate) const
    {
        const double w = 2.0 * std::numbers::pi * f / sampleRate;
        const std::complex<double> zd = std::polar(1.0, -w * static_cast<double>(delay));
        const std::complex<double> loop = (1.0 - loopPole) / (1.0 - loopPole * std::polar(1.0, -w));
        return dry + zd / (1.0 - g * loop * zd);
    }
    // Its magnitude in dB.
    double transferDb(double f, double sampleRate) const { return 20.0 * std::log10(std::abs(transfer(f, sampleRate))); }
    // Time of the k-th echo (k >= 1) in samples after the input, and its amplitude.
    double echoAmplitude(int k) const { return std::pow(g, k - 1); }

    std::uint64_t latencySamples() override { return reportedLatency; }
    void prepare(double, std::uint64_t) override
    {
        ++prepareCount;
        reset();
    }
    void processMono(double* block, std::uint64_t n) override
    {
        processedSamples += n;
        run(block, n, lineLeft, posLeft, lowLeft, delay);
    }
    std::int32_t channelCount() override { return channels; }
    void processStereo(double* left, double* right, std::uint64_t n) override
    {
        processedSamples += n;
        run(left, n, lineLeft, posLeft, lowLeft, delay);
        run(right, n, lineRight, posRight, lowRight, delayRight);
    }

private:
    std::vector<double> lineLeft, lineRight; // w over the last D samples, circular
    std::size_t posLeft = 0, posRight = 0;
    double lowLeft = 0.0, lowRight = 0.0; // the loop low-pass: L(w)[n - D]

    void reset()
    {
        lineLeft.assign(delay, 0.0);
        lineRight.assign(delayRight, 0.0);
        posLeft = posRight = 0;
        lowLeft = lowRight = 0.0;
    }
    void run(double* block, std::uint64_t n, std::vector<double>& line, std::size_t& pos, double& low,
             std::size_t d) const
    {
        for (std::uint64_t i = 0; i < n; ++i) {
            const double x = block[i];
            const double delayed = line[pos]; // w[n - D]
            low = (1.0 - loopPole) * delayed + loopPole * low;
            line[pos] = x + g * low; // w[n]
            pos = pos + 1 == d ? 0 : pos + 1;
            block[i] = dry * x + delayed;
        }
    }
};

// A reverb of four feedback combs in parallel, y[n] = (1/4) sum over c of w_c[n - D_c], w_c[n] = x[n] +
// g_c w_c[n - D_c], with delays D_c of 1557, 1617, 1491 and 1422 samples and each g_c = 10^(-3 D_c / (T fs)),
// so that every comb falls 60 dB in T seconds: its transfer function is (1/4) sum over c of
// z^-D_c / (1 - g_c z^-D_c) (transfer). In double precision its response never falls silent; it falls to a
// part in 1e12 of its peak only after four times T. With keepTail only its first preparation clears it, as
// many plug-in reverbs keep their tails. Counts the samples it played and its preparations.
class CombReverb : public tarnel::Processor {
public:
    explicit CombReverb(double decaySeconds, bool keepTail = false) : decay(decaySeconds), keep(keepTail) {}

    static constexpr std::size_t delays[4] = {1557, 1617, 1491, 1422};
    double decay;
    bool keep;
    std::uint64_t samples = 0;
    int prepares = 0;

    double feedback(std::size_t c, double sampleRate) const
    {
        return std::pow(10.0, -3.0 * static_cast<double>(delays[c]) / (decay * sampleRate));
    }
    std::complex<double> transfer(double f, double sampleRate) const
    {
        std::complex<double> sum = 0.0;
        for (std::size_t c = 0; c < 4; ++c) {
            const std::complex<double> zd =
                std::polar(1.0, -2.0 * std::numbers::pi * f * static_cast<double>(delays[c]) / sampleRate);
            sum += zd / (1.0 - feedback(c, sampleRate) * zd);
        }
        return 0.25 * sum;
    }
    double transferDb(double f, double sampleRate) const { return 20.0 * std::log10(std::abs(transfer(f, sampleRate))); }

    std::uint64_t latencySamples() override { return 0; }
    void prepare(double sampleRate, std::uint64_t) override
    {
        ++prepares;
        if (keep && !lines[0].empty())
            return;
        for (std::size_t c = 0; c < 4; ++c) {
            lines[c].assign(delays[c], 0.0);
            positions[c] = 0;
            gains[c] = feedback(c, sampleRate);
        }
    }
    void processMono(double* block, std::uint64_t n) override
    {
        samples += n;
        for (std::uint64_t i = 0; i < n; ++i) {
            double sum = 0.0;
            for (std::size_t c = 0; c < 4; ++c) {
                const double delayed = lines[c][positions[c]];
                lines[c][positions[c]] = block[i] + gains[c] * delayed;
                positions[c] = positions[c] + 1 == lines[c].size() ? 0 : positions[c] + 1;
                sum += delayed;
            }
            block[i] = 0.25 * sum;
        }
    }
    std::int32_t channelCount() override { return 1; }
    void processStereo(double* left, double*, std::uint64_t n) override { processMono(left, n); }

private:
    std::vector<double> lines[4];
    std::size_t positions[4] = {0, 0, 0, 0};
    double gains[4] = {0.0, 0.0, 0.0, 0.0};
};

} // namespace probe_test
