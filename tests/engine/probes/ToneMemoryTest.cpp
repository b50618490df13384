// The tones of a Pre-Test share what they learn of a device whose response to a tone still builds up
// after the lead-in: its response to an impulse, captured once before the first tone, completes every
// later window. The device pays for its memory once per page, the numbers are those of the settled tone
// (worked out from the device's transfer function by hand), a device that keeps its tail plays on
// without being brought to rest between the tones, and a device the captured response cannot predict
// settles as it always did.

#include "engine/RestingProcessor.h"
#include "engine/probes/HarmonicsProbe.h"
#include "engine/probes/PreTestProbe.h"
#include "engine/probes/ProbeSupport.h"
#include "engine/probes/ToneMemory.h"
#include "fixtures/Fixture.h"

#include "LongMemoryDevices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr double fs = 48000.0;
constexpr std::size_t fftLength = 32768;
// What one tone of a Pre-Test plays when its window needs nothing more: the lead-in of 1 s and the
// window, in whole blocks of 256.
constexpr std::uint64_t oneTone = (48000 + 32768 + 255) / 256 * 256;

// A sum of delayed copies of the input (taps at given samples with given gains): its transfer function
// is the sum of the taps' phasors.
class TapDevice : public tarnel::Processor {
public:
    std::vector<std::pair<std::size_t, double>> taps;
    std::vector<double> history;
    std::size_t position = 0;

    std::complex<double> transfer(double f) const
    {
        std::complex<double> sum = 0.0;
        for (const auto& [at, gain] : taps)
            sum += gain * std::polar(1.0, -2.0 * std::numbers::pi * f * static_cast<double>(at) / fs);
        return sum;
    }
    std::uint64_t latencySamples() override { return 0; }
    void prepare(double, std::uint64_t) override
    {
        std::size_t longest = 0;
        for (const auto& tap : taps)
            longest = std::max(longest, tap.first);
        history.assign(longest + 1, 0.0);
        position = 0;
    }
    void processMono(double* block, std::uint64_t n) override
    {
        const std::size_t size = history.size();
        for (std::uint64_t i = 0; i < n; ++i) {
            history[position % size] = block[i];
            double y = 0.0;
            for (const auto& [at, gain] : taps)
                if (position >= at)
                    y += gain * history[(position - at) % size];
            block[i] = y;
            ++position;
        }
    }
    std::int32_t channelCount() override { return 1; }
    void processStereo(double* left, double*, std::uint64_t n) override { processMono(left, n); }
};

// A device seen from outside: what it is made to do to the signal, and what it was asked to play.
// `keepTail`: only its first preparation clears it, as many plug-in reverbs do. `single`: its output is
// rounded to single precision, as a plug-in processing 32-bit samples returns it. `drive`: a soft clip
// in front of it (tanh(drive x) / drive), which makes the whole no longer linear.
class Observed : public tarnel::Processor {
public:
    explicit Observed(tarnel::Processor& device) : inner(device) {}
    tarnel::Processor& inner;
    bool keepTail = false;
    bool single = false;
    double drive = 0.0;
    // From this many samples after each preparation on, the output is `drift` times louder (0: never).
    std::uint64_t driftAt = 0;
    double drift = 1.0;
    std::uint64_t samples = 0;
    int prepares = 0;
    // Samples played after each preparation.
    std::vector<std::uint64_t> runs;

    std::uint64_t latencySamples() override { return 0; }
    void prepare(double rate, std::uint64_t block) override
    {
        if (!keepTail || prepares == 0)
            inner.prepare(rate, block);
        ++prepares;
        runs.push_back(0);
    }
    void processMono(double* block, std::uint64_t n) override
    {
        if (drive > 0.0)
            for (std::uint64_t i = 0; i < n; ++i)
                block[i] = std::tanh(drive * block[i]) / drive;
        inner.processMono(block, n);
        if (driftAt > 0)
            for (std::uint64_t i = 0; i < n; ++i)
                if (runs.back() + i >= driftAt)
                    block[i] *= drift;
        if (single)
            for (std::uint64_t i = 0; i < n; ++i)
                block[i] = static_cast<double>(static_cast<float>(block[i]));
        samples += n;
        runs.back() += n;
    }
    std::int32_t channelCount() override { return 1; }
    void processStereo(double* left, double*, std::uint64_t n) override { processMono(left, n); }
};

