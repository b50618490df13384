#include "engine/probes/DecayMetrics.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>

#if defined(__SSE2__) || defined(_M_X64)
#include <immintrin.h>
#endif

namespace tarnel {

namespace {

constexpr double pi = std::numbers::pi;
constexpr double butterworthQ[2] = {0.5411961, 1.306563};

// Fits whose non-linearity 1000 x (1 - r^2) exceeds this give no decay time (see fitDecayRt60).
constexpr double maxNonLinearityPerMille = 500.0;

// Input and state below this are flushed to zero: they no longer change any energy (their squares
// underflow), and a decaying signal or filter would otherwise crawl through subnormal numbers.
constexpr double flushBelow = 1e-280;

// One biquad section in transposed direct form II.
struct Biquad {
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
};

// State of one section.
struct BiquadState {
    double z1 = 0.0, z2 = 0.0;
};

// One sample through one section; the output is the next section's input.
inline double step(const Biquad& s, BiquadState& z, double v)
{
    const double in = std::fabs(v) < flushBelow ? 0.0 : v;
    const double y = s.b0 * in + z.z1;
    z.z1 = s.b1 * in - s.a1 * y + z.z2;
    z.z2 = s.b2 * in - s.a2 * y;
    if (std::fabs(z.z1) < flushBelow)
        z.z1 = 0.0;
    if (std::fabs(z.z2) < flushBelow)
        z.z2 = 0.0;
    return y;
}

// The sections one after the other on every sample, in place: each sample passes all of them before the
// next is read, which gives the same numbers as running each section over the whole signal in turn.
// Once the input has no value left that the flush keeps and every state has been flushed to zero, each
// further output is exactly zero, so the rest is filled without computing it.
template <std::size_t count>
void runSections(std::vector<double>& x, const Biquad (&sections)[count])
{
    std::size_t lastInput = x.size();
    while (lastInput > 0 && std::fabs(x[lastInput - 1]) < flushBelow)
        --lastInput;
    BiquadState state[count];
    const auto silent = [&] {
        for (const BiquadState& z : state)
            if (z.z1 != 0.0 || z.z2 != 0.0)
                return false;
        return true;
    };
    constexpr std::size_t checkEvery = 256;
    std::size_t i = 0;
    while (i < x.size()) {
        if (i >= lastInput && silent()) {
            std::fill(x.begin() + static_cast<std::ptrdiff_t>(i), x.end(), 0.0);
            return;
        }
        const std::size_t end = std::min(x.size(), i + checkEvery);
        for (; i < end; ++i) {
            double v = x[i];
            for (std::size_t j = 0; j < count; ++j)
                v = step(sections[j], state[j], v);
            x[i] = v;
        }
    }
}

#if defined(__SSE2__) || defined(_M_X64)
#define TARNEL_BANDS_SSE2 1
// Four bands with the same sections side by side, two per vector: every lane does exactly the arithmetic
// of step() on its own band (b x in computed, then added; the flush by magnitude), so each band's numbers
// are those of runSections.
template <std::size_t count>
void runSectionsFourBands(const std::vector<double>& input, const Biquad (*sections)[count], double* const* out)
{
    const std::size_t n = input.size();
    std::size_t lastInput = n;
    while (lastInput > 0 && std::fabs(input[lastInput - 1]) < flushBelow)
        --lastInput;
    const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffffLL));
    const __m128d flush = _mm_set1_pd(flushBelow);
    struct Lanes {
        __m128d b0, b1, b2, a1, a2;
    };
    Lanes c[2][count];
    __m128d z1[2][count], z2[2][count];
    for (std::size_t v = 0; v < 2; ++v)
        for (std::size_t j = 0; j < count; ++j) {
            const Biquad& lo = sections[2 * v][j];
            const Biquad& hi = sections[2 * v + 1][j];
            c[v][j] = {_mm_set_pd(hi.b0, lo.b0), _mm_set_pd(hi.b1, lo.b1), _mm_set_pd(hi.b2, lo.b2),
                       _mm_set_pd(hi.a1, lo.a1), _mm_set_pd(hi.a2, lo.a2)};
            z1[v][j] = z2[v][j] = _mm_setzero_pd();
        }
    const auto kept = [&](__m128d x) { return _mm_andnot_pd(_mm_cmplt_pd(_mm_and_pd(x, magnitude), flush), x); };
    // Once a vector's states are all flushed to zero and no input is left, its two bands are exactly zero
    // from there on, while the other vector may still ring (a lower band lasts longer).
    const auto silent = [&](std::size_t v) {
        __m128d any = _mm_setzero_pd();
        for (std::size_t j = 0; j < count; ++j)
            any = _mm_or_pd(any, _mm_or_pd(_mm_cmpneq_pd(z1[v][j], _mm_setzero_pd()),
                                          _mm_cmpneq_pd(z2[v][j], _mm_setzero_pd())));
        return _mm_movemask_pd(any) == 0;
    };
    const auto sample = [&](std::size_t v, __m128d y) {
        for (std::size_t j = 0; j < count; ++j) {
            const Lanes& k = c[v][j];
            const __m128d in = kept(y);
            y = _mm_add_pd(_mm_mul_pd(k.b0, in), z1[v][j]);
            z1[v][j] = kept(_mm_add_pd(_mm_sub_pd(_mm_mul_pd(k.b1, in), _mm_mul_pd(k.a1, y)), z2[v][j]));
            z2[v][j] = kept(_mm_sub_pd(_mm_mul_pd(k.b2, in), _mm_mul_pd(k.a2, y)));
        }
        return y;
    };
    bool active[2] = {true, true};
    constexpr std::size_t checkEvery = 256;
    std::size_t i = 0;
    while (i < n) {
        if (i >= lastInput) {
            for (std::size_t v = 0; v < 2; ++v)
                if (active[v] && silent(v)) {
                    std::fill(out[2 * v] + i, out[2 * v] + n, 0.0);
                    std::fill(out[2 * v + 1] + i, out[2 * v + 1] + n, 0.0);
                    active[v] = false;
                }
            if (!active[0] && !active[1])
                return;
        }
        const std::size_t end = std::min(n, i + checkEvery);
        if (active[0] && active[1]) {
            for (; i < end; ++i) {
                const __m128d x = _mm_set1_pd(input[i]);
                const __m128d y0 = sample(0, x);
                const __m128d y1 = sample(1, x);
                _mm_storel_pd(out[0] + i, y0);
                _mm_storeh_pd(out[1] + i, y0);
                _mm_storel_pd(out[2] + i, y1);
                _mm_storeh_pd(out[3] + i, y1);
            }
        } else {
            const std::size_t v = active[0] ? 0 : 1;
            for (; i < end; ++i) {
                const __m128d y = sample(v, _mm_set1_pd(input[i]));
                _mm_storel_pd(out[2 * v] + i, y);
                _mm_storeh_pd(out[2 * v + 1] + i, y);
            }
        }
    }
}

