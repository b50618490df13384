// Play-and-record through a real interface: the private PulseAudio daemon of
// scripts/with-pulse, whose null sink "loop" comes back on its monitor.

#include "engine/Fft.h"
#include "engine/HardwareInsert.h"
#include "engine/MeasurementConfig.h"
#include "engine/probes/FrequencyProbe.h"
#include "engine/probes/RoundTripProbe.h"
#include "host/audio/DeviceResolution.h"
#include "host/audio/RtAudioBackend.h"
#include "host/audio/RtDuplex.h"

#include "LoopSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <thread>

using tarnel::RoundTripResult;
using pk_io::AudioIoConfig;
using pk_io::ChannelRoute;
using pk_io::RtDuplex;

namespace {

// Latency detection as the application runs it: -12 dBFS, one second of tail.
RoundTripResult detectLoop(tarnel::AudioDuplex& duplex)
{
    return tarnel::detectRoundTrip(duplex, 48000, -12.0, {}, 1.0);
}

// The loop's sink starts a new stream on its next block boundary (scripts/with-pulse): the
// round trip is the same whole number of samples at every opening, except that a client
// that misses a boundary (a busy machine) starts one block later. The block is the smallest
// latency a client asks for; the 256-frame buffers of these tests give 5333 us, 255 samples.
constexpr std::int64_t kLoopBlock = 255;

// Streams one render may open before the test gives up on seeing the loop keep its round
// trip: a late start is not a fault of the code under test, but a render that is off by
// anything other than whole blocks is.
constexpr int kAttempts = 6;

std::int64_t signedDifference(std::uint64_t a, std::uint64_t b)
{
    return static_cast<std::int64_t>(a) - static_cast<std::int64_t>(b);
}

class PulseLoopTest : public ::testing::Test {
protected:
    std::unique_ptr<kelvane_test::LoopLock> lock;

    void SetUp() override
    {
        const std::string folder = kelvane_test::pulseLoopFolder();
        if (folder.empty())
            GTEST_SKIP() << "No PulseAudio loop: these tests run under scripts/with-pulse "
                            "(PulseAudio could not start, or the test program was started directly)";
        lock = std::make_unique<kelvane_test::LoopLock>(folder);
    }

    // The loop as the application would configure it: the Pulse API with its default
    // devices, at the interface's own rate.
    static AudioIoConfig loopConfig()
    {
        AudioIoConfig config;
        config.apiName = "Pulse";
        const std::vector<pk_io::AudioApiInfo> apis = pk_io::enumerateAudioApis();
        EXPECT_TRUE(pk_io::resolveAudioDevices(apis, config, nullptr, nullptr, nullptr));
        config.sampleRate = pk_io::effectiveSampleRate(apis, config);
        config.rateFromDevice = true;
        return config;
    }

