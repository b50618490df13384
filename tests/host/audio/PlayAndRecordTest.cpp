/*
 * Runs RtDuplex against FakeBackend and checks what it hands to the device and what it gives back.
 * It covers config, route and rate checks that must fail before any stream exists, loopback timing
 * behind the 0.3 s lead-in, stereo routing, library error text, dropout, cancel and stall
 * handling, plus DuplexWait's time limit and wait outcomes. Each test builds a fresh backend,
 * fills its API list and device settings, then calls playRecordMono or playRecordStereo. Because
 * FakeStream::start drives the whole run before returning, a test can then compare the recording,
 * device channel 0's playback, the recorded stream setups and the ordered call log.
 */
#include "host/audio/DuplexWait.h"
#include "host/audio/RtDuplex.h"

#include "FakeAudioBackend.h"
#include "tests/support/ErrorText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <thread>

using kelvane_test::errorText;
using kelvane_test::FakeBackend;
using kelvane_test::makeDevice;
using pk_io::AudioIoConfig;
using pk_io::ChannelRoute;
using pk_io::RtDuplex;

namespace {

// One API with a stereo output, a stereo input and a four-channel interface.
std::vector<pk_io::AudioApiInfo> studio()
{
    pk_io::AudioApiInfo a;
    a.api = 3;
    a.name = "ALSA";
    // Speakers is the default output and Mic the default input; Interface has four channels each
    // way and reports 44100 as its current rate, which the rate-from-device case relies on.
    a.devices = {makeDevice(0, "Speakers", 0, 2, false, true), makeDevice(1, "Mic", 2, 0, true, false),
                 makeDevice(5, "Interface", 4, 4, false, false, 44100)};
    return {a};
}

// Empty device names select the API's default devices, as the setup checks in
// LoopsTheSignalBackAndClosesTheStream show (output 0, input 1); bufferFrames 128 is passed
// through unchanged to the stream setup.
AudioIoConfig config(const char* output = "", const char* input = "", std::uint32_t rate = 48000)
{
    AudioIoConfig c;
    c.apiName = "ALSA";
    c.outputDevice = output;
    c.inputDevice = input;
    c.sampleRate = rate;
    c.bufferFrames = 128;
    return c;
}

// The index is squared modulo 977 inside the sine, so neighbouring samples differ irregularly; a
// recording shifted by even one frame cannot match.
std::vector<double> ramp(std::size_t n, double scale)
{
    std::vector<double> s(n);
    for (std::size_t i = 0; i < n; ++i)
        s[i] = scale * std::sin(0.01 * static_cast<double>(i * i % 977));
    return s;
}

using Log = std::vector<std::string>;

} // namespace

