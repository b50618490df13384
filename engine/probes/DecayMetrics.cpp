#include "engine/probes/DecayMetrics.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tarnel {

namespace {

constexpr double pi = 3.141592653589793238462643383279502884;
constexpr double butterworthQ[2] = {0.5411961, 1.306563};

// Fits whose non-linearity 1000 x (1 - r^2) exceeds this give no decay time (see fitDecayRt60).
constexpr double maxNonLinearityPerMille = 500.0;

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

    // The integration ends where the decay meets the noise for good: at the first 10 ms window whose power
    // falls below twice the noise, looking only after the last window that still stands well above it. A
    // silent stretch early on (a pre-delay, sparse early reflections, a band the early pattern does not
    // excite) may lie far below the end noise while the real tail follows; it must not end the integration.
    // "Well above" is 100 times the noise power (20 dB): even in the narrowest octave band a 10 ms window of
    // noise has about one degree of freedom, and its power exceeds 100 times its mean with a probability of
    // about 1e-23, so a noise floor never moves the end; where no such gap exists the end is unchanged.
    std::size_t end = n;
    if (noise > 0.0) {
        const std::size_t g = stepSamples(0.01, sampleRate);
        std::vector<double> windowPower;
        for (std::size_t d = s; d + g <= n; d += g) {
            double power = 0.0;
            for (std::size_t i = d; i < d + g; ++i)
                power += x[i] * x[i];
            windowPower.push_back(power / static_cast<double>(g));
        }
        // A tail that outlasts the capture: the last tenth, taken as the noise, lies within 60 dB of the
        // strongest window (so its subtraction bends the decay in the fitted range) and is still falling: more
        // than 3 dB below the tenth two before it. A steady floor holds its level; between two tenths of even
        // the narrowest band its power differs by about 1 dB (standard deviation) at the default capture.
        const double strongest = windowPower.empty() ? 0.0 : *std::max_element(windowPower.begin(), windowPower.end());
        if (count >= 2 && n >= 3 * count && noise >= 1e-6 * strongest) {
            double earlier = 0.0;
            for (std::size_t i = n - 3 * count; i < n - 2 * count; ++i)
                earlier += x[i] * x[i];
            earlier /= static_cast<double>(count);
            band.tailOutlastsCapture = earlier > 2.0 * noise;
        }
        std::size_t from = 0;
        for (std::size_t w = windowPower.size(); w-- > 0;)
            if (windowPower[w] > 100.0 * noise) {
                from = w;
                break;
            }
        for (std::size_t w = from; w < windowPower.size(); ++w)
            if (windowPower[w] < 2.0 * noise) {
                end = s + w * g;
                break;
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
    double n = 0.0, sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0, syy = 0.0;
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
        syy += y * y;
    }
    if (n < 3.0 || !reachesLower)
        return nan;
    const double denominator = n * sxx - sx * sx;
    if (!(denominator != 0.0))
        return nan;
    const double slope = (n * sxy - sx * sy) / denominator;
    if (!(slope < 0.0))
        return nan;
    const double rt60 = -60.0 / slope;

    // A line that does not follow the curve measures nothing. The non-linearity 1000 x (1 - r^2) of the fit
    // is a few per mille for a straight decay and some tens for a curved one (ISO 3382 calls values above
    // 10 per mille curved). Early decays are often stepped by discrete echoes: the sparse built-in comb
    // reverb reaches 263 per mille in its 125 Hz EDT range and still has a sound early decay time. A flat
    // stretch ended by a drop (a single echo, a gated band) leaves the line almost flat through points that
    // it does not describe, the level variance mostly unexplained. Above 500 per mille (the line explains
    // less than half of the level variance) the fit is taken as no decay time.
    const double spreadY = n * syy - sy * sy;
    if (spreadY > 0.0) {
        const double covariance = n * sxy - sx * sy;
        const double rSquared = covariance * covariance / (denominator * spreadY);
        if (1000.0 * (1.0 - rSquared) > maxNonLinearityPerMille)
            return nan;
    }

    // The curve fell from upperDb to lowerDb within its own span; a line that needs more than twice that
    // span to fall as far (a nearly flat stretch ahead of a drop) describes something else.
    const double span = (points.back().first - points.front().first) / 1000.0;
    if (rt60 * (upperDb - lowerDb) / 60.0 > 2.0 * span)
        return nan;
    return rt60;
}

} // namespace tarnel
