#include "engine/Chain.h"
#include "fixtures/Fixture.h"
#include "report/NoteRendering.h"
#include "report/PageBuilder.h"
#include "report/pages/PageBuilders.h"
#include "tests/support/EngineFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using tarnel::DynamicsResult;
using tarnel::MeasurementConfig;
using tarnel::Page;
using tarnel::Point;

// Counts preparations; passes its input.
class Passing : public tarnel::Processor {
public:
    int prepares = 0;
    std::uint64_t latencySamples() override { return 0; }
    void prepare(double, std::uint64_t) override { ++prepares; }
    void processMono(double*, std::uint64_t) override {}
    std::int32_t channelCount() override { return 1; }
    void processStereo(double*, double*, std::uint64_t) override {}
};

// A result whose gain falls to the plateau at attackMs after the step up and comes back to a tenth of
// its first release value at releaseMs after the step down (points every 2 ms).
DynamicsResult stepResult(double toneHz, double plateauDb, double attackMs, double releaseMs, bool settled = true)
{
    DynamicsResult r;
    r.toneHz = toneHz;
    r.windowMs = 1000.0 / toneHz;
    r.plateauDb = plateauDb;
    r.settled = settled;
    for (double x = 0.5; x < 1000.0; x += 2.0)
        r.attack.emplace_back(x, x < attackMs ? 0.5 * plateauDb : plateauDb);
    for (double x = 0.5; x < 2000.0; x += 2.0)
        r.release.emplace_back(x, x < releaseMs ? plateauDb : 0.05 * plateauDb);
    return r;
}

std::vector<std::string> childArgs(const tarnel::Note& note, std::size_t i) { return note.children.at(i).args; }

// A memoryless bit crusher, out = (floor(6 d x + 0.5) - 0.5) / 6, with a drive d ahead of it. At d = 1 the
// quiet probe (-42 dBFS) lies wholly inside its dead zone; a drive of 32 (+30 dB) puts it on four steps.
class Quantiser : public kelvane_test::MonoDevice {
public:
    explicit Quantiser(double driveGain) : drive(driveGain) {}
    double drive;
    std::uint64_t latencySamples() override { return 0; }
    void prepare(double, std::uint64_t) override {}
    void processMono(double* block, std::uint64_t n) override
    {
        for (std::uint64_t i = 0; i < n; ++i)
            block[i] = (std::floor(6.0 * drive * block[i] + 0.5) - 0.5) / 6.0;
    }
};

// A compressor whose output passes a band-pass, for a 1 kHz tone at 48 kHz. The compressor's level L is
// the peak of |input| over the last 48 samples (one period); its gain in dB moves toward the static target
// -(L - T) (1 - 1 / ratio) above the threshold T exponentially, with the attack time constant while it
// falls and the release time constant while it rises. The band-pass is a resonator at 1 kHz with unit
// gain at its centre and Q 6: its envelope follows a level step with the time constant Q / (pi f0), so the
// output dips at the step up and rings on at the step down, as band filters of a multiband device do.
class BandPassedCompressor : public kelvane_test::MonoDevice {
public:
    static constexpr double thresholdDb = -18.0;
    static constexpr double ratio = 4.0;
    static constexpr double attackMs = 20.5;
    static constexpr double releaseMs = 100.0;
    static constexpr double q = 6.0;
    static constexpr double centreHz = 1000.0;

    std::uint64_t latencySamples() override { return 0; }
    void prepare(double sampleRate, std::uint64_t) override
    {
        rate = sampleRate;
        recent.assign(48, 0.0);
        position = 0;
        gainDb = 0.0;
        x1 = x2 = y1 = y2 = 0.0;
        const double w = 2.0 * std::numbers::pi * centreHz / rate;
        const double alpha = std::sin(w) / (2.0 * q);
        b0 = alpha / (1.0 + alpha);
        a1 = -2.0 * std::cos(w) / (1.0 + alpha);
        a2 = (1.0 - alpha) / (1.0 + alpha);
    }
    void processMono(double* block, std::uint64_t n) override
    {
        const double attack = std::exp(-1000.0 / (rate * attackMs));
        const double release = std::exp(-1000.0 / (rate * releaseMs));
        for (std::uint64_t i = 0; i < n; ++i) {
            const double x = block[i];
            recent[position] = std::fabs(x);
            position = (position + 1) % recent.size();
            const double peak = *std::max_element(recent.begin(), recent.end());
            const double levelDb = 20.0 * std::log10(std::max(peak, 1e-15));
            const double target = -std::max(levelDb - thresholdDb, 0.0) * (1.0 - 1.0 / ratio);
            const double c = target < gainDb ? attack : release;
            gainDb = target + (gainDb - target) * c;
            const double v = x * std::pow(10.0, gainDb / 20.0);
            const double y = b0 * (v - x2) - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = v;
            y2 = y1;
            y1 = y;
            block[i] = y;
        }
    }

private:
    double rate = 48000.0;
    std::vector<double> recent = std::vector<double>(48, 0.0);
    std::size_t position = 0;
    double gainDb = 0.0;
    double b0 = 0.0, a1 = 0.0, a2 = 0.0;
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
};