#if defined(__GNUC__)
#define TARNEL_BANDS_AVX 1
// Eight bands of four sections, four per vector in two vectors: the same per-lane arithmetic as above
// with wider instructions (no fused multiply-add is enabled here), so the same numbers.
__attribute__((target("avx"))) void runSectionsEightBandsAvx(const std::vector<double>& input,
                                                              const Biquad (*sections)[4], double* const* out)
{
    constexpr std::size_t count = 4;
    const std::size_t n = input.size();
    std::size_t lastInput = n;
    while (lastInput > 0 && std::fabs(input[lastInput - 1]) < flushBelow)
        --lastInput;
    const __m256d magnitude = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7fffffffffffffffLL));
    const __m256d flush = _mm256_set1_pd(flushBelow);
    const __m256d zero = _mm256_setzero_pd();
    __m256d b0[2][count], b1[2][count], b2[2][count], a1[2][count], a2[2][count], z1[2][count], z2[2][count];
    for (std::size_t v = 0; v < 2; ++v)
        for (std::size_t j = 0; j < count; ++j) {
            const Biquad* l = &sections[4 * v][0];
            const std::size_t stride = count; // Biquad entries between neighbouring bands
            const Biquad& s0 = l[j];
            const Biquad& s1 = l[stride + j];
            const Biquad& s2 = l[2 * stride + j];
            const Biquad& s3 = l[3 * stride + j];
            b0[v][j] = _mm256_set_pd(s3.b0, s2.b0, s1.b0, s0.b0);
            b1[v][j] = _mm256_set_pd(s3.b1, s2.b1, s1.b1, s0.b1);
            b2[v][j] = _mm256_set_pd(s3.b2, s2.b2, s1.b2, s0.b2);
            a1[v][j] = _mm256_set_pd(s3.a1, s2.a1, s1.a1, s0.a1);
            a2[v][j] = _mm256_set_pd(s3.a2, s2.a2, s1.a2, s0.a2);
            z1[v][j] = z2[v][j] = zero;
        }
#define TARNEL_KEPT(x) _mm256_andnot_pd(_mm256_cmp_pd(_mm256_and_pd((x), magnitude), flush, _CMP_LT_OQ), (x))
    bool active[2] = {true, true};
    constexpr std::size_t checkEvery = 256;
    double lanes[4];
    std::size_t i = 0;
    while (i < n) {
        if (i >= lastInput) {
            for (std::size_t v = 0; v < 2; ++v) {
                if (!active[v])
                    continue;
                __m256d any = zero;
                for (std::size_t j = 0; j < count; ++j)
                    any = _mm256_or_pd(any, _mm256_or_pd(_mm256_cmp_pd(z1[v][j], zero, _CMP_NEQ_UQ),
                                                         _mm256_cmp_pd(z2[v][j], zero, _CMP_NEQ_UQ)));
                if (_mm256_movemask_pd(any) == 0) {
                    for (std::size_t l = 0; l < 4; ++l)
                        std::fill(out[4 * v + l] + i, out[4 * v + l] + n, 0.0);
                    active[v] = false;
                }
            }
            if (!active[0] && !active[1])
                break;
        }
        const std::size_t end = std::min(n, i + checkEvery);
        for (; i < end; ++i) {
            const __m256d x = _mm256_set1_pd(input[i]);
            for (std::size_t v = 0; v < 2; ++v) {
                if (!active[v])
                    continue;
                __m256d y = x;
                for (std::size_t j = 0; j < count; ++j) {
                    const __m256d in = TARNEL_KEPT(y);
                    y = _mm256_add_pd(_mm256_mul_pd(b0[v][j], in), z1[v][j]);
                    const __m256d next1 = _mm256_add_pd(
                        _mm256_sub_pd(_mm256_mul_pd(b1[v][j], in), _mm256_mul_pd(a1[v][j], y)), z2[v][j]);
                    const __m256d next2 = _mm256_sub_pd(_mm256_mul_pd(b2[v][j], in), _mm256_mul_pd(a2[v][j], y));
                    z1[v][j] = TARNEL_KEPT(next1);
                    z2[v][j] = TARNEL_KEPT(next2);
                }
                _mm256_storeu_pd(lanes, y);
                for (std::size_t l = 0; l < 4; ++l)
                    out[4 * v + l][i] = lanes[l];
            }
        }
    }
