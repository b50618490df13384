// The step tests of a Dynamics page share what they learn of a device that remembers longer than a test:
// its response to an impulse. A reverb of 7 s is told linear from it without playing any test twice, and
// one that keeps its tail across a preparation plays on from test to test instead of waiting for its tail
// to die away; either reads what the tests played from rest, once more quieter, read. A device that
// keeps its tail but does not answer as its response predicts is measured from rest as before.

#include "engine/Chain.h"
#include "engine/RestingProcessor.h"
#include "engine/probes/DynamicsProbe.h"
#include "engine/probes/StepMemory.h"
#include "fixtures/Fixture.h"

#include "LongMemoryDevices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

using Curve = std::vector<std::pair<double, double>>;

// The largest difference between two curves' y at the same points (infinite where the points differ).
double largestDifference(const Curve& a, const Curve& b)
{
    if (a.size() != b.size())
        return INFINITY;
    double largest = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].first != b[i].first)
            return INFINITY;
        largest = std::max(largest, std::fabs(a[i].second - b[i].second));
    }
    return largest;
}

// A Dynamics page's tests and level curve as the page measures them, through the resting processor it puts
// around the device.
struct PageRun {
    std::vector<tarnel::DynamicsResult> results;
    Curve levelCurve;
    bool restMissed = false;
};

PageRun dynamicsPage(tarnel::Processor& device, bool withMemory)
{
    const tarnel::MeasurementConfig config;
    tarnel::RestingProcessor resting(device, config, {});
    PageRun run;
    tarnel::MeasurementConfig curveConfig = config;
    curveConfig.toneHz = 1000.0;
    curveConfig.settleSeconds = 0.3;
    if (withMemory) {
        tarnel::StepMemory memory;
        run.results = tarnel::measureDynamics(resting, config, {}, false, memory);
        run.levelCurve = tarnel::measureLevelCurve(resting, curveConfig, {}, memory);
    } else {
        run.results = tarnel::measureDynamics(resting, config, {}, false);
        run.levelCurve = tarnel::measureLevelCurve(resting, curveConfig, {});
    }
    run.restMissed = resting.restMissed();
    return run;
}

// Every figure of two pages alike to within `db`.
void expectAlike(const PageRun& got, const PageRun& truth, double db, const std::string& name)
{
    ASSERT_EQ(got.results.size(), truth.results.size()) << name;
    for (std::size_t i = 0; i < got.results.size(); ++i) {
        const tarnel::DynamicsResult& r = got.results[i];
        const tarnel::DynamicsResult& t = truth.results[i];
        EXPECT_EQ(r.linear, t.linear) << name << " " << t.toneHz;
        EXPECT_EQ(r.settled, t.settled) << name << " " << t.toneHz;
        EXPECT_NEAR(r.baselineGainDb, t.baselineGainDb, db) << name << " " << t.toneHz;
        EXPECT_NEAR(r.plateauDb, t.plateauDb, db) << name << " " << t.toneHz;
        EXPECT_LE(largestDifference(r.attack, t.attack), db) << name << " " << t.toneHz;
        EXPECT_LE(largestDifference(r.release, t.release), db) << name << " " << t.toneHz;
    }
    EXPECT_LE(largestDifference(got.levelCurve, truth.levelCurve), db) << name;
}

// One second of samples, and one step test (four seconds, no latency).
constexpr std::uint64_t second = 48000;
constexpr std::uint64_t oneTest = 4 * second;