// The frequency a tone of f Hz is played at: moved onto its bin.
double onBin(double f) { return std::round(static_cast<double>(fftLength) * f / fs) * fs / static_cast<double>(fftLength); }

// The feedback delay of the first tests: 100 ms, feedback 0.5, the dry signal added. Its tone builds up
// by 6 dB per 100 ms: a window a step after the 1 s lead-in still differs from the one before by a part in
// 1e4, and the settled window lies about 3.7 s later.
probe_test::FeedbackDelayDevice slowDelay() { return probe_test::FeedbackDelayDevice(4800, 0.5, 1.0); }

// The response captured as the Pre-Test captures it, before the first tone: the device prepared (at rest),
// then the impulse, for tones whose analysed windows end after the lead-in of 1 s and a window.
void captureFirst(tarnel::Processor& device, tarnel::ToneMemory& memory)
{
    const tarnel::MeasurementConfig config;
    device.prepare(config.sampleRate, config.blockSize);
    tarnel::captureToneResponse(device, config, {}, memory, device.latencySamples(), 48000 + fftLength, fftLength);
}

} // namespace

TEST(ToneMemory, APreTestOfASlowLinearDevicePaysItsBuildUpOnceAndReadsItsTransferFunction)
{
    const tarnel::MeasurementConfig config;
    // What the page plays for a device without memory.
    probe_test::FeedbackDelayDevice wire(1, 0.0, 1.0);
    Observed plain(wire);
    tarnel::RestingProcessor restingPlain(plain, config, {});
    tarnel::measurePreTest(restingPlain, config, {});

    probe_test::FeedbackDelayDevice delay = slowDelay();
    Observed seen(delay);
    tarnel::RestingProcessor resting(seen, config, {});
    const tarnel::PreTestResult r = tarnel::measurePreTest(resting, config, {});

    // Every gain is the transfer function's at the tone's bin, to the printed digits and beyond.
    ASSERT_EQ(r.gainQuiet.size(), 3u);
    ASSERT_EQ(r.gainLoud.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const double truth = delay.transferDb(onBin(r.gainQuiet[i].first), fs);
        EXPECT_NEAR(r.gainQuiet[i].second, truth, 1e-9) << r.gainQuiet[i].first;
        EXPECT_NEAR(r.gainLoud[i].second, truth, 1e-9) << r.gainLoud[i].first;
    }
    EXPECT_TRUE(r.repeatStable);
    EXPECT_NEAR(r.repeatLevelErrorDb, 0.0, 1e-9);

    // Its response falls 6 dB per 100 ms: captured to where the rest can move the fundamental by a part
    // in 1e12, it takes the lead-in and window (80768 samples, 80896 in whole blocks) and four stretches
    // of 32768 (the third leaves 1.5e-11 of the largest sum, the fourth 1.1e-13). Then a click and the
    // blocks up to its first echo (256 + 4608) show the device resets when prepared, and rest takes a quiet
    // run (24064 samples in whole blocks) before the first tone. A wire's response falls silent at once and
    // is captured for a quiet run (24576 samples in whole steps of 16 blocks). Besides, the page plays what a
    // wire's does: every tone its 1 s and window, once.
    EXPECT_EQ(seen.samples - plain.samples, (80896 + 4 * 32768 + 256 + 4608 + 24064) - 24576);
    int tones = 0;
    for (std::uint64_t run : seen.runs)
        tones += run == oneTone ? 1 : 0;
    EXPECT_EQ(tones, 10);
}

