#pragma once

// Devices whose answers lie at the edges of what the probes read: a quantiser that turns on the sign of
// its input, a device that moves the tone to another frequency, and a device with harmonics of chosen
// orders and amplitudes. Each answer is worked out by hand in its test.

#include "engine/Processor.h"
#include "tests/support/EngineFixtures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <utility>
#include <vector>

namespace probe_test {

// A memoryless quantiser that rounds down to whole steps: y = step x floor(x / step). Zero stays zero,
// and the least negative input, -1e-16, becomes -step: it tells an exact zero crossing from a sine
// computed a rounding away from it.
class FloorQuantiser : public tarnel::Processor {
public:
    explicit FloorQuantiser(double stepSize) : step(stepSize) {}
    double step;

    std::uint64_t latencySamples() override { return 0; }
    void prepare(double, std::uint64_t) override {}
    void processMono(double* block, std::uint64_t n) override
    {
        for (std::uint64_t i = 0; i < n; ++i)
            block[i] = step * std::floor(block[i] / step);
    }
    std::int32_t channelCount() override { return 1; }
    void processStereo(double* left, double* right, std::uint64_t n) override
    {
        processMono(left, n);
        processMono(right, n);
    }
};

// A pitch shifter for one known tone: it plays a sine at ratio x toneHz whose amplitude follows the
// input's peak over the last two periods of the tone. Nothing of the tone itself comes out; what the
// transform finds at the tone's bin is the leakage of the shifted sine, which lies off the bins.
class ShiftedToneDevice : public kelvane_test::MonoDevice {
public:
    ShiftedToneDevice(double toneFrequency, double shiftRatio) : toneHz(toneFrequency), ratio(shiftRatio) {}
    double toneHz;
    double ratio;

    std::uint64_t latencySamples() override { return 0; }
    void prepare(double sampleRate, std::uint64_t) override
    {
        rate = sampleRate;
        recent.assign(static_cast<std::size_t>(std::ceil(2.0 * rate / toneHz)), 0.0);
        position = 0;
        count = 0;
    }
    void processMono(double* block, std::uint64_t n) override
    {
        const double step = 2.0 * std::numbers::pi * ratio * toneHz / rate;
        for (std::uint64_t i = 0; i < n; ++i, ++count) {
            recent[position] = std::fabs(block[i]);
            position = (position + 1) % recent.size();
            const double level = *std::max_element(recent.begin(), recent.end());
            block[i] = level * std::sin(static_cast<double>(count) * step);
        }
    }

private:
    double rate = 48000.0;
    std::vector<double> recent = std::vector<double>(1, 0.0);
    std::size_t position = 0;
    std::uint64_t count = 0;
};

// A memoryless device for a sine of known amplitude A: y = x + sum of c_n A T_n(x / A) over the given
// orders, T_n the Chebyshev polynomial (T_n(cos t) = cos(n t)). For x = A sin(w i) = A cos(pi/2 - w i),
// A T_n(x / A) = A cos(n (pi/2 - w i)): a harmonic of order n and amplitude c_n A and nothing else. So
// the output holds exactly the harmonics asked for, at c_n of the fundamental.
class ChebyshevHarmonics : public kelvane_test::MonoDevice {
public:
    struct Harmonic {
        int order;
        double amplitude; // relative to the fundamental
    };
    ChebyshevHarmonics(double inputAmplitude, std::vector<Harmonic> orders)
        : amplitude(inputAmplitude), harmonics(std::move(orders))
    {
    }
    double amplitude;
    std::vector<Harmonic> harmonics;

    std::uint64_t latencySamples() override { return 0; }
    void prepare(double, std::uint64_t) override {}
    void processMono(double* block, std::uint64_t n) override
    {
        for (std::uint64_t i = 0; i < n; ++i) {
            const double x = block[i];
            const double t = std::acos(std::clamp(x / amplitude, -1.0, 1.0));
            double y = x;
            for (const Harmonic& h : harmonics)
                y += h.amplitude * amplitude * std::cos(h.order * t);
            block[i] = y;
        }
    }
};

// A delay with two taps and no dry signal: y[n] = x[n - first] + x[n - second]. Linear: a tone comes
// out at the level it went in, twice, so its gain is the same at every level; but a level step shows up
// twice, late, and where the taps lie more than the probe's quiet second apart in time, the step's
// second arrival can look like a gain that is still moving.
class TwoTapDelay : public kelvane_test::MonoDevice {
public:
    TwoTapDelay(std::size_t firstTap, std::size_t secondTap) : first(firstTap), second(secondTap) {}
    std::size_t first, second;

    std::uint64_t latencySamples() override { return 0; }
    void prepare(double, std::uint64_t) override
    {
        line.assign(second + 1, 0.0);
        position = 0;
    }
    void processMono(double* block, std::uint64_t n) override
    {
        const std::size_t size = line.size();
        for (std::uint64_t i = 0; i < n; ++i) {
            line[position] = block[i];
            block[i] = line[(position + size - first) % size] + line[(position + size - second) % size];
            position = (position + 1) % size;
        }
    }

private:
    std::vector<double> line = std::vector<double>(1, 0.0);
    std::size_t position = 0;
};

} // namespace probe_test