// The comb reverb's output (probe_test::CombReverb, from rest) to a tone sin(2 pi cycles j / period) played
// from sample 0 with the amplitude of the piece j falls in (a piece runs from its start to the next one's,
// the last to `length`), worked out in closed form: comb c answers a piece [s, e) of amplitude a at sample n
// with Im(a e^(i w n) sum of g^(k-1) e^(-i w k D) over the echoes k >= 1 with s <= n - k D < e), a geometric
// sum.
std::vector<double> combAnswer(const probe_test::CombReverb& reverb, std::uint64_t cycles, std::uint64_t period,
                               const std::vector<std::pair<std::int64_t, double>>& pieces, std::int64_t length)
{
    const double fs = 48000.0;
    const auto angle = [&](std::int64_t q) { // w q, q samples, reduced exactly to one period
        const auto r = static_cast<std::uint64_t>(q) % period * cycles % period;
        return -2.0 * std::numbers::pi * static_cast<double>(r) / static_cast<double>(period);
    };
    std::vector<double> y(static_cast<std::size_t>(length), 0.0);
    for (std::size_t c = 0; c < 4; ++c) {
        const auto d = static_cast<std::int64_t>(probe_test::CombReverb::delays[c]);
        const double g = reverb.feedback(c, fs);
        const std::complex<double> gz = g * std::polar(1.0, angle(d));
        for (std::size_t p = 0; p < pieces.size(); ++p) {
            const std::int64_t s = pieces[p].first;
            const std::int64_t e = p + 1 < pieces.size() ? pieces[p + 1].first : length;
            const double a = pieces[p].second;
            for (std::int64_t n = s + d; n < length; ++n) {
                const std::int64_t kMax = (n - s) / d;
                const std::int64_t kMin = n >= e ? (n - e) / d + 1 : 1;
                if (kMax < kMin)
                    continue;
                const std::int64_t m = kMax - kMin + 1;
                const std::complex<double> first = std::pow(g, static_cast<double>(kMin - 1)) * std::polar(1.0, angle(kMin * d));
                const std::complex<double> whole = std::pow(g, static_cast<double>(m)) * std::polar(1.0, angle(m * d));
                const std::complex<double> sum = first * (1.0 - whole) / (1.0 - gz);
                y[static_cast<std::size_t>(n)] += 0.25 * a * (std::polar(1.0, -angle(n)) * sum).imag();
            }
        }
    }
    return y;
}

// The tone's amplitude in the window [start, start + period) of y (whole periods of the tone).
double windowAmplitudeOf(const std::vector<double>& y, std::uint64_t cycles, std::uint64_t period, std::uint64_t start)
{
    std::complex<double> sum = 0.0;
    for (std::uint64_t j = start; j < start + period; ++j)
        sum += y[j] * std::polar(1.0, -2.0 * std::numbers::pi * static_cast<double>(j % period * cycles % period) /
                                          static_cast<double>(period));
    return 2.0 * std::abs(sum) / static_cast<double>(period);
}

} // namespace

TEST(DynamicsMemory, ASevenSecondReverbIsToldLinearOnceAndPlaysOnWhereItKeepsItsTail)
{
    // What the tests read from rest, each played once more quieter to tell the reverb linear: the truth.
    probe_test::CombReverb plain(7.0);
    const PageRun truth = dynamicsPage(plain, false);
    for (const tarnel::DynamicsResult& t : truth.results)
        ASSERT_TRUE(t.linear) << t.toneHz;
    EXPECT_GE(plain.samples, 10 * oneTest);

    // Resetting on prepare: the response is captured from rest once, when the first test shows a memory
    // longer than itself, for a test's length; every test plays once. The impulse that opens the page and
    // the quiet run after it (a device that resets falls silent at once) come to less than a second.
    probe_test::CombReverb resets(7.0);
    const PageRun once = dynamicsPage(resets, true);
    expectAlike(once, truth, 1e-9, "resets");
    EXPECT_LE(resets.samples, plain.samples - 4 * oneTest + second);

    // Keeping its tail: prepared at the page's start (before and after the rest) and after the impulse's
    // first block only. Its response is followed until what is left moves a quiet window by a part in 1e3
    // (some 15 s at 60 dB in 7 s); every test and the level curve follow without a rest, what the signals
    // before still play taken off. No rest runs into its cap.
    probe_test::CombReverb keeps(7.0, true);
    const PageRun on = dynamicsPage(keeps, true);
    expectAlike(on, truth, 0.001, "keeps its tail");
    EXPECT_EQ(keeps.prepares, 3);
    EXPECT_FALSE(on.restMissed);
    EXPECT_LE(keeps.samples, 5 * oneTest + 31 * 19200 + 16 * second);
}