TEST(ToneMemory, EveryToneIsCompletedFromOneResponseCapturedBeforeIt)
{
    // Straight through the probe: the response is captured first, the tones only use it.
    const tarnel::MeasurementConfig base;
    probe_test::FeedbackDelayDevice delay = slowDelay();
    Observed seen(delay);
    tarnel::ToneMemory memory;
    captureFirst(seen, memory);
    ASSERT_EQ(memory.state, tarnel::ToneMemory::State::Known);
    EXPECT_FALSE(memory.playsOn); // it resets when prepared
    struct Tone {
        double hz;
        double dbfs;
    };
    const Tone tones[] = {{100.0, -36.0}, {1000.0, -18.0}, {8000.0, -6.0}, {440.0, -24.0}};
    for (const Tone& t : tones) {
        tarnel::MeasurementConfig config = base;
        config.toneHz = t.hz;
        config.levelDbfs = t.dbfs;
        const std::uint64_t before = seen.samples;
        const tarnel::HarmonicsResult r = tarnel::measureHarmonics(seen, config, {}, memory);
        EXPECT_TRUE(r.settled) << t.hz;
        EXPECT_EQ(r.leadSeconds, 1.0) << t.hz;
        EXPECT_NEAR(tarnel::amplitudeDb(r.fundamental) - t.dbfs, delay.transferDb(r.toneHz, fs), 1e-9) << t.hz;
        // A feedback delay adds no harmonic: what stands beside the tone is rounding.
        EXPECT_LT(r.thdN, 1e-11) << t.hz;
        EXPECT_EQ(seen.samples - before, oneTone) << t.hz;
    }
    EXPECT_EQ(memory.state, tarnel::ToneMemory::State::Known);

    // Had the capture left as much of the response's sum uncaptured as the tone's own gain, no window
    // could be completed from it: the tone settles the long way.
    memory.missing = std::abs(delay.transfer(onBin(1000.0), fs));
    tarnel::MeasurementConfig config = base;
    config.toneHz = 1000.0;
    const tarnel::HarmonicsResult r = tarnel::measureHarmonics(seen, config, {}, memory);
    EXPECT_GT(r.leadSeconds, 3.0);
    EXPECT_NEAR(tarnel::amplitudeDb(r.fundamental) + 18.0, delay.transferDb(r.toneHz, fs), 1e-9);
}

TEST(ToneMemory, AResponseIsCapturedToTheDevicesOwnPrecision)
{
    // The slow feedback delay's largest sum (2.97, at the bins where its echoes add up) shrinks by 42 dB a
    // stretch of 32768 samples. In double precision the rest must fall to a part in 1e12 of it: four
    // stretches past the head. Returning floats, its windows never agree closer than single precision, and
    // a part in 1e5 will do: two stretches.
    for (bool single : {false, true}) {
        probe_test::FeedbackDelayDevice delay = slowDelay();
        Observed seen(delay);
        seen.single = single;
        tarnel::ToneMemory memory;
        captureFirst(seen, memory);
        EXPECT_EQ(memory.state, tarnel::ToneMemory::State::Known) << single;
        EXPECT_EQ(memory.single, single);
        EXPECT_EQ(memory.after.size(), (single ? 2u : 4u) * fftLength) << single;
        EXPECT_LE(memory.missing, (single ? 1e-5 : 1e-12) * 2.97) << single;
    }
}

TEST(ToneMemory, AResponseIsNotCutAtASilentStretchThatAnEchoFollows)
{
    // Taps at 0, 0.5 s, 1.2 s and 2.6 s: the first stretch after the head (1.685 to 2.368 s) is silent,
    // the tap at 2.6 s comes in the next. Settling the tone the long way sees it (its windows at 1.685 and
    // 2.368 s differ); so must the capture, which ends only once the silence has lasted longer than
    // everything before it (within the head: twice as long). The tone's gain is then the four taps' sum
    // exactly.
    TapDevice taps;
    taps.taps = {{0, 1.0}, {24000, 0.5}, {57600, 0.3}, {124800, 0.25}};
    tarnel::ToneMemory memory;
    captureFirst(taps, memory);
    tarnel::MeasurementConfig config;
    config.toneHz = 1000.0;
    const tarnel::HarmonicsResult r = tarnel::measureHarmonics(taps, config, {}, memory);
    ASSERT_EQ(memory.state, tarnel::ToneMemory::State::Known);
    EXPECT_EQ(memory.missing, 0.0);
    EXPECT_EQ(r.leadSeconds, 1.0);
    EXPECT_NEAR(r.fundamental / tarnel::dbToGain(-18.0), std::abs(taps.transfer(r.toneHz)), 1e-12);
    EXPECT_NEAR(std::abs(tarnel::responseAt(memory, static_cast<std::size_t>(std::round(r.toneHz * fftLength / fs)),
                                            fftLength)),
                std::abs(taps.transfer(r.toneHz)), 1e-12);
}

