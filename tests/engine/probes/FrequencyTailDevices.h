#pragma once

// Small devices for the Frequency page's capture of a whole response: a sparse FIR whose response ends
// at a known sample, and an echo train on top of a steady noise floor. Both count what they process.

#include "engine/Processor.h"

#include <algorithm>
#include <complex>
#include <cstdint>
#include <numbers>
#include <utility>
#include <vector>

namespace probe_test {

// y[n] = sum of gain x[n - offset] over its taps; its transfer function is the sum of gain e^(-i w offset).
class SparseFirDevice : public tarnel::Processor {
public:
    explicit SparseFirDevice(std::vector<std::pair<std::size_t, double>> taps) : taps_(std::move(taps))
    {
        for (const auto& t : taps_)
            length_ = std::max(length_, t.first + 1);
        reset();
    }

    std::uint64_t processedSamples = 0;

    std::complex<double> transfer(double f, double sampleRate) const
    {
        std::complex<double> h = 0.0;
        for (const auto& [offset, gain] : taps_)
            h += gain * std::polar(1.0, -2.0 * std::numbers::pi * f * static_cast<double>(offset) / sampleRate);
        return h;
    }

    std::uint64_t latencySamples() override { return 0; }
    void prepare(double, std::uint64_t) override { reset(); }
    void processMono(double* block, std::uint64_t n) override
    {
        processedSamples += n;
        for (std::uint64_t i = 0; i < n; ++i) {
            history_[pos_] = block[i];
            double y = 0.0;
            for (const auto& [offset, gain] : taps_)
                y += gain * history_[(pos_ + length_ - offset) % length_];
            pos_ = (pos_ + 1) % length_;
            block[i] = y;
        }
    }
    std::int32_t channelCount() override { return 1; }
    void processStereo(double* left, double*, std::uint64_t n) override { processMono(left, n); }

private:
    std::vector<std::pair<std::size_t, double>> taps_;
    std::size_t length_ = 1;
    std::vector<double> history_;
    std::size_t pos_ = 0;
    void reset()
    {
        history_.assign(length_, 0.0);
        pos_ = 0;
    }
};

// An echo train (echoes g^(k-1) at k D samples, as a fully wet feedback delay) plus uniform noise of
// this peak on the output, the same sequence after every preparation: its response decays into a
// steady floor.
class NoisyEchoDevice : public tarnel::Processor {
public:
    NoisyEchoDevice(std::size_t delaySamples, double feedback, double noisePeak)
        : delay(delaySamples), g(feedback), noise(noisePeak)
    {
        reset();
    }

    std::size_t delay;
    double g;
    double noise;
    std::uint64_t processedSamples = 0;

    std::complex<double> transfer(double f, double sampleRate) const
    {
        const std::complex<double> zd =
            std::polar(1.0, -2.0 * std::numbers::pi * f * static_cast<double>(delay) / sampleRate);
        return zd / (1.0 - g * zd);
    }

    std::uint64_t latencySamples() override { return 0; }
    void prepare(double, std::uint64_t) override { reset(); }
    void processMono(double* block, std::uint64_t n) override
    {
        processedSamples += n;
        for (std::uint64_t i = 0; i < n; ++i) {
            const double delayed = line_[pos_];
            line_[pos_] = block[i] + g * delayed;
            pos_ = pos_ + 1 == delay ? 0 : pos_ + 1;
            seed_ = seed_ * 6364136223846793005ULL + 1442695040888963407ULL;
            const double u = static_cast<double>(seed_ >> 11) / 9007199254740992.0; // 0 .. 1
            block[i] = delayed + noise * (2.0 * u - 1.0);
        }
    }
    std::int32_t channelCount() override { return 1; }
    void processStereo(double* left, double*, std::uint64_t n) override { processMono(left, n); }

private:
    std::vector<double> line_;
    std::size_t pos_ = 0;
    std::uint64_t seed_ = 0;
    void reset()
    {
        line_.assign(delay, 0.0);
        pos_ = 0;
        seed_ = 12345;
    }
};

} // namespace probe_test