TEST(DynamicsMemory, TheSevenSecondReverbsStepTestsReadItsClosedFormAnswer)
{
    // Each step test of the 7 s reverb, worked out in closed form from its combs: the quiet tone (-42 dBFS)
    // from sample 0, the step to -18 dBFS at 1 s for 1 s. Every window the page reads (the baseline a second
    // into the quiet tone, the plateau, the attack and release every 2 ms) holds the tone's amplitude the
    // closed form gives: to rounding where the reverb resets on prepare (its response captured from rest
    // once), and to a part in 1e3 of the baseline where it keeps its tail and plays on from test to test
    // (what is left of its response beyond what was followed moves a quiet window by a part in 1e3).
    const double quiet = std::pow(10.0, -42.0 / 20.0);
    const double loud = std::pow(10.0, -18.0 / 20.0);
    for (bool keepTail : {false, true}) {
        probe_test::CombReverb reverb(7.0, keepTail);
        const PageRun run = dynamicsPage(reverb, true);
        ASSERT_EQ(run.results.size(), 5u);
        const double allowed = keepTail ? 1e-3 : 1e-9;
        for (const tarnel::DynamicsResult& r : run.results) {
            const std::string name = (keepTail ? "keeps its tail " : "resets ") + std::to_string(r.toneHz);
            EXPECT_TRUE(r.linear) << name;
            // The tone's window: whole periods, one unless a period is shorter than 8 samples.
            const auto cycles = static_cast<std::uint64_t>(std::max(1.0, std::ceil(8.0 * r.toneHz / 48000.0)));
            const auto period = static_cast<std::uint64_t>(std::llround(48000.0 * static_cast<double>(cycles) / r.toneHz));
            const std::vector<double> y =
                combAnswer(reverb, cycles, period, {{0, quiet}, {48000, loud}, {96000, quiet}}, 4 * 48000);
            const double base = windowAmplitudeOf(y, cycles, period, 48000 - period);
            EXPECT_NEAR(r.baselineGainDb, 20.0 * std::log10(base / quiet), 20.0 * std::log10(1.0 + allowed)) << name;
            const double plateau = windowAmplitudeOf(y, cycles, period, 96000 - period);
            EXPECT_NEAR(r.plateauDb, 20.0 * std::log10(plateau / loud * quiet / base), 20.0 * std::log10(1.0 + allowed)) << name;
            // A curve's points as amplitudes, against the closed form's, in parts of the baseline's.
            const auto largestMiss = [&](const Curve& curve, std::uint64_t from, double level) {
                double miss = 0.0;
                for (std::size_t i = 0; i < curve.size(); ++i) {
                    const double got = std::pow(10.0, (curve[i].second + r.baselineGainDb) / 20.0) * level;
                    const double truth = windowAmplitudeOf(y, cycles, period, from + 96 * i);
                    miss = std::max(miss, std::fabs(got - truth) / base);
                }
                return miss;
            };
            EXPECT_EQ(r.attack.size(), (48000 - period) / 96 + 1) << name;
            EXPECT_EQ(r.release.size(), (96000 - period) / 96 + 1) << name;
            EXPECT_LE(largestMiss(r.attack, 48000, loud), allowed) << name;
            EXPECT_LE(largestMiss(r.release, 96000, quiet), allowed) << name;
        }
    }
}

