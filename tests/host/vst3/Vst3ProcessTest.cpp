// Preparation, processing, latency, parameters and reload requests of VST3 test plug-ins.

#include "engine/MeasurementConfig.h"
#include "engine/Render.h"
#include "host/MainThreadQueue.h"
#include "host/vst3/Vst3Plugin.h"
#include "tests/host/vst3/TestPlugins.h"

#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using namespace host_test;
using tarnel::host::PluginOptions;
using tarnel::host::Vst3Plugin;

namespace {

// Opens like the state tests' helper, but passes options such as offline mode or a main-thread
// runner through to the loader.
std::unique_ptr<Vst3Plugin> open(const std::string& module, const std::string& classId = {},
                                 PluginOptions options = {})
{
    std::string error;
    auto plugin = tarnel::host::openVst3Plugin(entryFor(module, classId), error, std::move(options));
    EXPECT_TRUE(plugin) << module << ": " << error;
    return plugin;
}

// The linear factor for -6 dB, about 0.501, which a gain parameter of 0.375 yields.
const double kMinus6dB = std::pow(10.0, -6.0 / 20.0);

} // namespace

TEST(Vst3Process, BlockSizeOutsideOneTo8192IsRefusedWithoutTouchingThePlugin)
{
    PluginLog log;
    auto plugin = open("tnpk-gain");
    ASSERT_TRUE(plugin);
    // 0 and 8193 lie just outside the accepted range 1..8192. Each throws invalid_argument before
    // the plug-in sees setupProcessing.
    for (std::uint64_t size : {std::uint64_t(0), std::uint64_t(8193)}) {
        try {
            plugin->prepare(48000, size);
            FAIL() << size;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "Unsupported block size");
        }
    }
    EXPECT_FALSE(log.contains("setupProcessing"));
    // Both ends of the range are accepted, and each reaches setupProcessing once.
    plugin->prepare(48000, 1);
    plugin->prepare(48000, 8192);
    EXPECT_EQ(log.count("setupProcessing"), 2);
}

TEST(Vst3Process, ProcessingBeforePrepareOrWithAnotherLengthIsALogicError)
{
    auto plugin = open("tnpk-gain");
    ASSERT_TRUE(plugin);
    std::vector<double> block(64, 0.0), right(64, 0.0);
    EXPECT_THROW(plugin->processMono(block.data(), 64), std::logic_error);
    plugin->prepare(48000, 64);
    try {
        // A length other than the prepared one throws this exact message for mono and stereo
        // alike; the prepared length then works.
        plugin->processMono(block.data(), 32);
        FAIL();
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "process() before reset() or with a different block size");
    }
    EXPECT_THROW(plugin->processStereo(block.data(), right.data(), 63), std::logic_error);
    EXPECT_NO_THROW(plugin->processMono(block.data(), 64));
}

TEST(Vst3Process, GainFixtureAt64BitDelaysByItsLatencyAndAppliesTheSetGain)
{
    PluginLog log;
    auto plugin = open("tnpk-gain");
    ASSERT_TRUE(plugin);
    EXPECT_EQ(plugin->latencySamples(), TNPK_GAIN_LATENCY);
    // Set before prepare; the value is held and delivered with the first processed block.
    plugin->setParameter(TNPK_PARAM_GAIN, 0.375); // -24 + 48 * 0.375 = -6 dB
    plugin->prepare(44100, 64);
    EXPECT_EQ(log.matching("setupProcessing"),
              std::vector<std::string>{"setupProcessing rate=44100.0 block=64 bits=64 mode=0"});

    std::vector<double> first(64, 0.0), second(64, 0.0);
    first[40] = 1.0; // appears 32 samples later, in the second block at index 8
    plugin->processMono(first.data(), 64);
    plugin->processMono(second.data(), 64);
    // The first block comes out all zeros because the impulse is still inside the latency.
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(first[static_cast<size_t>(i)], 0.0) << i;
    for (int i = 0; i < 64; ++i)
        EXPECT_NEAR(second[static_cast<size_t>(i)], i == 8 ? kMinus6dB : 0.0, 1e-15) << i;

    // The edit reached the processor once, at offset 0 of the first block.
    EXPECT_EQ(log.matching("param "), std::vector<std::string>{"param id=0 offset=0 value=0.375000"});
    // One process log line per processed block.
    auto process = log.matching("process ");
    ASSERT_EQ(process.size(), 2u);
    // Mono input on both main channels, the auxiliary bus silent; the process context
    // as prepared, advancing by one block.
    EXPECT_EQ(process[0], "process n=64 bits=64 mode=0 ins=2 outs=1 in0:0,0 in1:0 state=22402 rate=44100.0 "
                          "tempo=120.0 sig=4/4 pos=0 cont=0 events=0");
    EXPECT_EQ(process[1], "process n=64 bits=64 mode=0 ins=2 outs=1 in0:0,0 in1:0 state=22402 rate=44100.0 "
                          "tempo=120.0 sig=4/4 pos=64 cont=64 events=0");

    // Preparing again starts the time again.
    plugin->prepare(44100, 64);
    plugin->processMono(second.data(), 64);
    // Re-preparing stops processing and deactivates before setup, then activates and starts
    // processing again; the order check requires this exact sequence.
    EXPECT_NE(log.matching("process ").back().find(" pos=0 cont=0"), std::string::npos);
    EXPECT_TRUE(log.inOrder({"component setProcessing 0", "component setActive 0", "setupProcessing",
                             "component setActive 1", "component setProcessing 1"}));
}

