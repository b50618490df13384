#include "engine/probes/ImpulseProbe.h"

#include "FrequencyTailDevices.h"
#include "ImpulseTailDevices.h"
#include "LongMemoryDevices.h"
#include "ProbeTestDevices.h"

#include "tests/engine/probes/SeriesPoints.h"
#include "tests/support/ErrorText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using probe_test::FeedbackDelayDevice;
using tarnel::ImpulseResult;
using tarnel::MeasurementConfig;

namespace {

constexpr double fs = 48000.0;

MeasurementConfig quickConfig(double reverbSeconds = 6.0)
{
    MeasurementConfig config;
    config.settleSeconds = 0.0; // impulse at 0.1 s
    config.reverbSeconds = reverbSeconds;
    return config;
}

using probe_test::valueAt;

double ms(double samples) { return samples * 1000.0 / fs; }

// The waveform of a fully wet feedback delay of D samples and feedback g, shown from 50 ms (2400 samples)
// before its origin: g^(k-1) at k D samples after the origin, zero everywhere else, to the last bit (the
// delay only scales by g).
void expectEchoTrain(const std::vector<std::pair<double, double>>& waveform, std::size_t delay, double g)
{
    const std::size_t origin = 2400;
    std::size_t wrong = 0;
    for (std::size_t k = 0; k < waveform.size(); ++k) {
        double expected = 0.0;
        if (k > origin && (k - origin) % delay == 0)
            expected = std::pow(g, static_cast<double>((k - origin) / delay) - 1.0);
        if (waveform[k].second != expected && ++wrong <= 3)
            ADD_FAILURE() << "sample " << k - origin << " after the origin: " << waveform[k].second << ", not "
                          << expected;
    }
    EXPECT_EQ(wrong, 0u);
}

} // namespace

// A fully wet feedback delay of D samples and feedback g answers an impulse with echoes g^(k-1) at k D
// samples after the origin. At g = 0.5 the last echo above -60 dB of the first (0.001) is k = 10
// (0.5^9 = 0.00195; 0.5^10 = 0.000977), so the ringing lasts 9 D after the peak and the fall of 60 dB
// 10 D after the origin. The capture (one second after the origin, doubled while an echo of its last
// half second lies above -60 dB or a 50 ms window there holds a millionth of the energy, at most
// reverbSeconds) is worked out per case from the echo times.
TEST(ImpulseLongResponseTest, EchoTrainsAreCapturedUntilTheyFall)
{
    struct Case {
        std::size_t delay;
        double feedback;
        double reverbSeconds;
        double captureMs;
        int lastEchoInRing; // the last echo above -60 dB inside the capture
        bool ringsBeyond;
        bool tailQuiet;
    };
    const Case cases[] = {
        // 41.7 ms: echo 10 at 416.7 ms; from 500 ms on all echoes are below -60 dB (k >= 12) and each holds
        // 0.25^11 / (4/3) = 1.8e-7 of the energy: one second, as before.
        {2000, 0.5, 6.0, 1000.0, 10, false, true},
        // 160.02 ms: echoes 4 to 6 in the last half second of 1 s, echo 10 (1600.2 ms) in that of 2 s,
        // nothing above the floor in 3.5 .. 4 s: post-ringing 9 D = 1440.19 ms.
        {7681, 0.5, 6.0, 4000.0, 10, false, true},
        // 300 ms: echo 10 at 3000 ms; echo 12 (3600 ms) is below -60 dB with 1.8e-7 of the energy.
        {14400, 0.5, 6.0, 4000.0, 10, false, true},
        // Feedback 0.9 rings 66 echoes (13.2 s); a 2 s limit cuts it after echo 9 (1800 ms).
        {9600, 0.9, 2.0, 2000.0, 9, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delay);
        FeedbackDelayDevice device(c.delay, c.feedback);
        const ImpulseResult r = tarnel::measureImpulse(device, quickConfig(c.reverbSeconds), {});
        const double d = static_cast<double>(c.delay);
        EXPECT_DOUBLE_EQ(r.captureMs, c.captureMs);
        EXPECT_EQ(r.waveform.size(), 2400u + static_cast<std::size_t>(c.captureMs * 48.0));
        EXPECT_NEAR(r.peakOffsetMs, ms(d), 1e-9);
        EXPECT_NEAR(r.postRingMs, ms((c.lastEchoInRing - 1) * d), 1e-9);
        EXPECT_NEAR(r.decayMs, ms(c.lastEchoInRing * d), 1e-9);
        EXPECT_EQ(r.ringsBeyondCapture, c.ringsBeyond);
        EXPECT_EQ(r.tailQuiet, c.tailQuiet);
        EXPECT_DOUBLE_EQ(r.waterfallSpanMs, std::min(ms(c.lastEchoInRing * d), 400.0));
        EXPECT_TRUE(r.repeatOk);
        EXPECT_TRUE(r.levelOk);
        // The first echo is the peak, every later one g times the one before.
        EXPECT_NEAR(valueAt(r.waveform, ms(d)), 1.0, 1e-12);
        EXPECT_NEAR(valueAt(r.waveform, ms(3 * d)), c.feedback * c.feedback, 1e-12);
    }
}

