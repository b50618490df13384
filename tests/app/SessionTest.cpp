/*
 * Checks the application's session file end to end. Each test seeds session.txt with seedSession,
 * builds the application with makeApp, and reads back values or chain stages. Destroying the
 * application writes the session again, so sessionText after a reset shows the writer's output.
 * The tests cover defaults, clamping, exact round trips, hardware and plug-in stages, renumbering,
 * line ends, value sanitising, legacy files, and carrying stored chains over while a measurement
 * job runs.
 */
#include "tests/app/AppTestSupport.h"

#include "app/AppState.h"

#include <filesystem>
#include <functional>

using namespace app_test;

namespace {

// The exact text a first run writes: one key per line, a tab between key and value, in this fixed
// key order. The empty audio values keep the tab.
const char* const kDefaultSession = "version\t2\n"
                                    "level\t-18\n"
                                    "tone\t1000\n"
                                    "lang\tsys\n"
                                    "theme\tTarnel\n"
                                    "lines\t1\n"
                                    "mode\t1\n"
                                    "diff\t1\n"
                                    "match\t1\n"
                                    "phase\t0\n"
                                    "decayview\t0\n"
                                    "static\t0\n"
                                    "tips\t1\n"
                                    "page\tFrequency\n"
                                    "reference\t0\n"
                                    "audio.driver\t\n"
                                    "audio.output\t\n"
                                    "audio.input\t\n"
                                    "audio.rate\t0\n"
                                    "audio.buffer\t256\n";

class Session : public AppFixture {};

} // namespace

TEST_F(Session, AFirstRunWritesTheDefaultSession)
{
    // Creating and at once destroying the application is enough to write the default file.
    makeApp().reset();
    EXPECT_EQ(sessionText(), kDefaultSession);
}

TEST_F(Session, WithoutAPerUserFolderNothingIsReadOrWritten)
{
    AppOptions o = options();
    // With no per-user folder, appDataFilePath yields an empty path. The seeded file is neither
    // read (the level stays at the default -18) nor overwritten.
    o.appDataFolder = std::string();
    seedSession("version\t2\nlevel\t-30\n");
    {
        TNPluginKelvane app(o);
        EXPECT_EQ(app.appDataFilePath("session.txt"), "");
        EXPECT_EQ(app.inputLevel(), -18);
    }
    EXPECT_EQ(sessionText(), "version\t2\nlevel\t-30\n");
}

