// A settling tone plays what the device needs and no more: it runs on from where it is instead of
// starting again for each longer lead-in, and a lead-in that already holds an agreeing window a step
// before the analysed one plays no further window. What it finds is what one uninterrupted tone from a
// fresh preparation gives.

#include "engine/Fft.h"
#include "engine/HardwareInsert.h"
#include "engine/Render.h"
#include "engine/RestingProcessor.h"
#include "engine/probes/HarmonicsProbe.h"
#include "fixtures/Fixture.h"
#include "CostDevices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

namespace {

// Whole blocks of 256 samples that hold n samples: what a block device processes for a tone of n.
std::uint64_t inBlocks(std::uint64_t n) { return (n + 255) / 256 * 256; }

// A device that returns single-precision samples, as a plug-in processing 32-bit samples does: its
// output rounded to floats. Counts the samples played.
class SinglePrecision : public tarnel::Processor {
public:
    explicit SinglePrecision(tarnel::Processor& device) : inner(device) {}
    tarnel::Processor& inner;
    std::uint64_t samples = 0;

    std::uint64_t latencySamples() override { return inner.latencySamples(); }
    void prepare(double rate, std::uint64_t block) override { inner.prepare(rate, block); }
    void processMono(double* block, std::uint64_t n) override
    {
        inner.processMono(block, n);
        for (std::uint64_t i = 0; i < n; ++i)
            block[i] = static_cast<double>(static_cast<float>(block[i]));
        samples += n;
    }
    std::int32_t channelCount() override { return 1; }
    void processStereo(double* left, double*, std::uint64_t n) override { processMono(left, n); }
};

} // namespace

TEST(ToneSettlingCost, AGainThatSwitchesOncePlaysUpToTheFirstAgreeingPairOnly)
{
    // Defaults: 48 kHz, a lead-in of 1 s (48000), windows of 32768 a step of 32768 apart, blocks of 256.
    // The window a step before the analysed one starts at 48000 - 32768 = 15232.
    struct Case {
        const char* name;
        std::uint64_t switchAt;
        std::uint64_t lead;   // where the analysed window starts
        std::uint64_t played; // the tone's length in whole blocks
    };
    const Case cases[] = {
        // Switched before the window a step earlier began: it agrees with the analysed window exactly,
        // the tone is the lead-in and the window (80768 samples, 316 blocks).
        {"switched before the lead-in's own window", 1000, 48000, inBlocks(48000 + 32768)},
        // Switched inside the earlier window: the analysed window and the next one agree, as before.
        {"switched within the lead-in", 20000, 48000, inBlocks(48000 + 2 * 32768)},
        // Switched inside the analysed window (at 48000 + 16384): the window before and window 0 differ,
        // so do windows 0 and 1; windows 1 and 2 agree: the window a step later, with the tone played on
        // to the end of window 2 (146304 samples, 571.5 blocks) and never prepared again.
        {"switched within the first window", 48000 + 16384, 48000 + 32768, inBlocks(48000 + 3 * 32768)},
    };
    for (const Case& c : cases) {
        kelvane_test::GainSwitchAt device;
        device.switchAt = c.switchAt;
        const tarnel::HarmonicsResult r = tarnel::measureHarmonics(device, tarnel::MeasurementConfig{}, {});
        EXPECT_TRUE(r.settled) << c.name;
        EXPECT_DOUBLE_EQ(r.leadSeconds, static_cast<double>(c.lead) / 48000.0) << c.name;
        EXPECT_EQ(device.samples, c.played) << c.name;
        EXPECT_EQ(device.prepares, 1) << c.name;
        // The analysed window lies after the switch: the gain of 1 on -18 dBFS.
        EXPECT_NEAR(r.fundamental, std::pow(10.0, -18.0 / 20.0), 1e-12) << c.name;
    }
}

TEST(ToneSettlingCost, TheToneRunOnIsTheToneFromAFreshPreparation)
{
    // The built-in reverb builds up for seconds. Whatever lead-in the probe settles on, its window must
    // be the one a single uninterrupted tone of that length from a fresh preparation gives, bit for bit.
    tarnel::Fixture reverb(tarnel::FixtureKind::Reverb);
    const tarnel::MeasurementConfig config;
    const tarnel::HarmonicsResult r = tarnel::measureHarmonics(reverb, config, {});
    const auto lead = static_cast<std::size_t>(std::llround(r.leadSeconds * config.sampleRate));
    ASSERT_GT(lead, 48000u); // it did have to grow
    const std::size_t n = config.fftSize;
    const double k = std::round(static_cast<double>(n) * config.toneHz / config.sampleRate);
    std::vector<double> tone(lead + n);
    for (std::size_t j = 0; j < tone.size(); ++j)
        tone[j] = std::sin(static_cast<double>(j) * (2.0 * std::numbers::pi * k / static_cast<double>(n))) *
                  std::pow(10.0, config.levelDbfs / 20.0);
    tarnel::Fixture fresh(tarnel::FixtureKind::Reverb);
    fresh.prepare(config.sampleRate, config.blockSize);
    const std::vector<double> out = tarnel::renderWhole(fresh, tone, config, {});
    const std::vector<double> window(out.begin() + static_cast<std::ptrdiff_t>(lead), out.end());
    const auto spectrum = tarnel::realFft(window);
    EXPECT_EQ(r.fundamental, 2.0 * std::abs(spectrum[static_cast<std::size_t>(k)]) / static_cast<double>(n));
}

