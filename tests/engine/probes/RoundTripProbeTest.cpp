/*
 * Tests the round-trip probe: `roundTripChirp` is checked for its length, end values, peak level
 * and the frequency near its end, and `detectRoundTrip` is run through `FakeDuplex` with a chosen
 * delay, gain, echo, noise and recording length. Each case builds a fresh fake, sets its fields,
 * then checks both the returned result and what the fake recorded it was asked to play. Failures
 * are matched by their exact message text. Invalid sample rates and tails must throw before the
 * duplex is ever called.
 */
#include "engine/probes/RoundTripProbe.h"

#include "ProbeTestDevices.h"

#include "tests/support/ErrorText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

using kelvane_test::expectThrowText;

namespace {

// A loop-back: the return is the send delayed by `delay` samples, times `gain` (negative inverts it),
// plus an optional echo and noise. Records what it was asked to play.
class FakeDuplex : public tarnel::AudioDuplex {
public:
    std::size_t delay = 0;
    double gain = 1.0;
    std::size_t echoDelay = 0;
    double echoGain = 0.0;
    double noise = 0.0;
    long lengthError = 0; // added to the recording's length
    std::vector<double> played;
    double playedRate = 0.0;
    int calls = 0;

    void playRecordMono(const std::vector<double>& signal, std::vector<double>& recording, double sampleRate,
                        tarnel::CancelCheck cancel) override
    {
        ++calls;
        if (cancel && cancel())
            throw std::runtime_error("Measurement cancelled");
        played = signal;
        playedRate = sampleRate;
        recording.assign(signal.size(), 0.0);
        // The noise source is seeded with 5 on every call, so repeated calls add the same noise
        // sequence.
        probe_test::TestNoise rng(5);
        for (std::size_t i = 0; i < signal.size(); ++i) {
            // The first `delay` samples get no send and hold only noise, so a delay longer than
            // the signal leaves no return at all.
            if (i >= delay)
                recording[i] += gain * signal[i - delay];
            if (echoGain != 0.0 && i >= delay + echoDelay)
                recording[i] += echoGain * signal[i - delay - echoDelay];
            recording[i] += noise * rng.next();
        }
        // The length change is applied after the loop. For example, -1 shrinks a 52080-sample
        // recording (4080 chirp plus 48000 tail) to 52079.
        recording.resize(static_cast<std::size_t>(static_cast<long>(recording.size()) + lengthError), 0.0);
    }
    void playRecordStereo(const std::vector<double>& left, const std::vector<double>&, std::vector<double>& recordingLeft,
                          std::vector<double>& recordingRight, double sampleRate, tarnel::CancelCheck cancel) override
    {
        // The right send is ignored and the left recording is copied to both outputs, so a stereo
        // call counts as one mono call.
        playRecordMono(left, recordingLeft, sampleRate, cancel);
        recordingRight = recordingLeft;
    }
    std::string describeRoute() override { return "fake loop-back"; }
};

// Instantaneous frequency near the end of a chirp from its zero crossings.
double endFrequency(const std::vector<double>& chirp, double fs)
{
    // The last 5 % of the chirp is examined: for 4080 samples, `from` is 3876 and `to` is 4079.
    const std::size_t from = chirp.size() * 95 / 100, to = chirp.size() - 1;
    int crossings = 0;
    for (std::size_t i = from + 1; i < to; ++i)
        if ((chirp[i - 1] < 0.0) != (chirp[i] < 0.0))
            ++crossings;
    // Each cycle crosses zero twice, so half the crossings are divided by the span's length in
    // seconds (203 samples at 48 kHz is about 4.23 ms).
    return crossings / 2.0 / (static_cast<double>(to - from) / fs);
}

} // namespace

TEST(RoundTripProbeTest, ChirpLengthAndRange)
{
    const std::vector<double> c48 = tarnel::roundTripChirp(48000.0, -12.0);
    // 4080 samples is 85 ms at 48 kHz. The 1360 samples checked below is the same duration at 16
    // kHz.
    ASSERT_EQ(c48.size(), 4080u);
    EXPECT_NEAR(c48.front(), 0.0, 1e-15);
    EXPECT_NEAR(c48.back(), 0.0, 1e-15);
    double peak = 0.0;
    for (double v : c48)
        peak = std::max(peak, std::fabs(v));
    // -12 dB is a linear peak of about 0.251. The peak must lie within 5 % below it, never above.
    EXPECT_LE(peak, std::pow(10.0, -12.0 / 20.0));
    EXPECT_GT(peak, 0.95 * std::pow(10.0, -12.0 / 20.0));
    // The last 5 % sweep from about 7610 to 8000 Hz.
    EXPECT_NEAR(endFrequency(c48, 48000.0), 7805.0, 250.0);

    const std::vector<double> c16 = tarnel::roundTripChirp(16000.0, -12.0);
    ASSERT_EQ(c16.size(), 1360u);
    // The expected end frequency here is 6400 − 155 = 6245 Hz, within 250 Hz.
    EXPECT_NEAR(endFrequency(c16, 16000.0), 6400.0 - 0.025 * 6200.0, 250.0);
}

