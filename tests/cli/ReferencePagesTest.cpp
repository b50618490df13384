// The reference command on the Impulse, Reverb and Aliasing pages of every built-in processor.

#include "tests/support/RunProcess.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using kelvane_test::ProcessResult;
using kelvane_test::runCli;
using kelvane_test::splitLines;

ProcessResult reference(const std::string& page, const std::string& fixture)
{
    return runCli({"reference", "--page", page, "--fixture", fixture});
}

std::vector<std::string> plotLines(const std::string& csv)
{
    std::vector<std::string> result;
    for (const std::string& line : splitLines(csv))
        if (line.rfind("# Plot: ", 0) == 0)
            result.push_back(line);
    return result;
}

// Distinct series names of one plot in the data table, in order of appearance.
std::vector<std::string> seriesOf(const std::string& csv, const std::string& plot)
{
    std::vector<std::string> names;
    for (const std::string& line : splitLines(csv)) {
        if (line.rfind(plot + ",", 0) != 0)
            continue;
        const std::size_t start = plot.size() + 1;
        const std::string name = line.substr(start, line.find(',', start) - start);
        if (names.empty() || names.back() != name)
            names.push_back(name);
    }
    return names;
}

const char* const fixtures[] = {"unity", "lowpass", "saturator", "compressor", "reverb"};

} // namespace

TEST(ReferencePagesTest, ImpulsePageOfEveryFixture)
{
    const std::vector<std::string> plots = {
        "# Plot: Waveform | x: Time / ms | y: Amplitude (normalized to input)",
        "# Plot: Envelope | x: Time / ms | y: Level / dB re peak",
        "# Plot: Waterfall | x: Frequency / Hz | y: Level / dB | log-x | waterfall"};
    for (const char* fixture : fixtures) {
        SCOPED_TRACE(fixture);
        const ProcessResult r = reference("impulse", fixture);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // Only the saturator's normalised response depends on the level.
        const bool provisional = std::string(fixture) == "saturator";
        EXPECT_EQ(splitLines(r.out)[0],
                  std::string("# Page: Impulse | Impulse response") + (provisional ? " | PROVISIONAL" : ""));
        EXPECT_EQ(plotLines(r.out), plots);
        EXPECT_EQ(seriesOf(r.out, "Waveform"), std::vector<std::string>{"Impulse"});
        EXPECT_EQ(seriesOf(r.out, "Envelope"), (std::vector<std::string>{"Envelope", "Energy decay (Schroeder)"}));
        EXPECT_EQ(seriesOf(r.out, "Waterfall").size(), 48u);
        const std::vector<std::string> notes = splitLines(r.err);
        ASSERT_GE(notes.size(), 7u);
        EXPECT_EQ(notes[0].rfind("Zero = input impulse + reported latency (0 samples). Peak offset from zero: ", 0), 0u);
        EXPECT_EQ(notes[3], provisional ? "PROVISIONAL: unstable or level-dependent response; not a general linear "
                                          "transfer function."
                                        : "Repeat/level checks passed; this does not prove general LTI behaviour.");
        EXPECT_EQ(notes.back(), "Oscillation must be inspected; energy alone is not proof of ringing.");
    }

    // Unity exactly.
    const ProcessResult unity = reference("impulse", "unity");
    const std::vector<std::string> expected = {
        "Zero = input impulse + reported latency (0 samples). Peak offset from zero: 0.000 ms.",
        "No pre-ringing above -60 dB. Post-ringing: 0.00 ms after the peak (down to -60 dB).",
        "Repeat error 0.0000 %; 12 dB level-check error 0.0000 %.",
        "Repeat/level checks passed; this does not prove general LTI behaviour.",
        // The shortest span: the response falls 60 dB at once, and the note does not pass 5 ms off as that time.
        "Waterfall: 48 slices over 5.0 ms (raised to the shortest span; the response takes 0.0 ms from zero to fall "
        "60 dB below its peak); each slice is the spectrum from its start time on, in dB re the first slice.",
        "Pre/post means before/after the compensated origin, not before physical input.",
        "Oscillation must be inspected; energy alone is not proof of ringing."};
    EXPECT_EQ(splitLines(unity.err), expected);
    EXPECT_NE(unity.out.find("\nWaveform,Impulse,0,1\n"), std::string::npos);

    // The reverb rings for most of the second after its 20 ms pre-delay; its capture grows until the tail
    // has died away, and the waterfall's span is limited to 400 ms of that ringing.
    const ProcessResult reverb = reference("impulse", "reverb");
    EXPECT_NE(reverb.err.find("Waterfall: 48 slices over 400.0 ms (limited; the response takes "),
              std::string::npos);
    EXPECT_EQ(reverb.err.find("Tail remains at capture end"), std::string::npos);
}