// Every case must throw the exact text without touching createStream, so the device log stays
// empty, and must query the API list exactly once.
TEST(PlayAndRecordTest, ChecksBeforeAnyStreamIsOpened)
{
    struct Case {
        const char* what;
        std::vector<pk_io::AudioApiInfo> apis;
        AudioIoConfig config;
        ChannelRoute route;
        double rate;
        const char* text;
    };
    AudioIoConfig fromDevice = config("Interface", "Interface", 48000);
    fromDevice.rateFromDevice = true;
    std::vector<pk_io::AudioApiInfo> noInputs = studio();
    noInputs[0].devices = {makeDevice(0, "Speakers", 0, 2)};

    // Case order pins down the check order: device lookup before channels, send before return,
    // sample rate before the device-rate check. Channel numbers in messages are one-based and
    // computed without 32-bit wrap, so first send 4294967295 reads as 4294967296/4294967297. A
    // return count of 5 is treated as a pair. Zero, negative and NaN rates all fail as a rate
    // mismatch. The fromDevice case fails because Interface reports 44100 while the config stores
    // 48000.
    const Case cases[] = {
        {"no API", {}, config(), {0, 1, 0, 1}, 48000, "Audio interface not available: choose one under Audio I/O"},
        {"no input device", noInputs, config(), {0, 1, 0, 1}, 48000,
         "Audio interface not available: choose one under Audio I/O"},
        {"output device gone", studio(), config("USB Box", "Mic"), {0, 1, 0, 1}, 48000,
         "Audio device \"USB Box\" not found: check Audio I/O"},
        {"input device gone", studio(), config("Speakers", "USB Box In"), {0, 1, 0, 1}, 48000,
         "Audio device \"USB Box In\" not found: check Audio I/O"},
        {"an input-only device named as output", studio(), config("Mic", "Mic"), {0, 1, 0, 1}, 48000,
         "Audio device \"Mic\" not found: check Audio I/O"},
        {"send pair beyond a stereo output", studio(), config(), {2, 2, 0, 1}, 48000,
         "Send Out 3/4 does not exist on Speakers"},
        {"single send beyond", studio(), config(), {2, 1, 0, 1}, 48000, "Send Out 3 does not exist on Speakers"},
        {"send pair overlapping the end", studio(), config(), {1, 2, 0, 1}, 48000,
         "Send Out 2/3 does not exist on Speakers"},
        {"highest channel number does not wrap", studio(), config(), {4294967295u, 2, 0, 1}, 48000,
         "Send Out 4294967296/4294967297 does not exist on Speakers"},
        {"return pair beyond a stereo input", studio(), config(), {0, 1, 1, 2}, 48000,
         "Return In 2/3 does not exist on Mic"},
        {"return count above two counts as two", studio(), config(), {0, 1, 1, 5}, 48000,
         "Return In 2/3 does not exist on Mic"},
        {"single return beyond", studio(), config(), {0, 1, 2, 1}, 48000, "Return In 3 does not exist on Mic"},
        {"send checked before return", studio(), config(), {2, 1, 2, 1}, 48000,
         "Send Out 3 does not exist on Speakers"},
        {"device checked before channels", studio(), config("Speakers", "Gone"), {2, 1, 2, 1}, 48000,
         "Audio device \"Gone\" not found: check Audio I/O"},
        {"measurement rate differs", studio(), config(), {0, 1, 0, 1}, 44100,
         "Measurement sample rate differs from Audio I/O"},
        {"stored rate 0 never matches a real rate", studio(), config("", "", 0), {0, 1, 0, 1}, 48000,
         "Measurement sample rate differs from Audio I/O"},
        {"negative rate", studio(), config(), {0, 1, 0, 1}, -48000, "Measurement sample rate differs from Audio I/O"},
        {"not a number", studio(), config(), {0, 1, 0, 1}, std::nan(""),
         "Measurement sample rate differs from Audio I/O"},
        {"interface rate changed", studio(), fromDevice, {0, 1, 0, 1}, 48000,
         "The interface's sample rate changed: detect the latency again"},
        {"rate check before the device rate check", studio(), fromDevice, {0, 1, 0, 1}, 44100,
         "Measurement sample rate differs from Audio I/O"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto backend = std::make_shared<FakeBackend>();
        backend->apis = c.apis;
        RtDuplex duplex(c.config, c.route, backend);
        std::vector<double> recording{1.0, 2.0};
        // errorText runs the lambda and yields the message of the std::runtime_error it throws.
        EXPECT_EQ(errorText<std::runtime_error>([&] { duplex.playRecordMono({0.5, 0.5}, recording, c.rate, {}); }), c.text);
        EXPECT_EQ(backend->device.log, Log{}) << "no stream may be created";
        EXPECT_EQ(backend->listCalls, 1);
    }
}

// 48000.9 passes as 48000, so the requested rate is truncated before it is compared. A device rate
// of 0 means the rate is unknown and does not count as a change.
TEST(PlayAndRecordTest, RateMatchesAfterTruncationAndDeviceRateZeroIsNoChange)
{
    auto backend = std::make_shared<FakeBackend>();
    backend->apis = studio();
    backend->apis[0].devices[0].currentRate = 0;  // the output device does not tell its rate
    AudioIoConfig c = config();
    c.rateFromDevice = true;
    RtDuplex duplex(c, {0, 1, 0, 1}, backend);
    std::vector<double> recording;
    EXPECT_NO_THROW(duplex.playRecordMono({0.5}, recording, 48000.9, {}));
    // The recording is resized to the signal length, here one frame.
    EXPECT_EQ(recording.size(), 1u);
}

// With a loop delay of 137 frames, recording frame i holds signal frame i - 137 rounded to float,
// because the callback buffers are float. The first 137 frames are zero. The 9.0-filled
// five-element recording shows that old contents and size are replaced. A normal run logs stop,
// not abort, before close.
TEST(PlayAndRecordTest, LoopsTheSignalBackAndClosesTheStream)
{
    auto backend = std::make_shared<FakeBackend>();
    backend->apis = studio();
    backend->device.delay = 137;
    RtDuplex duplex(config(), {0, 1, 0, 1}, backend);
    const std::vector<double> signal = ramp(1000, 0.5);
    std::vector<double> recording(5, 9.0);
    duplex.playRecordMono(signal, recording, 48000, {});

    ASSERT_EQ(recording.size(), signal.size());
    for (std::size_t i = 0; i < signal.size(); ++i)
        ASSERT_EQ(recording[i], i < 137 ? 0.0 : static_cast<double>(static_cast<float>(signal[i - 137]))) << i;

    EXPECT_EQ(backend->device.log, (Log{"create ALSA", "open", "start", "stop", "close", "destroy"}));
    EXPECT_EQ(backend->device.streamsAlive, 0);
    ASSERT_EQ(backend->device.setups.size(), 1u);
    const pk_io::DuplexStreamSetup& s = backend->device.setups[0];
    EXPECT_EQ(s.outputDevice, 0u);  // the default output "Speakers"
    EXPECT_EQ(s.inputDevice, 1u);   // the default input "Mic"
    EXPECT_EQ(s.outputChannels, 1u);
    EXPECT_EQ(s.inputChannels, 1u);
    EXPECT_EQ(s.sampleRate, 48000u);
    EXPECT_EQ(s.bufferFrames, 128u);
    // Every stream is opened under this fixed stream name.
    EXPECT_EQ(s.streamName, "TN Plugin Kelvane");
}

// Lead-in is 0.3 × rate: 14400 at 48000, 13230 at 44100, 28800 at 96000. With inputIsFrameNumber,
// channel 0 of absolute frame f reads f + 1 and there is no loopback. A recording starting at
// leadIn + 1 therefore proves it begins exactly at the first played signal frame, whatever the
// device delay.
TEST(PlayAndRecordTest, LeadInIsThreeTenthsOfASecond)
{
    struct Case {
        std::uint32_t rate;
        std::size_t leadIn;
    };
    for (const Case c : {Case{48000, 14400}, Case{44100, 13230}, Case{96000, 28800}}) {
        SCOPED_TRACE(c.rate);
        auto backend = std::make_shared<FakeBackend>();
        backend->apis = studio();
        backend->device.blockFrames = 1000;
        backend->device.inputIsFrameNumber = true;
        RtDuplex duplex(config("", "", c.rate), {0, 1, 0, 1}, backend);
        std::vector<double> recording;
        duplex.playRecordMono({0.25, 0.5, 0.75}, recording, c.rate, {});
        const std::vector<double>& played = backend->device.played;
        ASSERT_GE(played.size(), c.leadIn + 4);
        const auto leadIn = static_cast<std::ptrdiff_t>(c.leadIn);
        // All lead-in frames on device channel 0 must be silent.
        EXPECT_EQ(std::count(played.begin(), played.begin() + leadIn, 0.0), static_cast<long>(c.leadIn));
        // The three signal samples follow the lead-in directly, and the next frame is silence
        // again.
        EXPECT_EQ(std::vector<double>(played.begin() + leadIn, played.begin() + leadIn + 4),
                  (std::vector<double>{0.25, 0.5, 0.75, 0.0}));
        // The recording covers exactly the frames that were played (frame numbers from 1).
        const double first = static_cast<double>(c.leadIn + 1);
        EXPECT_EQ(recording, (std::vector<double>{first, first + 1, first + 2}));
    }
}

// Output channels are the send count and input channels the return count, each up to two. The
// right signal reaches the right recording only with two sends and two returns. With one send,
// return channel 2 loops back a device channel that nothing plays, so it records zeros. With one
// return, the left recording is copied into the right one. The loop maps device channel d back to
// input d, so route 2,2,2,2 uses channels 3/4 both ways.
TEST(PlayAndRecordTest, StereoRoutesServeTwoSignals)
{
    struct Case {
        const char* what;
        ChannelRoute route;
        std::uint32_t outChannels, inChannels;
        bool rightPlayed;      // the right recording holds the right signal
        bool rightIsLeftCopy;  // the right recording is a copy of the left one
    };
    const Case cases[] = {
        {"two sends, two returns", {0, 2, 0, 2}, 2, 2, true, false},
        {"two sends on channels 3/4, two returns on 3/4", {2, 2, 2, 2}, 2, 2, true, false},
        {"one send: the right signal is never played", {0, 1, 0, 2}, 1, 2, false, false},
        {"one return: recorded once, copied", {0, 2, 0, 1}, 2, 1, false, true},
    };
    const std::vector<double> left = ramp(600, 0.5);
    const std::vector<double> right = ramp(600, -0.25);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto backend = std::make_shared<FakeBackend>();
        backend->apis = studio();
        backend->device.delay = 69;
        RtDuplex duplex(config("Interface", "Interface", 48000), c.route, backend);
        std::vector<double> recLeft, recRight;
        duplex.playRecordStereo(left, right, recLeft, recRight, 48000, {});
        ASSERT_EQ(backend->device.setups.size(), 1u);
        EXPECT_EQ(backend->device.setups[0].outputChannels, c.outChannels);
        EXPECT_EQ(backend->device.setups[0].inputChannels, c.inChannels);
        EXPECT_EQ(backend->device.setups[0].firstOutputChannel, c.route.firstSend);
        EXPECT_EQ(backend->device.setups[0].firstInputChannel, c.route.firstReturn);
        ASSERT_EQ(recLeft.size(), left.size());
        ASSERT_EQ(recRight.size(), left.size());
        for (std::size_t i = 0; i < left.size(); ++i) {
            // Expected values are the signal shifted by the 69-frame delay and rounded to float,
            // as the callback carries them.
            const double l = i < 69 ? 0.0 : static_cast<float>(left[i - 69]);
            const double r = i < 69 ? 0.0 : static_cast<float>(right[i - 69]);
            ASSERT_EQ(recLeft[i], l) << i;
            if (c.rightPlayed)
                ASSERT_EQ(recRight[i], r) << i;
            else if (c.rightIsLeftCopy)
                ASSERT_EQ(recRight[i], l) << i;
            else
                ASSERT_EQ(recRight[i], 0.0) << i;  // return channel 2 hears nothing
        }
    }
}