TEST(Vst3Process, StereoInputsStaySeparate)
{
    PluginLog log;
    auto plugin = open("tnpk-gain");
    ASSERT_TRUE(plugin);
    plugin->prepare(48000, 32);
    std::vector<double> left(32, 0.25), right(32, -0.5);
    plugin->processStereo(left.data(), right.data(), 32); // the latency of 32 fills this block with zeros
    // The first 58 characters cover the sample count, formats, bus counts and the first input's
    // channel pair. They show left 0.25 and right -0.5 arriving on separate channels.
    EXPECT_EQ(log.matching("process ").back().substr(0, 58),
              "process n=32 bits=64 mode=0 ins=2 outs=1 in0:0.25,-0.5 in1");
    std::vector<double> l2(32, 0.0), r2(32, 0.0);
    plugin->processStereo(l2.data(), r2.data(), 32);
    // One block later the delayed input comes out, left still 0.25 and right still -0.5.
    EXPECT_EQ(l2[0], 0.25);
    EXPECT_EQ(r2[31], -0.5);
}

TEST(Vst3Process, ThirtyTwoBitMonoPluginReturnsTheSameSignalOnBothSides)
{
    PluginLog log;
    auto plugin = open("tnpk-mono");
    ASSERT_TRUE(plugin);
    plugin->prepare(48000, 16);
    // This plug-in takes 32-bit samples, so the host converts the doubles to floats and back.
    EXPECT_NE(log.matching("setupProcessing").back().find("bits=32"), std::string::npos);
    std::vector<double> left(16), right(16, 9.0);
    for (int i = 0; i < 16; ++i)
        left[static_cast<size_t>(i)] = 0.1 * (i + 1);
    plugin->processStereo(left.data(), right.data(), 16);
    for (int i = 0; i < 16; ++i) {
        // Expected values are rounded through float because 0.1 * (i + 1) is not exact in 32 bits.
        // Both sides carry the left input, and the 9.0 on the right never shows.
        const double expected = static_cast<double>(static_cast<float>(0.1 * (i + 1)));
        EXPECT_EQ(left[static_cast<size_t>(i)], expected) << i;
        EXPECT_EQ(right[static_cast<size_t>(i)], expected) << i;
    }
}

TEST(Vst3Process, MonoInStereoOutFeedsTheLeftInput)
{
    auto plugin = open("tnpk-monostereo");
    ASSERT_TRUE(plugin);
    plugin->prepare(48000, 8);
    std::vector<double> left(8, 0.5), right(8, -0.75);
    // With a mono input bus only the left channel is fed. The two outputs both carry it,
    // overwriting the right buffer's -0.75.
    plugin->processStereo(left.data(), right.data(), 8);
    EXPECT_EQ(left, std::vector<double>(8, 0.5));
    EXPECT_EQ(right, std::vector<double>(8, 0.5));
    std::vector<double> mono(8, 0.125);
    // Mono processing on this plug-in passes the signal through unchanged.
    plugin->processMono(mono.data(), 8);
    EXPECT_EQ(mono, std::vector<double>(8, 0.125));
}