TEST(ReferencePagesTest, ReverbPageOfEveryFixture)
{
    const std::vector<std::string> plots = {"# Plot: Energy decay (Schroeder) | x: Time / ms | y: Level / dB",
                                            "# Plot: Reverb time per octave | x: Frequency / Hz | y: Time / s | log-x"};
    const std::string first = "Impulse at -18.0 dBFS, 6 s capture, octave filters, Schroeder backward integration (ISO "
                              "3382 method). RT60 from T30 (-5 to -35 dB), EDT from 0 to -10 dB.";
    for (const char* fixture : fixtures) {
        SCOPED_TRACE(fixture);
        const ProcessResult r = reference("reverb", fixture);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(splitLines(r.out)[0], "# Page: Reverb | Reverb");
        EXPECT_EQ(plotLines(r.out), plots);
        const std::vector<std::string> notes = splitLines(r.err);
        ASSERT_GE(notes.size(), 3u);
        EXPECT_EQ(notes[0], first);
        if (std::string(fixture) == "reverb") {
            // Designed for 1.2 s, with a 20 ms pre-delay line.
            EXPECT_EQ(notes[1].rfind("1 kHz: RT60 1.", 0), 0u) << notes[1];
            EXPECT_NE(notes[1].find("| pre-delay 20.0 ms"), std::string::npos) << notes[1];
            EXPECT_EQ(notes[2].rfind("Broadband: RT60 1.", 0), 0u) << notes[2];
            EXPECT_EQ(seriesOf(r.out, "Energy decay (Schroeder)"),
                      (std::vector<std::string>{"125 Hz", "500 Hz", "2 kHz", "8 kHz"}));
            EXPECT_EQ(seriesOf(r.out, "Reverb time per octave"), (std::vector<std::string>{"RT60 (T30)", "EDT"}));
        } else {
            // Nothing rings longer than the octave filters themselves.
            EXPECT_EQ(notes[1].rfind("No reverb tail: the decay is not longer than the ringing of the analysis "
                                     "filters (",
                                     0),
                      0u)
                << notes[1];
            EXPECT_EQ(notes[2], "Pre-delay 0.0 ms.");
            EXPECT_TRUE(seriesOf(r.out, "Energy decay (Schroeder)").empty());
        }
    }
}

TEST(ReferencePagesTest, AliasingPageOfEveryFixture)
{
    const std::vector<std::string> plots = {
        "# Plot: Sweep spectrogram | x: Input frequency / Hz | y: Output frequency / Hz",
        "# Plot: Spectrum at test frequency | x: Frequency / Hz | y: Level / dB re fundamental | log-x"};
    for (const char* fixture : fixtures) {
        SCOPED_TRACE(fixture);
        const ProcessResult r = reference("aliasing", fixture);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(splitLines(r.out)[0], "# Page: Aliasing | Aliasing");
        EXPECT_EQ(plotLines(r.out), plots);
        // The spectrogram is not part of the CSV; the tone spectrum is, from bin 14 (20.5 Hz) up.
        EXPECT_TRUE(seriesOf(r.out, "Sweep spectrogram").empty());
        EXPECT_EQ(seriesOf(r.out, "Spectrum at test frequency"), std::vector<std::string>{"Output spectrum"});
        const std::vector<std::string> notes = splitLines(r.err);
        // The reverb and the low-pass sound on once their input stops (the one-pole low-pass for less than its
        // first 10 ms): the page says that their tail is no aliasing.
        const bool soundsOn = std::string(fixture) == "reverb" || std::string(fixture) == "lowpass";
        ASSERT_EQ(notes.size(), soundsOn ? 4u : 3u);
        EXPECT_EQ(notes[1], "Cyan to yellow: fundamental and harmonics. Red: mirror frequencies, harmonics above 24000 "
                            "Hz (Nyquist) folded back into the audio band. They are inharmonic.");
        if (soundsOn) {
            EXPECT_EQ(notes[2].rfind("The device still sounds ", 0), 0u) << notes[2];
        }
        EXPECT_EQ(notes.back(), "Sweep 4 s, 20 Hz to 24000 Hz at -18.0 dBFS; tone 998 Hz. Measured at the current sample "
                                "rate.");
    }
    EXPECT_EQ(splitLines(reference("aliasing", "unity").err)[0], "No mirrored components above -140 dB at 998 Hz.");

    // Driven hard, the saturator's odd harmonics fold back: the fifth of 4999.5 Hz lands at 23002 Hz.
    const ProcessResult hot = runCli({"reference", "--page", "aliasing", "--fixture", "saturator", "--level", "-6", "--frequency",
                                      "5000"});
    ASSERT_EQ(hot.exitCode, 0) << hot.err;
    const std::string first = splitLines(hot.err)[0];
    EXPECT_EQ(first.rfind("Aliasing -", 0), 0u) << first;
    EXPECT_NE(first.find("(the mirrored harmonics of orders 2 to 60 at 5000 Hz, summed); strongest: 5\xC3\x97 at "
                         "23002 Hz, "),
              std::string::npos)
        << first;
}
