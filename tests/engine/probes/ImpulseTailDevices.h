#pragma once

// Devices whose impulse responses have a known envelope: a ringing resonator and a short filter with a
// large gain at low frequencies whose response is exactly zero after a few milliseconds.

#include "engine/Processor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace probe_test {

// Two-pole resonator: y[n] = r sin(w) x[n - 1] + 2 r cos(w) y[n - 1] - r^2 y[n - 2], whose impulse response
// is exactly r^n sin(w n), a sine of w / (2 pi) fs Hz under the decay r^n. Mono; prepare clears it.
class ResonatorDevice : public tarnel::Processor {
public:
    ResonatorDevice(double hz, double t60Seconds, double sampleRate)
        : w(2.0 * std::numbers::pi * hz / sampleRate), r(std::pow(10.0, -3.0 / (t60Seconds * sampleRate)))
    {
    }

    double w;
    double r;

    std::uint64_t latencySamples() override { return 0; }
    void prepare(double, std::uint64_t) override { x1 = y1 = y2 = 0.0; }
    void processMono(double* block, std::uint64_t n) override
    {
        for (std::uint64_t i = 0; i < n; ++i) {
            const double x = block[i];
            const double y = r * std::sin(w) * x1 + 2.0 * r * std::cos(w) * y1 - r * r * y2;
            x1 = x;
            y2 = y1;
            y1 = y;
            block[i] = y;
        }
    }
    std::int32_t channelCount() override { return 1; }
    void processStereo(double* left, double*, std::uint64_t n) override { processMono(left, n); }

private:
    double x1 = 0.0, y1 = 0.0, y2 = 0.0;
};

// A short filter with a large gain at low frequencies, as a low shelf boosts them: 1 at sample 0, then
// `spread` taps of `level` each (their sum is the boost), then an optional single tap at `lateTap`.
// Nothing after the last tap: the response is exactly zero there.
inline std::vector<double> lowShelfTaps(std::size_t spread, double level, std::size_t lateTap = 0, double late = 0.0)
{
    std::vector<double> taps(std::max(spread + 1, lateTap + 1), 0.0);
    taps[0] = 1.0;
    for (std::size_t j = 1; j <= spread; ++j)
        taps[j] = level;
    if (lateTap > 0)
        taps[lateTap] = late;
    return taps;
}

} // namespace probe_test