TEST(Vst3Process, OfflineModeReachesSetupAndProcess)
{
    PluginLog log;
    PluginOptions options;
    // The offline option shows as mode 2 in setup and in every process call.
    options.offline = true;
    auto plugin = open("tnpk-gain", {}, std::move(options));
    ASSERT_TRUE(plugin);
    EXPECT_TRUE(plugin->isOffline());
    plugin->prepare(48000, 8);
    std::vector<double> block(8, 0.0);
    plugin->processMono(block.data(), 8);
    EXPECT_NE(log.matching("setupProcessing").back().find("mode=2"), std::string::npos);
    EXPECT_NE(log.matching("process ").back().find("mode=2"), std::string::npos);
}

TEST(Vst3Process, PreparationAndProcessingFailures)
{
    struct Case {
        const char* classId;
        const char* prepareError; // null: preparation works
        const char* processError;
    };
    const Case cases[] = {
        {TNPK_UID_REFUSE_SETUP_TEXT, "Plugin rejected sample rate/block size", nullptr},
        {TNPK_UID_REFUSE_ACTIVATE_TEXT, "Plugin could not be activated", nullptr},
        {TNPK_UID_REFUSE_PROCESS_TEXT, nullptr, "Plugin process() failed"},
    };
    // Each refusing class fails at a different step. Setup and activation refusals throw
    // runtime_error from prepare and leave the plug-in inactive; a process refusal throws only
    // after a successful prepare.
    for (const Case& c : cases) {
        auto plugin = open("tnpk-refusals", c.classId);
        ASSERT_TRUE(plugin);
        std::vector<double> block(16, 0.0);
        if (c.prepareError) {
            try {
                plugin->prepare(48000, 16);
                FAIL() << c.classId;
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), c.prepareError);
            }
            // The plug-in stays inactive.
            EXPECT_THROW(plugin->processMono(block.data(), 16), std::logic_error) << c.classId;
        } else {
            plugin->prepare(48000, 16);
            try {
                plugin->processMono(block.data(), 16);
                FAIL() << c.classId;
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), c.processError);
            }
        }
    }
}

TEST(Vst3Process, OutputParametersReachTheControllerInOrderOnDelivery)
{
    PluginLog log;
    auto plugin = open("tnpk-gain");
    ASSERT_TRUE(plugin);
    plugin->prepare(48000, 8);
    std::vector<double> a(8, 0.25), b(8, -0.5);
    // Each block reports a level output parameter: 0.25 for the first block, 0.5 for the block of
    // -0.5.
    plugin->processMono(a.data(), 8);
    plugin->processMono(b.data(), 8);
    auto level = [&] {
        for (const auto& p : plugin->parameters())
            if (p.id == TNPK_PARAM_LEVEL)
                return p.value;
        return -1.0;
    };
    // Until delivery the controller sees nothing, and the host's list still shows the level at 0.
    EXPECT_EQ(level(), 0.0);
    EXPECT_FALSE(log.contains("controller setParamNormalized"));
    plugin->deliverOutputParameters();
    EXPECT_EQ(log.matching("controller setParamNormalized"),
              (std::vector<std::string>{"controller setParamNormalized id=1 value=0.250000",
                                        "controller setParamNormalized id=1 value=0.500000"}));
    EXPECT_EQ(level(), 0.5);
    // Delivery drains the pending values, so a second call sends nothing more.
    plugin->deliverOutputParameters(); // nothing left
    EXPECT_EQ(log.count("controller setParamNormalized"), 2);
}

