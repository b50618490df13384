/*
 * Checks each Fixture kind's processing against hand-derived values and closed-form responses. The
 * local render helper calls prepare at a given rate and block size and then passes the whole input
 * to renderBlocks, so each render starts again from the prepared state; a few tests call prepare,
 * processMono or processStereo directly instead. The helpers in the anonymous namespace build the
 * test signals (sine, a fixed noise, an impulse) and measure results (rms, firstNonZero). The
 * expected numbers follow formulas traced in the tests: one-pole filters, the compressor's dB over
 * threshold times 0.75, and the reverb's pre-delay, comb and all-pass lines.
 */
#include "cli/Fixture.h"

#include "engine/MeasurementConfig.h"
#include "engine/Render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <vector>

using tarnel::Fixture;
using tarnel::FixtureKind;

namespace {

constexpr double pi = 3.141592653589793;

// The seven kinds that the stereo-copy and repeat tests loop over; unknown kinds are tested
// separately through casts.
const FixtureKind allKinds[] = {FixtureKind::Unity,      FixtureKind::Gain,       FixtureKind::Lowpass,
                                FixtureKind::CubicSaturator, FixtureKind::Saturator, FixtureKind::Compressor,
                                FixtureKind::Reverb};

// Sets the config and the fixture to the same rate and block size, so renderBlocks splits the
// input the way prepare expects; calling prepare here also means every call renders from a freshly
// prepared fixture.
std::vector<double> render(Fixture& f, const std::vector<double>& input, double rate = 48000.0,
                           std::uint64_t block = 256)
{
    tarnel::MeasurementConfig config;
    config.sampleRate = rate;
    config.blockSize = block;
    f.prepare(rate, block);
    return tarnel::renderBlocks(f, input, config, {});
}

// Starts at phase zero, so sample 0 is exactly 0 whatever the amplitude.
std::vector<double> sine(double amplitude, double hz, std::size_t n, double rate = 48000.0)
{
    std::vector<double> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = amplitude * std::sin(2.0 * pi * hz * static_cast<double>(i) / rate);
    return v;
}

// A fixed pseudo-random signal in [-1, 1).
std::vector<double> noise(std::size_t n)
{
    std::vector<double> v(n);
    // A fixed seed makes every call return the same sequence, so tests can compare renders of two
    // separately built inputs.
    std::uint32_t s = 12345;
    for (auto& x : v) {
        // A linear congruential step; the uint32_t wraps modulo 2^32.
        s = s * 1664525u + 1013904223u;
        // s >> 8 keeps 24 bits (0 to 16777215), and dividing by 2^23 maps that to [0, 2) before
        // the shift to [-1, 1).
        x = static_cast<double>(s >> 8) / 8388608.0 - 1.0;
    }
    return v;
}

double rms(const std::vector<double>& v, std::size_t from)
{
    double sum = 0.0;
    for (std::size_t i = from; i < v.size(); ++i)
        sum += v[i] * v[i];
    // Averages only the v.size() - from samples after the skipped transient, so from must be below
    // the size.
    return std::sqrt(sum / static_cast<double>(v.size() - from));
}

std::size_t firstNonZero(const std::vector<double>& v)
{
    for (std::size_t i = 0; i < v.size(); ++i)
        if (v[i] != 0.0)
            return i;
    // Returns the size when every sample is zero, so an all-silent output never matches an
    // expected index.
    return v.size();
}

std::vector<double> impulse(std::size_t n)
{
    std::vector<double> v(n, 0.0);
    v[0] = 1.0;
    return v;
}

} // namespace

