// Reverbs as plug-ins build them, through the Pre-Test: a convolution whose response ends, a room whose
// late part is slowly modulated, and a feedback delay whose gain wobbles by a few parts in 1e4 as a
// reverb computing in floats does. The first is read from its taps once and plays on when it keeps its
// tail; the second is taken as soon as its windows stop getting closer, with the page saying so; the third
// is completed from its response although its windows never repeat to their last digit.

#include "engine/RestingProcessor.h"
#include "engine/probes/HarmonicsProbe.h"
#include "engine/probes/PreTestProbe.h"
#include "engine/probes/ToneMemory.h"

#include "LongMemoryDevices.h"
#include "ReverbDevices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr double fs = 48000.0;
constexpr std::size_t fftLength = 32768;

double onBin(double f) { return std::round(static_cast<double>(fftLength) * f / fs) * fs / static_cast<double>(fftLength); }

const std::string unsettledNote = "Some tones had not settled within the observation window (the output keeps changing): "
                                  "the figures may differ from one measurement to the next";

bool notes(const tarnel::PreTestResult& r, const std::string& text)
{
    return std::find(r.observations.begin(), r.observations.end(), text) != r.observations.end();
}

// What one tone of a Pre-Test plays when its window needs nothing more: the lead-in of 1 s and the window,
// in whole blocks of 256.
constexpr std::uint64_t oneTone = (48000 + 32768 + 255) / 256 * 256;

std::uint64_t wholeBlocks(std::uint64_t n) { return (n + 255) / 256 * 256; }

// A device seen from outside: the samples it played, and how many after each preparation.
class Counted : public tarnel::Processor {
public:
    explicit Counted(tarnel::Processor& device) : inner(device) {}
    tarnel::Processor& inner;
    std::uint64_t samples = 0;
    std::vector<std::uint64_t> runs;

    std::uint64_t latencySamples() override { return inner.latencySamples(); }
    void prepare(double rate, std::uint64_t block) override
    {
        inner.prepare(rate, block);
        runs.push_back(0);
    }
    void processMono(double* block, std::uint64_t n) override
    {
        inner.processMono(block, n);
        samples += n;
        runs.back() += n;
    }
    std::int32_t channelCount() override { return 1; }
    void processStereo(double* left, double*, std::uint64_t n) override { processMono(left, n); }
};

// The Pre-Test of a device through the resting processor the page builder puts around it.
tarnel::PreTestResult preTest(tarnel::Processor& device)
{
    const tarnel::MeasurementConfig config;
    tarnel::RestingProcessor resting(device, config, {});
    return tarnel::measurePreTest(resting, config, {});
}

// The samples a wire's Pre-Test plays: the yardstick of what a device without memory costs.
std::uint64_t wireSamples()
{
    probe_test::FeedbackDelayDevice wire(1, 0.0, 1.0);
    Counted counted(wire);
    preTest(counted);
    return counted.samples;
}

// The slow feedback delay (100 ms, feedback 0.5, dry 1) keeping its tail and returning floats, with a gain
// that wobbles by 1.5 parts in 1e4 at 0.37 Hz, never reset: its windows a step apart differ by up to 2 parts
// in 1e4 for as long as a tone plays, as those of a plug-in reverb computing its feedback network in floats
// do (thousands of steps of single precision).
class WobblingDelay : public tarnel::Processor {
public:
    probe_test::FeedbackDelayDevice delay{4800, 0.5, 1.0};
    int prepares = 0;
    std::uint64_t position = 0;
    std::vector<std::uint64_t> runs;

    std::uint64_t latencySamples() override { return 0; }
    void prepare(double rate, std::uint64_t block) override
    {
        if (prepares++ == 0)
            delay.prepare(rate, block);
        runs.push_back(0);
    }
    void processMono(double* block, std::uint64_t n) override
    {
        delay.processMono(block, n);
        for (std::uint64_t i = 0; i < n; ++i, ++position) {
            const double wobble = 1.0 + 1.5e-4 * std::sin(2.0 * std::numbers::pi * 0.37 * static_cast<double>(position) / fs);
            block[i] = static_cast<double>(static_cast<float>(block[i] * wobble));
        }
        runs.back() += n;
    }
    std::int32_t channelCount() override { return 1; }
    void processStereo(double* left, double*, std::uint64_t n) override { processMono(left, n); }
};

