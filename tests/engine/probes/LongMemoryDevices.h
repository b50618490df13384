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

} // namespace probe_test