// Where the gain of a device's answer to the step test last enters its band, worked out from the answer
// itself as from a render: the gain of every sample whose input stands at 0.3 of its peak or more is the
// output over the input; the change it has gone is taken against the change the tone shows over the loud
// second's last period (the page's plateau: the same window, read here with a plain sum over one period).
// The crossing lies between the last such sample outside the band (attack: less than 90 % of the change;
// release: further than 10 % of it from the baseline) and the next such sample inside it.
struct Crossing {
    double fromMs = 0.0;
    double toMs = 0.0;
};

struct StepAnswer {
    Crossing attack;
    Crossing release;
};

StepAnswer stepAnswer(tarnel::Processor& device, double toneHz, double levelDbfs)
{
    constexpr double fs = 48000.0;
    constexpr std::size_t second = 48000;
    const auto period = static_cast<std::size_t>(fs / toneHz); // whole samples at the tones used here
    const double quiet = std::pow(10.0, -42.0 / 20.0);
    const double loud = std::pow(10.0, levelDbfs / 20.0);
    std::vector<double> tone(4 * second), amplitude(4 * second), out(4 * second);
    for (std::size_t i = 0; i < tone.size(); ++i) {
        tone[i] = std::sin(2.0 * std::numbers::pi * toneHz * static_cast<double>(i) / fs);
        amplitude[i] = i >= second && i < 2 * second ? loud : quiet;
        out[i] = tone[i] * amplitude[i];
    }
    device.prepare(fs, 256);
    for (std::size_t i = 0; i < out.size(); i += 256)
        device.processMono(out.data() + i, std::min<std::size_t>(256, out.size() - i));
    // Gain in dB of the tone over one period from `start`.
    const auto periodGainDb = [&](std::size_t start, double a) {
        double re = 0.0, im = 0.0;
        for (std::size_t i = start; i < start + period; ++i) {
            const double phase = 2.0 * std::numbers::pi * toneHz * static_cast<double>(i) / fs;
            re += out[i] * std::cos(phase);
            im += out[i] * std::sin(phase);
        }
        return 20.0 * std::log10(2.0 * std::hypot(re, im) / static_cast<double>(period) / a);
    };
    const double baseline = periodGainDb(second - period, quiet);
    const double change = periodGainDb(2 * second - period, loud) - baseline;
    // The crossing into the band over [start, end): inside(change gone) says whether a sample is inside.
    const auto crossing = [&](std::size_t start, std::size_t end, auto inside) {
        std::size_t lastOut = start;
        for (std::size_t i = start; i < end; ++i)
            if (std::fabs(tone[i]) >= 0.3 && !inside(20.0 * std::log10(out[i] / (tone[i] * amplitude[i])) - baseline))
                lastOut = i;
        std::size_t nextIn = lastOut + 1;
        while (std::fabs(tone[nextIn]) < 0.3)
            ++nextIn;
        const double ms = 1000.0 / fs;
        return Crossing{static_cast<double>(lastOut - start) * ms, static_cast<double>(nextIn - start) * ms};
    };
    StepAnswer answer;
    answer.attack = crossing(second, 2 * second, [&](double db) { return db / change >= 0.9; });
    answer.release = crossing(2 * second, 4 * second, [&](double db) { return std::fabs(db) <= 0.1 * std::fabs(change); });
    return answer;
}

} // namespace