// A device whose output is a part in 1e2 louder from the `from`-th sample it plays on (0: never): from then
// on it no longer answers as its response to an impulse before predicts.
class Drifting : public tarnel::Processor {
public:
    Drifting(tarnel::Processor& device, std::uint64_t driftFrom) : inner(device), from(driftFrom) {}
    tarnel::Processor& inner;
    std::uint64_t from;
    std::uint64_t position = 0;
    std::uint64_t latencySamples() override { return inner.latencySamples(); }
    void prepare(double rate, std::uint64_t block) override { inner.prepare(rate, block); }
    void processMono(double* block, std::uint64_t n) override
    {
        inner.processMono(block, n);
        for (std::uint64_t i = 0; i < n; ++i, ++position)
            if (from > 0 && position >= from)
                block[i] *= 1.01;
    }
    std::int32_t channelCount() override { return 1; }
    void processStereo(double* left, double*, std::uint64_t n) override { processMono(left, n); }
};

} // namespace

TEST(PreTestReverb, AConvolutionIsReadFromItsTapsOnceAndPlaysOnWhenItKeepsItsTail)
{
    // A response of 1.2 s that ends, in floats. Captured before the first tone until it has been silent for
    // longer than it sounded: the head (80896 samples, the lead-in and window in whole blocks) and two
    // stretches of 32768 past it (silent from 1.2 s to 3.05 s). Then a click shows whether the device keeps
    // its tail: the blocks after it up to its response's loudest sample past the first block (its first tap
    // after the dry one). Every tone is completed from the response and plays its 1 s and window.
    const std::uint64_t plain = wireSamples();
    for (bool keepTail : {false, true}) {
        probe_test::ConvolutionReverb convolution(keepTail);
        Counted counted(convolution);
        const tarnel::PreTestResult r = preTest(counted);
        const std::string name = keepTail ? "keeps its tail" : "resets";
        ASSERT_EQ(r.gainQuiet.size(), 3u) << name;
        for (std::size_t i = 0; i < 3; ++i) {
            const double truth = convolution.transferDb(onBin(r.gainQuiet[i].first), fs);
            EXPECT_NEAR(r.gainQuiet[i].second, truth, 1e-6) << name << " " << r.gainQuiet[i].first;
            EXPECT_NEAR(r.gainLoud[i].second, truth, 1e-6) << name << " " << r.gainLoud[i].first;
        }
        EXPECT_TRUE(r.repeatStable) << name;
        EXPECT_FALSE(notes(r, unsettledNote)) << name;
        const std::uint64_t clickBlocks = wholeBlocks(convolution.taps[1].first + 1 - 256);
        if (!keepTail) {
            // Prepared and brought to rest for every tone. Against a wire, whose response falls silent at
            // once and is captured for a quiet run (24576 samples, in steps of 16 blocks): the response, the
            // click and its blocks, and one quiet run of rest (24064) before the first tone.
            int tones = 0;
            for (std::uint64_t run : counted.runs)
                tones += run == oneTone ? 1 : 0;
            EXPECT_EQ(tones, 10) << name;
            EXPECT_EQ(counted.samples - plain, 80896 + 2 * 32768 + 256 + clickBlocks + 24064 - 24576) << name;
            continue;
        }
        // Prepared at the page's start (and after its rest) and once after the click: the ten tones and the
        // step test's four seconds follow the click's blocks without a preparation.
        EXPECT_EQ(convolution.played.prepares, 3) << name;
        ASSERT_EQ(counted.runs.size(), 3u) << name;
        EXPECT_EQ(counted.runs[2], clickBlocks + 10 * oneTone + 4 * 48000) << name;
    }
}

TEST(PreTestReverb, AModulatedRoomIsTakenWhereItsWindowsStopGettingCloser)
{
    // Its output never repeats: without what the page learns, every tone plays to the cap (a lead-in of
    // 6.46 s). With it, the first tone plays until two pairs of windows in a row were no closer than the
    // pair before; once the page has seen that, a tone that still changes after its lead-in is taken one
    // window later, as soon as that window is no closer. Neither is settled.
    const tarnel::MeasurementConfig base;
    probe_test::ModulatedRoom room(6.0, false);
    tarnel::ToneMemory memory;
    room.prepare(fs, base.blockSize);
    tarnel::captureToneResponse(room, base, {}, memory, 0, 48000 + fftLength, fftLength);
    const double hz[] = {1000.0, 100.0, 8000.0};
    for (double f : hz) {
        tarnel::MeasurementConfig config = base;
        config.toneHz = f;
        const tarnel::HarmonicsResult with = tarnel::measureHarmonics(room, config, {}, memory);
        probe_test::ModulatedRoom other(6.0, false);
        const tarnel::HarmonicsResult without = tarnel::measureHarmonics(other, config, {});
        EXPECT_FALSE(with.settled) << f;
        EXPECT_FALSE(without.settled) << f;
        EXPECT_DOUBLE_EQ(without.leadSeconds, (48000.0 + 8 * 32768.0) / fs) << f; // eight steps: 6 s
        if (f == hz[0])
            EXPECT_LT(with.leadSeconds, 4.0) << f;
        else
            EXPECT_DOUBLE_EQ(with.leadSeconds, (48000.0 + 32768.0) / fs) << f;
    }

    // Through the Pre-Test, which says so; a convolution's settles and gets no such note.
    probe_test::ModulatedRoom keeping(6.0, true);
    EXPECT_TRUE(notes(preTest(keeping), unsettledNote));
    probe_test::ConvolutionReverb convolution;
    EXPECT_FALSE(notes(preTest(convolution), unsettledNote));
}