// The same vector is passed as both recordings. With one return the result must still equal the
// single recorded channel: frame numbers 14401 and 14402, right after the 14400-frame lead-in at
// 48000.
TEST(PlayAndRecordTest, OneReturnIntoOneObjectServesBothRecordings)
{
    auto backend = std::make_shared<FakeBackend>();
    backend->apis = studio();
    backend->device.inputIsFrameNumber = true;
    RtDuplex duplex(config(), {0, 2, 0, 1}, backend);
    std::vector<double> both;
    duplex.playRecordStereo({0.5, 0.25}, {0.1, 0.1}, both, both, 48000, {});
    EXPECT_EQ(both, (std::vector<double>{14401, 14402}));
}

// The one-sample right signal is padded to the left length of 200, then delayed by the default 64
// frames, so only index 64 holds 0.25.
TEST(PlayAndRecordTest, ShortRightSignalIsPaddedWithSilence)
{
    auto backend = std::make_shared<FakeBackend>();
    backend->apis = studio();
    RtDuplex duplex(config("Interface", "Interface", 48000), {0, 2, 0, 2}, backend);
    std::vector<double> recLeft, recRight;
    duplex.playRecordStereo(std::vector<double>(200, 0.5), {0.25}, recLeft, recRight, 48000, {});
    std::vector<double> expected(200, 0.0);
    expected[64] = 0.25;
    EXPECT_EQ(recRight, expected);
}