// A delay of 300 ms at feedback 0.5 with a one-second limit: echoes at 300, 600 and 900 ms, and the last
// 50 ms of the capture fall in the gap after the third. The tail check still finds the echo at 600 ms:
// 0.25 of the energy 1 + 0.25 + 0.0625 = 1.3125, the loudest 50 ms of the last half second.
TEST(ImpulseLongResponseTest, TailCheckLooksIntoTheGapBetweenEchoes)
{
    FeedbackDelayDevice device(14400, 0.5);
    const ImpulseResult r = tarnel::measureImpulse(device, quickConfig(1.0), {});
    EXPECT_DOUBLE_EQ(r.captureMs, 1000.0);
    EXPECT_NEAR(r.tailEnergy, 0.25 / 1.3125, 1e-12);
    EXPECT_FALSE(r.tailQuiet);
    // The echo at 900 ms lies above -60 dB in the last half second: the ringing outlasts the capture.
    EXPECT_TRUE(r.ringsBeyondCapture);
    EXPECT_NEAR(r.postRingMs, 600.0, 1e-9);
}

// A response that is one sample long costs one second of capture, and its tail is quiet.
TEST(ImpulseLongResponseTest, ShortResponseKeepsTheOneSecondCapture)
{
    probe_test::FirDevice device = probe_test::FirDevice::delay(10, 0);
    const ImpulseResult r = tarnel::measureImpulse(device, quickConfig(), {});
    EXPECT_DOUBLE_EQ(r.captureMs, 1000.0);
    EXPECT_EQ(r.waveform.size(), 50400u);
    EXPECT_EQ(r.tailEnergy, 0.0);
    EXPECT_TRUE(r.tailQuiet);
    EXPECT_FALSE(r.ringsBeyondCapture);
    EXPECT_NEAR(r.decayMs, ms(10.0), 1e-9);
}

// A low-shelf-like filter: 1, then 96 taps of 0.05 (2 ms, a gain of 5.8 at DC), then nothing. The response
// is exactly zero from 2 ms on, so the envelope lies at its floor there; a single tap of 1.6e-4 (-76 dB)
// at 6 ms shows at its own level (the envelope may stand up to 6 dB above the samples it hulls) and
// nowhere after it.
TEST(ImpulseLongResponseTest, EnvelopeShowsNoLevelWhereTheResponseHasNone)
{
    probe_test::FirDevice shelf(probe_test::lowShelfTaps(96, 0.05), 0);
    const ImpulseResult r = tarnel::measureImpulse(shelf, quickConfig(), {});
    EXPECT_NEAR(valueAt(r.envelope, 0.0), 0.0, 0.1);
    for (double t : {3.0, 6.0, 20.0, 100.0, 900.0})
        EXPECT_EQ(valueAt(r.envelope, t), -120.0) << t;

    probe_test::FirDevice late(probe_test::lowShelfTaps(96, 0.05, 288, 1.6e-4), 0);
    const ImpulseResult l = tarnel::measureImpulse(late, quickConfig(), {});
    const double lateDb = 20.0 * std::log10(1.6e-4);
    EXPECT_LE(valueAt(l.envelope, 6.0), lateDb + 6.03);
    EXPECT_GT(valueAt(l.envelope, 6.0), lateDb - 6.03);
    for (double t : {7.0, 20.0, 100.0, 900.0})
        EXPECT_EQ(valueAt(l.envelope, t), -120.0) << t;
}