TEST(DynamicsMemory, ADeviceThatKeepsItsTailButCompressesIsMeasuredFromRest)
{
    // A reverb of 1 s that keeps its tail, then the built-in compressor (threshold -18 dBFS, 4:1): its
    // response to an impulse predicts no step test at -6 dBFS, so the first test played on is played again
    // from rest, and every test reads what the same chain resetting on prepare reads (its tail dies away
    // within the rest's cap).
    const auto measure = [](bool keepTail) {
        probe_test::CombReverb reverb(1.0, keepTail);
        tarnel::Fixture compressor(tarnel::FixtureKind::Compressor);
        tarnel::Chain chain;
        chain.addStage(&reverb, "reverb", false);
        chain.addStage(&compressor, "compressor", false);
        tarnel::MeasurementConfig config;
        config.levelDbfs = -6.0;
        tarnel::RestingProcessor resting(chain, config, {});
        tarnel::StepMemory memory;
        return tarnel::measureDynamics(resting, config, {}, false, memory);
    };
    const std::vector<tarnel::DynamicsResult> truth = measure(false);
    const std::vector<tarnel::DynamicsResult> got = measure(true);
    ASSERT_EQ(got.size(), truth.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_FALSE(got[i].linear) << truth[i].toneHz;
        EXPECT_FALSE(truth[i].linear) << truth[i].toneHz;
        EXPECT_NEAR(got[i].plateauDb, truth[i].plateauDb, 0.001) << truth[i].toneHz;
        EXPECT_LE(largestDifference(got[i].attack, truth[i].attack), 0.001) << truth[i].toneHz;
    }
}

TEST(DynamicsMemory, ASaturatorBeforeAReverbIsToldApartByLevelAsTheSecondPlayTellsIt)
{
    // The built-in saturator before the built-in reverb, both resetting on prepare. At 12 kHz, a quarter of
    // the rate, the tone's samples are 0 and its peaks, so the saturator bends the loud tone at -18 dBFS just
    // as it bends the impulse of that level that gives the response: the response predicts the loud second
    // exactly, and misses the quiet tone by the saturator's bend (over 1 %, as the test played once more,
    // quieter, shows). Every tone is told linear or not as the second play tells it.
    const auto measure = [](bool withMemory) {
        tarnel::Fixture saturator(tarnel::FixtureKind::Saturator);
        tarnel::Fixture reverb(tarnel::FixtureKind::Reverb);
        tarnel::Chain chain;
        chain.addStage(&saturator, "saturator", false);
        chain.addStage(&reverb, "reverb", false);
        const tarnel::MeasurementConfig config;
        tarnel::RestingProcessor resting(chain, config, {});
        tarnel::StepMemory memory;
        return withMemory ? tarnel::measureDynamics(resting, config, {}, false, memory)
                          : tarnel::measureDynamics(resting, config, {}, false);
    };
    const std::vector<tarnel::DynamicsResult> truth = measure(false);
    const std::vector<tarnel::DynamicsResult> got = measure(true);
    ASSERT_EQ(got.size(), truth.size());
    ASSERT_FALSE(truth.back().linear);
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i].linear, truth[i].linear) << truth[i].toneHz;
}

TEST(DynamicsMemory, ATestTheResponseMispredictsEndsThePredictionsOfThePage)
{
    // The saturator before the reverb (as above): the response misses a test's quiet tone by the saturator's
    // bend, which shows the chain is not linear and time-invariant, so no later test is predicted from it
    // (each is played once more, quieter, instead); the 7 s reverb alone keeps its response for every tone.
    const auto stateAfterPage = [](tarnel::Processor& device) {
        const tarnel::MeasurementConfig config;
        tarnel::RestingProcessor resting(device, config, {});
        tarnel::StepMemory memory;
        tarnel::measureDynamics(resting, config, {}, false, memory);
        return memory.state;
    };
    tarnel::Fixture saturator(tarnel::FixtureKind::Saturator);
    tarnel::Fixture reverb(tarnel::FixtureKind::Reverb);
    tarnel::Chain chain;
    chain.addStage(&saturator, "saturator", false);
    chain.addStage(&reverb, "reverb", false);
    EXPECT_EQ(stateAfterPage(chain), tarnel::StepMemory::State::Unusable);
    probe_test::CombReverb sevenSeconds(7.0, false);
    EXPECT_EQ(stateAfterPage(sevenSeconds), tarnel::StepMemory::State::Known);
}