TEST(DynamicsPageTest, TimesSpansAndRanges)
{
    MeasurementConfig config;
    config.levelDbfs = -6.0;
    std::vector<DynamicsResult> results = {
        stepResult(60.0, 0.1, 0.0, 0.0),                 // no measurable plateau: "-" / "-"
        stepResult(1000.0, -10.0, 4.5, 700.0),           // 4.5 ms -> span 13.5; 700 ms -> 1120
        stepResult(44100.0 / 44.0, -20.0, 400.0, 100.0), // 400 ms -> 1200, capped at 1000
    };
    results[1].attack[3].second = -20.0; // the lowest gain change of all
    std::vector<Point> curve;
    for (int in = -60; in <= 0; in += 2)
        curve.emplace_back(in, in < -10 ? in : -10.0 + 0.25 * (in + 10));
    curve[0].second = std::numeric_limits<double>::quiet_NaN();
    curve[1].second = -75.0;

    Page page;
    tarnel::buildDynamicsPage(page, results, curve, config);
    EXPECT_EQ(page.title, "Dynamics: attack and release");
    EXPECT_FALSE(page.provisional);
    ASSERT_EQ(page.plots.size(), 3u);

    const tarnel::Plot& attack = page.plots[0];
    const tarnel::Plot& release = page.plots[1];
    const tarnel::Plot& io = page.plots[2];
    EXPECT_EQ(attack.title, "Attack");
    EXPECT_EQ(release.title, "Release");
    EXPECT_EQ(io.title, "Static curve");
    for (const tarnel::Plot* p : {&attack, &release}) {
        EXPECT_EQ(p->xLabel, "Time / ms");
        EXPECT_EQ(p->yLabel, "Gain change / dB");
        EXPECT_FALSE(p->logX);
        ASSERT_EQ(p->series.size(), 3u);
        EXPECT_EQ(p->series[0].name, "60 Hz");
        EXPECT_EQ(p->series[1].name, "1 kHz");
        EXPECT_EQ(p->series[2].name, "1.00227273 kHz");
        EXPECT_EQ(p->yMin, -21.0);
        EXPECT_EQ(p->yMax, 1.0);
        EXPECT_EQ(p->xMin, 0.0);
    }
    EXPECT_FALSE(attack.sameRow);
    EXPECT_TRUE(release.sameRow);
    EXPECT_EQ(attack.series[1].points, results[1].attack);
    EXPECT_EQ(release.series[2].points, results[2].release);
    EXPECT_EQ(attack.xMax, 1000.0);  // max(10, 13.5, 1201.5) = 1201.5 -> 2000, capped at 1000
    EXPECT_EQ(release.xMax, 2000.0); // max(50, 1.6 x 700.5, 1.6 x 100.5) -> 2000

    EXPECT_EQ(io.xLabel, "Input / dBFS");
    EXPECT_EQ(io.yLabel, "Output / dBFS");
    EXPECT_FLOAT_EQ(io.heightWeight, 0.8f);
    EXPECT_TRUE(io.unityLine);
    ASSERT_EQ(io.series.size(), 1u);
    EXPECT_EQ(io.series[0].name, "Output");
    EXPECT_EQ(io.series[0].points.size(), 31u);
    EXPECT_EQ(io.xMin, -60.0);
    EXPECT_EQ(io.xMax, 0.0);
    EXPECT_EQ(io.yMin, -78.0); // -75 - 3; the NaN point is ignored
    EXPECT_EQ(io.yMax, 6.0);

    ASSERT_EQ(page.notes.size(), 4u);
    const tarnel::Note& times = page.notes[0];
    EXPECT_EQ(times.pattern, "Attack / release (90 %):");
    ASSERT_EQ(times.children.size(), 3u);
    EXPECT_EQ(times.children[0].pattern, "{0} {1} / {2} ms;");
    EXPECT_EQ(childArgs(times, 0), (std::vector<std::string>{"60 Hz", "-", "-"}));
    EXPECT_EQ(childArgs(times, 1), (std::vector<std::string>{"1 kHz", "4.5", "700"}));
    EXPECT_EQ(childArgs(times, 2), (std::vector<std::string>{"1.00227273 kHz", "400.5", "100"}));
    // The 60 Hz tone changes its gain by 0.1 dB: no gain change, and the page says so.
    EXPECT_EQ(page.notes[1].pattern, "No level-dependent gain change at {0}: the gain at {1} dBFS is that at -42 dBFS "
                                     "(within 0.3 dB), so attack and release are not timed.");
    EXPECT_EQ(page.notes[1].args, (std::vector<std::string>{"60 Hz", "-6.0"}));
    EXPECT_EQ(page.notes[2].pattern, "Sequential tones; -42 dBFS probe -> {0} dBFS for 1 s (attack), back to -42 dBFS "
                                     "for 2 s (release). Reported latency aligned.");
    EXPECT_EQ(page.notes[2].args, std::vector<std::string>{"-6.0"});
    EXPECT_EQ(page.notes[3].pattern,
              "Window per tone: {0} ms at the lowest frequency; fast attacks are smeared by this window.");
    EXPECT_EQ(page.notes[3].args, std::vector<std::string>{"16.7"});
}

