#include "engine/probes/DecayMetrics.h"

#include <cmath>
#include <limits>

namespace tarnel {

namespace {

constexpr double pi = 3.141592653589793238462643383279502884;
constexpr double butterworthQ[2] = {0.5411961, 1.306563};

// Input and state below this are flushed to zero: they no longer change any energy (their squares
// underflow), and a decaying signal or filter would otherwise crawl through subnormal numbers.
constexpr double flushBelow = 1e-280;

// One biquad section in transposed direct form II, run over the signal in place.
struct Biquad {
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;

    void run(std::vector<double>& x) const
    {
        double z1 = 0.0, z2 = 0.0;
        for (double& v : x) {
            const double in = std::fabs(v) < flushBelow ? 0.0 : v;
            const double y = b0 * in + z1;
            z1 = b1 * in - a1 * y + z2;
            z2 = b2 * in - a2 * y;
            if (std::fabs(z1) < flushBelow)
                z1 = 0.0;
            if (std::fabs(z2) < flushBelow)
                z2 = 0.0;
            v = y;
        }
    }
};

Biquad section(double cornerHz, double sampleRate, double q, bool highPass)
{
    const double w = 2.0 * pi * cornerHz / sampleRate;
    const double cosW = std::cos(w);
    const double alpha = std::sin(w) / (2.0 * q);
    const double a0 = 1.0 + alpha;
    Biquad s;
    if (highPass) {
        s.b0 = s.b2 = (1.0 + cosW) / 2.0 / a0;
        s.b1 = -(1.0 + cosW) / a0;
    } else {
        s.b0 = s.b2 = (1.0 - cosW) / 2.0 / a0;
        s.b1 = (1.0 - cosW) / a0;
    }
    s.a1 = -2.0 * cosW / a0;
    s.a2 = (1.0 - alpha) / a0;
    return s;
}

// A time as a sample count, truncated; counts below 2 become 1.
std::size_t stepSamples(double seconds, double sampleRate)
{
    const double v = seconds * sampleRate;
    const std::size_t n = v > 0.0 ? static_cast<std::size_t>(v) : 0;
    return n < 2 ? 1 : n;
}

} // namespace

double ReverbBand::rt60() const { return std::isfinite(t30) ? t30 : t20; }

std::vector<double> octaveBandFilter(const std::vector<double>& signal, double centreHz, double sampleRate)
{
    std::vector<double> y(signal);
    const double root2 = std::sqrt(2.0);
    for (double q : butterworthQ)
        section(centreHz / root2, sampleRate, q, true).run(y);
    if (root2 * centreHz < 0.45 * sampleRate)
        for (double q : butterworthQ)
            section(root2 * centreHz, sampleRate, q, false).run(y);
    return y;
}

ReverbBand decayMetrics(const std::vector<double>& x, std::uint64_t startIndex, double sampleRate, double centreHz,
                        double stepMs)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    ReverbBand band;
    band.centreHz = centreHz;
    band.edt = band.t20 = band.t30 = nan;
    band.decayRangeDb = 0.0;
    band.filterRt60 = 0.0;
    band.reliable = true;

    const std::size_t n = x.size();
    const std::size_t s = static_cast<std::size_t>(startIndex);
    if (n == 0 || s >= n)
        return band;

    // Noise power: the mean square of the last tenth.
    const std::size_t count = n / 10 < 2 ? 1 : n / 10;
    double noise = 0.0;
    for (std::size_t i = n - count; i < n; ++i)
        noise += x[i] * x[i];
    noise /= static_cast<double>(count);

    // The integration ends at the first 10 ms window whose power falls below twice the noise.
    std::size_t end = n;
    if (noise > 0.0) {
        const std::size_t g = stepSamples(0.01, sampleRate);
        for (std::size_t d = s; d + g <= n; d += g) {
            double power = 0.0;
            for (std::size_t i = d; i < d + g; ++i)
                power += x[i] * x[i];
            if (power / static_cast<double>(g) < 2.0 * noise) {
                end = d;
                break;
            }
        }
    }
    if (end <= s)
        return band;

    // Backward integral with the noise subtracted.
    std::vector<double> energy(end - s + 1, 0.0);
    for (std::size_t k = end; k-- > s;)
        energy[k - s] = energy[k - s + 1] + std::max(x[k] * x[k] - noise, 0.0);
    const double total = energy[0];
    if (!(total > 0.0))
        return band;

    const std::size_t t = stepSamples(stepMs / 1000.0, sampleRate);
    double last = 0.0;
    for (std::size_t k = s; k < end; k += t) {
        const double e = energy[k - s];
        if (!(e > 0.0))
            break;
        const double y = 10.0 * std::log10(e / total);
        band.decay.emplace_back(static_cast<double>(k) * 1000.0 / sampleRate, y);
        last = y;
        if (y < -120.0)
            break;
    }
    band.decayRangeDb = -last;
    band.edt = fitDecayRt60(band.decay, 0.0, -10.0);
    band.t20 = fitDecayRt60(band.decay, -5.0, -25.0);
    band.t30 = fitDecayRt60(band.decay, -5.0, -35.0);
    return band;
}

double fitDecayRt60(const std::vector<std::pair<double, double>>& points, double upperDb, double lowerDb)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    bool reachesLower = false;
    double n = 0.0, sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
    for (const auto& [ms, y] : points) {
        if (y <= lowerDb)
            reachesLower = true;
        if (y < lowerDb || y > upperDb)
            continue;
        const double x = ms / 1000.0;
        n += 1.0;
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
    }
    if (n < 3.0 || !reachesLower)
        return nan;
    const double denominator = n * sxx - sx * sx;
    if (!(denominator != 0.0))
        return nan;
    const double slope = (n * sxy - sx * sy) / denominator;
    return slope < 0.0 ? -60.0 / slope : nan;
}

} // namespace tarnel