#undef TARNEL_KEPT
}

bool haveAvx()
{
    static const bool avx = __builtin_cpu_supports("avx");
    return avx;
}
#endif
#endif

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

// The sections of the octave band around centreHz: two high-pass sections, and two low-pass sections
// while sqrt(2) x centre lies below 0.45 x sampleRate. Returns the number of sections.
std::size_t bandSections(double centreHz, double sampleRate, Biquad (&out)[4])
{
    const double root2 = std::sqrt(2.0);
    out[0] = section(centreHz / root2, sampleRate, butterworthQ[0], true);
    out[1] = section(centreHz / root2, sampleRate, butterworthQ[1], true);
    if (!(root2 * centreHz < 0.45 * sampleRate))
        return 2;
    out[2] = section(root2 * centreHz, sampleRate, butterworthQ[0], false);
    out[3] = section(root2 * centreHz, sampleRate, butterworthQ[1], false);
    return 4;
}

// A tail still falling at the capture's end, judged on the levels of the capture's tenths (mean power in dB).
// The least-squares line through the last five must fall by at least minFallPerTenthDb per tenth, and by at
// least half as much as the line through the tenths 1 to 4 (the same decay, not its last stretch ahead of a
// floor); the last five must not bend up towards a floor (quadratic coefficient at most maxBendDb), and the
// last tenth must lie no more than maxLastAboveLineDb above their line.
//
// The margins: in the narrowest band (63 Hz, about 44 Hz wide) a tenth of the default 6 s capture holds about
// 2 x 44 x 0.6 = 53 degrees of freedom, so the level of a tenth of a steady floor or of a tail scatters by
// about 0.84 dB: the slope of the line through five by 0.84 / sqrt(10) = 0.27 dB per tenth, their quadratic
// coefficient by 0.84 / sqrt(14) = 0.22 dB; wider bands scatter less (125 Hz by a factor 1.4, 250 Hz by 2,
// the broadband response hardly at all). A tail five times the capture long (30 s in 6 s) falls 1.2 dB per
// tenth: 0.6 dB from the fall required, as from a floor's slope of 0, is more than two standard deviations
// even at 63 Hz and more than three from 125 Hz up; a floor reached within the last five tenths bends them
// by far more than 0.5 dB, or leaves a last stretch falling much slower than the decay before it.
constexpr double minFallPerTenthDb = 0.6;
constexpr double maxBendDb = 0.5;
constexpr double maxLastAboveLineDb = 2.0;
// A decay may turn into a second, slower one (the longest-lasting modes or bands take over: the broadband
// response of any reverb whose bands decay at different rates): its last five tenths then fall much slower
// than the tenths 1 to 4, yet in a straight line. A floor reached within them bends them: the sum of a decay
// falling a dB per tenth and a steady floor has a quadratic coefficient of about 0.029 a^2 at its knee, so
// a knee that stays within this bend falls by at most 2.9 dB per tenth (an RT60 above about four times the
// capture); such a continuation must still agree with the capture itself (continuationMovesTimes).
constexpr double maxSecondSlopeBendDb = 0.25;

// The line a tail still falling at the capture's end is continued along: its power at the end and the factor
// exp(-k) by which it falls per sample; endPower 0 when there is no such tail.
struct TailLine {
    double endPower = 0.0;
    double k = 0.0;
    double uncertainty = 0.0; // relative standard uncertainty of beyond(), from the scatter about the line
    // The energy over all samples beyond the end.
    double beyond() const { return endPower > 0.0 ? endPower / -std::expm1(-k) : 0.0; }
    // The energy over the first `count` samples beyond the end.
    double over(std::size_t count) const
    {
        return endPower > 0.0 ? endPower * -std::expm1(-k * static_cast<double>(count)) / -std::expm1(-k) : 0.0;
    }
};