TEST_F(Session, SeededValuesAreClampedOrFallBackToTheirDefaults)
{
    struct Case {
        const char* line;
        std::function<void(const TNPluginKelvane&)> check;
    };
    // Each case seeds only a version line and one setting. The ranges traced here: level is
    // clamped to -60..0, tone to 20..20000, lines to 0.5..2, mode to its three values with
    // fractions cut (1.9 gives AAndB). Themes match only by exact case, so mint falls back to
    // index 0. A non-numeric flag such as diff no keeps its default, while any nonzero number such
    // as phase 2 turns a flag on. audio.rate is cut to an integer and clamped to 8000..384000,
    // except that zero or below gives 0. audio.buffer is clamped to 16..8192 with a default of
    // 256.
    const std::vector<Case> cases = {
        {"level\t-80", [](auto& a) { EXPECT_EQ(a.inputLevel(), -60); }},
        {"level\tloud", [](auto& a) { EXPECT_EQ(a.inputLevel(), -18); }},
        {"level\t3", [](auto& a) { EXPECT_EQ(a.inputLevel(), 0); }},
        {"level\t-24.5", [](auto& a) { EXPECT_EQ(a.inputLevel(), -24.5); }},
        {"level\tnan", [](auto& a) { EXPECT_EQ(a.inputLevel(), -18); }},
        {"tone\t5", [](auto& a) { EXPECT_EQ(a.testFrequency(), 20); }},
        {"tone\t30000", [](auto& a) { EXPECT_EQ(a.testFrequency(), 20000); }},
        {"tone\t440Hz", [](auto& a) { EXPECT_EQ(a.testFrequency(), 440); }},
        {"lang\tde", [](auto& a) { EXPECT_EQ(a.state().languageSetting, "de"); EXPECT_EQ(a.state().language, tarnel::Language::German); }},
        {"lang\tklingon", [](auto& a) { EXPECT_EQ(a.state().language, tarnel::Language::English); }},
        {"theme\tMint", [](auto& a) { EXPECT_EQ(a.state().themeIndex, 3); }},
        {"theme\tmint", [](auto& a) { EXPECT_EQ(a.state().themeIndex, 0); }},
        {"lines\t3", [](auto& a) { EXPECT_EQ(a.state().lineWidthFactor, 2); }},
        {"lines\t0.1", [](auto& a) { EXPECT_EQ(a.state().lineWidthFactor, 0.5); }},
        {"lines\t0.75", [](auto& a) { EXPECT_EQ(a.state().lineWidthFactor, 0.75); }},
        {"mode\t7", [](auto& a) { EXPECT_EQ(a.state().viewMode, CompareMode::AAndReference); }},
        {"mode\t-1", [](auto& a) { EXPECT_EQ(a.state().viewMode, CompareMode::AOnly); }},
        {"mode\t1.9", [](auto& a) { EXPECT_EQ(a.state().viewMode, CompareMode::AAndB); }},
        {"diff\t0", [](auto& a) { EXPECT_FALSE(a.state().showDifference); }},
        {"diff\tno", [](auto& a) { EXPECT_TRUE(a.state().showDifference); }},
        {"match\t0", [](auto& a) { EXPECT_FALSE(a.state().matchLevel); }},
        {"phase\t2", [](auto& a) { EXPECT_TRUE(a.state().showPhase); }},
        {"decayview\t5", [](auto& a) { EXPECT_EQ(a.state().impulseView, ImpulseView::Spectrogram); }},
        {"static\t1", [](auto& a) { EXPECT_TRUE(a.state().showStaticCurve); }},
        {"tips\t0", [](auto& a) { EXPECT_FALSE(a.state().tooltipsOn); }},
        {"page\tReverb", [](auto& a) { EXPECT_EQ(a.state().pageKind, tarnel::PageKind::Reverb); }},
        {"page\tPre-Test", [](auto& a) { EXPECT_EQ(a.state().pageKind, tarnel::PageKind::Frequency); }},
        {"page\tNoise", [](auto& a) { EXPECT_EQ(a.state().pageKind, tarnel::PageKind::Frequency); }},
        {"reference\t0.5", [](auto& a) { EXPECT_EQ(a.state().selectedReference, 0u); }},
        {"reference\t3", [](auto& a) { EXPECT_EQ(a.state().selectedReference, 3u); }},
        {"reference\t-2", [](auto& a) { EXPECT_EQ(a.state().selectedReference, 0u); }},
        {"audio.driver\tPulse", [](auto& a) { EXPECT_EQ(a.state().audioConfig.apiName, "Pulse"); }},
        {"audio.output\tOut Dev", [](auto& a) { EXPECT_EQ(a.state().audioConfig.outputDevice, "Out Dev"); }},
        {"audio.input\tIn Dev", [](auto& a) { EXPECT_EQ(a.state().audioConfig.inputDevice, "In Dev"); }},
        {"audio.rate\t44100.7", [](auto& a) { EXPECT_EQ(a.state().audioConfig.sampleRate, 44100u); }},
        {"audio.rate\t-5", [](auto& a) { EXPECT_EQ(a.state().audioConfig.sampleRate, 0u); }},
        {"audio.rate\t1000", [](auto& a) { EXPECT_EQ(a.state().audioConfig.sampleRate, 8000u); }},
        {"audio.rate\t500000", [](auto& a) { EXPECT_EQ(a.state().audioConfig.sampleRate, 384000u); }},
        {"audio.buffer\t10", [](auto& a) { EXPECT_EQ(a.state().audioConfig.bufferFrames, 16u); }},
        {"audio.buffer\t9000", [](auto& a) { EXPECT_EQ(a.state().audioConfig.bufferFrames, 8192u); }},
        {"audio.buffer\t512.9", [](auto& a) { EXPECT_EQ(a.state().audioConfig.bufferFrames, 512u); }},
        {"audio.buffer\tbig", [](auto& a) { EXPECT_EQ(a.state().audioConfig.bufferFrames, 256u); }},
    };
    // A new application per case, so no setting leaks from one case into the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        seedSession(std::string("version\t2\n") + c.line + "\n");
        auto app = makeApp();
        c.check(*app);
    }
}

