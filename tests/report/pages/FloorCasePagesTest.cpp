#include "engine/Chain.h"
#include "engine/probes/AliasingProbe.h"
#include "engine/probes/DynamicsProbe.h"
#include "engine/probes/HarmonicsProbe.h"
#include "fixtures/Fixture.h"
#include "report/NoteRendering.h"
#include "report/PageBuilder.h"
#include "report/StereoPage.h"

#include "tests/engine/probes/FloorCaseDevices.h"
#include "tests/engine/probes/LongMemoryDevices.h"
#include "tests/support/PageNotes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace {

using tarnel::MeasurementConfig;
using tarnel::Page;
using tarnel::PageKind;

const std::string staticNote = "No level-dependent gain change over time at {0}: the gain follows the level at once "
                               "(see the static curve), so attack and release are not timed.";
const std::string unchangedNote = "No level-dependent gain change at {0}: the gain at {1} dBFS is that at -42 dBFS "
                                  "(within 0.3 dB), so attack and release are not timed.";
const std::string copyNote = "The output at {0} is a delayed or filtered copy of the input (a linear response): the "
                             "curves show its delay or build-up, not a gain change.";
const std::string allTones = "60 Hz, 250 Hz, 1 kHz, 4 kHz, 12 kHz";

const tarnel::Note* findNote(const Page& page, const std::string& pattern)
{
    for (const tarnel::Note& n : page.notes)
        if (n.pattern == pattern)
            return &n;
    return nullptr;
}

// A feedback delay fully wet whose loop dulls each repeat through a one-pole low-pass at 100 Hz, as a tape
// delay's does. At 60 Hz the loop's L = 0.737 - 0.438 j (|L| = 0.858): a repeat keeps 0.60 of the one
// before, so two seconds after the tone begins the echoes still build up by some 5 % of its level, and
// the steady gain, 1 / |1 - 0.7 L| (every 0.35 or 0.5 s holds whole periods of 60 Hz), is +4.835 dB.
std::unique_ptr<probe_test::FeedbackDelayDevice> lowPassedDelay(std::size_t delaySamples)
{
    auto delay = std::make_unique<probe_test::FeedbackDelayDevice>(delaySamples, 0.7);
    delay->loopPole = std::exp(-2.0 * std::numbers::pi * 100.0 / 48000.0);
    return delay;
}

} // namespace

TEST(FloorCasePagesTest, AToneAtAQuarterOfTheRateCrossesZeroExactly)
{
    // The quantiser rounds down to steps of q = 2^-7. The 12 kHz tone at 48 kHz is sin(i pi / 2): 0, A, 0,
    // -A. Quantised: 0, floor(A / q) q, 0, -ceil(A / q) q, a period whose 12 kHz component has the
    // amplitude (floor(A / q) + ceil(A / q)) q / 2 (the rest is DC and the Nyquist frequency). At -42 dBFS
    // A / q = 1.017: 1.5 q; at -18 dBFS A / q = 16.11: 16.5 q. The gain falls by
    // 20 log10(16.5 / 1.5) - 24 = -3.172 dB from the quiet to the loud level, at once: a static gain,
    // steady in every window, so nothing to time and nothing unsettled. A zero computed a rounding below
    // 0 comes out as -q, a quarter of a period from the tone's peaks, and moves the window's amplitude
    // from window to window.
    const double q = std::ldexp(1.0, -7);
    probe_test::FloorQuantiser quantiser(q);
    MeasurementConfig config;
    config.levelDbfs = -18.0;

    const tarnel::DynamicsResult r = tarnel::measureDynamicsAtTone(quantiser, config, 12000.0, {}, false);
    const double plateau = 20.0 * std::log10(16.5 / 1.5) - 24.0;
    EXPECT_NEAR(r.baselineGainDb, 20.0 * std::log10(1.5 * q) + 42.0, 1e-9);
    EXPECT_NEAR(r.plateauDb, plateau, 1e-9);
    EXPECT_TRUE(r.settled);
    for (const auto& p : r.attack)
        ASSERT_NEAR(p.second, plateau, 1e-9) << p.first;
    for (const auto& p : r.release)
        ASSERT_NEAR(p.second, 0.0, 1e-9) << p.first;

    const Page page = tarnel::measurePage(PageKind::Dynamics, quantiser, config, {});
    EXPECT_FALSE(page.provisional);
    ASSERT_EQ(page.notes[0].children.size(), 5u);
    EXPECT_EQ(page.notes[0].children[4].args, (std::vector<std::string>{"12 kHz", "-", "-"}));
    const tarnel::Note* still = findNote(page, staticNote);
    ASSERT_NE(still, nullptr);
    EXPECT_NE(still->args[0].find("12 kHz"), std::string::npos) << still->args[0];

    // The Harmonics page at 12 kHz: bin 8192 of 32768, the same period of four samples. Nothing but DC and
    // the Nyquist frequency beside the tone, neither of them a reported bin: THD+N 0.
    config.toneHz = 12000.0;
    const tarnel::HarmonicsResult h = tarnel::measureHarmonics(quantiser, config, {});
    EXPECT_TRUE(h.settled);
    EXPECT_NEAR(h.fundamental, 16.5 * q, 1e-12);
    EXPECT_LT(h.thdN, 1e-12);
}