// A resonator ringing at 1 kHz with a decay of 60 dB in 200 ms, h[n] = r^n sin(w n): its envelope is
// r^n, falling 0.3 dB per ms. The envelope keeps that fall.
TEST(ImpulseLongResponseTest, RingingKeepsItsAnalyticEnvelope)
{
    probe_test::ResonatorDevice resonator(1000.0, 0.2, fs);
    const ImpulseResult r = tarnel::measureImpulse(resonator, quickConfig(), {});
    EXPECT_DOUBLE_EQ(r.captureMs, 1000.0);
    const double at10 = valueAt(r.envelope, 10.0);
    EXPECT_NEAR(at10, -3.0, 0.1);
    for (double t : {20.0, 50.0, 100.0, 150.0})
        EXPECT_NEAR(valueAt(r.envelope, t) - at10, -0.3 * (t - 10.0), 0.03) << t;
    EXPECT_NEAR(r.postRingMs, 200.0, 1.0);
}

// Noise of +-0.5e-3 at the -18 dBFS test level stands 0.5e-3 / 10^(-18/20) = 0.004 of the impulse, above
// -60 dB everywhere. One second holds the impulse in its first half, so the end has fallen and the capture
// doubles; in two seconds both of the last half seconds hold only noise of the same energy (24000 samples
// of uniform noise, each a^2 / 12 on average, the sums within 1 % of each other): a steady end, captured
// no longer.
TEST(ImpulseLongResponseTest, NoiseFloorIsNotCapturedToTheLimit)
{
    probe_test::NoisyDevice noisy(1e-3);
    const ImpulseResult r = tarnel::measureImpulse(noisy, quickConfig(), {});
    EXPECT_DOUBLE_EQ(r.captureMs, 2000.0);
    EXPECT_TRUE(r.ringsBeyondCapture);
    EXPECT_FALSE(r.tailQuiet);
}

// A delay of 160.02 ms at feedback 0.5 is captured for 4 s (see above): one second, then on to two and to
// four. The capture goes on from where it stopped, so it holds the echo train of one capture of the whole
// length whatever the block size (52800 and 100800 samples are no whole number of blocks of 256 or 1000:
// the output of the last block's padding is where the next part starts), and the repeated and the
// quieter capture agree with it to the last bit. Each sample is played once: the capture and its two
// checks are three renderings of 196800 samples in whole blocks, each after one preparation (four with
// the probe's first).
TEST(ImpulseLongResponseTest, GrowingCaptureGoesOnAndPlaysEachSampleOnce)
{
    const std::uint64_t length = 4800 + 192000;
    for (std::uint64_t block : {256u, 1000u, 1u}) {
        SCOPED_TRACE(block);
        FeedbackDelayDevice device(7681, 0.5);
        MeasurementConfig config = quickConfig();
        config.blockSize = block;
        const ImpulseResult r = tarnel::measureImpulse(device, config, {});
        ASSERT_DOUBLE_EQ(r.captureMs, 4000.0);
        ASSERT_EQ(r.waveform.size(), length - 2400);
        expectEchoTrain(r.waveform, 7681, 0.5);
        EXPECT_EQ(r.repeatError, 0.0);
        EXPECT_EQ(r.levelError, 0.0);
        EXPECT_EQ(device.processedSamples, 3 * ((length + block - 1) / block) * block);
        EXPECT_EQ(device.prepareCount, 4);
    }
}

// A processor that renders whole signals (a hardware insert) cannot go on from where it stopped: each
// longer capture is a new take from a fresh preparation, and the checks are takes of the final length.
// The response is the same.
TEST(ImpulseLongResponseTest, WholeSignalRendererIsCapturedAgainLonger)
{
    FeedbackDelayDevice device(7681, 0.5);
    probe_test::WholeTakeDevice whole(device);
    const ImpulseResult r = tarnel::measureImpulse(whole, quickConfig(), {});
    EXPECT_EQ(whole.takes, (std::vector<std::size_t>{52800, 100800, 196800, 196800, 196800}));
    EXPECT_EQ(device.prepareCount, 6);
    expectEchoTrain(r.waveform, 7681, 0.5);
    EXPECT_EQ(r.repeatError, 0.0);
    EXPECT_EQ(r.levelError, 0.0);
}

// Cancel is asked before every block of a capture that goes on: one check before the capture, then one per
// block; the first second (52800 samples) is 207 blocks of 256, so the 300th check stops the capture on its
// way to two seconds, after 298 blocks.
TEST(ImpulseLongResponseTest, CancelStopsAGrowingCaptureBeforeItsNextBlock)
{
    FeedbackDelayDevice device(7681, 0.5);
    int calls = 0;
    kelvane_test::expectThrowText(
        [&] { tarnel::measureImpulse(device, quickConfig(), [&] { return ++calls >= 300; }); },
        "Measurement cancelled");
    EXPECT_EQ(calls, 300);
    EXPECT_EQ(device.processedSamples, 298u * 256u);
}