TEST(ToneSettlingCost, AHardwareInsertPlaysNoLeadInOnItsOwnThatMayNotSuffice)
{
    // Through a hardware insert a longer tone is played again from the start, in real time. Its noise
    // never repeats exactly, so a window a step before the analysed one could not settle it: the tone
    // is played at once to the end of the window a step later (48000 + 2 x 32768 samples, plus the
    // insert's tail of 0.5 s), and, as the two windows agree in level only, once more a step longer.
    auto duplex = std::make_shared<kelvane_test::NoisyDuplex>();
    tarnel::HardwareInsert insert;
    insert.duplex = duplex;
    insert.latencyMeasured = true;
    const tarnel::MeasurementConfig config;
    tarnel::RestingProcessor resting(insert, config, {});
    const tarnel::HarmonicsResult r = tarnel::measureHarmonics(resting, config, {});
    EXPECT_TRUE(r.settled);
    EXPECT_DOUBLE_EQ(r.leadSeconds, 1.0);
    const std::vector<std::size_t> plays = {48000 + 2 * 32768 + 24000, 48000 + 3 * 32768 + 24000};
    EXPECT_EQ(duplex->plays, plays);
}

TEST(ToneSettlingCost, AChangeOfAPartIn1e8IsNoAgreementTakenFromTheSamples)
{
    // The gain moves in the middle of the analysed window (at 48000 + 16384): far too little to see without
    // the transform's precision, a hundred and a thousand times more than two agreeing windows may differ.
    // Taken from the samples or from the transforms, the windows before and after do not agree: the window
    // analysed is the one a step later, wholly after the move. A part in 1e9 is where the samples' bound
    // would let the move through if it left out the transform's length (its square root, 181 at 32768).
    for (double move : {1e-8, 1e-9}) {
        kelvane_test::GainSwitchAt device;
        device.before = 1.0;
        device.after = 1.0 + move;
        device.switchAt = 48000 + 16384;
        const tarnel::HarmonicsResult r = tarnel::measureHarmonics(device, tarnel::MeasurementConfig{}, {});
        EXPECT_TRUE(r.settled) << move;
        EXPECT_DOUBLE_EQ(r.leadSeconds, (48000.0 + 32768.0) / 48000.0) << move;
        // Half the smaller move is 6e-11.
        EXPECT_NEAR(r.fundamental, std::pow(10.0, -18.0 / 20.0) * (1.0 + move), 1e-12) << move;
    }
}

TEST(ToneSettlingCost, ASinglePrecisionDeviceWithoutMemorySettlesAtOnce)
{
    // The tone's samples a step apart differ in their last double digits, so a device returning floats
    // rounds a few of them apart (by several steps near a zero crossing of a tone the low-pass weakens):
    // the windows agree only as far as single precision tells. They are the same signal at that
    // precision, and the tone plays its lead-in and window only, as a double-precision device's does;
    // the window analysed is the one after the lead-in, worked out here by playing the tone once more.
    const tarnel::MeasurementConfig base;
    struct Case {
        const char* name;
        tarnel::FixtureKind kind;
        double hz;
        double dbfs;
    };
    const Case cases[] = {
        {"unity, 8 kHz", tarnel::FixtureKind::Unity, 8000.0, -36.0},
        {"low-pass, 8 kHz", tarnel::FixtureKind::Lowpass, 8000.0, -36.0},
        {"saturator, 1 kHz", tarnel::FixtureKind::Saturator, 1000.0, -6.0},
    };
    for (const Case& c : cases) {
        tarnel::MeasurementConfig config = base;
        config.toneHz = c.hz;
        config.levelDbfs = c.dbfs;
        tarnel::Fixture fixture(c.kind);
        SinglePrecision device(fixture);
        const tarnel::HarmonicsResult r = tarnel::measureHarmonics(device, config, {});
        EXPECT_TRUE(r.settled) << c.name;
        EXPECT_EQ(r.leadSeconds, 1.0) << c.name;
        EXPECT_EQ(device.samples, inBlocks(48000 + 32768)) << c.name;

        const std::size_t n = config.fftSize;
        const auto k = static_cast<std::size_t>(std::llround(static_cast<double>(n) * c.hz / config.sampleRate));
        std::vector<double> tone(48000 + n);
        for (std::size_t j = 0; j < tone.size(); ++j)
            tone[j] = std::sin(static_cast<double>(j) * (2.0 * std::numbers::pi * static_cast<double>(k) /
                                                         static_cast<double>(n))) *
                      std::pow(10.0, c.dbfs / 20.0);
        tarnel::Fixture freshFixture(c.kind);
        SinglePrecision fresh(freshFixture);
        fresh.prepare(config.sampleRate, config.blockSize);
        const std::vector<double> out = tarnel::renderWhole(fresh, tone, config, {});
        const auto spectrum = tarnel::realFft(std::vector<double>(out.begin() + 48000, out.end()));
        EXPECT_NEAR(r.fundamental, 2.0 * std::abs(spectrum[k]) / static_cast<double>(n), 1e-9 * r.fundamental)
            << c.name;
    }
}

TEST(ToneSettlingCost, ASinglePrecisionDeviceStillChangingAboveItsPrecisionPlaysOn)
{
    // A gain that moves by a part in 1e5 inside the window a step before the analysed one (at sample
    // 20000), returned in floats: 170 steps of single precision, no rounding. The analysed window and the
    // one after it, wholly after the move, decide: the tone plays to the end of the second.
    kelvane_test::GainSwitchAt gain;
    gain.before = 1.0;
    gain.after = 1.0 + 1e-5;
    gain.switchAt = 20000;
    SinglePrecision device(gain);
    const tarnel::HarmonicsResult r = tarnel::measureHarmonics(device, tarnel::MeasurementConfig{}, {});
    EXPECT_TRUE(r.settled);
    EXPECT_EQ(device.samples, inBlocks(48000 + 2 * 32768));
    EXPECT_NEAR(r.fundamental, std::pow(10.0, -18.0 / 20.0) * (1.0 + 1e-5), 1e-9);
}