TEST(FloorCasePagesTest, WhereNoGainChangesWithTheLevelThePageSaysSo)
{
    // The compressor's threshold at 0 dB lies above every level the probe plays: it passes everything
    // unchanged. A delay of 0.9 s (no feedback, dry off) and an echo every 0.45 s falling by 12 dB (0.25)
    // per repeat are linear: the output is a delayed copy, its gain the same at every level, however the
    // curves jump when the step arrives late or echoes pile up. None of them has an attack or a release.
    struct Case {
        const char* name;
        std::function<std::unique_ptr<tarnel::Processor>()> make;
        bool curvesMove; // the curves show the delay
    };
    const Case cases[] = {
        {"compressor below its threshold",
         [] {
             auto c = std::make_unique<tarnel::Fixture>(tarnel::FixtureKind::Compressor);
             c->thresholdDb = 0.0;
             return c;
         },
         false},
        {"0.9 s delay", [] { return std::make_unique<probe_test::FeedbackDelayDevice>(43200, 0.0); }, true},
        {"0.45 s echo", [] { return std::make_unique<probe_test::FeedbackDelayDevice>(21600, 0.25); }, true},
        // Taps at 0.9 and 1.3 s, in phase at every tone (0.4 s holds whole periods of each). The quiet
        // second's end holds one tap, the loud second's end two: the plateau reads 20 log10(1 + q / l)
        // = +0.53 dB (q / l = 10^(-24/20)), reached 0.9 s after the step, and two seconds after the step
        // down the output still holds both taps of the quiet tone, +6.02 dB over the one-tap baseline. Read
        // as a gain, that was an attack of 900 ms and a release that never ends.
        {"taps at 0.9 and 1.3 s", [] { return std::make_unique<probe_test::TwoTapDelay>(43200, 62400); }, true},
        // Their echoes outlast the step test. Judged from the step test alone, the echoes of the loud second
        // that arrive after its end are no linear response: at 60 Hz the 0.35 s delay's curves read as an
        // unsettled gain change, the 0.5 s delay's build-up as a gain change of +0.38 dB with an attack of
        // 512 ms (and its echo at 2 s sets 250 Hz apart too). Played once more, 24 dB quieter, each answers
        // with its first answer scaled by -24 dB.
        {"0.35 s delay, low-passed feedback 0.7", [] { return lowPassedDelay(16800); }, true},
        {"0.5 s delay, low-passed feedback 0.7", [] { return lowPassedDelay(24000); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeasurementConfig config;
        config.levelDbfs = -18.0;
        std::unique_ptr<tarnel::Processor> device = c.make();
        const Page page = tarnel::measurePage(PageKind::Dynamics, *device, config, {});
        EXPECT_FALSE(page.provisional);
        ASSERT_EQ(page.notes[0].children.size(), 5u);
        for (const tarnel::Note& child : page.notes[0].children) {
            EXPECT_EQ(child.args[1], "-") << child.args[0];
            EXPECT_EQ(child.args[2], "-") << child.args[0];
        }
        const tarnel::Note* unchanged = findNote(page, unchangedNote);
        ASSERT_NE(unchanged, nullptr);
        EXPECT_EQ(unchanged->args, (std::vector<std::string>{allTones, "-18.0"}));
        const tarnel::Note* copy = findNote(page, copyNote);
        EXPECT_EQ(copy != nullptr, c.curvesMove);
        if (copy) {
            EXPECT_EQ(copy->args, std::vector<std::string>{allTones});
        }
        EXPECT_EQ(findNote(page, staticNote), nullptr);
        for (const tarnel::Note& n : page.notes)
            EXPECT_EQ(tarnel::localizeNote(n, tarnel::Language::German).find("No level"), std::string::npos);
    }

    {
        // In stereo, 0.35 s on the left and 0.5 s on the right, as a ping-pong delay's two taps: the joined
        // page names every tone, 60 Hz among them, as without gain change and times none.
        std::unique_ptr<probe_test::FeedbackDelayDevice> stereo = lowPassedDelay(16800);
        stereo->channels = 2;
        stereo->delayRight = 24000;
        MeasurementConfig config;
        config.levelDbfs = -18.0;
        const Page page = tarnel::measureStereoPage(PageKind::Dynamics, *stereo, config, {}, "Stereo.");
        ASSERT_EQ(page.notes[0].pattern, "Stereo.");
        const tarnel::Note* times = findNote(page, "Attack / release (90 %):");
        ASSERT_NE(times, nullptr);
        ASSERT_EQ(times->children.size(), 5u);
        for (const tarnel::Note& child : times->children) {
            EXPECT_EQ(child.args[1], "-") << child.args[0];
            EXPECT_EQ(child.args[2], "-") << child.args[0];
        }
        const tarnel::Note* unchanged = findNote(page, unchangedNote);
        ASSERT_NE(unchanged, nullptr);
        EXPECT_EQ(unchanged->args, (std::vector<std::string>{allTones, "-18.0"}));
        EXPECT_FALSE(page.provisional);
        // Each channel on its own: the right one's notes do not survive the join.
        const tarnel::DynamicsResult right =
            tarnel::measureDynamicsAtTone(*lowPassedDelay(24000), config, 60.0, {}, false, tarnel::StepReading::ForPage);
        EXPECT_TRUE(right.linear);
    }
    {
        // The low-passed delay is the device worked out above: its steady gain at 60 Hz after 20 s (the
        // echoes down to 0.60^57 of the tone) is the closed formula's.
        std::unique_ptr<probe_test::FeedbackDelayDevice> delay = lowPassedDelay(16800);
        delay->prepare(48000.0, 256);
        std::vector<double> tone(20 * 48000);
        for (std::size_t i = 0; i < tone.size(); ++i)
            tone[i] = std::sin(2.0 * std::numbers::pi * 60.0 * static_cast<double>(i) / 48000.0);
        delay->processMono(tone.data(), tone.size());
        double in = 0.0, quadrature = 0.0; // over the last 800 samples: one period
        for (std::size_t i = tone.size() - 800; i < tone.size(); ++i) {
            const double phase = 2.0 * std::numbers::pi * 60.0 * static_cast<double>(i) / 48000.0;
            in += tone[i] * std::sin(phase);
            quadrature += tone[i] * std::cos(phase);
        }
        EXPECT_NEAR(20.0 * std::log10(2.0 * std::hypot(in, quadrature) / 800.0), 4.835, 0.001);
    }
    {
        probe_test::TwoTapDelay taps(43200, 62400);
        const tarnel::DynamicsResult t = tarnel::measureDynamicsAtTone(taps, MeasurementConfig{}, 60.0, {}, false);
        EXPECT_TRUE(t.linear);
        EXPECT_NEAR(t.plateauDb, 20.0 * std::log10(1.0 + std::pow(10.0, -24.0 / 20.0)), 1e-6);
        EXPECT_NEAR(t.release.back().second, 20.0 * std::log10(2.0), 1e-6);
    }

    // The delay's curves at 1 kHz: the loud tone arrives 900 ms after the step up, so the gain reads
    // -24 dB (the quiet tone at the loud level) until then and 0 after; the release mirrors it at +24 dB.
    probe_test::FeedbackDelayDevice delay(43200, 0.0);
    const tarnel::DynamicsResult r = tarnel::measureDynamicsAtTone(delay, MeasurementConfig{}, 1000.0, {}, false);
    EXPECT_TRUE(r.linear);
    for (const auto& p : r.attack) {
        if (p.first < 899.0) {
            ASSERT_NEAR(p.second, -24.0, 1e-6) << p.first;
        }
        if (p.first > 901.0) {
            ASSERT_NEAR(p.second, 0.0, 1e-6) << p.first;
        }
    }
    for (const auto& p : r.release) {
        if (p.first < 899.0) {
            ASSERT_NEAR(p.second, 24.0, 1e-6) << p.first;
        }
        if (p.first > 901.0) {
            ASSERT_NEAR(p.second, 0.0, 1e-6) << p.first;
        }
    }
}

TEST(FloorCasePagesTest, AGainThatChangesWithTheLevelIsNoLinearResponse)
{
    // The built-in compressor at -6 dBFS (threshold -18 dB, 4:1) takes 9 dB off the loud tone, the
    // saturator bends it at once; a quantiser a few steps deep does the same by its steps. None of them
    // answers as a linear device would, at any tone.
    tarnel::Fixture compressor(tarnel::FixtureKind::Compressor);
    tarnel::Fixture saturator(tarnel::FixtureKind::Saturator);
    probe_test::FloorQuantiser quantiser(std::ldexp(1.0, -8));
    MeasurementConfig config;
    config.levelDbfs = -6.0;
    for (tarnel::Processor* device : {static_cast<tarnel::Processor*>(&compressor),
                                      static_cast<tarnel::Processor*>(&saturator),
                                      static_cast<tarnel::Processor*>(&quantiser)}) {
        for (const tarnel::DynamicsResult& r : tarnel::measureDynamics(*device, config, {}, false))
            EXPECT_FALSE(r.linear) << r.toneHz;
    }
    const Page page = tarnel::measurePage(PageKind::Dynamics, compressor, config, {});
    EXPECT_EQ(findNote(page, unchangedNote), nullptr);
    EXPECT_EQ(findNote(page, copyNote), nullptr);

    // Compressors that remember longer than the step test are played the test once more, quieter, and a
    // gain that changes with the level still tells them apart: one whose release of 1.5 s has not come back
    // two seconds after the step down, and one behind the low-passed feedback delay, whose quiet answer
    // still builds up. Both have their attack timed at every tone, 60 Hz included (the slow release has not
    // come back within the two seconds: no release time).
    tarnel::Fixture slow(tarnel::FixtureKind::Compressor);
    slow.releaseS = 1.5;
    std::unique_ptr<probe_test::FeedbackDelayDevice> delay = lowPassedDelay(16800);
    tarnel::Fixture behindDelay(tarnel::FixtureKind::Compressor);
    tarnel::Chain echoed;
    echoed.addStage(delay.get(), "delay", false);
    echoed.addStage(&behindDelay, "compressor", false);
    for (tarnel::Processor* device : {static_cast<tarnel::Processor*>(&slow), static_cast<tarnel::Processor*>(&echoed)}) {
        const Page timed = tarnel::measurePage(PageKind::Dynamics, *device, config, {});
        ASSERT_EQ(timed.notes[0].children.size(), 5u);
        for (const tarnel::Note& child : timed.notes[0].children)
            EXPECT_NE(child.args[1], "-") << child.args[0];
        EXPECT_EQ(findNote(timed, unchangedNote), nullptr);
        EXPECT_EQ(findNote(timed, copyNote), nullptr);
    }
}

TEST(FloorCasePagesTest, AnOutputAtAnotherFrequencyIsSaidToBeOne)
{
    // The output is a sine at 1.75 x 997.559 Hz = 1745.728 Hz, bin 1191.75 of 32768: off the bins, its
    // strongest bin is 1192 (a quarter bin away), 1192 x 48000 / 32768 = 1746.09375 Hz. At the tone's
    // bin 681, 510.75 bins away, only its leakage is left, some 60 dB and more below; that leakage turns
    // with the shifted sine's phase, a quarter period more at every step of 32768 samples, so THD+N (a
    // ratio to that bin) moves from window to window and is not settled.
    MeasurementConfig config;
    probe_test::ShiftedToneDevice shifter(681.0 * 48000.0 / 32768.0, 1.75);
    const tarnel::HarmonicsResult h = tarnel::measureHarmonics(shifter, config, {});
    EXPECT_FALSE(h.settled);

    const Page page = tarnel::measurePage(PageKind::Harmonics, shifter, config, {});
    const tarnel::Note* moved = findNote(page, "The output's strongest component lies at {0} Hz, {1} dB above the tone "
                                               "at {2} Hz: the output is not mainly the tone (a pitch shifter, a "
                                               "modulator, or a filter that removes it), so THD and THD+N describe no "
                                               "distortion.");
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->args[0], "1746.1");
    EXPECT_GT(std::stod(moved->args[1]), 40.0) << moved->args[1];
    EXPECT_EQ(moved->args[2], "997.559");

    // On the Dynamics page the device plays its 1745.7 Hz sine whatever tone comes in: at none of the five
    // probe tones does the output hold the tone itself, only the leakage of that sine into the detector's
    // window. Nothing of it is timed or called a gain change.
    MeasurementConfig dynamics;
    for (const tarnel::DynamicsResult& r : tarnel::measureDynamics(shifter, dynamics, {}, false))
        EXPECT_LT(r.toneShare, 0.5) << r.toneHz;
    const Page moving = tarnel::measurePage(PageKind::Dynamics, shifter, dynamics, {});
    for (const tarnel::Note& child : moving.notes[0].children) {
        EXPECT_EQ(child.args[1], "-") << child.args[0];
        EXPECT_EQ(child.args[2], "-") << child.args[0];
    }
    const tarnel::Note* other =
        findNote(moving, "At {0} the tone carries less than half of the output's power at the step level: the device "
                         "changes the frequency or adds much of its own (a pitch shifter, a modulator, noise), and the "
                         "curves follow only what is left at the tone, so attack and release are not timed.");
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->args, std::vector<std::string>{allTones});
    EXPECT_EQ(findNote(moving, unchangedNote), nullptr);
    EXPECT_EQ(findNote(moving, staticNote), nullptr);

    // On the Aliasing page every level is relative to the tone's bin, which moves from window to window:
    // its spread is not reported as aliasing.
    EXPECT_FALSE(tarnel::measureAliasing(shifter, MeasurementConfig{}, {}).toneSettled);

    // A saturated tone keeps its fundamental the strongest: no such note, on either page.
    tarnel::Fixture saturator(tarnel::FixtureKind::Saturator);
    config.levelDbfs = 0.0;
    for (const tarnel::Note& n : tarnel::measurePage(PageKind::Harmonics, saturator, config, {}).notes)
        EXPECT_EQ(n.pattern.find("strongest component"), std::string::npos);
    for (const tarnel::DynamicsResult& r : tarnel::measureDynamics(saturator, config, {}, false))
        EXPECT_GT(r.toneShare, 0.9) << r.toneHz;
}