TEST(DynamicsPageTest, SpansFromOneTone)
{
    struct Case {
        double attackMs, releaseMs;
        double attackMax, releaseMax;
    };
    // Attack points sit at 0.5 + 2 k ms, so an attack "at 4.5 ms" is the point 4.5 itself.
    const Case cases[] = {
        {4.5, 700.0, 20.0, 2000.0},  // 13.5 -> 20; 1.6 x 700.5 = 1120.8 -> 2000
        {2.0, 20.0, 10.0, 50.0},     // 3 x 2.5 = 7.5 -> 10; 1.6 x 20.5 = 32.8 -> 50
        {30.0, 200.0, 100.0, 500.0}, // 3 x 30.5 = 91.5 -> 100; 1.6 x 200.5 = 320.8 -> 500
    };
    for (const Case& c : cases) {
        Page page;
        tarnel::buildDynamicsPage(page, {stepResult(1000.0, -1.0, c.attackMs, c.releaseMs)}, {}, {});
        EXPECT_EQ(page.plots[0].xMax, c.attackMax) << c.attackMs;
        EXPECT_EQ(page.plots[1].xMax, c.releaseMax) << c.releaseMs;
        // Small gain changes: y -3 .. 1.
        EXPECT_EQ(page.plots[0].yMin, -3.0);
    }
    EXPECT_EQ(tarnel::niceDurationMs(10.0), 10.0);
    EXPECT_EQ(tarnel::niceDurationMs(10.5), 20.0);
    EXPECT_EQ(tarnel::niceDurationMs(1999.0), 2000.0);
    EXPECT_EQ(tarnel::niceDurationMs(5000.0), 2000.0);
}

TEST(DynamicsPageTest, NoResultAndUnsettledTones)
{
    Page empty;
    tarnel::buildDynamicsPage(empty, {}, {}, {});
    EXPECT_EQ(empty.plots[0].xMax, 10.0);
    EXPECT_EQ(empty.plots[1].xMax, 50.0);
    EXPECT_EQ(empty.plots[0].yMin, -3.0);
    EXPECT_EQ(empty.plots[2].yMin, -66.0);
    EXPECT_EQ(empty.plots[2].yMax, 6.0);
    EXPECT_TRUE(empty.notes[0].children.empty());
    EXPECT_EQ(empty.notes[2].args, std::vector<std::string>{"0.0"});
    EXPECT_FALSE(empty.provisional);

    Page page;
    tarnel::buildDynamicsPage(page, {stepResult(60.0, -3.0, 10, 10), stepResult(1000.0, -3.0, 10, 10, false)}, {}, {});
    EXPECT_TRUE(page.provisional);
    ASSERT_EQ(page.notes.size(), 4u);
    EXPECT_EQ(page.notes[3].pattern, "Not settled at all frequencies within the observation window.");
}

TEST(DynamicsPageTest, LevelAtOrBelowTheQuietLevelIsRefusedBeforeMeasuring)
{
    Passing unity;
    MeasurementConfig config;
    config.levelDbfs = -42.0;
    try {
        tarnel::measurePage(tarnel::PageKind::Dynamics, unity, config, {});
        FAIL() << "not refused";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Dynamics needs an input level above -42 dBFS (the quiet probe level)");
    }
    EXPECT_EQ(unity.prepares, 0);

    config.levelDbfs = -41.9;
    const Page page = tarnel::measurePage(tarnel::PageKind::Dynamics, unity, config, {});
    EXPECT_EQ(page.kind, tarnel::PageKind::Dynamics);
    // The impulse that opens the page's memory, prepared twice (before and after the silence that brings
    // the device to rest) and once after its first block; the first tone, prepared once (the device is
    // still at rest); the other four tones and the level curve, each prepared twice.
    EXPECT_EQ(unity.prepares, 2 + 1 + 1 + 2 * 5);
    EXPECT_EQ(page.notes[0].children.size(), 5u);
    EXPECT_EQ(childArgs(page.notes[0], 2), (std::vector<std::string>{"1 kHz", "-", "-"}));
    EXPECT_EQ(page.notes[1].args, (std::vector<std::string>{"60 Hz, 250 Hz, 1 kHz, 4 kHz, 12 kHz", "-41.9"}));
    EXPECT_EQ(page.notes[2].args, std::vector<std::string>{"-41.9"});
}