TEST(FixtureTest, NewFixtureDefaults)
{
    Fixture f(FixtureKind::Compressor);
    EXPECT_EQ(f.kind, FixtureKind::Compressor);
    EXPECT_EQ(f.gain, 0.5);
    EXPECT_EQ(f.cutoffHz, 3000.0);
    EXPECT_EQ(f.drive, 3.0);
    EXPECT_EQ(f.cubic, 0.2);
    EXPECT_EQ(f.thresholdDb, -18.0);
    EXPECT_EQ(f.ratio, 4.0);
    EXPECT_EQ(f.attackS, 0.01);
    EXPECT_EQ(f.releaseS, 0.12);
    EXPECT_EQ(f.rt60S, 1.2);
    EXPECT_EQ(f.preDelayMs, 20.0);
    EXPECT_EQ(f.sampleRate, 48000.0);
    EXPECT_EQ(f.detectorHighPassHz, 0.0);
    EXPECT_TRUE(f.delayLines.empty());
    EXPECT_EQ(f.latencySamples(), 0u);
    EXPECT_EQ(f.channelCount(), 1);
    std::vector<double> out;
    // A new single-channel fixture is expected to refuse renderMono and leave the output vector
    // untouched.
    EXPECT_FALSE(f.renderMono({1.0}, out, {}, {}));
    EXPECT_TRUE(out.empty());
}

TEST(FixtureTest, UnityAndUnknownKindsPassBitForBit)
{
    std::vector<double> input = noise(1000);
    // Negative zero, a subnormal and a huge value test that the pass-through path does no
    // arithmetic that could change them.
    input[3] = -0.0;
    input[4] = 4.9e-324;   // smallest subnormal
    input[5] = 1e300;
    // Casts of integers that are not among allKinds; each must behave like Unity.
    for (auto kind : {FixtureKind::Unity, static_cast<FixtureKind>(7), static_cast<FixtureKind>(-1),
                      static_cast<FixtureKind>(1000)}) {
        Fixture f(kind);
        const auto out = render(f, input);
        ASSERT_EQ(out.size(), input.size());
        // memcmp rather than ==, because -0.0 == 0.0 holds and would hide a lost sign bit.
        EXPECT_EQ(std::memcmp(out.data(), input.data(), input.size() * sizeof(double)), 0)
            << static_cast<int>(kind);
    }
}

TEST(FixtureTest, GainAndCubicSaturatorKnownValues)
{
    Fixture gain(FixtureKind::Gain);
    // The default gain of 0.5 halves each sample exactly, so exact equality holds.
    EXPECT_EQ(render(gain, {1.0, -0.5, 0.25}), (std::vector<double>{0.5, -0.25, 0.125}));
    Fixture cubic(FixtureKind::CubicSaturator);
    const auto out = render(cubic, {1.0, -1.0, 0.5, 0.0});
    // With cubic = 0.2 the output is x + 0.2 x^3: 1 + 0.2 = 1.2, and 0.5 + 0.2 * 0.125 = 0.525.
    EXPECT_DOUBLE_EQ(out[0], 1.2);
    EXPECT_DOUBLE_EQ(out[1], -1.2);
    EXPECT_DOUBLE_EQ(out[2], 0.525);
    EXPECT_EQ(out[3], 0.0);
}

TEST(FixtureTest, LowpassCoefficientAndStepResponse)
{
    const double b = 0.6752319066557773;   // e^(-2 pi 3000 / 48000)
    Fixture f(FixtureKind::Lowpass);
    const auto h = render(f, impulse(8));
    // The impulse response of y[n] = (1 - b) x[n] + b y[n-1] is h[0] = 1 - b and h[1] = b (1 - b),
    // so each ratio recovers b.
    EXPECT_NEAR(1.0 - h[0], b, 1e-15);
    EXPECT_NEAR(h[1] / h[0], b, 1e-15);

    // Step response of a one-pole low-pass: y[n] = 1 - b^(n+1).
    const auto y = render(f, std::vector<double>(600, 1.0), 48000.0, 64);
    // With 64-sample blocks the 600 samples cross nine block boundaries, so any filter state lost
    // between blocks would break the closed form.
    for (std::size_t n = 0; n < y.size(); ++n)
        ASSERT_NEAR(y[n], 1.0 - std::pow(b, static_cast<double>(n + 1)), 1e-14) << n;
    EXPECT_NEAR(y.back(), 1.0, 1e-15);
}