    static std::string errorOf(RtDuplex& duplex, double rate = 48000)
    {
        std::vector<double> recording;
        try {
            duplex.playRecordMono(std::vector<double>(480, 0.1), recording, rate, {});
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        return "(no error)";
    }

    // Waits (bounded) until the daemon has dropped every client stream.
    static void expectNoStreamsLeft()
    {
        std::string playing, recording;
        for (int i = 0; i < 100; ++i) {
            playing = kelvane_test::loopStreams("sink-inputs");
            recording = kelvane_test::loopStreams("source-outputs");
            if (playing.empty() && recording.empty())
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        ADD_FAILURE() << "streams left open:\n" << playing << recording;
    }
};

// Magnitude in dB of an output relative to an ideal impulse of the given height, worst
// deviation over 20 Hz .. 20 kHz.
double worstDeviationDb(const std::vector<double>& output, double height, double fs)
{
    std::size_t n = 2;
    while (n < output.size())
        n *= 2;
    std::vector<double> padded(output);
    padded.resize(n, 0.0);
    const std::vector<std::complex<double>> spectrum = tarnel::realFft(padded);
    double worst = 0.0;
    for (std::size_t k = 1; k < n / 2; ++k) {
        const double f = static_cast<double>(k) * fs / static_cast<double>(n);
        if (f < 20.0 || f > 20000.0)
            continue;
        worst = std::max(worst, std::abs(20.0 * std::log10(std::abs(spectrum[k]) / height)));
    }
    return worst;
}

std::size_t peakIndex(const std::vector<double>& x)
{
    std::size_t p = 0;
    for (std::size_t i = 1; i < x.size(); ++i)
        if (std::abs(x[i]) > std::abs(x[p]))
            p = i;
    return p;
}

} // namespace

TEST_F(PulseLoopTest, ListsTheLoopDevices)
{
    const std::vector<pk_io::AudioApiInfo> apis = pk_io::enumerateAudioApis();
    const auto pulse = std::find_if(apis.begin(), apis.end(), [](const auto& a) { return a.name == "Pulse"; });
    ASSERT_NE(pulse, apis.end());
    AudioIoConfig config;
    config.apiName = "Pulse";
    const pk_io::AudioDeviceInfo* output = nullptr;
    const pk_io::AudioDeviceInfo* input = nullptr;
    ASSERT_TRUE(pk_io::resolveAudioDevices(apis, config, nullptr, &output, &input));
    EXPECT_EQ(output->name, "Null Output");
    EXPECT_EQ(output->outputChannels, 2u);
    EXPECT_TRUE(output->isDefaultOutput);
    EXPECT_EQ(input->name, "Monitor of Null Output");
    EXPECT_EQ(input->inputChannels, 2u);
    EXPECT_TRUE(input->isDefaultInput);
    EXPECT_EQ(output->currentRate, 48000u);
    EXPECT_EQ(pk_io::effectiveSampleRate(apis, config), 48000u);
    for (const pk_io::AudioApiInfo& api : apis)
        EXPECT_TRUE(api.name == "Jack" || api.name == "Pulse" || api.name == "ALSA") << api.name;
}

TEST_F(PulseLoopTest, ChirpRoundTripIsSeveralThousandSamplesAndStable)
{
    const AudioIoConfig config = loopConfig();
    auto duplex = std::make_shared<RtDuplex>(config, ChannelRoute{0, 1, 0, 1});
    int runs = 3;
    if (const char* n = std::getenv("KELVANE_LOOP_RUNS"))
        runs = std::max(2, std::atoi(n));
    // Every opening comes back with the same round trip to the sample, or whole blocks later
    // when its stream started late (a busy machine). The shortest must come back at least
    // twice: a few more openings are made while it has not (late starts are the machine's).
    std::vector<std::uint64_t> lags;
    const auto atShortest = [&] {
        const std::uint64_t shortest = *std::min_element(lags.begin(), lags.end());
        return std::count(lags.begin(), lags.end(), shortest);
    };
    for (int i = 0; i < runs || (atShortest() < 2 && i < runs + kAttempts); ++i) {
        const RoundTripResult r = detectLoop(*duplex);
        std::cout << "loop round trip " << r.roundTripSamples << " samples, level " << r.returnLevelDb << " dB, peak ratio "
                  << r.peakRatio << (r.polarityInverted ? ", inverted" : "") << "\n";
        EXPECT_GE(r.roundTripSamples, 2000u);
        EXPECT_LE(r.roundTripSamples, 20000u);
        EXPECT_NEAR(r.returnLevelDb, 0.0, 1e-6);  // the loop carries float samples
        EXPECT_GT(r.peakRatio, 1.5);
        EXPECT_FALSE(r.polarityInverted);
        lags.push_back(r.roundTripSamples);
    }
    std::sort(lags.begin(), lags.end());
    const std::uint64_t median = lags[lags.size() / 2];
    std::cout << "spread over " << lags.size() << " runs: " << (lags.back() - lags.front()) << " samples\n";
    for (std::uint64_t lag : lags)
        EXPECT_EQ(signedDifference(lag, lags.front()) % kLoopBlock, 0)
            << "lags " << lags.front() << " and " << lag << " are not whole blocks apart";
    std::cout << atShortest() << " of " << lags.size() << " runs at the shortest (median " << median << ")\n";
    EXPECT_GE(atShortest(), 2) << "lags from " << lags.front() << " to " << lags.back();
    expectNoStreamsLeft();
}

TEST_F(PulseLoopTest, HardwareInsertRendersAnImpulseExactly)
{
    const AudioIoConfig config = loopConfig();
    auto duplex = std::make_shared<RtDuplex>(config, ChannelRoute{0, 1, 0, 1});
    tarnel::HardwareInsert insert;
    insert.duplex = duplex;

    tarnel::MeasurementConfig measurement;
    measurement.sampleRate = 48000;
    std::vector<double> impulse(8192, 0.0);
    impulse[2048] = 0.5;
    std::vector<double> output;
    // On a loop that keeps its round trip the insert is transparent: the impulse comes back
    // at its own place, bit for bit (the loop carries float samples). An opening that starts
    // late moves everything by whole blocks and is measured again.
    std::int64_t shift = 0;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        insert.roundTripSamples = detectLoop(*duplex).roundTripSamples;
        insert.latencyMeasured = true;
        ASSERT_TRUE(insert.renderMono(impulse, output, measurement, {}));
        ASSERT_EQ(output.size(), impulse.size());
        const std::size_t peak = peakIndex(output);
        if (output[peak] == 0.0) {  // moved out of the window
            shift = static_cast<std::int64_t>(output.size());
            continue;
        }
        shift = signedDifference(peak, 2048);
        ASSERT_EQ(shift % kLoopBlock, 0) << "peak at " << peak;
        if (shift == 0)
            break;
        std::cout << "opening " << attempt + 1 << " moved by " << shift << " samples\n";
    }
    ASSERT_EQ(shift, 0) << "the loop never kept its round trip in " << kAttempts << " openings";
    for (std::size_t i = 0; i < output.size(); ++i)
        ASSERT_EQ(output[i], i == 2048 ? 0.5 : 0.0) << "sample " << i;
    EXPECT_LT(worstDeviationDb(output, 0.5, 48000), 1e-9);
    expectNoStreamsLeft();
}

TEST_F(PulseLoopTest, FrequencyProbeThroughTheLoopIsFlat)
{
    const AudioIoConfig config = loopConfig();
    auto duplex = std::make_shared<RtDuplex>(config, ChannelRoute{0, 1, 0, 1});
    tarnel::HardwareInsert insert;
    insert.duplex = duplex;
    // The probe's impulse sits at the very start of the signal: cut a little less than the
    // measured round trip, so the impulse is kept even when this opening starts a few blocks
    // earlier than the detection's did. What the probe then sees is a pure delay of the margin.
    const std::uint64_t margin = 1024;
    tarnel::MeasurementConfig measurement;
    measurement.sampleRate = 48000;
    measurement.settleSeconds = 0.0;
    tarnel::FrequencyResult result;
    double delay = 0.0;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const std::uint64_t trip = detectLoop(*duplex).roundTripSamples;
        ASSERT_GT(trip, margin);
        insert.roundTripSamples = trip - margin;
        insert.latencyMeasured = true;
        result = tarnel::measureFrequencyResponse(insert, measurement, {});
        ASSERT_FALSE(result.magnitude.empty());
        // The phase is that of a whole-sample delay: the margin, or the margin give or take
        // whole blocks when the detection's or the probe's opening started late.
        const auto& [f, degrees] = result.phase.back();
        delay = -degrees / 360.0 * 48000.0 / f;
        std::cout << "delay seen by the probe: " << delay << " samples\n";
        ASSERT_NEAR(delay, std::round(delay), 0.01);
        ASSERT_EQ((std::llround(delay) - static_cast<long long>(margin)) % kLoopBlock, 0);
        if (std::llround(delay) == static_cast<long long>(margin))
            break;
    }
    EXPECT_EQ(std::llround(delay), static_cast<long long>(margin))
        << "the loop never kept its round trip in " << kAttempts << " openings";
    EXPECT_EQ(result.latencySamples, 0u);
    double worst = 0.0;
    for (const auto& [f, dB] : result.magnitude)
        worst = std::max(worst, std::abs(dB));
    std::cout << "frequency probe through the loop: worst deviation " << worst << " dB over "
              << result.magnitude.size() << " bins\n";
    EXPECT_LT(worst, 1e-5);
    expectNoStreamsLeft();
}