TEST(DynamicsPageTest, MeasuredCompressor)
{
    tarnel::Fixture compressor(tarnel::FixtureKind::Compressor);
    MeasurementConfig config;
    config.sampleRate = 44100.0; // the 12 kHz tone is left out
    config.levelDbfs = -6.0;
    const Page page = tarnel::measurePage(tarnel::PageKind::Dynamics, compressor, config, {});
    EXPECT_FALSE(page.provisional);
    const tarnel::Note& times = page.notes[0];
    ASSERT_EQ(times.children.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        const auto args = childArgs(times, i);
        EXPECT_NE(args[1], "-") << args[0];
        EXPECT_NE(args[2], "-") << args[0];
    }
    EXPECT_EQ(childArgs(times, 2)[0], "1.00227273 kHz");
    // The static curve: 31 points at 1 kHz, unchanged below the threshold.
    const auto& curve = page.plots[2].series[0].points;
    ASSERT_EQ(curve.size(), 31u);
    EXPECT_NEAR(curve[0].second, -60.0, 1e-9);
    EXPECT_LT(curve[30].second, -10.0);
}

TEST(DynamicsPageTest, GainsWithoutMemoryHaveNoAttackOrRelease)
{
    // Their curves are flat from the first window on, to within the detector's rounding: the level step
    // changes the gain at once (the saturator and the quantiser by their static curves), never in time.
    struct Case {
        const char* name;
        tarnel::Processor* device;
        double levelDbfs;
        bool levelDependent; // the gain differs between the levels by 0.3 dB or more at some tone
    };
    tarnel::Fixture gain(tarnel::FixtureKind::Gain);
    gain.gain = 0.3;
    tarnel::Fixture saturator(tarnel::FixtureKind::Saturator);
    Quantiser quantiser(32.0);
    // The saturator behind the one-pole low-pass at 3 kHz: the filter's step transient (some 50 us) lies
    // within the first window after each step; from the second window on the curves are flat.
    tarnel::Fixture lowpass(tarnel::FixtureKind::Lowpass);
    tarnel::Fixture saturatorBehindLowpass(tarnel::FixtureKind::Saturator);
    tarnel::Chain filtered;
    filtered.addStage(&lowpass, "lowpass", false);
    filtered.addStage(&saturatorBehindLowpass, "saturator", false);
    const Case cases[] = {
        {"gain", &gain, -6.0, false},
        {"saturator", &saturator, -6.0, true},
        {"quantiser", &quantiser, -18.0, true},
        {"quantiser, loud", &quantiser, -6.0, true},
        {"low-pass and saturator", &filtered, -6.0, true},
    };
    for (const Case& c : cases) {
        MeasurementConfig config;
        config.levelDbfs = c.levelDbfs;
        const Page page = tarnel::measurePage(tarnel::PageKind::Dynamics, *c.device, config, {});
        const tarnel::Note& times = page.notes[0];
        ASSERT_EQ(times.children.size(), 5u) << c.name;
        std::vector<std::string> tones;
        for (std::size_t i = 0; i < 5; ++i) {
            const auto args = childArgs(times, i);
            EXPECT_EQ(args[1], "-") << c.name << " " << args[0];
            EXPECT_EQ(args[2], "-") << c.name << " " << args[0];
        }
        const std::string note = "No level-dependent gain change over time at {0}: the gain follows the level at once "
                                 "(see the static curve), so attack and release are not timed.";
        ASSERT_GE(page.notes.size(), 2u);
        EXPECT_EQ(page.notes[1].pattern == note, c.levelDependent) << c.name;
    }
}