TEST(PreTestReverb, AReverbWhoseWindowsNeverRepeatToTheLastDigitIsCompletedFromItsResponse)
{
    // Its tones read the transfer function to within the wobble (1.5 parts in 1e4 is 0.0013 dB), every
    // one completed from the response and played on, its 1 s and window, with no note; the step test plays
    // on after them.
    WobblingDelay device;
    const tarnel::PreTestResult r = preTest(device);
    ASSERT_EQ(r.gainQuiet.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const double truth = device.delay.transferDb(onBin(r.gainQuiet[i].first), fs);
        EXPECT_NEAR(r.gainQuiet[i].second, truth, 0.002) << r.gainQuiet[i].first;
        EXPECT_NEAR(r.gainLoud[i].second, truth, 0.002) << r.gainLoud[i].first;
    }
    EXPECT_FALSE(notes(r, unsettledNote));
    EXPECT_EQ(device.prepares, 3);
    ASSERT_EQ(device.runs.size(), 3u);
    // The click's blocks up to its first echo, ten tones and the step test.
    EXPECT_EQ(device.runs[2], 4608 + 10 * oneTone + 4 * 48000);
}

TEST(PreTestReverb, ASevenSecondReverbInDoublePrecisionIsCompletedFromItsResponseFollowedAsFarAsThePageResolves)
{
    // Four combs falling 60 dB in 7 s, in double precision: their response would reach a part in 1e12 of
    // its peak only after some 28 s, beyond the response's cap. It is followed until what is left of it
    // moves the tones' bins by at most a part in 1e4 of the transfer function there (0.0009 dB; 0.45 at
    // 100 Hz, 31 dB below the response's largest sum), which a decay of 60 dB in 7 s reaches after about
    // 14 s; then every tone is completed from it and plays its 1 s and window, played on where the reverb
    // keeps its tail, the step test too, which then observes what the reverb resetting on prepare
    // observes. Its gains are the closed formula's to the printed digits.
    const std::uint64_t plain = wireSamples();
    std::vector<std::string> resetting;
    for (bool keepTail : {false, true}) {
        probe_test::CombReverb reverb(7.0, keepTail);
        const tarnel::PreTestResult r = preTest(reverb);
        const std::string name = keepTail ? "keeps its tail" : "resets";
        ASSERT_EQ(r.gainQuiet.size(), 3u) << name;
        for (std::size_t i = 0; i < 3; ++i) {
            const double truth = reverb.transferDb(onBin(r.gainQuiet[i].first), fs);
            EXPECT_NEAR(r.gainQuiet[i].second, truth, 0.001) << name << " " << r.gainQuiet[i].first;
            EXPECT_NEAR(r.gainLoud[i].second, truth, 0.001) << name << " " << r.gainLoud[i].first;
        }
        EXPECT_TRUE(r.repeatStable) << name;
        EXPECT_FALSE(notes(r, unsettledNote)) << name;
        EXPECT_LT(reverb.samples, plain + 15 * 48000) << name;
        if (keepTail) {
            EXPECT_EQ(reverb.prepares, 3) << name;
            EXPECT_EQ(r.observations, resetting) << name;
        }
        resetting = r.observations;
    }
}

TEST(PreTestReverb, AReverbThatKeepsItsTailButMissesATonesPredictionIsBroughtToRestBeforeTheStepTest)
{
    // The 7 s reverb keeping its tail, a part in 1e2 louder from inside the last tone on (the run before
    // the click is 256 + 731136 samples; the blocks after it and nine tones take 729088; the drift starts
    // 30000 samples into the tenth tone, between its two windows): that tone does not answer as the
    // response predicts, and neither would the tails of the tones in the step test. The step test is not
    // played on with the tails taken off: the reverb is brought to rest and prepared for it, and it reads
    // what the same reverb reads from rest.
    probe_test::CombReverb reverb(7.0, true);
    Drifting drifting(reverb, 256 + 731136 + 729088 + 30000);
    Counted counted(drifting);
    const tarnel::PreTestResult r = preTest(counted);
    EXPECT_TRUE(notes(r, unsettledNote));
    ASSERT_EQ(counted.runs.size(), 5u);
    EXPECT_EQ(counted.runs[4], 4u * 48000u);
    EXPECT_EQ(r.dynamicRecovery, false);
    EXPECT_TRUE(notes(r, "Step test not settled within observation window"));
}