TEST(Vst3Process, SetParameterIsClampedForProcessorAndController)
{
    PluginLog log;
    auto plugin = open("tnpk-gain");
    ASSERT_TRUE(plugin);
    // 1.7 is clamped to 1 and -3 to 0. NaN and infinity are rejected, and none of these count as
    // edits.
    plugin->setParameter(TNPK_PARAM_GAIN, 1.7);
    plugin->setParameter(TNPK_PARAM_SECRET, -3);
    EXPECT_THROW(plugin->setParameter(TNPK_PARAM_GAIN, std::nan("")), std::invalid_argument);
    EXPECT_THROW(plugin->setParameter(TNPK_PARAM_GAIN, INFINITY), std::invalid_argument);
    EXPECT_EQ(plugin->editCount(), 0);
    plugin->prepare(48000, 8);
    std::vector<double> block(8, 0.0);
    plugin->processMono(block.data(), 8);
    // The clamped values reach the processor in one block, in the order they were set.
    EXPECT_EQ(log.matching("param "), (std::vector<std::string>{"param id=0 offset=0 value=1.000000",
                                                               "param id=2 offset=0 value=0.000000"}));
    plugin->deliverOutputParameters();
    EXPECT_TRUE(log.inOrder({"controller setParamNormalized id=0 value=1.000000",
                             "controller setParamNormalized id=2 value=0.000000"}));
    for (const auto& p : plugin->parameters()) {
        if (p.id == TNPK_PARAM_GAIN) {
            EXPECT_EQ(p.value, 1.0);
        }
    }
}

TEST(Vst3Process, OutputParametersWithoutControllerAreDropped)
{
    // This class has no controller, so delivery has nowhere to send output values and must still
    // not throw.
    auto plugin = open("tnpk-refusals", TNPK_UID_NO_CONTROLLER_TEXT);
    ASSERT_TRUE(plugin);
    plugin->setParameter(0, 0.5);
    plugin->prepare(48000, 8);
    std::vector<double> block(8, 0.0);
    plugin->processMono(block.data(), 8);
    EXPECT_NO_THROW(plugin->deliverOutputParameters());
}

TEST(Vst3Process, EditorEditReachesTheNextBlockAndIsCounted)
{
    PluginLog log;
    auto plugin = open("tnpk-restart");
    ASSERT_TRUE(plugin);
    plugin->prepare(48000, 8);
    std::vector<double> block(8, 1.0);
    plugin->processMono(block.data(), 8);
    EXPECT_EQ(block, std::vector<double>(8, 1.0)); // 0 dB
    // The controller performs an edit of "Gain" as its editor would.
    plugin->editController()->setParamNormalized(TNPK_PARAM_EDIT, 0.375);
    // The edit the controller reports through the host's component handler is counted at once and
    // held for the processor.
    EXPECT_EQ(plugin->editCount(), 1);
    log.clear();
    std::fill(block.begin(), block.end(), 1.0);
    plugin->processMono(block.data(), 8);
    // The held edit reaches the processor at offset 0 of the next block, which already comes out
    // at -6 dB.
    EXPECT_EQ(log.matching("param "), std::vector<std::string>{"param id=0 offset=0 value=0.375000"});
    EXPECT_NEAR(block[0], kMinus6dB, 1e-15);
    plugin->processMono(block.data(), 8);
    // The following block carries no parameter change.
    EXPECT_EQ(log.count("param "), 1) << "delivered once";
}

TEST(Vst3Process, ReloadRequestMakesEveryPreparationFail)
{
    struct Case {
        int flags;
        bool fails;
    };
    // Parameter-value changes leave preparation working, while an I/O change or a reload request
    // makes it fail.
    const Case cases[] = {{4 /* kParamValuesChanged */, false}, {2 /* kIoChanged */, true},
                          {1 /* kReloadComponent */, true}};
    for (const Case& c : cases) {
        auto plugin = open("tnpk-restart");
        ASSERT_TRUE(plugin);
        plugin->prepare(48000, 8);
        std::vector<double> block(8, 0.0);
        plugin->processMono(block.data(), 8);
        // The flags go onto the restart parameter as a fraction of 255 and are then delivered. The
        // tests expect the plug-in's restart request to have reached the host by the next prepare.
        plugin->setParameter(TNPK_PARAM_RESTART, c.flags / 255.0);
        plugin->deliverOutputParameters();
        // Two attempts show that a failed preparation does not clear the reload request.
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (!c.fails) {
                EXPECT_NO_THROW(plugin->prepare(48000, 8));
                continue;
            }
            try {
                plugin->prepare(48000, 8);
                FAIL() << c.flags;
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "Plugin requested a reload (I/O changed); load it again before measuring");
            }
        }
    }
}