TEST_F(PulseLoopTest, StereoInsertKeepsItsChannels)
{
    const AudioIoConfig config = loopConfig();
    auto duplex = std::make_shared<RtDuplex>(config, ChannelRoute{0, 2, 0, 2});
    tarnel::HardwareInsert insert;
    insert.duplex = duplex;
    insert.channels = 2;
    tarnel::MeasurementConfig measurement;
    std::vector<double> left(8192, 0.0), right(8192, 0.0);
    left[2000] = 0.5;
    right[3700] = -0.25;
    std::vector<double> outLeft, outRight;
    std::size_t pl = 0, pr = 0;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        insert.roundTripSamples = detectLoop(*duplex).roundTripSamples;
        insert.latencyMeasured = true;
        ASSERT_TRUE(insert.renderStereo(left, right, outLeft, outRight, measurement, {}));
        pl = peakIndex(outLeft);
        pr = peakIndex(outRight);
        if (outLeft[pl] != 0.0 && outRight[pr] != 0.0) {
            ASSERT_EQ(signedDifference(pr, pl), 1700) << "both channels travel the same stream";
            ASSERT_EQ(signedDifference(pl, 2000) % kLoopBlock, 0) << "left peak at " << pl;
            if (pl == 2000)
                break;
        }
    }
    EXPECT_EQ(pl, 2000u) << "the loop never kept its round trip in " << kAttempts << " openings";
    EXPECT_EQ(outLeft[pl], 0.5);
    EXPECT_EQ(outRight[pr], -0.25);
    EXPECT_EQ(outLeft[pr], 0.0);
    EXPECT_EQ(outRight[pl], 0.0);
}