// The line of a band's tail when the tail is still falling at the end of the n samples of x (above); none
// otherwise. The tail is continued along the line through the last five tenths: from the line's level at the
// end, power falling by the line's slope; beyond() sums it over the samples to come.
TailLine continuingTailLine(const double* x, std::size_t n, std::size_t start, std::size_t tenth)
{
    if (tenth < 2 || n < 10 * tenth || start > tenth)
        return {};
    // Mean power of tenth j of the capture in dB, or NaN when it is silent.
    const auto tenthLevel = [&](std::size_t j) {
        double power = 0.0;
        for (std::size_t i = n - (10 - j) * tenth; i < n - (9 - j) * tenth; ++i)
            power += x[i] * x[i];
        power /= static_cast<double>(tenth);
        return power > 0.0 ? 10.0 * std::log10(power) : std::numeric_limits<double>::quiet_NaN();
    };
    // Least squares over the last five tenths' centres at -2 .. 2 (orthogonal polynomials 1, x, x^2 - 2) and
    // over the tenths 1 to 4 at -1.5 .. 1.5; the earlier tenths only once the last five fall.
    double last[5];
    double mean = 0.0, slope = 0.0, bend = 0.0;
    for (std::size_t j = 0; j < 5; ++j) {
        last[j] = tenthLevel(5 + j);
        if (std::isnan(last[j]))
            return {};
        const double at = static_cast<double>(j) - 2.0;
        mean += last[j] / 5.0;
        slope += at * last[j] / 10.0;
        bend += (at * at - 2.0) * last[j] / 14.0;
    }
    if (!(slope < -minFallPerTenthDb) || !(bend <= maxBendDb))
        return {};
    double earlierSlope = 0.0;
    for (std::size_t j = 0; j < 4; ++j) {
        const double level = tenthLevel(1 + j);
        if (std::isnan(level))
            return {};
        earlierSlope += (static_cast<double>(j) - 1.5) * level / 5.0;
    }
    const double lastAboveLine = last[4] - (mean + 2.0 * slope);
    const bool sameDecay = slope <= 0.5 * earlierSlope;
    const bool straightSecondSlope = std::fabs(bend) <= maxSecondSlopeBendDb;
    if (!(sameDecay || straightSecondSlope) || !(lastAboveLine <= maxLastAboveLineDb))
        return {};
    // The capture ends half a tenth after the last tenth's centre; the power falls by a factor exp(-k) per
    // sample.
    const double endPower = std::pow(10.0, (mean + 2.5 * slope) / 10.0);
    const double k = -slope / 10.0 * std::log(10.0) / static_cast<double>(tenth);
    // The scatter of the five levels about their line (three degrees of freedom) makes the line's level at
    // the end uncertain by sqrt(1/5 + 2.5^2/10) of it and its slope by 1/sqrt(10); the energy beyond is
    // proportional to the end power and inversely to the slope.
    double scatter = 0.0;
    for (std::size_t j = 0; j < 5; ++j) {
        const double r = last[j] - (mean + (static_cast<double>(j) - 2.0) * slope);
        scatter += r * r / 3.0;
    }
    scatter = std::sqrt(scatter);
    const double levelUncertainty = std::log(10.0) / 10.0 * scatter * std::sqrt(0.2 + 0.625);
    const double slopeUncertainty = scatter / std::sqrt(10.0) / -slope;
    return {endPower, k, std::hypot(levelUncertainty, slopeUncertainty)};
}

// The energy of x over [from, to).
double capturedEnergy(const double* x, std::size_t from, std::size_t to)
{
    double e = 0.0;
    for (std::size_t i = from; i < to; ++i)
        e += x[i] * x[i];
    return e;
}

// Printed decay times have two decimals: a time is settled when its possible range lies within half a unit of
// the last digit.
constexpr double settledSeconds = 0.005;

// How far a continuation past the capture may be off. The continuation is tried on the capture itself:
// continued along the line that `lineOf` (x, its length, the start, a tenth of that length) finds in the
// capture without its last fifth, the tail must predict the energy that the last fifth holds. Twice their
// relative disagreement, or twice the uncertainty that the scatter of the whole capture's line leaves in the
// continued energy when that is larger, is taken as the continuation's possible relative error. Where the
// shortened capture shows no falling tail at all, the continuation may be off by a factor of two.
template <class LineOf>
double continuationSpread(const std::vector<double>& x, std::size_t s, std::size_t tenth, double fullUncertainty,
                          const LineOf& lineOf)
{
    const std::size_t n = x.size();
    const std::size_t m = n - 2 * tenth;
    const TailLine line = lineOf(x.data(), m, s, m / 10);
    const double predicted = line.over(n - m);
    const double held = capturedEnergy(x.data(), m, n);
    double spread = 1.0;
    if (predicted > 0.0 && held > 0.0)
        spread = 2.0 * std::max(std::fabs(predicted / held - 1.0), fullUncertainty);
    return spread;
}

// Whether the times of a band whose tail was continued past the capture rest on that continuation more than
// the capture can vouch for: the band's times are recomputed with the continued energy larger and smaller by
// the continuation's possible error (continuationSpread), and a printed time (RT60, EDT) that moves by more
// than half its last digit, or appears or disappears, is not settled.
template <class Integrate>
bool continuationMovesTimes(double spread, double beyond, const ReverbBand& band, const Integrate& integrate)
{
    for (double factor : {1.0 + spread, 1.0 / (1.0 + spread)}) {
        ReverbBand other;
        other.edt = other.t20 = other.t30 = std::numeric_limits<double>::quiet_NaN();
        integrate(beyond * factor, other);
        for (const auto& [mine, theirs] : {std::pair{band.rt60(), other.rt60()}, std::pair{band.edt, other.edt}}) {
            if (std::isfinite(mine) != std::isfinite(theirs))
                return true;
            if (std::isfinite(mine) && std::fabs(mine - theirs) > settledSeconds)
                return true;
        }
    }
    return false;
}