TEST(Vst3Process, ParameterListFlagsHiddenAndReadOnly)
{
    auto plugin = open("tnpk-gain");
    ASSERT_TRUE(plugin);
    auto params = plugin->parameters();
    ASSERT_EQ(params.size(), 3u);
    EXPECT_EQ(params[0].id, TNPK_PARAM_GAIN);
    EXPECT_EQ(params[0].title, "Gain");
    EXPECT_EQ(params[0].units, "dB");
    EXPECT_EQ(params[0].value, 0.5);
    EXPECT_FALSE(params[0].displayText.empty());
    EXPECT_FALSE(params[0].readOnly);
    EXPECT_FALSE(params[0].hidden);
    EXPECT_EQ(params[1].title, "Level");
    EXPECT_TRUE(params[1].readOnly);
    EXPECT_FALSE(params[1].hidden);
    EXPECT_EQ(params[2].title, "Secret");
    EXPECT_EQ(params[2].value, 0.25);
    EXPECT_TRUE(params[2].hidden);
    EXPECT_FALSE(params[2].readOnly);
}

TEST(Vst3Process, ParameterListSurvivesBadStringsAndThrowingController)
{
    auto plugin = open("tnpk-refusals", TNPK_UID_BAD_STRINGS_TEXT);
    ASSERT_TRUE(plugin);
    auto params = plugin->parameters();
    ASSERT_EQ(params.size(), 2u); // index 1 throws and is skipped
    EXPECT_EQ(params[0].title, std::string(128, 'A'));
    EXPECT_EQ(params[0].units, "\xEF\xBF\xBDx");
    EXPECT_EQ(params[0].displayText, "");
    EXPECT_EQ(params[1].title, "Secret");
}

TEST(Vst3Process, MeasuringThroughTheMainThreadQueueWithAnotherUiThread)
{
    // A second thread plays the UI thread: it owns the queue, opens the plug-in and
    // pumps; this thread measures like the measurement worker.
    std::unique_ptr<tarnel::host::MainThreadQueue> queue;
    std::unique_ptr<Vst3Plugin> plugin;
    // The worker waits for stage 1 after the open, and the UI thread pumps until stage 2. The
    // plug-in object is therefore created and destroyed on the UI thread.
    std::atomic<int> stage{0}; // 1: opened, 2: measured
    std::thread::id uiThread;
    std::atomic<int> jobsOnUi{0};
    std::thread ui([&] {
        queue = std::make_unique<tarnel::host::MainThreadQueue>();
        uiThread = std::this_thread::get_id();
        PluginOptions options;
        // Every main-thread job goes through the queue, and those that actually run on the UI
        // thread are counted.
        options.runOnMain = [&](const tarnel::host::MainJob& job) {
            queue->run([&] {
                if (std::this_thread::get_id() == uiThread)
                    ++jobsOnUi;
                job();
            });
        };
        plugin = open("tnpk-gain", {}, std::move(options));
        stage = 1;
        // Keeps pumping so the jobs the measuring thread posts get executed.
        while (stage.load() != 2) {
            queue->pump();
            std::this_thread::yield();
        }
        // The queue is shut down before the plug-in is released on this thread.
        queue->shutdown();
        plugin.reset(); // teardown on the UI thread
    });
    while (stage.load() != 1)
        std::this_thread::yield();
    // If opening failed, the UI thread is released before failing so that join does not hang.
    if (!plugin) {
        stage = 2;
        ui.join();
        FAIL() << "not opened";
    }
    plugin->setParameter(TNPK_PARAM_GAIN, 0.375);
    tarnel::MeasurementConfig config;
    config.blockSize = 128;
    // Preparation runs on this thread; whatever it routes through runOnMain runs on the UI thread.
    plugin->prepare(config.sampleRate, config.blockSize);
    const std::uint64_t latency = plugin->latencySamples();
    std::vector<double> input(1024, 0.0);
    input[100] = 1.0;
    // Renders the 1024 samples through the plug-in in blocks of 128.
    auto output = tarnel::renderBlocks(*plugin, input, config, {});
    stage = 2;
    ui.join();
    EXPECT_EQ(latency, TNPK_GAIN_LATENCY);
    // Exactly two jobs went through the queue, and both ran on the UI thread.
    EXPECT_EQ(jobsOnUi.load(), 2);
    ASSERT_EQ(output.size(), input.size());
    // The impulse at 100 appears one latency later at -6 dB.
    EXPECT_NEAR(output[100 + TNPK_GAIN_LATENCY], kMinus6dB, 1e-15);
}

