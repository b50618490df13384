#pragma once

// Reverb tails with decay times built in, as stored responses: single and double exponential decays of
// noise, over an optional steady floor, and trains of echoes.

#include "ProbeTestDevices.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

namespace probe_test {

// A tail of noise: `first` under an envelope that falls 60 dB in rt60First seconds, plus (secondDb above -300)
// an independent noise `secondDb` below it falling 60 dB in rt60Second, plus a steady floor of floorDb re the
// response's peak (the unit impulse at sample 0); `seconds` long at 48000 Hz. Each noise is uniform with
// amplitude 0.5, so its power is 1/12 at the start.
struct NoiseTail {
    double rt60First = 1.0;
    double secondDb = -300.0;
    double rt60Second = 1.0;
    double floorDb = -300.0;
    double seconds = 30.0;

    std::vector<double> response() const
    {
        constexpr double fs = 48000.0;
        TestNoise first(7), second(13), floor(99);
        const double secondGain = std::pow(10.0, secondDb / 20.0);
        const double floorRms = std::pow(10.0, floorDb / 20.0);
        std::vector<double> ir(static_cast<std::size_t>(seconds * fs));
        for (std::size_t i = 0; i < ir.size(); ++i) {
            const double t = static_cast<double>(i) / fs;
            ir[i] = 0.5 * first.next() * std::pow(10.0, -3.0 * t / rt60First);
            if (secondDb > -300.0)
                ir[i] += 0.5 * secondGain * second.next() * std::pow(10.0, -3.0 * t / rt60Second);
            if (floorDb > -300.0)
                ir[i] += floorRms * std::sqrt(3.0) * floor.next();
        }
        ir[0] = 1.0;
        return ir;
    }

    // The expected energy decay (Schroeder) of the noise part from t on, in units of power x seconds: each
    // exponential of start power P and power time constant tau = rt60 / (6 ln 10) leaves P tau e^(-t / tau).
    double energyFrom(double t) const
    {
        const double tauFirst = rt60First / (6.0 * std::numbers::ln10);
        const double tauSecond = rt60Second / (6.0 * std::numbers::ln10);
        double e = tauFirst * std::exp(-t / tauFirst) / 12.0;
        if (secondDb > -300.0)
            e += std::pow(10.0, secondDb / 10.0) * tauSecond * std::exp(-t / tauSecond) / 12.0;
        return e;
    }
};

} // namespace probe_test

#include "engine/Processor.h"

namespace probe_test {

// Two devices one after the other (mono): the first's output is the second's input.
class SeriesDevice : public tarnel::Processor {
public:
    SeriesDevice(tarnel::Processor& first, tarnel::Processor& second) : a(first), b(second) {}

    std::uint64_t latencySamples() override { return a.latencySamples() + b.latencySamples(); }
    void prepare(double sampleRate, std::uint64_t blockSize) override
    {
        a.prepare(sampleRate, blockSize);
        b.prepare(sampleRate, blockSize);
    }
    void processMono(double* block, std::uint64_t n) override
    {
        a.processMono(block, n);
        b.processMono(block, n);
    }
    std::int32_t channelCount() override { return 1; }
    void processStereo(double* left, double*, std::uint64_t n) override { processMono(left, n); }

private:
    tarnel::Processor& a;
    tarnel::Processor& b;
};

} // namespace probe_test

namespace probe_test {

// A train of echoes: `direct` at sample 0, then `first` x g^(k-1) at k x `period` seconds (k >= 1), `seconds`
// long at 48000 Hz; the echo a feedback delay gives (RT60 = -60 x period / (20 log10 g)).
struct EchoTrain {
    double direct = 0.5;
    double first = 0.5;
    double g = 0.99;
    double period = 0.16;
    double seconds = 6.2;

    std::size_t periodSamples() const { return static_cast<std::size_t>(period * 48000.0 + 0.5); }
    std::vector<double> response() const
    {
        std::vector<double> ir(static_cast<std::size_t>(seconds * 48000.0), 0.0);
        ir[0] = direct;
        double a = first;
        for (std::size_t i = periodSamples(); i < ir.size(); i += periodSamples(), a *= g)
            ir[i] += a;
        return ir;
    }
    double rt60() const { return -60.0 * period / (20.0 * std::log10(g)); }
    // The fall of the energy decay (Schroeder) of the whole endless train from sample 0 to sample i > 0, in dB:
    // the echoes k >= k0 = ceil(i / period) remain, first^2 g^(2 (k0 - 1)) / (1 - g^2) of energy.
    double fallTo(std::size_t i) const
    {
        const double echoes = first * first / (1.0 - g * g);
        const std::size_t k0 = std::max<std::size_t>(1, (i + periodSamples() - 1) / periodSamples());
        const double remaining = echoes * std::pow(g, 2.0 * static_cast<double>(k0 - 1));
        return 10.0 * std::log10((direct * direct + echoes) / remaining);
    }
};

} // namespace probe_test