// A time as a sample count, truncated; counts below 2 become 1.
std::size_t stepSamples(double seconds, double sampleRate)
{
    const double v = seconds * sampleRate;
    const std::size_t n = v > 0.0 ? static_cast<std::size_t>(v) : 0;
    return n < 2 ? 1 : n;
}


// The window over which the course of a tail that its tenths cannot follow is taken: 10 ms, or in the narrow
// low bands four times the reciprocal of the band's width (about 0.71 x centre), so that the power of a window
// of noise scatters by about 2 dB there too instead of by 5.6 dB (one degree of freedom).
std::size_t courseWindowSamples(double centreHz, double sampleRate)
{
    const double seconds = centreHz > 0.0 ? std::max(0.01, 4.0 * std::sqrt(2.0) / centreHz) : 0.01;
    return stepSamples(seconds, sampleRate);
}

// Mean power of the windows of w samples over [from, to), one per whole window.
std::vector<double> windowPowers(const double* x, std::size_t from, std::size_t to, std::size_t w)
{
    std::vector<double> powers;
    for (std::size_t d = from; d + w <= to; d += w)
        powers.push_back(capturedEnergy(x, d, d + w) / static_cast<double>(w));
    return powers;
}

// The level course of a tail: the least-squares line through the levels (dB) of the given windows. Slope and
// its standard error in dB per window.
struct CourseLine {
    double slope = 0.0;
    double slopeError = 0.0;
    std::size_t points = 0;
    // Whether the line falls by more than `errors` standard errors, through at least three windows.
    bool falls(double errors) const { return points >= 3 && slope < 0.0 && -slope > errors * slopeError; }
};

CourseLine courseLine(const std::vector<double>& powers, const std::vector<std::size_t>& windows)
{
    CourseLine line;
    line.points = windows.size();
    if (windows.size() < 3)
        return line;
    double st = 0.0, sl = 0.0;
    for (std::size_t j : windows) {
        st += static_cast<double>(j);
        sl += 10.0 * std::log10(powers[j]);
    }
    const double count = static_cast<double>(windows.size());
    const double tm = st / count, lm = sl / count;
    double stt = 0.0, stl = 0.0;
    for (std::size_t j : windows) {
        const double dt = static_cast<double>(j) - tm;
        stt += dt * dt;
        stl += dt * (10.0 * std::log10(powers[j]) - lm);
    }
    if (!(stt > 0.0))
        return line;
    line.slope = stl / stt;
    double rss = 0.0;
    for (std::size_t j : windows) {
        const double r = 10.0 * std::log10(powers[j]) - lm - line.slope * (static_cast<double>(j) - tm);
        rss += r * r;
    }
    line.slopeError = std::sqrt(rss / (count - 2.0) / stt);
    return line;
}

// The bend of a level course: the quadratic coefficient (dB per window squared) of a least-squares parabola
// through the levels of the given windows, and its standard error. A decay that meets a floor bends up there.
std::pair<double, double> courseBend(const std::vector<double>& powers, const std::vector<std::size_t>& windows)
{
    const double count = static_cast<double>(windows.size());
    if (windows.size() < 4)
        return {0.0, std::numeric_limits<double>::infinity()};
    double tm = 0.0, lm = 0.0;
    for (std::size_t j : windows) {
        tm += static_cast<double>(j) / count;
        lm += 10.0 * std::log10(powers[j]) / count;
    }
    // Orthogonal polynomials over the windows: 1, dt, q = dt^2 - mean(dt^2) - (its projection on dt).
    double stt = 0.0, st3 = 0.0, qm = 0.0;
    for (std::size_t j : windows) {
        const double dt = static_cast<double>(j) - tm;
        stt += dt * dt;
        st3 += dt * dt * dt;
        qm += dt * dt / count;
    }
    if (!(stt > 0.0))
        return {0.0, std::numeric_limits<double>::infinity()};
    const double along = st3 / stt;
    double sq = 0.0, sql = 0.0, stl = 0.0;
    for (std::size_t j : windows) {
        const double dt = static_cast<double>(j) - tm;
        const double q = dt * dt - qm - along * dt;
        const double level = 10.0 * std::log10(powers[j]) - lm;
        sq += q * q;
        sql += q * level;
        stl += dt * level;
    }
    if (!(sq > 0.0))
        return {0.0, std::numeric_limits<double>::infinity()};
    const double slope = stl / stt, bend = sql / sq;
    double rss = 0.0;
    for (std::size_t j : windows) {
        const double dt = static_cast<double>(j) - tm;
        const double q = dt * dt - qm - along * dt;
        const double r = 10.0 * std::log10(powers[j]) - lm - slope * dt - bend * q;
        rss += r * r;
    }
    return {bend, std::sqrt(rss / (count - 3.0) / sq)};
}

// A tail that its tenths cannot follow, still sounding at the capture's end: one falling more slowly than the
// tenths can show against a floor (an echo with feedback close to 1, a reverb whose lowest modes hardly decay),
// or sparse echoes whose count per tenth jumps.
struct SlowCourse {
    bool tail = false;         // the capture's end is tail, not floor
    TailLine line;             // the continuation; endPower 0 when the capture shows no measurable fall
    double boundSeconds = 0.0; // without a continuation: the least RT60 the level course allows (0: none)
};