TEST(ToneMemory, ADeviceTheResponseCannotPredictSettlesAsWithoutIt)
{
    // Each gives, tone by tone, exactly what settling the tone without the memory gives.
    struct Case {
        const char* name;
        bool single;
        double drive;
        double feedback;
        // Louder by a part in 1e2 from this many samples after each preparation (0: never).
        std::uint64_t driftAt;
        tarnel::ToneMemory::State state;
    };
    const Case cases[] = {
        // A soft clip in front, in double and in single precision: its response is captured, but no tone
        // answers as it predicts.
        {"soft clip before the delay", false, 4.0, 0.5, 0, tarnel::ToneMemory::State::Known},
        {"soft clip, single precision", true, 4.0, 0.5, 0, tarnel::ToneMemory::State::Known},
        // Single precision, louder by a part in 1e2 from 45000 samples after each preparation on, inside
        // the window a step before the analysed one: twenty times what the completed windows of a device
        // returning floats may differ by.
        {"a late drift, single precision", true, 0.0, 0.5, 45000, tarnel::ToneMemory::State::Known},
        // Decays by 0.45 dB per 100 ms: at its rate the response would take a minute to fall far enough,
        // more than twice the capture's bound; it is given up at the second stretch past the head, the
        // first that shows its rate.
        {"too slow to capture", false, 0.0, 0.95, 0, tarnel::ToneMemory::State::Unusable},
    };
    const double tones[] = {100.0, 1000.0};
    for (const Case& c : cases) {
        const tarnel::MeasurementConfig base;
        // Two of the same device: one measured with the memory, one without.
        probe_test::FeedbackDelayDevice delays[2] = {{4800, c.feedback, 1.0}, {4800, c.feedback, 1.0}};
        Observed seen[2] = {Observed(delays[0]), Observed(delays[1])};
        for (Observed& o : seen) {
            o.single = c.single;
            o.drive = c.drive;
            o.driftAt = c.driftAt;
            o.drift = 1.0 + 1e-2;
        }
        tarnel::RestingProcessor resting(seen[0], base, {});
        tarnel::RestingProcessor otherResting(seen[1], base, {});
        tarnel::ToneMemory memory;
        captureFirst(resting, memory);
        EXPECT_EQ(memory.state, c.state) << c.name;
        if (c.state == tarnel::ToneMemory::State::Unusable) {
            EXPECT_EQ(memory.head.size() + memory.after.size(), 80896u + 2u * 32768u) << c.name;
        }
        for (double hz : tones) {
            tarnel::MeasurementConfig config = base;
            config.toneHz = hz;
            const tarnel::HarmonicsResult with = tarnel::measureHarmonics(resting, config, {}, memory);
            const tarnel::HarmonicsResult without = tarnel::measureHarmonics(otherResting, config, {});
            EXPECT_EQ(with.settled, without.settled) << c.name << " " << hz;
            EXPECT_EQ(with.fundamental, without.fundamental) << c.name << " " << hz;
            EXPECT_EQ(with.thdN, without.thdN) << c.name << " " << hz;
            EXPECT_EQ(with.leadSeconds, without.leadSeconds) << c.name << " " << hz;
        }
    }
}