TEST(RoundTripProbeTest, LoopBackDelayLevelAndPolarity)
{
    struct Case {
        std::size_t delay;
        double gain;
        double fs;
        double noise;
    };
    // The cases cover normal and inverted polarity, a delay (6100) longer than the chirp, zero
    // delay at 44.1 kHz, a quiet return at 16 kHz, and added noise.
    for (const Case& c : {Case{480, 1.0, 48000, 0.0}, Case{480, -1.0, 48000, 0.0}, Case{6100, 0.5, 48000, 0.0},
                          Case{0, 1.0, 44100, 0.0}, Case{1234, 0.25, 16000, 0.0}, Case{480, 1.0, 48000, 0.001}}) {
        SCOPED_TRACE(c.delay);
        FakeDuplex duplex;
        duplex.delay = c.delay;
        duplex.gain = c.gain;
        duplex.noise = c.noise;
        const tarnel::RoundTripResult r = tarnel::detectRoundTrip(duplex, c.fs, -12.0, {}, 1.0);
        EXPECT_EQ(r.roundTripSamples, c.delay);
        EXPECT_NEAR(r.returnLevelDb, 20.0 * std::log10(std::fabs(c.gain)), 0.01);
        EXPECT_EQ(r.polarityInverted, c.gain < 0.0);
        // With noise the winning peak only needs to stand 1.5 times above the next; without noise
        // it needs 10 times.
        EXPECT_GT(r.peakRatio, c.noise == 0.0 ? 10.0 : 1.5);
        // The chirp, then one second of silence (rounded up), played at the given rate.
        EXPECT_EQ(duplex.played.size(), static_cast<std::size_t>(static_cast<double>(std::llround(c.fs * 0.085)) + c.fs));
        EXPECT_EQ(duplex.playedRate, c.fs);
    }
}

TEST(RoundTripProbeTest, TailIsRoundedUp)
{
    FakeDuplex duplex;
    tarnel::detectRoundTrip(duplex, 48000.0, -12.0, {}, 0.10001);
    // A tail of 0.10001 s at 48 kHz is 4800.48 samples, which is rounded up to 4801.
    EXPECT_EQ(duplex.played.size(), 4080u + 4801u);
}

TEST(RoundTripProbeTest, Failures)
{
    FakeDuplex quiet;
    quiet.delay = 480;
    // A return at -70 dB lies under the -60 dB threshold named in the message.
    quiet.gain = std::pow(10.0, -70.0 / 20.0);
    expectThrowText([&] { tarnel::detectRoundTrip(quiet, 48000.0, -12.0, {}, 1.0); },
                    "No return signal (below -60 dB): check cabling, the send output and the return input");

    FakeDuplex silent;
    silent.gain = 0.0;
    expectThrowText([&] { tarnel::detectRoundTrip(silent, 48000.0, -12.0, {}, 1.0); },
                    "No return signal (below -60 dB): check cabling, the send output and the return input");

    FakeDuplex echo;
    echo.delay = 480;
    echo.echoDelay = 960; // 20 ms later, same level
    echo.echoGain = 1.0;
    expectThrowText([&] { tarnel::detectRoundTrip(echo, 48000.0, -12.0, {}, 1.0); },
                    "Return signal is ambiguous (echo, feedback or noise): check routing and levels");

    // An echo at half the level is no ambiguity.
    echo.echoGain = 0.5;
    const tarnel::RoundTripResult r = tarnel::detectRoundTrip(echo, 48000.0, -12.0, {}, 1.0);
    EXPECT_EQ(r.roundTripSamples, 480u);
    // With the echo at half the level, the main peak over the echo's peak gives a ratio of about
    // 2.
    EXPECT_NEAR(r.peakRatio, 2.0, 0.05);

    // Too quiet and ambiguous at once: the missing return is reported.
    FakeDuplex quietEcho = echo;
    // Both paths sit at -70 dB. The level check is expected to report before the ambiguity check
    // does.
    quietEcho.gain = quietEcho.echoGain = std::pow(10.0, -70.0 / 20.0);
    expectThrowText([&] { tarnel::detectRoundTrip(quietEcho, 48000.0, -12.0, {}, 1.0); },
                    "No return signal (below -60 dB): check cabling, the send output and the return input");

    FakeDuplex shortRecording;
    // The recording comes back one sample short of what was played.
    shortRecording.lengthError = -1;
    expectThrowText([&] { tarnel::detectRoundTrip(shortRecording, 48000.0, -12.0, {}, 1.0); },
                    "Audio interface returned a recording of the wrong length");

    FakeDuplex unused;
    for (double rate : {7999.0, 384001.0, std::nan("")}) {
        expectThrowText([&] { tarnel::detectRoundTrip(unused, rate, -12.0, {}, 1.0); }, "Invalid sample rate");
        EXPECT_THROW(tarnel::detectRoundTrip(unused, rate, -12.0, {}, 1.0), std::invalid_argument);
    }
    for (double tail : {-1.0, std::nan("")})
        EXPECT_THROW(tarnel::detectRoundTrip(unused, 48000.0, -12.0, {}, tail), std::invalid_argument);
    // `calls` is still 0, so every invalid argument is rejected before any playback.
    EXPECT_EQ(unused.calls, 0);

    // The duplex's own failures, cancellation included, pass through.
    FakeDuplex cancelled;
    // The cancel check returns true, so the fake throws its own message, and the probe must pass
    // it on unchanged.
    expectThrowText([&] { tarnel::detectRoundTrip(cancelled, 48000.0, -12.0, [] { return true; }, 1.0); },
                    "Measurement cancelled");
}