// Where the device's floor at rest is known (restPower, the mean power of its output before the impulse through
// the same band filter), the capture's end is judged by its course, in windows of w samples. The response must
// still sound at the end: windows 20 dB above that floor, the last ones within 60 dB of the strongest, with no
// silence at the end longer than the gaps between its echoes before. Then it is tail
// - when it sounds in echoes with silence between them: nothing stands above the device's own floor but the
//   echoes, so there is no floor to subtract; their course is the line through the loudest window of each
//   echo from the second on (past the direct sound and whatever arrives with it);
// - when its level over the second half of what follows the onset falls by five standard errors, its last
//   quarter as well (by two) and at least half as steeply, and the second half does not bend up by three
//   standard errors (a decay that meets a floor bends there, its last quarter holding the floor's level);
// - when the level of its last stretch (a tenth, or the longest gap when that is longer), held over the whole
//   capture, would hold a quarter of the energy the capture holds or more (the response never fell far below
//   its end), and its level still falls: by three standard errors over the second half, or over all but the
//   first tenth without bending up by three (a decay that met a floor holds the floor's level from its knee on).
// A floor that lies in the response itself (the noise of a recorded impulse response) holds its level and stays
// a floor, and so does a band that hardly falls at all (the lowest modes of a reverb that sustains them for
// minutes cannot be told from a floor in a capture of seconds). The tail is continued at the rate of its course
// (that of all but the first tenth where it falls straight by three standard errors, else the second half's),
// from the energy over the course's span; echoes whose course shows no such fall show no measurable fall in
// the capture, and their course's fall plus three standard errors bounds the RT60 from below.
SlowCourse slowCourse(const double* x, std::size_t n, std::size_t s, std::size_t tenth, std::size_t w,
                      double restPower, double sampleRate)
{
    SlowCourse course;
    if (restPower < 0.0 || tenth < 2 || n < 10 * tenth || s >= n)
        return course;
    const std::vector<double> powers = windowPowers(x, s, n, w);
    if (powers.size() < 8)
        return course;
    const double strongest = *std::max_element(powers.begin(), powers.end());
    if (!(strongest > 0.0))
        return course;
    const double threshold = std::max(100.0 * restPower, 1e-12 * strongest);
    std::vector<std::size_t> sounding;
    std::size_t longestGap = 1;
    std::size_t secondEcho = powers.size();
    for (std::size_t j = 0; j < powers.size(); ++j)
        if (powers[j] > threshold) {
            if (!sounding.empty() && j - sounding.back() > 1 && secondEcho == powers.size())
                secondEcho = j;
            if (!sounding.empty())
                longestGap = std::max(longestGap, j - sounding.back());
            sounding.push_back(j);
        }
    if (sounding.empty() || powers.size() - sounding.back() > longestGap)
        return course;
    double recent = 0.0;
    for (std::size_t j = sounding.back() >= longestGap ? sounding.back() - longestGap : 0; j <= sounding.back(); ++j)
        recent = std::max(recent, powers[j]);
    if (recent < 1e-6 * strongest)
        return course;
    const std::size_t stretch = std::min(n - s, std::max(tenth, longestGap * w));

    CourseLine line;
    std::size_t lineFrom = powers.size(); // the first window of the line's span
    if (longestGap > 1) {
        // Echoes: the loudest window within half the longest gap either side stands for its echo.
        const std::size_t half = longestGap / 2;
        std::vector<std::size_t> peaks;
        for (std::size_t j : sounding) {
            if (j < secondEcho)
                continue;
            bool loudest = true;
            for (std::size_t i = j >= half ? j - half : 0; i <= std::min(powers.size() - 1, j + half) && loudest; ++i)
                loudest = powers[i] < powers[j] || (powers[i] == powers[j] && i >= j);
            if (loudest)
                peaks.push_back(j);
        }
        line = courseLine(powers, peaks);
        lineFrom = peaks.empty() ? powers.size() : peaks.front();
    } else {
        const auto from = [&](std::size_t first) {
            return std::vector<std::size_t>(std::lower_bound(sounding.begin(), sounding.end(), first), sounding.end());
        };
        line = courseLine(powers, from(powers.size() / 2));
        lineFrom = powers.size() / 2;
        const CourseLine end = courseLine(powers, from(powers.size() - powers.size() / 4));
        const std::pair<double, double> bend = courseBend(powers, from(powers.size() / 2));
        const bool straightFall = line.falls(5.0) && end.points >= 3 && -end.slope > 2.0 * end.slopeError &&
                                  -end.slope >= -0.5 * line.slope && !(bend.first > 3.0 * bend.second);
        const double endLevelEnergy =
            capturedEnergy(x, n - stretch, n) / static_cast<double>(stretch) * static_cast<double>(n - s);
        const CourseLine whole = courseLine(powers, from(powers.size() / 10));
        const std::pair<double, double> wholeBend = courseBend(powers, from(powers.size() / 10));
        const bool wholeStraight = whole.falls(3.0) && !(wholeBend.first > 3.0 * wholeBend.second);
        const bool neverFarBelow =
            endLevelEnergy >= 0.25 * capturedEnergy(x, s, n) && (line.falls(3.0) || wholeStraight);
        if (!straightFall && !neverFarBelow)
            return course;
        // A course that falls straight over all but its first tenth gives the rate with the least scatter.
        if (wholeStraight) {
            line = whole;
            lineFrom = powers.size() / 10;
        }
    }
    course.tail = true;
    if (line.falls(3.0)) {
        // The power at the end, from the energy over the line's whole span (its echoes then number many, and
        // where one more or less falls into it the end power moves little).
        const double k = -line.slope / 10.0 * std::log(10.0) / static_cast<double>(w);
        const std::size_t span = n - (s + lineFrom * w);
        const double held = capturedEnergy(x, n - span, n);
        const double endPower = held * -std::expm1(-k) / std::expm1(k * static_cast<double>(span));
        course.line = {endPower, k, line.slopeError / -line.slope};
    } else if (line.points >= 3) {
        // The fastest fall the course allows, in dB per window; a course of echoes that repeat exactly (no
        // scatter about a level line) still cannot show a fall below 0.1 dB over its span.
        const double span = static_cast<double>(powers.size() - lineFrom);
        const double fastest = std::max(std::max(0.0, -line.slope) + 3.0 * line.slopeError, 0.1 / span);
        course.boundSeconds = 60.0 / fastest * static_cast<double>(w) / sampleRate;
    }
    return course;
}

} // namespace