TEST(FixtureTest, LowpassFrequencyResponseMatchesTheAnalyticOne)
{
    // H(e^jw) = (1 - b) / (1 - b e^-jw); after the transient the output is |H| sin(wn + arg H).
    const double rate = 48000.0;
    for (double hz : {100.0, 1000.0, 3000.0, 10000.0, 20000.0}) {
        Fixture f(FixtureKind::Lowpass);
        const double b = std::exp(-2.0 * pi * 3000.0 / rate);
        const double w = 2.0 * pi * hz / rate;
        const std::complex<double> H = (1.0 - b) / (1.0 - b * std::polar(1.0, -w));
        const auto y = render(f, sine(1.0, hz, 4096, rate), rate);
        // The first 200 samples are skipped as transient: the start-up term decays as b^200, about
        // 1e-34 for b near 0.675.
        for (std::size_t n = 200; n < y.size(); ++n)
            ASSERT_NEAR(y[n], std::abs(H) * std::sin(w * static_cast<double>(n) + std::arg(H)), 1e-9)
                << hz << " Hz, sample " << n;
    }
    // The corner: a one-pole low-pass is about 3 dB down at its cutoff (exactly so only in the
    // analogue prototype, so allow for the warping at 48 kHz).
    Fixture f(FixtureKind::Lowpass);
    const auto y = render(f, sine(1.0, 3000.0, 48000), rate);
    // A unit sine has an RMS of sqrt(0.5), so this ratio is the gain at 3000 Hz in dB; the first
    // 1000 samples are left out.
    EXPECT_NEAR(20.0 * std::log10(rms(y, 1000) / std::sqrt(0.5)), -3.0, 0.5);
}

TEST(FixtureTest, SaturatorKnownValues)
{
    Fixture f(FixtureKind::Saturator);
    const auto out = render(f, {1.0, -1.0, 1e-4, 0.0});
    // tanh(3 * 1) / 3 = 0.99505... / 3 = 0.33168..., with the default drive of 3.
    EXPECT_NEAR(out[0], 0.3316849178955768, 1e-16);
    EXPECT_NEAR(out[1], -0.3316849178955768, 1e-16);
    EXPECT_NEAR(out[2] / 1e-4, 1.0, 1e-7);   // tanh(3x)/3 = x (1 - 3 x^2 + ...)
    EXPECT_EQ(out[3], 0.0);
}

TEST(FixtureTest, CompressorBelowThresholdLeavesTheSignalUntouched)
{
    // The envelope never exceeds the input's peak, so a tone peaking at -20 dBFS is never reduced.
    const auto input = sine(std::pow(10.0, -20.0 / 20.0), 997.0, 48000);
    Fixture f(FixtureKind::Compressor);
    // The peak sits 2 dB below the -18 dB threshold; exact equality shows that no gain is applied
    // at all, not even unity arithmetic that rounds.
    EXPECT_EQ(render(f, input), input);
}

TEST(FixtureTest, CompressorPlateauForConstantInput)
{
    struct Case {
        double levelDb, reductionDb;
    } cases[] = {
        {-12.0, 4.5},    // 6 dB over at ratio 4
        {-6.0, 9.0},     // 12 dB over
        {0.0, 13.5},     // 18 dB over
        {-30.0, 0.0},    // below the threshold
    };
    for (const auto& c : cases) {
        for (double sign : {1.0, -1.0}) {
            // Both signs are tried because the detector must respond to magnitude, giving the same
            // reduction for negative input.
            const double x = sign * std::pow(10.0, c.levelDb / 20.0);
            Fixture f(FixtureKind::Compressor);
            const auto y = render(f, std::vector<double>(48000, x));
            // After 48000 samples (one second) the envelope has settled on |x|, so the last sample
            // shows the steady gain.
            const double gainDb = 20.0 * std::log10(y.back() / x);
            EXPECT_NEAR(gainDb, -c.reductionDb, 1e-9) << c.levelDb << " dB, sign " << sign;
        }
    }
}

TEST(FixtureTest, CompressorAttackFollowsTheOnePoleEnvelope)
{
    // A step to a constant r from silence: the envelope is r (1 - c^(n+1)), c = e^(-1 / (fs x attack)).
    const double r = std::pow(10.0, -6.0 / 20.0);
    // The attack coefficient at 48 kHz: one time constant is 48000 * 0.01 = 480 samples.
    const double c = std::exp(-1.0 / (48000.0 * 0.01));
    Fixture f(FixtureKind::Compressor);
    const auto y = render(f, std::vector<double>(2000, r));
    // n = 479 is sample 480, one time constant, where the envelope has reached r (1 - 1/e).
    for (std::size_t n : {std::size_t{0}, std::size_t{100}, std::size_t{479}, std::size_t{1999}}) {
        const double env = r * (1.0 - std::pow(c, static_cast<double>(n + 1)));
        const double over = std::max(20.0 * std::log10(env) + 18.0, 0.0);
        // The reduction is the dB over the threshold times 1 - 1/ratio = 0.75 at the default ratio
        // of 4.
        EXPECT_NEAR(y[n], r * std::pow(10.0, -over * 0.75 / 20.0), 1e-12) << n;
    }
    // The first samples lie below the threshold and pass unchanged.
    EXPECT_EQ(y[0], r);
}