TEST(DynamicsPageTest, AttackAndReleaseAreTheTimesToSettle)
{
    // At -6 dBFS the compressor's target is -(-6 + 18) x 3/4 = -9 dB, below the threshold at the quiet level
    // 0 dB. Its gain in dB is then exactly exponential: the attack has gone 90 % of the way a time
    // attackMs x ln 10 after the detector sees the first loud peak (a quarter period, 0.25 ms, after the
    // step up, which falls on a zero crossing); the release is back within 10 % of the -9 dB a time
    // releaseMs x ln 10 after the last loud peak has left the detector (three quarters of a period, 0.75
    // ms). The band-pass delays a slowly changing envelope by its time constant, 6 / (pi x 1 kHz) = 1.91 ms.
    // The times are read sample by sample: within the printed digit (the attack 49.3, the release 233), no
    // longer rounded up to the 2 ms curve's next point (50.5 and 234).
    using Device = BandPassedCompressor;
    const double lag = 1000.0 * Device::q / (std::numbers::pi * Device::centreHz);
    const double attack = 0.25 + Device::attackMs * std::log(10.0) + lag;   // 49.4 ms
    const double release = 0.75 + Device::releaseMs * std::log(10.0) + lag; // 232.9 ms

    Device device;
    MeasurementConfig config;
    config.levelDbfs = -6.0;
    const DynamicsResult r =
        tarnel::measureDynamicsAtTone(device, config, 1000.0, {}, false, tarnel::StepReading::ForPage);
    EXPECT_NEAR(r.plateauDb, -9.0, 0.01);
    // The step transients: right after the step up the output still lies below the plateau, right after
    // the step down it rings far above the baseline.
    EXPECT_LT(r.attack.front().second, 0.9 * r.plateauDb);
    EXPECT_GT(r.release.front().second, 10.0);

    Page page;
    tarnel::buildDynamicsPage(page, {r}, {}, config);
    const auto args = childArgs(page.notes[0], 0);
    EXPECT_NEAR(std::stod(args[1]), attack, 0.1) << args[1];
    EXPECT_NEAR(std::stod(args[2]), release, 0.5) << args[2];
    // A plot long enough to show the whole of each: 3 x the attack, 1.6 x the release.
    EXPECT_EQ(page.plots[0].xMax, 200.0);
    EXPECT_EQ(page.plots[1].xMax, 500.0);
}

TEST(DynamicsPageTest, AttackAndReleaseAreReadSampleBySample)
{
    // A feed-forward peak compressor (the built-in one: its envelope follows |x| one-pole, with the attack
    // coefficient while |x| is above it and the release coefficient below) with an infinite ratio above
    // -30 dB, at -18 dBFS: about -12 dB of gain change. With a fast attack the envelope charges over the
    // first peaks of the tone, so the gain falls in steps, one per half period; with 3 ms it falls
    // smoothly. The 2 ms curves read each time at the first point past it: up to 2 ms late, and never
    // under a window's half. Read sample by sample, every time lies within the printed digit of the span
    // worked out from the answer itself (stepAnswer). Worked out in numpy on the same settings (attack /
    // release spans in ms at 60 Hz, 250 Hz, 1, 4 and 12 kHz):
    //   attack 0.1 ms: 2.79-2.81, 0.75-0.77, 0.65-0.67, 0.54-0.56, 0.35-0.40; releases 65.9-67.5 .. 67.2-67.3
    //   attack 1 ms:   3.79-3.81, 4.90-4.92, 4.73-4.75, 4.92-4.94, 3.85-3.90
    //   attack 3 ms:   12.29-12.31, 12.90-12.92, 12.71-12.73, 11.92-11.94, 11.40-11.44; releases 62.3-63.7
    // (a readable sample sits at least 0.3 of the peak away from a zero crossing, so at 60 Hz two of them
    // can stand 1.6 ms apart).
    for (double attackS : {0.0001, 0.001, 0.003}) {
        tarnel::Fixture compressor(tarnel::FixtureKind::Compressor);
        compressor.thresholdDb = -30.0;
        compressor.ratio = 1e9;
        compressor.attackS = attackS;
        compressor.releaseS = 0.05;
        MeasurementConfig config;
        config.levelDbfs = -18.0;
        const Page page = tarnel::measurePage(tarnel::PageKind::Dynamics, compressor, config, {});
        const tarnel::Note& times = page.notes[0];
        ASSERT_EQ(times.children.size(), 5u);
        std::size_t i = 0;
        for (double toneHz : {60.0, 250.0, 1000.0, 4000.0, 12000.0}) {
            SCOPED_TRACE(testing::Message() << "attack " << attackS * 1000.0 << " ms, " << toneHz << " Hz");
            const StepAnswer truth = stepAnswer(compressor, toneHz, config.levelDbfs);
            EXPECT_EQ(times.children[i].pattern, "{0} {1} / {2} ms;");
            const std::vector<std::string> args = childArgs(times, i++);
            const double attack = std::stod(args[1]);
            EXPECT_GE(attack, truth.attack.fromMs - 0.05);
            EXPECT_LE(attack, truth.attack.toMs + 0.05);
            const double release = std::stod(args[2]);
            EXPECT_GE(release, truth.release.fromMs - 0.5);
            EXPECT_LE(release, truth.release.toMs + 0.5);
        }
    }
}