double ReverbBand::rt60() const { return std::isfinite(t30) ? t30 : t20; }

void octaveBandFilterInPlace(std::vector<double>& signal, double centreHz, double sampleRate)
{
    Biquad sections[4];
    if (bandSections(centreHz, sampleRate, sections) == 4) {
        runSections(signal, sections);
    } else {
        const Biquad highPass[2] = {sections[0], sections[1]};
        runSections(signal, highPass);
    }
}

std::vector<std::vector<double>> octaveBandFilters(const std::vector<double>& signal,
                                                   const std::vector<double>& centresHz, double sampleRate)
{
    std::vector<std::vector<double>> bands(centresHz.size());
    std::vector<std::size_t> pending;
    std::vector<std::array<Biquad, 4>> sections(centresHz.size());
    for (std::size_t b = 0; b < centresHz.size(); ++b) {
        Biquad s[4];
        if (bandSections(centresHz[b], sampleRate, s) == 4) {
            std::copy(s, s + 4, sections[b].begin());
            pending.push_back(b);
        } else {
            bands[b] = octaveBandFilter(signal, centresHz[b], sampleRate);
        }
    }
    std::size_t next = 0;
#ifdef TARNEL_BANDS_AVX
    for (; haveAvx() && next + 8 <= pending.size(); next += 8) {
        Biquad group[8][4];
        double* out[8];
        for (std::size_t l = 0; l < 8; ++l) {
            const std::size_t b = pending[next + l];
            std::copy(sections[b].begin(), sections[b].end(), group[l]);
            bands[b].resize(signal.size());
            out[l] = bands[b].data();
        }
        runSectionsEightBandsAvx(signal, group, out);
    }
#endif
#ifdef TARNEL_BANDS_SSE2
    for (; next + 4 <= pending.size(); next += 4) {
        Biquad group[4][4];
        double* out[4];
        for (std::size_t l = 0; l < 4; ++l) {
            const std::size_t b = pending[next + l];
            std::copy(sections[b].begin(), sections[b].end(), group[l]);
            bands[b].resize(signal.size());
            out[l] = bands[b].data();
        }
        runSectionsFourBands(signal, group, out);
    }
#endif
    for (; next < pending.size(); ++next)
        bands[pending[next]] = octaveBandFilter(signal, centresHz[pending[next]], sampleRate);
    return bands;
}

std::vector<double> octaveBandFilter(const std::vector<double>& signal, double centreHz, double sampleRate)
{
    std::vector<double> y(signal);
    octaveBandFilterInPlace(y, centreHz, sampleRate);
    return y;
}

