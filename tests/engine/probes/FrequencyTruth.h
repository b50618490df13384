#pragma once

// A measured frequency response against a transfer function known in closed form, to the digits the
// report prints.

#include "engine/MeasurementConfig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <numbers>
#include <utility>
#include <vector>

namespace probe_test {

// One unit in the ninth significant digit of the value: the report prints values with "%.9g". Values
// below 1 (dB or degrees) are held to 1e-8, the unit at 1: the transform's own rounding (about 1e-12 of
// the response's scale) already shows in the ninth digit of a phase of a thousandth of a degree.
inline double printedUnit(double value)
{
    if (std::fabs(value) < 1.0)
        return 1e-8;
    return std::pow(10.0, std::floor(std::log10(std::fabs(value))) - 8.0);
}

// Checks every reported bin against a transfer function: the gain in dB and the phase unwrapped from bin
// to bin (bin 1 on, each step taken into -180 .. +180 degrees), both within the printed digits.
inline void expectTransfer(const std::vector<std::pair<double, double>>& magnitude,
                           const std::vector<std::pair<double, double>>& phase, const tarnel::MeasurementConfig& config,
                           const std::function<std::complex<double>(double)>& transfer, double slackUnits = 1.0)
{
    const std::size_t n = static_cast<std::size_t>(config.fftSize);
    std::size_t k = 0;
    double unwrapped = 0.0;
    double previous = 0.0;
    int worstMagnitude = 0, worstPhase = 0;
    for (std::size_t j = 1; j < n / 2 && k < magnitude.size(); ++j) {
        const double f = static_cast<double>(j) * config.sampleRate / static_cast<double>(n);
        const std::complex<double> h = transfer(f);
        const double raw = std::arg(h);
        double d = raw - previous;
        d -= 2.0 * std::numbers::pi * std::round(d / (2.0 * std::numbers::pi));
        unwrapped += d;
        previous = raw;
        if (magnitude[k].first != f)
            continue;
        const double db = 20.0 * std::log10(std::abs(h));
        const double degrees = unwrapped * 180.0 / std::numbers::pi;
        if (std::fabs(magnitude[k].second - db) > slackUnits * printedUnit(db) && worstMagnitude++ < 5)
            ADD_FAILURE() << "gain at " << f << " Hz: " << magnitude[k].second << " dB, true " << db;
        if (std::fabs(phase[k].second - degrees) > slackUnits * printedUnit(degrees) && worstPhase++ < 5)
            ADD_FAILURE() << "phase at " << f << " Hz: " << phase[k].second << " degrees, true " << degrees;
        ++k;
    }
    EXPECT_EQ(k, magnitude.size());
    EXPECT_EQ(worstMagnitude, 0);
    EXPECT_EQ(worstPhase, 0);
}

} // namespace probe_test