TEST(Vst3Process, PreparationFailureReachesTheWorkerThroughTheQueue)
{
    tarnel::host::MainThreadQueue queue;
    PluginOptions options;
    // Jobs are only queued here; this thread pumps them while the worker waits inside prepare.
    options.runOnMain = [&](const tarnel::host::MainJob& job) { queue.run(job); };
    auto plugin = open("tnpk-refusals", TNPK_UID_REFUSE_SETUP_TEXT, std::move(options));
    ASSERT_TRUE(plugin);
    std::string caught;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        try {
            plugin->prepare(48000, 64);
        } catch (const std::runtime_error& e) {
            caught = e.what();
        }
        done = true;
    });
    // Pumps until the worker finishes so its queued preparation can run. The refusal reaches the
    // worker as a runtime_error with the same message.
    while (!done.load()) {
        queue.pump();
        std::this_thread::yield();
    }
    worker.join();
    EXPECT_EQ(caught, "Plugin rejected sample rate/block size");
}

// Effects that process each block correctly and then rewrite the process data they were given: the
// output bus widened to 64 channels, the channel buffer arrays nulled, or everything scribbled over
// (bus counts, channel pointers, sample count, sample size, the process context and its times). The
// host describes its buffers afresh before every call and reads samples through its own description
// only: every block is processed as the first, with the context's time running on from the host's
// own count.
TEST(Vst3Process, APluginThatRewritesItsProcessDataCannotMisleadTheHost)
{
    const struct {
        const char* classId;
        int bits;
    } cases[] = {{TNPK_UID_WIDEN_OUTPUT_TEXT, 32}, {TNPK_UID_NULL_BUFFERS_TEXT, 64}, {TNPK_UID_SCRIBBLE_TEXT, 32}};
    for (const auto& c : cases) {
        PluginLog log;
        auto plugin = open("tnpk-hostile", c.classId);
        ASSERT_TRUE(plugin);
        plugin->prepare(48000, 32);
        for (int block = 0; block < 3; ++block) {
            std::vector<double> left(32), right(32), mono(32);
            for (int i = 0; i < 32; ++i) {
                left[static_cast<size_t>(i)] = (i + 1 + block) / 64.0; // exact in 32 bits
                right[static_cast<size_t>(i)] = -(i + 2) / 128.0;
                mono[static_cast<size_t>(i)] = (i - 16) / 32.0;
            }
            // These effects pass their input through, so the output must equal the input whatever
            // they did to the process data.
            const std::vector<double> inLeft = left, inRight = right, inMono = mono;
            plugin->processStereo(left.data(), right.data(), 32);
            EXPECT_EQ(left, inLeft) << c.classId << " block " << block;
            EXPECT_EQ(right, inRight) << c.classId << " block " << block;
            plugin->processMono(mono.data(), 32);
            EXPECT_EQ(mono, inMono) << c.classId << " block " << block;
        }
        const std::vector<std::string> calls = log.matching("process ");
        // Three blocks, each processed once stereo and once mono, make six calls.
        ASSERT_EQ(calls.size(), 6u) << c.classId;
        for (std::size_t k = 0; k < calls.size(); ++k) {
            // Every call sees one input and one output bus and the prepared count and format, so
            // no rewrite from the previous call carried over.
            const std::string expected = "process n=32 bits=" + std::to_string(c.bits) + " mode=0 ins=1 outs=1 in0:";
            EXPECT_EQ(calls[k].rfind(expected, 0), 0u) << c.classId << ": " << calls[k];
            // The k-th call's position and continuous time are both 32 * k (0, 32, ..., 160),
            // counted by the host rather than read back from the context the plug-in changed.
            const std::string time = " rate=48000.0 tempo=120.0 sig=4/4 pos=" + std::to_string(32 * k) +
                                     " cont=" + std::to_string(32 * k);
            EXPECT_NE(calls[k].find(time), std::string::npos) << c.classId << ": " << calls[k];
        }
        // A new preparation starts the time again.
        plugin->prepare(48000, 32);
        std::vector<double> block(32, 0.5);
        // After the new preparation the position is 0 again and the pass-through still holds.
        plugin->processMono(block.data(), 32);
        EXPECT_NE(log.matching("process ").back().find(" pos=0 cont=0"), std::string::npos) << c.classId;
        EXPECT_EQ(block, std::vector<double>(32, 0.5)) << c.classId;
    }
}
