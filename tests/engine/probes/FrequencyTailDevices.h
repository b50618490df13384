#pragma once

// Small devices for the Frequency page's capture of a whole response: a sparse FIR whose response ends
// at a known sample, and an echo train on top of a steady noise floor. Both count what they process.

#include "engine/Processor.h"

#include <algorithm>
#include <complex>
#include <cstdint>
#include <numbers>
#include <stdexcept>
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

namespace probe_test {

// A stereo device of two mono devices: the left one processes the left input, the right one the right.
class StereoPairDevice : public tarnel::Processor {
public:
    StereoPairDevice(tarnel::Processor& leftDevice, tarnel::Processor& rightDevice)
        : left_(leftDevice), right_(rightDevice)
    {
    }
    std::uint64_t latencySamples() override { return 0; }
    void prepare(double sampleRate, std::uint64_t blockSize) override
    {
        left_.prepare(sampleRate, blockSize);
        right_.prepare(sampleRate, blockSize);
    }
    void processMono(double* block, std::uint64_t n) override { left_.processMono(block, n); }
    std::int32_t channelCount() override { return 2; }
    void processStereo(double* left, double* right, std::uint64_t n) override
    {
        left_.processMono(left, n);
        right_.processMono(right, n);
    }

private:
    tarnel::Processor& left_;
    tarnel::Processor& right_;
};

} // namespace probe_test

namespace probe_test {

// Renders whole signals only, as a hardware insert does: each rendering is a take of its own, the
// device underneath running on between takes as it would in the room. Counts its takes and their
// lengths.
class WholeTakeDevice : public tarnel::Processor {
public:
    explicit WholeTakeDevice(tarnel::Processor& device) : device_(device) {}
    std::vector<std::size_t> takes;

    std::uint64_t latencySamples() override { return device_.latencySamples(); }
    void prepare(double sampleRate, std::uint64_t blockSize) override
    {
        blockSize_ = blockSize;
        device_.prepare(sampleRate, blockSize);
    }
    void processMono(double*, std::uint64_t) override { throw std::logic_error("renders whole signals only"); }
    std::int32_t channelCount() override { return 1; }
    void processStereo(double*, double*, std::uint64_t) override
    {
        throw std::logic_error("renders whole signals only");
    }
    bool renderMono(const std::vector<double>& input, std::vector<double>& output, const tarnel::MeasurementConfig&,
                    tarnel::CancelCheck) override
    {
        takes.push_back(input.size());
        output.assign(input.size(), 0.0);
        std::vector<double> block(blockSize_);
        for (std::size_t p = 0; p < input.size(); p += blockSize_) {
            const std::size_t c = std::min<std::size_t>(blockSize_, input.size() - p);
            std::fill(block.begin(), block.end(), 0.0);
            std::copy_n(input.begin() + static_cast<std::ptrdiff_t>(p), c, block.begin());
            device_.processMono(block.data(), blockSize_);
            std::copy_n(block.begin(), c, output.begin() + static_cast<std::ptrdiff_t>(p));
        }
        return true;
    }

private:
    tarnel::Processor& device_;
    std::size_t blockSize_ = 1;
};

} // namespace probe_test
