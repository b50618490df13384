#pragma once

// Level-driven test devices whose step answers can be worked out by hand: a compressor that may look ahead
// and may add a short transient at each level step, and a gate.

#include "engine/Processor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

namespace probe_test {

// The largest |x| over the last `length` samples, one sample at a time.
class SlidingPeak {
public:
    explicit SlidingPeak(std::uint64_t length) : length_(length) {}
    void reset()
    {
        peaks_.clear();
        index_ = 0;
    }
    double push(double x)
    {
        const double a = std::fabs(x);
        while (!peaks_.empty() && peaks_.back().second <= a)
            peaks_.pop_back();
        peaks_.emplace_back(index_, a);
        while (peaks_.front().first + length_ <= index_)
            peaks_.pop_front();
        ++index_;
        return peaks_.front().second;
    }

private:
    std::uint64_t length_;
    std::uint64_t index_ = 0;
    std::deque<std::pair<std::uint64_t, double>> peaks_; // (index, |x|), falling from front to back
};

// A hard-knee compressor with a peak detector over the last `holdSamples` input samples. Above the threshold
// the target gain is (threshold - peak level) x (1 - 1 / ratio) dB; the gain follows its target one-pole in
// dB, with the attack time constant while it falls and the release time constant while it rises.
// With look-ahead the detector reads the undelayed input and the audio leaves `lookAhead` samples late (the
// reported latency), so the gain moves before the aligned level step. With `transientGain` b the output
// also carries b x (x[n] - x[n - transientDelay]) of the delayed audio: nothing for a tone whose period
// divides transientDelay, a burst of b x (the level change) for transientDelay samples after each level
// step, as a crossover's ringing adds at a step.
class StepCompressor : public tarnel::Processor {
public:
    double thresholdDb = -30.0;
    double ratio = 4.0;
    double attackMs = 5.0;
    double releaseMs = 50.0;
    std::uint64_t holdSamples = 1158;
    std::uint64_t lookAhead = 0;
    double transientGain = 0.0;
    std::uint64_t transientDelay = 48;

    std::uint64_t latencySamples() override { return lookAhead; }
    void prepare(double sampleRate, std::uint64_t) override
    {
        peak_ = SlidingPeak(holdSamples);
        attack_ = std::exp(-1000.0 / (attackMs * sampleRate));
        release_ = std::exp(-1000.0 / (releaseMs * sampleRate));
        gainDb_ = 0.0;
        line_.assign(lookAhead + transientDelay + 1, 0.0);
        position_ = 0;
    }
    void processMono(double* block, std::uint64_t n) override
    {
        const std::size_t size = line_.size();
        for (std::uint64_t i = 0; i < n; ++i) {
            const double x = block[i];
            const double level = 20.0 * std::log10(std::max(peak_.push(x), 1e-30));
            const double target = level > thresholdDb ? (thresholdDb - level) * (1.0 - 1.0 / ratio) : 0.0;
            const double coefficient = target < gainDb_ ? attack_ : release_;
            gainDb_ = target + (gainDb_ - target) * coefficient;
            line_[position_] = x;
            const double delayed = line_[(position_ + size - lookAhead) % size];
            const double older = line_[(position_ + size - lookAhead - transientDelay) % size];
            position_ = (position_ + 1) % size;
            block[i] = delayed * std::pow(10.0, gainDb_ / 20.0) + transientGain * (delayed - older);
        }
    }
    std::int32_t channelCount() override { return 1; }
    void processStereo(double* left, double*, std::uint64_t n) override { processMono(left, n); }

private:
    SlidingPeak peak_{1};
    double attack_ = 0.0;
    double release_ = 0.0;
    double gainDb_ = 0.0;
    std::vector<double> line_;
    std::size_t position_ = 0;
};

// A gate: passes its input unchanged while the peak over the last `holdSamples` samples reaches the
// threshold, and outputs exact zeros otherwise.
class PeakGate : public tarnel::Processor {
public:
    double thresholdDb = -30.0;
    std::uint64_t holdSamples = 960;

    std::uint64_t latencySamples() override { return 0; }
    void prepare(double, std::uint64_t) override { peak_ = SlidingPeak(holdSamples); }
    void processMono(double* block, std::uint64_t n) override
    {
        const double threshold = std::pow(10.0, thresholdDb / 20.0);
        for (std::uint64_t i = 0; i < n; ++i)
            block[i] = peak_.push(block[i]) >= threshold ? block[i] : 0.0;
    }
    std::int32_t channelCount() override { return 1; }
    void processStereo(double* left, double*, std::uint64_t n) override { processMono(left, n); }

private:
    SlidingPeak peak_{1};
};

} // namespace probe_test