TEST(DynamicsPageTest, TimesBetweenReadableSamplesAndBounds)
{
    // Hand-made gains read sample by sample at 48 kHz, one sample in 48 readable (at 0.5, 1.5, 2.5 ... ms,
    // as a tone's peaks would be). The attack falls along a straight line to 90 % of -10 dB at 3.3 ms: the
    // straight line between the readable samples at 2.5 and 3.5 ms finds it (the 2 ms curve, built to cross
    // there too, reads 4.5). The release comes back as -10 e^(-t / 100 ms), within 10 % of the first
    // readable sample's -9.950 dB (at 0.5 ms), 0.995 dB, 100 ln(10 / 0.995) = 230.76 ms after the step down
    // (the 2 ms curve: 232.5). A second tone's gain has arrived at its first readable samples (2/48 ms after the step
    // up, 3/48 ms after the step down): both times are bounds, rounded up to the printed digit.
    constexpr double sampleMs = 1.0 / 48.0;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    DynamicsResult read = stepResult(1000.0, -10.0, 3.3, 231.0);
    DynamicsResult bound = stepResult(4000.0, -10.0, 1.0, 1.0);
    for (DynamicsResult* r : {&read, &bound}) {
        r->sampleMs = sampleMs;
        r->attackBySample.assign(48000, nan);
        r->releaseBySample.assign(96000, nan);
    }
    for (std::size_t i = 0; i < 48000; ++i) {
        const double t = static_cast<double>(i) * sampleMs;
        if (i % 48 == 24)
            read.attackBySample[i] = -10.0 * std::min(1.0, 0.9 * t / 3.3);
        if (i >= 2)
            bound.attackBySample[i] = -10.0;
    }
    for (std::size_t i = 0; i < 96000; ++i) {
        if (i % 48 == 24)
            read.releaseBySample[i] = -10.0 * std::exp(-static_cast<double>(i) * sampleMs / 100.0);
        if (i >= 3)
            bound.releaseBySample[i] = 0.0;
    }
    Page page;
    tarnel::buildDynamicsPage(page, {read, bound}, {}, MeasurementConfig{});
    const tarnel::Note& times = page.notes[0];
    ASSERT_EQ(times.children.size(), 2u);
    EXPECT_EQ(times.children[0].pattern, "{0} {1} / {2} ms;");
    EXPECT_EQ(childArgs(times, 0), (std::vector<std::string>{"1 kHz", "3.3", "231"}));
    EXPECT_EQ(times.children[1].pattern, "{0} < {1} / < {2} ms;");
    EXPECT_EQ(childArgs(times, 1), (std::vector<std::string>{"4 kHz", "0.1", "1"}));
    EXPECT_EQ(tarnel::localizeNote(times.children[1], tarnel::Language::German), "4 kHz < 0,1 / < 1 ms;");
    const std::string boundNote = "At {0} the gain had gone 90 % of its way by the first sample after the step in which "
                                  "the tone can be read (near its zero crossings it cannot): a time printed with \"<\" "
                                  "is an upper bound.";
    ASSERT_GE(page.notes.size(), 2u);
    EXPECT_EQ(page.notes[1].pattern, boundNote);
    EXPECT_EQ(page.notes[1].args, std::vector<std::string>{"4 kHz"});
    EXPECT_NE(tarnel::localizeNote(page.notes[1], tarnel::Language::Italian).find("limite superiore"), std::string::npos);
    // The plot spans still follow the 2 ms curves: 3 x 4.5 -> 20 ms, 1.6 x 232.5 -> 500 ms.
    EXPECT_EQ(page.plots[0].xMax, 20.0);
    EXPECT_EQ(page.plots[1].xMax, 500.0);
}