// createStream failure leaves no stream, so nothing is destroyed. open failure destroys the stream
// without closing it. start failure closes, then destroys. Every message is prefixed by the step
// that failed, and no stream outlives the call.
TEST(PlayAndRecordTest, StreamFailuresCarryTheLibraryText)
{
    struct Case {
        const char* what;
        const char* createError;
        const char* openError;
        const char* startError;
        const char* text;
        Log log;
    };
    const Case cases[] = {
        {"open refused", nullptr, "PulseAudio does not support channel offset mapping.", nullptr,
         "Cannot open ALSA stream: PulseAudio does not support channel offset mapping.",
         {"create ALSA", "open", "destroy"}},
        {"API object refused", "no such API", nullptr, nullptr, "Cannot open ALSA stream: no such API", {"create ALSA"}},
        {"start refused", nullptr, nullptr, "device busy", "Cannot start audio: device busy",
         {"create ALSA", "open", "start", "close", "destroy"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto backend = std::make_shared<FakeBackend>();
        backend->apis = studio();
        backend->device.createError = c.createError;
        backend->device.openError = c.openError;
        backend->device.startError = c.startError;
        RtDuplex duplex(config(), {0, 1, 0, 1}, backend);
        std::vector<double> recording;
        EXPECT_EQ(errorText<std::runtime_error>([&] { duplex.playRecordMono({0.5}, recording, 48000, {}); }), c.text);
        EXPECT_EQ(backend->device.log, c.log);
        EXPECT_EQ(backend->device.streamsAlive, 0);
    }
}

// Frame 20000 lies inside the run (14400 lead-in plus 9000 signal frames). The dropout surfaces as
// an error only after the ordinary stop and close.
TEST(PlayAndRecordTest, DropoutIsReportedAfterANormalStop)
{
    auto backend = std::make_shared<FakeBackend>();
    backend->apis = studio();
    backend->device.dropoutAtFrame = 20000;
    RtDuplex duplex(config(), {0, 1, 0, 1}, backend);
    std::vector<double> recording;
    EXPECT_EQ(errorText<std::runtime_error>([&] { duplex.playRecordMono(ramp(9000, 0.5), recording, 48000, {}); }),
              "Audio dropout during the measurement: raise the buffer size under Audio I/O and repeat");
    EXPECT_EQ(backend->device.log, (Log{"create ALSA", "open", "start", "stop", "close", "destroy"}));
}

// The stall at 14900 frames keeps done false, so the wait keeps asking the cancel check. Its third
// call returns true, and cancellation is reported instead of the earlier dropout at frame 100. A
// cancelled run ends with abort rather than stop.
TEST(PlayAndRecordTest, CancelAbortsTheStreamAndWinsOverADropout)
{
    auto backend = std::make_shared<FakeBackend>();
    backend->apis = studio();
    backend->device.dropoutAtFrame = 100;
    backend->device.stallAfterFrames = 14400 + 500;  // the device stops halfway
    RtDuplex duplex(config(), {0, 1, 0, 1}, backend);
    int calls = 0;
    std::vector<double> recording;
    EXPECT_EQ(errorText<std::runtime_error>([&] {
                  duplex.playRecordMono(ramp(1000, 0.5), recording, 48000, [&] { return ++calls == 3; });
              }),
              "Measurement cancelled");
    EXPECT_EQ(calls, 3) << "the check is not asked again after it said stop";
    EXPECT_EQ(backend->device.log, (Log{"create ALSA", "open", "start", "abort", "close", "destroy"}));
}

// With no callbacks at all, the first cancel check throws. That exception reaches the caller
// unchanged, after the stream is aborted, closed and destroyed.
TEST(PlayAndRecordTest, ACancelCheckThatThrowsStillShutsTheStreamDown)
{
    auto backend = std::make_shared<FakeBackend>();
    backend->apis = studio();
    backend->device.stallAfterFrames = 0;
    RtDuplex duplex(config(), {0, 1, 0, 1}, backend);
    std::vector<double> recording;
    EXPECT_EQ(errorText<std::runtime_error>([&] {
                  duplex.playRecordMono({0.5}, recording, 48000,
                                        []() -> bool { throw std::runtime_error("job gone"); });
              }),
              "job gone");
    EXPECT_EQ(backend->device.log, (Log{"create ALSA", "open", "start", "abort", "close", "destroy"}));
}

// This test really waits for the limit: runTimeLimit(300, 1, 1000) is 300 ms truncated plus 5000
// ms. The device stops after 100 frames, so done is never set.
TEST(PlayAndRecordTest, AStalledInterfaceTimesOutAndIsAborted)
{
    // The shortest possible run: 300 ms of lead-in at 1000 Hz, one frame; the limit is 5.3 s.
    auto backend = std::make_shared<FakeBackend>();
    backend->apis = studio();
    backend->device.stallAfterFrames = 100;
    RtDuplex duplex(config("", "", 1000), {0, 1, 0, 1}, backend);
    std::vector<double> recording;
    EXPECT_EQ(errorText<std::runtime_error>([&] { duplex.playRecordMono({0.5}, recording, 1000, {}); }),
              "Audio interface stopped delivering audio");
    EXPECT_EQ(backend->device.log, (Log{"create ALSA", "open", "start", "abort", "close", "destroy"}));
}

// The limit is (leadIn + length) / rate in whole milliseconds plus 5000 ms. For example, (14400 +
// 96000) / 48000 = 2.3 s gives 7300 ms. 13231 / 44100 = 300.02 ms truncates to 300. 47 / 48000 =
// 0.98 ms truncates to 0. A rate of 0 adds nothing.
TEST(DuplexWaitTest, TimeLimitIsTheRunInWholeMillisecondsPlusFiveSeconds)
{
    using std::chrono::milliseconds;
    EXPECT_EQ(pk_io::runTimeLimit(14400, 96000, 48000), milliseconds(7300));  // 2 s signal
    EXPECT_EQ(pk_io::runTimeLimit(13230, 1, 44100), milliseconds(5300));      // 300.02 ms truncated
    EXPECT_EQ(pk_io::runTimeLimit(0, 47, 48000), milliseconds(5000));         // 0.98 ms truncated
    EXPECT_EQ(pk_io::runTimeLimit(100, 0, 0.0), milliseconds(5000));          // no usable rate
}

// A run already done returns Completed without calling the cancel check. An empty check with a 30
// ms limit times out. A check that says stop wins over a limit that has already elapsed. A run
// finished by another thread after 30 ms completes long before the one-hour limit.
TEST(DuplexWaitTest, OutcomeFollowsDoneCancelAndLimit)
{
    std::atomic<bool> done{true};
    int calls = 0;
    EXPECT_EQ(pk_io::waitForRun(done, [&] { return ++calls > 0; }, std::chrono::milliseconds(0)),
              pk_io::WaitOutcome::Completed);
    EXPECT_EQ(calls, 0) << "a run that is already done asks nothing";

    done = false;
    EXPECT_EQ(pk_io::waitForRun(done, {}, std::chrono::milliseconds(30)), pk_io::WaitOutcome::TimedOut);
    EXPECT_EQ(pk_io::waitForRun(done, [] { return true; }, std::chrono::milliseconds(0)),
              pk_io::WaitOutcome::Cancelled);

    std::thread finisher([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        done = true;
    });
    EXPECT_EQ(pk_io::waitForRun(done, [] { return false; }, std::chrono::hours(1)), pk_io::WaitOutcome::Completed);
    finisher.join();
}