TEST(FloorCasePagesTest, TheAliasingTotalSumsTheOrdersItNames)
{
    // Harmonics of orders 25 (-60 dB), 31 (-66 dB) and 61 (-60 dB) of the 997.559 Hz tone (bin 681) at
    // 48 kHz, and nothing else. All three fold: 25 x 681 = 17025 to bin 32768 - 17025 = 15743, 31 x 681
    // = 21111 to 11657, 61 x 681 = 41541 to 41541 - 32768 = 8773, none of them a multiple of 681. The
    // total names orders 2 to 60: 10 log10(1e-6 + 2.5e-7) = -59.03 dB; order 61 stands in the spectrum
    // at -60 dB but is not in it (with it the sum would be 10 log10(2.25e-6) = -56.48 dB).
    MeasurementConfig config;
    probe_test::ChebyshevHarmonics device(tarnel::dbToGain(config.levelDbfs), {{25, 1e-3}, {31, 5e-4}, {61, 1e-3}});
    const tarnel::AliasingResult r = tarnel::measureAliasing(device, config, {});
    EXPECT_NEAR(r.aliasTotalDb, 10.0 * std::log10(1.25e-6), 0.01);
    EXPECT_EQ(r.worstAliasOrder, 25);
    EXPECT_NEAR(r.worstAliasDb, -60.0, 0.01);
    const double bin = 48000.0 / 32768.0;
    bool order61Shown = false;
    for (const auto& p : r.toneSpectrum)
        if (std::fabs(p.first - 8773.0 * bin) < 1e-6)
            order61Shown = std::fabs(p.second + 60.0) < 0.01;
    EXPECT_TRUE(order61Shown);

    const Page page = tarnel::measurePage(PageKind::Aliasing, device, config, {});
    const std::vector<std::string> notes = kelvane_test::englishNotes(page);
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes[0], "Aliasing -59.0 dB re fundamental (the mirrored harmonics of orders 2 to 60 at 998 Hz, "
                        "summed); strongest: 25\xC3\x97 at 23061 Hz, -60.0 dB.");
}
