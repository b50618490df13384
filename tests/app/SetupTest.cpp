/*
 * Checks the label and text rows that describeSetup builds for one chain. A chain gets a row per
 * stage, numbered from 1 and named after its chain letter, and a row for each visible parameter of
 * a plug-in stage. Once a hardware stage is in the chain, an "Audio interface" row follows. The
 * last test calls hardwareStageStatus without the fixture, in English and German.
 */
#include "tests/app/AppTestSupport.h"

using namespace app_test;

namespace {

class Setup : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        app = makeApp();
    }
    // The application is destroyed before the base fixture's own teardown, the reverse of the
    // order in SetUp.
    void TearDown() override
    {
        app.reset();
        AppFixture::TearDown();
    }
    std::unique_ptr<TNPluginKelvane> app;
};

using Rows = tarnel::SetupTable;

} // namespace

TEST_F(Setup, AnEmptyChainHasNoRows) { EXPECT_TRUE(app->describeSetup(0).empty()); }

TEST_F(Setup, PluginStagesListIdentityWidthLatencyAndVisibleParameters)
{
    // The fourth argument mutes the stage, so its row ends in "(muted)".
    ASSERT_TRUE(app->loadPluginIntoChain(1, entryFor("tnpk-gain"), std::nullopt, true, -1));
    ASSERT_TRUE(app->loadPluginIntoChain(1, entryFor("tnpk-mono"), std::nullopt, false, -1));
    // Rows compare in order: each stage row is followed by its parameter rows, whose labels repeat
    // the stage label.
    const Rows expected = {
        {"Chain B 1", "TNPK Gain (Tarnel Test 1.2.3), 64-bit, latency 32 samples (muted)"},
        {"Chain B 1 Gain", "0.0000 dB"},
        {"Chain B 1 Level", "0.0000"}, // read-only, no units; the hidden parameter has no row
        {"Chain B 2", "TNPK Mono ( 1.2.3), 32-bit, latency 0 samples"}, // no vendor,
    };
    const Rows rows = app->describeSetup(1);
    EXPECT_EQ(rows, expected);
    // Loading into chain 1 (B) leaves chain 0 (A) without rows.
    EXPECT_TRUE(app->describeSetup(0).empty());
}

TEST_F(Setup, HardwareStagesAddTheAudioInterface)
{
    changeAudioConfig(*app, [](pk_io::AudioIoConfig& config) {
        config.apiName = "Pulse";
        config.outputDevice = "Null Output";
        config.inputDevice = "Monitor of Null Output";
        config.bufferFrames = 512;
    });
    auto stage = makeChainStage();
    stage->hardware = true;
    stage->name = "Outboard";
    // Read with the expected text below, send channel 0 alone gives "Out 1" and return channels 2
    // and 3 give "In 3/4", counted from 1.
    stage->route = {0, 1, 2, 2};
    stage->roundTripSamples = 6100;
    app->arrangeStage(0, std::move(stage));
    const Rows expected = {
        {"Chain A 1", "Hardware: Outboard, Out 1 -> In 3/4, round trip 6100 samples"},
        {"Audio interface", "Pulse: Null Output / Monitor of Null Output, buffer 512"},
    };
    EXPECT_EQ(app->describeSetup(0), expected);
}

TEST_F(Setup, AChainWithOnlyAMutedHardwareStageStillNamesTheInterface)
{
    changeAudioConfig(*app, [](pk_io::AudioIoConfig& config) { config.apiName = "ALSA"; });
    // A freshly added insert is named "Hardware 1", with sends Out 3/4 and return In 3, as the row
    // below shows.
    app->addHardwareInsert(1);
    muteStage(*app, 1, 0);
    const Rows rows = app->describeSetup(1);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].second, "Hardware: Hardware 1, Out 3/4 -> In 3, round trip 0 samples (muted)");
    EXPECT_EQ(rows[1].first, "Audio interface");
    EXPECT_EQ(rows[1].second, "Fake: Fake Interface / Fake Interface, buffer 256"); // resolved when added
}

// No fixture here, so the text table is loaded first. The German lines depend on it.
TEST(HardwareStageStatus, TextsInEnglishAndGerman)
{
    tarnel::addUiTextsToHash(); // as the application does at start
    ChainStage stage;
    stage.hardware = true;
    EXPECT_EQ(hardwareStageStatus(stage, 48000, tarnel::Language::English),
              "Not measured yet: send a click through the hardware first.");
    EXPECT_EQ(hardwareStageStatus(stage, 48000, tarnel::Language::German),
              "Noch nicht gemessen: zuerst einen Klick durch die Hardware schicken.");
    stage.latencyMeasured = true;
    stage.roundTripSamples = 480;
    // Measured at 48000 Hz: 480 / 48000 s = 10.0 ms. German writes it with a decimal comma.
    stage.measuredRate = 48000;
    stage.returnLevelDb = -0.5;
    EXPECT_EQ(hardwareStageStatus(stage, 48000, tarnel::Language::English),
              "Round trip 480 samples (10.0 ms) · return level -0.5 dB");
    EXPECT_EQ(hardwareStageStatus(stage, 48000, tarnel::Language::German),
              "Umlauf 480 Samples (10,0 ms) · Rückpegel -0,5 dB");
    stage.returnLevelDb = 1.26;
    // 6100 / 48000 s = 127.08 ms, shown as 127.1. A gain of 1.26 dB rounds to +1.3, with its sign
    // written.
    stage.roundTripSamples = 6100;
    EXPECT_EQ(hardwareStageStatus(stage, 48000, tarnel::Language::English),
              "Round trip 6100 samples (127.1 ms) · return level +1.3 dB");
    // The current rate of 44100 no longer matches the measured 48000, so the numbers give way to a
    // request to measure again.
    EXPECT_EQ(hardwareStageStatus(stage, 44100, tarnel::Language::English),
              "Sample rate changed: detect the latency again.");
    EXPECT_EQ(hardwareStageStatus(stage, 44100, tarnel::Language::German), "Samplerate geändert: Latenz erneut ermitteln.");
}