TEST(FixtureTest, CompressorReleaseFollowsTheOnePoleEnvelope)
{
    // After a long step at r1 the envelope sits at r1; when the input drops to r2 it falls as
    // r2 + (r1 - r2) c^(n+1), c = e^(-1 / (fs x release)), and the gain recovers with it.
    const double r1 = std::pow(10.0, -6.0 / 20.0), r2 = std::pow(10.0, -40.0 / 20.0);
    // One release time constant is 48000 * 0.12 = 5760 samples, so n = 5760 falls just after it.
    const double c = std::exp(-1.0 / (48000.0 * 0.12));
    std::vector<double> input(48000, r1);
    // resize appends 20000 samples of r2 after the 48000 samples of r1.
    input.resize(48000 + 20000, r2);
    Fixture f(FixtureKind::Compressor);
    const auto y = render(f, input);
    for (std::size_t n : {std::size_t{0}, std::size_t{1000}, std::size_t{5760}, std::size_t{9000}}) {
        const double env = r2 + (r1 - r2) * std::pow(c, static_cast<double>(n + 1));
        const double over = std::max(20.0 * std::log10(env) + 18.0, 0.0);
        EXPECT_NEAR(y[48000 + n], r2 * std::pow(10.0, -over * 0.75 / 20.0), 1e-12) << n;
    }
    // r2 lies 22 dB below the threshold, so once the envelope falls past it the gain is exactly 1.
    EXPECT_EQ(y.back(), r2) << "the envelope has fallen below the threshold";
}

TEST(FixtureTest, CompressorDetectorHighPassIgnoresSteadyInputButScalesTheUnfilteredSignal)
{
    const double x = std::pow(10.0, -12.0 / 20.0);
    Fixture plain(FixtureKind::Compressor);
    Fixture filtered(FixtureKind::Compressor);
    // Set before render, whose prepare must keep it.
    filtered.detectorHighPassHz = 180.0;
    const auto yPlain = render(plain, std::vector<double>(96000, x));
    const auto yFiltered = render(filtered, std::vector<double>(96000, x));
    EXPECT_EQ(filtered.detectorHighPassHz, 180.0) << "prepare keeps the setting";
    // A constant -12 dBFS is 6 dB over the threshold: 6 * 0.75 = 4.5 dB of reduction without the
    // detector filter.
    EXPECT_NEAR(20.0 * std::log10(yPlain.back() / x), -4.5, 1e-9);
    // The high-passed detector sees only a step edge that dies away within a millisecond, far
    // too short to lift the 10 ms envelope to the threshold: the output is the unfiltered input.
    for (std::size_t i = 0; i < yFiltered.size(); ++i)
        ASSERT_EQ(yFiltered[i], x) << i;
}

TEST(FixtureTest, CompressorDetectorHighPassReactsLessToLowTones)
{
    auto reductionDb = [](double highPassHz, double hz) {
        Fixture f(FixtureKind::Compressor);
        f.detectorHighPassHz = highPassHz;
        const auto input = sine(1.0, hz, 96000);
        const auto y = render(f, input);
        // Both RMS values skip the first second, so only the settled reduction is compared.
        return 20.0 * std::log10(rms(input, 48000) / rms(y, 48000));
    };
    const double low = reductionDb(0.0, 50.0), lowFiltered = reductionDb(180.0, 50.0);
    // An unfiltered full-scale 50 Hz tone is 18 dB over the threshold and is reduced by more than
    // 10 dB.
    EXPECT_GT(low, 10.0);
    // At 50 Hz the detector's high-pass is about 11.5 dB down, so most of the reduction goes.
    EXPECT_LT(lowFiltered, low - 5.0);
    // Some reduction remains with the filter, so the detector is attenuated rather than cut off.
    EXPECT_GT(lowFiltered, 0.0);
    const double high = reductionDb(0.0, 5000.0), highFiltered = reductionDb(180.0, 5000.0);
    EXPECT_NEAR(highFiltered, high, 0.3) << "a tone far above the corner is hardly affected";
}