ReverbBand decayMetrics(const std::vector<double>& x, std::uint64_t startIndex, double sampleRate, double centreHz,
                        double stepMs, double restPower)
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
    double tailBeyondCapture = 0.0;
    double tailUncertainty = 0.0;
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
    const std::size_t window = courseWindowSamples(centreHz, sampleRate);
    SlowCourse slow;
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
        // Further down that tenth may be the knee where a decay meets its floor; such a tail is only caught
        // by its course (below).
        const double strongest = windowPower.empty() ? 0.0 : *std::max_element(windowPower.begin(), windowPower.end());
        if (count >= 2 && n >= 3 * count) {
            const bool nearStrongest = noise >= 1e-6 * strongest;
            if (nearStrongest) {
                double earlier = 0.0;
                for (std::size_t i = n - 3 * count; i < n - 2 * count; ++i)
                    earlier += x[i] * x[i];
                earlier /= static_cast<double>(count);
                band.tailOutlastsCapture = earlier > 2.0 * noise;
            }
            // Whether the end is a floor or still the tail is judged by its course, not by its depth: a long
            // tail may end far more than 60 dB below its strongest window and still be tail. Only an end
            // whose tenth holds less than 1e-9 of the energy captured is left alone: whatever it is, it moves
            // the curve in the fitted ranges (down to -35 dB) by less than 1e-4 dB.
            const TailLine line = continuingTailLine(x.data(), n, s, count);
            band.endStillFalling = line.endPower > 0.0;
            if (nearStrongest || noise * static_cast<double>(count) > 1e-9 * capturedEnergy(x.data(), s, n)) {
                tailBeyondCapture = line.beyond();
                tailUncertainty = line.uncertainty;
            }
        }
        // A tail that falls steadily to the capture's end (see continuingTailLine) has no floor in the capture:
        // its last tenth is tail, and subtracting it as noise would end the decay early and steepen it many
        // times over. Nothing is subtracted, and the integral starts from the tail's energy beyond the end,
        // so the curve follows the decay as far as the capture reaches and no further: a fit whose range
        // lies beyond that gives no time.
        if (tailBeyondCapture > 0.0) {
            band.tailOutlastsCapture = true;
            band.tailStillFalling = true;
            noise = 0.0;
        } else if (slow = slowCourse(x.data(), n, s, count, window, restPower, sampleRate); slow.tail) {
            tailBeyondCapture = slow.line.beyond();
            tailUncertainty = slow.line.uncertainty;
            band.tailOutlastsCapture = true;
            band.slowTail = true;
            noise = 0.0;
        } else {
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
    } else if (slow = slowCourse(x.data(), n, s, count, window, restPower, sampleRate); slow.tail) {
        // The last tenth is silent (sparse echoes between two of them), yet the echoes go on.
        tailBeyondCapture = slow.line.beyond();
        tailUncertainty = slow.line.uncertainty;
        band.tailOutlastsCapture = true;
        band.slowTail = true;
    }
    band.rt60AtLeast = nan;
    if (band.slowTail && !(tailBeyondCapture > 0.0)) {
        // Slower than the capture shows: no curve can be drawn to a total energy that is not known.
        if (slow.boundSeconds > 0.0)
            band.rt60AtLeast = slow.boundSeconds;
        return band;
    }
    if (end <= s)
        return band;

    // Backward integral with the noise subtracted; a tail still falling at the capture's end starts from the
    // energy it still has beyond the capture.
    const std::size_t t = stepSamples(stepMs / 1000.0, sampleRate);
    std::vector<double> energy(end - s + 1, 0.0);
    const auto integrate = [&](double beyond, ReverbBand& out) {
        energy[end - s] = beyond;
        for (std::size_t k = end; k-- > s;)
            energy[k - s] = energy[k - s + 1] + std::max(x[k] * x[k] - noise, 0.0);
        const double total = energy[0];
        if (!(total > 0.0))
            return;
        double last = 0.0;
        for (std::size_t k = s; k < end; k += t) {
            const double e = energy[k - s];
            if (!(e > 0.0))
                break;
            const double y = 10.0 * std::log10(e / total);
            out.decay.emplace_back(static_cast<double>(k) * 1000.0 / sampleRate, y);
            last = y;
            if (y < -120.0)
                break;
        }
        out.decayRangeDb = -last;
        out.edt = fitDecayRt60(out.decay, 0.0, -10.0);
        out.t20 = fitDecayRt60(out.decay, -5.0, -25.0);
        out.t30 = fitDecayRt60(out.decay, -5.0, -35.0);
    };
    integrate(tailBeyondCapture, band);
    if (!band.decay.empty()) {
        // How far the curve falls through the direct sound: its level once the first millisecond, or four
        // periods of the band's centre (the band filter's own response to it), have passed.
        const double directMs = band.decay.front().first + std::max(1.0, centreHz > 0.0 ? 4000.0 / centreHz : 0.0);
        for (const auto& [ms, y] : band.decay)
            if (ms >= directMs) {
                band.directDropDb = -y;
                break;
            }
    }
    if (tailBeyondCapture > 0.0 && !band.decay.empty()) {
        const double spread =
            band.slowTail
                ? continuationSpread(x, s, count, tailUncertainty,
                                     [&](const double* y, std::size_t m, std::size_t from, std::size_t tenth) {
                                         return slowCourse(y, m, from, tenth, window, restPower, sampleRate).line;
                                     })
                : continuationSpread(x, s, count, tailUncertainty, continuingTailLine);
        band.continuationUncertain = continuationMovesTimes(spread, tailBeyondCapture, band, integrate);
        // Without an RT60, what the capture holds: the farthest the curve may fall inside it, continued with the
        // least energy beyond the end that the continuation's possible error leaves, and the least RT60 that
        // fall allows. A decay does not speed up later (its slowest modes last longest), so the energy beyond
        // is no less than a continuation at the end's rate gives, and the curve falls no farther.
        if (!std::isfinite(band.rt60())) {
            ReverbBand least;
            integrate(tailBeyondCapture / (1.0 + spread), least);
            const double seconds =
                least.decay.empty() ? 0.0 : (least.decay.back().first - least.decay.front().first) / 1000.0;
            if (least.decayRangeDb > 0.0 && seconds > 0.0) {
                band.fallAtMostDb = least.decayRangeDb;
                band.rt60AtLeast = 60.0 * seconds / least.decayRangeDb;
            }
        }
    }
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