TEST_F(Session, EverySettingSurvivesAWriteAndARead)
{
    // Every setting differs from its default and the hardware stages use every field. Equality of
    // the whole text requires the writer to emit keys in exactly this order and format.
    const std::string text = "version\t2\n"
                             "level\t-24.5\n"
                             "tone\t440\n"
                             "lang\tfr\n"
                             "theme\tEmber\n"
                             "lines\t1.6\n"
                             "mode\t2\n"
                             "diff\t0\n"
                             "match\t0\n"
                             "phase\t1\n"
                             "decayview\t2\n"
                             "static\t1\n"
                             "tips\t0\n"
                             "page\tAliasing\n"
                             "reference\t4\n"
                             "audio.driver\tALSA\n"
                             "audio.output\thw:1\n"
                             "audio.input\thw:2\n"
                             "audio.rate\t96000\n"
                             "audio.buffer\t1024\n"
                             "chainA.0.muted\t1\n"
                             "chainA.0.hardware\tOutboard EQ\n"
                             "chainA.0.send\t4,1\n"
                             "chainA.0.return\t6,2\n"
                             "chainA.0.roundtrip\t6100,48000,1,-0.5\n"
                             "chainB.0.muted\t0\n"
                             "chainB.0.hardware\tHardware 2\n"
                             "chainB.0.send\t2,2\n"
                             "chainB.0.return\t2,1\n"
                             "chainB.0.roundtrip\t0,0,0,0\n";
    seedSession(text);
    makeApp().reset();
    EXPECT_EQ(sessionText(), text);
}

TEST_F(Session, HardwareStageFieldsAreReadWhereTheyParse)
{
    seedSession("version\t2\n"
                "chainA.0.hardware\tOne\nchainA.0.send\t4\nchainA.0.return\tx\nchainA.0.roundtrip\t480,48000\n"
                "chainA.1.hardware\tTwo\nchainA.1.send\t6,7\nchainA.1.return\t5,3\nchainA.1.roundtrip\t480,44100,2\n"
                "chainA.2.hardware\tThree\nchainA.2.muted\ttrue\nchainA.2.send\t0,1\nchainA.2.return\t1,2\n");
    // Each field of a hardware stage is parsed on its own: a field that fails to parse keeps its
    // default while the stage itself is kept.
    auto app = makeApp();
    const auto& a = app->chainStages(0);
    ASSERT_EQ(a.size(), 3u);
    // One: a send without a count keeps the defaults, as does an unreadable return and a short round trip.
    EXPECT_EQ(a[0]->route.firstSend, 0u);
    EXPECT_EQ(a[0]->route.sendCount, 2u);
    EXPECT_EQ(a[0]->route.firstReturn, 0u);
    EXPECT_EQ(a[0]->route.returnCount, 1u);
    EXPECT_FALSE(a[0]->latencyMeasured);
    EXPECT_EQ(a[0]->roundTripSamples, 0u);
    // Two: a send count other than 1 means two, a return count other than 2 means one; no level means 0.
    EXPECT_EQ(a[1]->route.firstSend, 6u);
    EXPECT_EQ(a[1]->route.sendCount, 2u);
    EXPECT_EQ(a[1]->route.firstReturn, 5u);
    EXPECT_EQ(a[1]->route.returnCount, 1u);
    EXPECT_TRUE(a[1]->latencyMeasured);
    EXPECT_EQ(a[1]->roundTripSamples, 480u);
    EXPECT_EQ(a[1]->measuredRate, 44100u);
    EXPECT_EQ(a[1]->returnLevelDb, 0.0);
    // Three: muted only for exactly "1".
    EXPECT_FALSE(a[2]->muted);
    EXPECT_EQ(a[2]->route.sendCount, 1u);
    EXPECT_EQ(a[2]->route.returnCount, 2u);
    EXPECT_TRUE(a[2]->hardware);
    EXPECT_EQ(a[2]->name, "Three");
}