TEST(FixtureTest, ReverbLinesAt48000)
{
    Fixture f(FixtureKind::Reverb);
    f.prepare(48000, 256);
    const std::size_t lengths[] = {960, 1695, 1760, 1623, 1548, 1390, 1476, 245, 605};
    ASSERT_EQ(f.delayLines.size(), 9u);
    ASSERT_EQ(f.positions.size(), 9u);
    ASSERT_EQ(f.coefficients.size(), 9u);
    for (std::size_t i = 0; i < 9; ++i) {
        EXPECT_EQ(f.delayLines[i].size(), lengths[i]) << "line " << i;
        EXPECT_EQ(f.positions[i], 0u);
        for (double v : f.delayLines[i])
            ASSERT_EQ(v, 0.0);
    }
    // The pre-delay line feeds nothing back.
    EXPECT_EQ(f.coefficients[0], 0.0);
    // From the rt60 rule: g = 10^(-3 * 1695 / (48000 * 1.2)) = 10^(-0.0883) = 0.81605.
    EXPECT_NEAR(f.coefficients[1], 0.8160537221304999, 1e-15);
    // Each comb falls by 60 dB in rt60: g^(fs x rt60 / L) = 1/1000.
    for (std::size_t i = 1; i <= 6; ++i)
        EXPECT_NEAR(std::pow(f.coefficients[i], 48000.0 * 1.2 / static_cast<double>(lengths[i])), 1e-3, 1e-15)
            << "comb " << i;
    // The two all-pass coefficients are fixed and do not depend on rt60.
    EXPECT_EQ(f.coefficients[7], 0.5);
    EXPECT_EQ(f.coefficients[8], 0.5);
}

TEST(FixtureTest, ReverbImpulseResponseStartsAfterThePreDelay)
{
    // Hand calculation: the impulse reaches all six combs together after the pre-delay (s = 1),
    // the first all-pass gives -0.5, the second 0.25; the first all-pass echo returns 245
    // samples later as 0.75 and leaves the second all-pass as -0.375.
    Fixture f(FixtureKind::Reverb);
    const auto y = render(f, impulse(1300));
    // Nothing leaves the reverb before the 960-sample pre-delay has passed.
    EXPECT_EQ(firstNonZero(y), 960u);
    EXPECT_EQ(y[960], 0.25);
    for (std::size_t i = 961; i < 1205; ++i)
        ASSERT_EQ(y[i], 0.0) << i;
    // 1205 = 960 + 245, the pre-delay plus the first all-pass line's length.
    EXPECT_EQ(y[1205], -0.375);
}

TEST(FixtureTest, ReverbPreDelayLengthRounding)
{
    struct Case {
        double rate, preDelayMs;
        std::size_t delay;
    } cases[] = {
        {48000, 20, 960},
        {44100, 20, 882},
        {48000, 0, 0},          // length 0 is raised to 1: no pre-delay
        {48000, 0.02, 0},       // 0.96 samples -> 1: no pre-delay
        {48000, 0.03125, 2},    // exactly 1.5 samples: halves go away from zero
        {40000, 0.0625, 3},     // exactly 2.5 samples: 3, not the even 2
        {48000, -5, 0},         // a negative pre-delay is no pre-delay
    };
    for (const auto& c : cases) {
        Fixture f(FixtureKind::Reverb);
        f.preDelayMs = c.preDelayMs;
        // At 44100 Hz, 20 ms is 0.02 * 44100 = 882 samples.
        const auto y = render(f, impulse(1200), c.rate);
        EXPECT_EQ(firstNonZero(y), c.delay) << c.preDelayMs << " ms at " << c.rate;
        EXPECT_EQ(y[c.delay], 0.25) << c.preDelayMs << " ms at " << c.rate;
        // The line is never shorter than one sample, which passes its input straight through, so a
        // pre-delay of 0 or 1 gives the same output.
        EXPECT_EQ(f.delayLines[0].size(), std::max<std::size_t>(c.delay, 1));
    }
}