TEST(ToneMemory, ADeviceThatSettlesAToneAtOneLevelAndNotAtAnotherIsNotCompletedFromItsResponse)
{
    // The built-in compressor passes a quiet tone at once and works on a loud one for a while: it answers
    // by level. A linear device's build-up is the same part of its tone at every level, so the tone that
    // settled at once on the same bin already shows that no response predicts this one: the memory is
    // given up, and the loud tone settles as it would without it.
    tarnel::Fixture compressor(tarnel::FixtureKind::Compressor);
    Observed seen(compressor);
    tarnel::ToneMemory memory;
    captureFirst(seen, memory);
    ASSERT_EQ(memory.state, tarnel::ToneMemory::State::Known);
    tarnel::MeasurementConfig config;
    config.toneHz = 1000.0;
    config.levelDbfs = -36.0;
    const tarnel::HarmonicsResult quiet = tarnel::measureHarmonics(seen, config, {}, memory);
    ASSERT_EQ(quiet.leadSeconds, 1.0);
    ASSERT_EQ(memory.state, tarnel::ToneMemory::State::Known);
    config.levelDbfs = -6.0;
    const std::uint64_t before = seen.samples;
    const tarnel::HarmonicsResult loud = tarnel::measureHarmonics(seen, config, {}, memory);
    EXPECT_EQ(memory.state, tarnel::ToneMemory::State::Unusable);

    tarnel::Fixture otherCompressor(tarnel::FixtureKind::Compressor);
    const tarnel::HarmonicsResult without = tarnel::measureHarmonics(otherCompressor, config, {});
    EXPECT_EQ(loud.fundamental, without.fundamental);
    EXPECT_EQ(loud.leadSeconds, without.leadSeconds);
    // One preparation, one tone played on past the window after its lead-in (the window a step before it
    // still differed): nothing besides.
    EXPECT_GT(seen.samples - before, oneTone);
    EXPECT_EQ(seen.runs.back(), seen.samples - before);
}

TEST(ToneMemory, ADeviceThatKeepsItsTailOrReturnsSinglePrecisionIsCompletedToItsOwnPrecision)
{
    // The slow feedback delay keeping its tail across preparations (as many plug-in reverbs do), returning
    // floats (as a plug-in processing 32-bit samples does), or both. Its Pre-Test reads the transfer
    // function: to 1e-9 dB in double precision, to within single precision otherwise (a part in 1e7 is
    // 1e-6 dB). One that keeps its tail plays on: after the click that shows it keeps its tail it is not
    // prepared again, its tones are completed from the one response, less what the tones before still
    // play in their windows, and its step test follows them, less what they still play there: it observes
    // what the same device resetting on prepare observes. One that resets is prepared for every tone,
    // which plays its 1 s and window.
    struct Case {
        bool single;
        bool keepTail;
        double withinDb;
    };
    const Case cases[] = {{true, false, 1e-5}, {false, true, 1e-9}, {true, true, 1e-5}};
    const tarnel::MeasurementConfig config;
    for (const Case& c : cases) {
        const std::string name = std::string(c.single ? "single" : "double") + (c.keepTail ? ", keeps its tail" : "");
        probe_test::FeedbackDelayDevice delay = slowDelay();
        Observed seen(delay);
        seen.single = c.single;
        seen.keepTail = c.keepTail;
        tarnel::RestingProcessor resting(seen, config, {});
        const tarnel::PreTestResult r = tarnel::measurePreTest(resting, config, {});
        ASSERT_EQ(r.gainQuiet.size(), 3u) << name;
        for (std::size_t i = 0; i < 3; ++i) {
            const double truth = delay.transferDb(onBin(r.gainQuiet[i].first), fs);
            EXPECT_NEAR(r.gainQuiet[i].second, truth, c.withinDb) << name << " " << r.gainQuiet[i].first;
            EXPECT_NEAR(r.gainLoud[i].second, truth, c.withinDb) << name << " " << r.gainLoud[i].first;
        }
        EXPECT_TRUE(r.repeatStable) << name;
        if (!c.keepTail) {
            int tones = 0;
            for (std::uint64_t run : seen.runs)
                tones += run == oneTone ? 1 : 0;
            EXPECT_EQ(tones, 10) << name;
            continue;
        }
        // Prepared at the page's start (and after its rest) and once after the click. After the click come
        // the blocks up to its first echo (4800 samples, 4608 after the click's own block), then the ten
        // tones, each its 1 s and window, and the step test's four seconds (750 blocks).
        EXPECT_EQ(seen.prepares, 3) << name;
        ASSERT_EQ(seen.runs.size(), 3u) << name;
        EXPECT_EQ(seen.runs[2], 4608 + 10 * oneTone + 4 * 48000) << name;
        // The last tone's echoes would still sound 24 dB under the step test's quiet tone a second into it.
        probe_test::FeedbackDelayDevice same = slowDelay();
        Observed resets(same);
        resets.single = c.single;
        tarnel::RestingProcessor restingResets(resets, config, {});
        EXPECT_EQ(r.observations, tarnel::measurePreTest(restingResets, config, {}).observations) << name;
    }
}