// A hand-edited file with a stage number missing (or numbers that do not start at 0) keeps every
// stage that is there, in the order of the numbers, and writes them back numbered from 0.
TEST_F(Session, AGapInTheStageNumbersKeepsEveryLaterStage)
{
    // Stages are numbered 1, 3 and 12 in chain A and 5 in chain B. chainA.x has no numeric index
    // and is ignored. The kept stages are ordered by number and written back numbered from 0, 1
    // and 2.
    seedSession("version\t2\n"
                "chainA.1.hardware\tFirst\n"
                "chainA.3.module\t" + bundle("tnpk-gain") + "\n"
                "chainA.12.hardware\tLast\n"
                "chainA.x.hardware\tNot a stage\n"
                "chainB.5.muted\t1\nchainB.5.module\t" + bundle("tnpk-mono") + "\n");
    auto app = makeApp();
    ASSERT_EQ(app->chainStages(0).size(), 3u);
    EXPECT_EQ(app->chainStages(0)[0]->name, "First");
    EXPECT_EQ(app->chainStages(0)[1]->entry.name, "TNPK Gain");
    EXPECT_EQ(app->chainStages(0)[2]->name, "Last");
    ASSERT_EQ(app->chainStages(1).size(), 1u);
    EXPECT_EQ(app->chainStages(1)[0]->entry.name, "TNPK Mono");
    EXPECT_TRUE(app->chainStages(1)[0]->muted);
    EXPECT_EQ(app->state().status.pattern, ""); // a normal start shows no status
    app.reset();
    const std::string text = sessionText();
    EXPECT_NE(text.find("chainA.0.hardware\tFirst\n"), std::string::npos) << text;
    EXPECT_NE(text.find("chainA.1.module\t" + bundle("tnpk-gain") + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("chainA.2.hardware\tLast\n"), std::string::npos) << text;
    EXPECT_NE(text.find("chainB.0.muted\t1\nchainB.0.module\t" + bundle("tnpk-mono") + "\n"), std::string::npos)
        << text;
}

// Line ends of CR alone (an old editor's) read like LF and CR LF: every setting and stage is kept.
TEST_F(Session, LinesEndedByCarriageReturnsAloneAreRead)
{
    // The same content with three line-end styles. Each must read in full, and none may cause the
    // file to be judged unreadable and kept aside.
    for (const std::string end : {"\r", "\r\n", "\n"}) {
        SCOPED_TRACE(end == "\r" ? "CR" : end == "\n" ? "LF" : "CR LF");
        seedSession("version\t2" + end + "level\t-31" + end + "theme\tMint" + end + "chainA.0.hardware\tBox" + end +
                    "chainA.0.send\t4,1" + end + "chainB.0.module\t" + bundle("tnpk-mono") + end);
        auto app = makeApp();
        EXPECT_EQ(app->inputLevel(), -31);
        EXPECT_EQ(app->state().themeIndex, 3);
        ASSERT_EQ(app->chainStages(0).size(), 1u);
        EXPECT_EQ(app->chainStages(0)[0]->name, "Box");
        EXPECT_EQ(app->chainStages(0)[0]->route.firstSend, 4u);
        EXPECT_EQ(app->chainStages(0)[0]->route.sendCount, 1u);
        ASSERT_EQ(app->chainStages(1).size(), 1u);
        EXPECT_FALSE(std::filesystem::exists(file("session.txt.unreadable")));
    }
}

TEST_F(Session, PluginStagesReopenWithTheirStateAndMuteFlag)
{
    {
        auto app = makeApp();
        ASSERT_TRUE(app->loadPluginIntoChain(0, entryFor("tnpk-gain"), std::nullopt, false, -1));
        ASSERT_TRUE(app->loadPluginIntoChain(1, entryFor("tnpk-mono"), std::nullopt, true, -1));
        // Sets gain to 0.75 and then runs one block, so the processor has taken the value before
        // the session captures the plug-in state.
        app->stagePlugin(0, 0)->setParameter(TNPK_PARAM_GAIN, 0.75);
        std::vector<double> block(256, 0.0);
        app->stagePlugin(0, 0)->prepare(48000, 256);
        app->stagePlugin(0, 0)->processMono(block.data(), block.size()); // the value reaches the processor
    }
    const std::string text = sessionText();
    // Stage keys are written as muted, module, class, state in that order. Chain A's stage is
    // unmuted, and chain B's was loaded with the muted argument set to true.
    EXPECT_NE(text.find("chainA.0.muted\t0\nchainA.0.module\t" + bundle("tnpk-gain") + "\nchainA.0.class\t" +
                        TNPK_UID_GAIN_TEXT + "\nchainA.0.state\t"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("chainB.0.muted\t1\nchainB.0.module\t" + bundle("tnpk-mono")), std::string::npos) << text;

    auto app = makeApp();
    ASSERT_EQ(app->chainStages(0).size(), 1u);
    ASSERT_EQ(app->chainStages(1).size(), 1u);
    EXPECT_TRUE(app->chainStages(1)[0]->muted);
    EXPECT_FALSE(app->state().autoPreTestPending); // a restored plug-in is not a fresh load
    EXPECT_NEAR(gainOf(*app->stagePlugin(0, 0)), 0.75, 1e-9);
}

TEST_F(Session, AStateThatDoesNotDecodeReopensThePluginWithItsDefaults)
{
    // abc has an odd length and 54CE is upper case, so decodeHex rejects both. The plug-in still
    // loads, with its default gain of 0.5.
    for (const char* state : {"abc", "54CE"}) {
        SCOPED_TRACE(state);
        seedSession("version\t2\nchainA.0.module\t" + bundle("tnpk-gain") + "\nchainA.0.state\t" + state + "\n");
        auto app = makeApp();
        ASSERT_EQ(app->chainStages(0).size(), 1u);
        EXPECT_NEAR(gainOf(*app->stagePlugin(0, 0)), 0.5, 1e-9);
    }
}

TEST_F(Session, TheLegacyFormStandsForTheFirstStageOfChainA)
{
    std::string state;
    {
        auto app = makeApp();
        ASSERT_TRUE(app->loadPluginIntoChain(0, entryFor("tnpk-gain"), std::nullopt, false, -1));
        app->stagePlugin(0, 0)->setParameter(TNPK_PARAM_GAIN, 0.25);
        std::vector<double> block(64, 0.0);
        app->stagePlugin(0, 0)->prepare(48000, 64);
        app->stagePlugin(0, 0)->processMono(block.data(), block.size());
    }
    const std::string written = sessionText();
    const std::size_t at = written.find("chainA.0.state\t");
    ASSERT_NE(at, std::string::npos);
    // 15 is the length of chainA.0.state plus its tab. The substring is the hex state up to the
    // line end.
    state = written.substr(at + 15, written.find('\n', at) - at - 15);

    // The legacy form has no version line and uses bare module, class and state keys. They are
    // read as stage 0 of chain A with the state applied, and level still reads as usual.
    seedSession("level\t-30\nmodule\t" + bundle("tnpk-gain") + "\nclass\t" + TNPK_UID_GAIN_TEXT + "\nstate\t" + state +
                "\n");
    auto app = makeApp();
    EXPECT_EQ(app->inputLevel(), -30);
    ASSERT_EQ(app->chainStages(0).size(), 1u);
    EXPECT_NEAR(gainOf(*app->stagePlugin(0, 0)), 0.25, 1e-9);
}

TEST_F(Session, ValuesWithLineBreaksOrTabsCannotInjectKeys)
{
    seedSession("version\t2\naudio.driver\tPulse\n");
    {
        auto app = makeApp();
        app->addHardwareInsert(0);
        // A stage name, an output device and a language setting, each holding a tab or a line
        // break, are the injection attempts.
        app->applyTextEntry(TextEntryKind::StageName, 0, "Evil\nlevel\t0"); // the name typed into its row
        changeAudioConfig(*app, [](pk_io::AudioIoConfig& config) { config.outputDevice = "Out\r\ntone\t20"; });
        app->arrangeLanguageSetting("de\tx");
    }
    const std::string text = sessionText();
    EXPECT_NE(text.find("chainA.0.hardware\tEvil level 0\n"), std::string::npos) << text;
    // The CR and the LF each become one space, hence the two spaces before tone.
    EXPECT_NE(text.find("audio.output\tOut  tone 20\n"), std::string::npos) << text;
    auto app = makeApp();
    // The injected level and tone lines never became keys, so both stay at their defaults of -18
    // and 1000.
    EXPECT_EQ(app->inputLevel(), -18);
    EXPECT_EQ(app->testFrequency(), 1000);
    ASSERT_EQ(app->chainStages(0).size(), 1u);
    EXPECT_EQ(app->chainStages(0)[0]->name, "Evil level 0");
}

TEST_F(Session, WhileAMeasurementRunsTheStoredChainsAreCarriedOver)
{
    seedSession("version\t2\n"
                "chainA.0.muted\t0\nchainA.0.hardware\tBox\nchainA.0.send\t2,2\nchainA.0.return\t2,1\n"
                "chainA.0.roundtrip\t100,48000,1,-1\n"
                "chainB.0.muted\t1\nchainB.0.module\t/gone/Missing.vst3\nchainB.0.class\tABC\nchainB.0.state\t00ff\n");
    auto app = makeApp();
    ASSERT_EQ(app->chainStages(0).size(), 1u);
    // While the idle job runs, writeSession still takes the new level. The stored chains are
    // written back exactly as seeded, including a chain B module path that cannot be loaded.
    startIdleJob(*app, false);
    app->param(TNPluginKelvane::kInputLevel)->set(-12);
    app->writeSession();
    const std::string text = sessionText();
    EXPECT_NE(text.find("level\t-12\n"), std::string::npos);
    EXPECT_NE(text.find("chainA.0.muted\t0\nchainA.0.hardware\tBox\nchainA.0.send\t2,2\nchainA.0.return\t2,1\n"
                        "chainA.0.roundtrip\t100,48000,1,-1\n"
                        "chainB.0.muted\t1\nchainB.0.module\t/gone/Missing.vst3\nchainB.0.class\tABC\n"
                        "chainB.0.state\t00ff\n"),
              std::string::npos)
        << text;
}

TEST_F(Session, ALegacyFileIsCarriedOverInTheCurrentForm)
{
    seedSession("module\t/x/Old.vst3\nclass\tC1\nstate\t0a\n");
    auto app = makeApp();
    // A legacy file written again during a measurement gains the version line and moves to the
    // chainA.0 keys, with its values unchanged.
    startIdleJob(*app, false);
    app->writeSession();
    const std::string text = sessionText();
    EXPECT_EQ(text.substr(0, 10), "version\t2\n");
    EXPECT_NE(text.find("chainA.0.module\t/x/Old.vst3\nchainA.0.class\tC1\nchainA.0.state\t0a\n"), std::string::npos)
        << text;
}