TEST(FixtureTest, UnpreparedReverbPreparesAtTheStoredRate)
{
    Fixture f(FixtureKind::Reverb);
    std::vector<double> block = impulse(1024);
    // No prepare call: processMono must build the delay lines itself, from the stored sampleRate
    // of 48000.
    f.processMono(block.data(), block.size());
    ASSERT_EQ(f.delayLines.size(), 9u);
    EXPECT_EQ(firstNonZero(block), 960u);
    EXPECT_EQ(block[960], 0.25);

    Fixture g(FixtureKind::Reverb);
    g.sampleRate = 44100;
    std::vector<double> other = impulse(1024);
    g.processMono(other.data(), other.size());
    EXPECT_EQ(firstNonZero(other), 882u);
    // 1557 is the 48 kHz comb length 1695 scaled by 44100 / 48000 (1557.28) and rounded.
    EXPECT_EQ(g.delayLines[1].size(), 1557u);
}

TEST(FixtureTest, ProcessStereoCopiesTheProcessedLeft)
{
    for (auto kind : allKinds) {
        Fixture stereo(kind), mono(kind);
        stereo.prepare(48000, 512);
        mono.prepare(48000, 512);
        // The right channel is filled with 123 so that any sample left unwritten would differ from
        // the reference.
        std::vector<double> left = noise(512), right(512, 123.0), reference = noise(512);
        stereo.processStereo(left.data(), right.data(), 512);
        mono.processMono(reference.data(), 512);
        EXPECT_EQ(left, reference) << static_cast<int>(kind);
        // The right channel gets a copy of the processed left, not its own processed input.
        EXPECT_EQ(right, reference) << static_cast<int>(kind);
    }
}

TEST(FixtureTest, PrepareClearsAllStateSoRunsRepeat)
{
    const auto input = noise(20000);
    for (auto kind : allKinds) {
        for (double highPass : {0.0, 180.0}) {
            Fixture f(kind);
            f.detectorHighPassHz = highPass;
            const auto first = render(f, input);
            // render calls prepare again, so a second run over the same fixture must repeat the
            // first exactly.
            const auto second = render(f, input);
            Fixture fresh(kind);
            fresh.detectorHighPassHz = highPass;
            // A block of 100 does not divide 20000 by the 256 of the other runs, so equality shows
            // the output does not depend on how the input is split into blocks.
            const auto third = render(fresh, input, 48000.0, 100);
            EXPECT_EQ(first, second) << static_cast<int>(kind);
            EXPECT_EQ(first, third) << "block size does not matter, kind " << static_cast<int>(kind);
        }
    }
}

TEST(FixtureTest, ParseFixtureKind)
{
    struct Case {
        const char* name;
        bool accepted;
        FixtureKind kind;
    } cases[] = {
        {"unity", true, FixtureKind::Unity},
        {"lowpass", true, FixtureKind::Lowpass},
        {"saturator", true, FixtureKind::Saturator},
        {"compressor", true, FixtureKind::Compressor},
        {"reverb", true, FixtureKind::Reverb},
        {"Reverb", false, FixtureKind::Unity},
        {"gain", false, FixtureKind::Unity},
        {"Gain", false, FixtureKind::Unity},
        {"cubic", false, FixtureKind::Unity},
        {"cubicsaturator", false, FixtureKind::Unity},
        {"CubicSaturator", false, FixtureKind::Unity},
        {"", false, FixtureKind::Unity},
        {"reverb ", false, FixtureKind::Unity},
        {"low", false, FixtureKind::Unity},
    };
    for (const auto& c : cases) {
        // A value outside every case's expected kind, so an unchanged kind after a refusal can be
        // detected.
        FixtureKind kind = static_cast<FixtureKind>(99);
        EXPECT_EQ(cli::parseFixtureKind(c.name, kind), c.accepted) << c.name;
        if (c.accepted)
            EXPECT_EQ(kind, c.kind) << c.name;
        else
            EXPECT_EQ(kind, static_cast<FixtureKind>(99)) << "unchanged on refusal: " << c.name;
    }
}