TEST_F(PulseLoopTest, CancelStopsARunningPlayAndRecord)
{
    const AudioIoConfig config = loopConfig();
    RtDuplex duplex(config, ChannelRoute{0, 1, 0, 1});
    const std::vector<double> signal(48000 * 30, 0.01);  // 30 s
    std::vector<double> recording;
    int calls = 0;
    const auto start = std::chrono::steady_clock::now();
    try {
        duplex.playRecordMono(signal, recording, 48000, [&] { return ++calls == 20; });
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Measurement cancelled");
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(calls, 20);
    EXPECT_LT(seconds, 15.0) << "returned long before the 30 s signal could have ended";
    expectNoStreamsLeft();

    // The interface is free again.
    std::vector<double> again;
    EXPECT_NO_THROW(duplex.playRecordMono(std::vector<double>(4800, 0.0), again, 48000, {}));
    EXPECT_EQ(again.size(), 4800u);
}

TEST_F(PulseLoopTest, RoutesAndSettingsTheLoopCannotServe)
{
    const AudioIoConfig config = loopConfig();
    struct Case {
        ChannelRoute route;
        const char* output;
        double rate;
        const char* text;
    };
    const Case cases[] = {
        {{2, 2, 0, 1}, "", 48000, "Send Out 3/4 does not exist on Null Output"},
        {{0, 1, 2, 1}, "", 48000, "Return In 3 does not exist on Monitor of Null Output"},
        {{0, 1, 1, 2}, "", 48000, "Return In 2/3 does not exist on Monitor of Null Output"},
        {{1, 1, 0, 1}, "", 48000, "Cannot open Pulse stream: PulseAudio does not support channel offset mapping."},
        {{0, 1, 0, 1}, "USB Interface", 48000, "Audio device \"USB Interface\" not found: check Audio I/O"},
        {{0, 1, 0, 1}, "", 44100, "Measurement sample rate differs from Audio I/O"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        AudioIoConfig settings = config;
        if (*c.output)
            settings.outputDevice = c.output;
        RtDuplex duplex(settings, c.route);
        EXPECT_EQ(errorOf(duplex, c.rate), c.text);
    }
    expectNoStreamsLeft();
}
