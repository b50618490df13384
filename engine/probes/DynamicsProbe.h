#pragma once

#include "engine/MeasurementConfig.h"
#include "engine/Processor.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace tarnel {

struct StepMemory;

// Gain change of a processor after a step from the quiet level (-42 dBFS) to the set level and back,
// at one tone.
struct DynamicsResult {
    double toneHz = 0.0;         // tone used: the analysis window holds whole periods of it
    double windowMs = 0.0;       // analysis window length
    double baselineGainDb = 0.0; // quiet-level gain of the last full window before the device meets the step
    double plateauDb = 0.0;      // gain change of the last full window of the loud second
    bool settled = false;        // both curves came to rest
    std::vector<std::pair<double, double>> attack;     // (ms after the step up, dB re baseline)
    std::vector<std::pair<double, double>> release;    // (ms after the step down, dB re baseline)
    std::vector<std::pair<double, double>> levelCurve; // (input dBFS, output dBFS) when asked for
    // The output is the response of a linear device to the probe's tone (a delayed or filtered copy, an
    // echo or a loop): its gain is the same at every level, whatever the curves show of its delay or
    // build-up. A memory of under two seconds shows in the step test itself (linearStepResponse); read for
    // the page, a longer one is told by the test played once more, quieter (scaledResponseMatches).
    bool linear = false;
    // The share of the output's power that the tone carries over the last 0.1 s of the loud second
    // (whole windows): near 1 for a device that passes, filters, compresses or bends the tone; small
    // where the output is mostly something else (a pitch shifter, a modulator, its own noise).
    double toneShare = 1.0;
    // The gain change in dB re baseline read sample by sample: each output sample divided by the tone at
    // the input's amplitude, in the phase the device gives it at rest at the quiet level (the baseline's;
    // a gain that moves with the level, as a fast compressor's does within each period, shifts the phase
    // of a window's tone a little, and near a zero crossing that would read as a gain). Element i belongs
    // to the i-th sample after the step, i x sampleMs ms. NaN where the tone is too near a zero crossing
    // to be read (below readableToneShare of its peak) or the sample stands against it. Read for the page
    // only (StepReading).
    std::vector<double> attackBySample;
    std::vector<double> releaseBySample;
    double sampleMs = 0.0; // 1000 / sample rate
};

// The least part of its peak the tone must stand at in a sample for that sample's gain to be read.
inline constexpr double readableToneShare = 0.3;

// The least gain change (dB) between the loud second's end and the quiet baseline for which the page times
// a tone's attack and release; below it the gain is the same at both levels.
inline constexpr double timedPlateauDb = 0.3;

// The quiet level before and after the loud second.
inline constexpr double dynamicsQuietLevelDbfs = -42.0;

// The failure of a device that returns the quiet probe silent while the loud second comes through: a gate
// or expander that closes at the quiet level. A device silent throughout fails with "Probe fundamental
// below measurement floor".
inline constexpr const char* dynamicsQuietProbeSilent =
    "The -42 dBFS quiet probe comes back silent: a gate or expander closes there. Set its threshold below "
    "-42 dBFS (or give it a range that lets the probe through) to time attack and release.";

// Running quadrature sums of an output aligned on the latency, against the tone's cosine and sine:
// inPhase[i] and quadrature[i] hold the sums over the first i samples.
struct QuadratureSums {
    std::vector<double> inPhase;
    std::vector<double> quadrature;
    std::uint64_t window = 0; // analysis window in samples (whole periods of the tone)
    double sampleRate = 48000.0;
};

// Prefix sums over count samples of output from index offset on.
QuadratureSums quadratureSums(const std::vector<double>& output, std::uint64_t offset, std::uint64_t count,
                              double toneHz, double sampleRate, std::uint64_t window);
// The same with sines[i] = sin(i x 2 pi toneHz / sampleRate) for i below count given by the caller.
QuadratureSums quadratureSums(const std::vector<double>& output, std::uint64_t offset, std::uint64_t count,
                              double toneHz, double sampleRate, std::uint64_t window, const double* sines);
// The same with cosines[i] = cos(i x 2 pi toneHz / sampleRate) given as well (a test's several sums share them).
QuadratureSums quadratureSums(const std::vector<double>& output, std::uint64_t offset, std::uint64_t count,
                              double toneHz, double sampleRate, std::uint64_t window, const double* sines,
                              const double* cosines);

// Gain in dB (tone level out minus levelDbfs in) of the window that starts at start.
double windowGainDb(const QuadratureSums& sums, std::uint64_t start, double levelDbfs);

// Gain change relative to baselineGainDb of windows every 2 ms from start over span samples;
// x is the window centre in ms after start.
std::vector<std::pair<double, double>> gainChangeCurve(const QuadratureSums& sums, std::uint64_t start,
                                                       std::uint64_t span, double levelDbfs,
                                                       double baselineGainDb);

// The scatter of a gain-change curve at rest: the root mean square of the steps between neighbouring points
// over its second half, divided by sqrt(2) (the steps of independent values scatter sqrt(2) times as much).
// A slow drift adds little: a 5 dB release spread over that second half moves some 0.01 dB per 2 ms step.
double restingScatterDb(const std::vector<std::pair<double, double>>& curve);

// The least gain change in time that counts on a curve of the given resting scatter: 0.001 dB, and eight
// times the scatter.
double timedChangeThresholdDb(double scatterDb);

// Index of the first release point that is not a transient of the step down. A crossover's ringing or a
// filter's step response can lift the first windows after the step towards the baseline or beyond it,
// after which the curve moves back out to the gain change the device holds. A release only ever moves
// towards the baseline, so leading points are passed over while the next one stands further out on the
// plateau's side by more than thresholdDb. 0 for a curve that starts with its release.
std::size_t releaseStartIndex(const std::vector<std::pair<double, double>>& release, double plateauDb,
                              double thresholdDb);

// Whether the quadrature sums of the step test (count 4 seconds, quiet / loud / quiet / quiet at the
// amplitudes quiet and loud) are those of a linear, time-invariant device whose memory is shorter than
// the two seconds after the step up (see DynamicsResult::linear).
bool linearStepResponse(const QuadratureSums& sums, std::uint64_t second, double quiet, double loud);

// Whether the step test's quiet part shows a memory that may outlast what linearStepResponse allows for:
// the quiet tone's answer still moves a quarter of a second after the tone began (an echo, a loop), or
// the gain has not come back to the baseline two seconds after the step down (releaseEndDb).
// quietEnd: the sums' index where the quiet run before the step up ends.
bool longMemoryEvidence(const QuadratureSums& sums, std::uint64_t quietEnd, double releaseEndDb);

// Whether the answer to the step test played `scale` times as loud (scaled) is the answer to the step test
// (step) scaled by `scale`, window by window, to within 1 % of the largest window: the loud response
// is the quiet one scaled, however long the device remembers.
bool scaledResponseMatches(const QuadratureSums& step, const QuadratureSums& scaled, double scale);

// Whether the quadrature sums of a step test's answer (measured) are those its response predicts, the
// answer to the quiet tone throughout (quietPart) plus the answer to the step on top of it (stepPart):
// window by window, side by side over the whole test, to within half a percent of each part.
bool answersAsPredicted(const QuadratureSums& measured, const QuadratureSums& quietPart, const QuadratureSums& stepPart);

// The gain change in dB re baselineGainDb of count output samples from the sums' index start, each
// divided by inputAmplitude times the tone at unit amplitude in the phase the device answers with in the
// window at reference (see DynamicsResult::attackBySample). sines[i] = the tone's sin(i x 2 pi f / fs).
std::vector<double> gainChangeBySample(const std::vector<double>& output, std::uint64_t latency,
                                       const QuadratureSums& sums, std::uint64_t start, std::uint64_t count,
                                       std::uint64_t reference, double inputAmplitude, double baselineGainDb,
                                       double toneHz, const double* sines);

// What the step test reads beyond its curves and figures. For the Dynamics page: the gain sample by
// sample (attackBySample, releaseBySample), and a linear response told however long the device remembers,
// which plays the test once more where the device shows a memory longer than the test (see
// longMemoryEvidence). Otherwise both stay empty, and `linear` allows for a memory of under two seconds.
enum class StepReading { Figures, ForPage };

// The step test at 60, 250, 1000, 4000 and 12000 Hz, skipping tones above a quarter of the rate, read for
// the Dynamics page.
std::vector<DynamicsResult> measureDynamics(Processor& processor, MeasurementConfig config, CancelCheck cancel,
                                            bool withLevelCurve);

// The same, sharing what the tests learn of a device that remembers longer than a test (StepMemory): the
// page's memory is opened before the first test (an impulse, which shows whether the device keeps its
// tail). A test that shows a memory longer than itself is told linear where the device answers it as its
// response predicts, without a second play; a device that keeps its tail and answers so plays on from
// test to test instead of being brought to rest. A test the response does not predict is read as without
// the memory (a device that played on is then prepared, brought to rest and played the test again).
std::vector<DynamicsResult> measureDynamics(Processor& processor, MeasurementConfig config, CancelCheck cancel,
                                            bool withLevelCurve, StepMemory& memory);

// What a device still plays of the signals before a step test that follows them without a preparation, at
// the test's output samples [0, length): a linear device that keeps its tail across a preparation, whose
// earlier signals and response are known (see ToneMemory).
using PlayedBefore = std::function<std::vector<double>(std::size_t length)>;

// The step test at one tone. With `playedBefore` the device is not prepared (nor brought to rest) for it:
// the test follows what the device played before, and what that still plays is taken off its output, so
// the test reads the device's answer to the test alone.
DynamicsResult measureDynamicsAtTone(Processor& processor, MeasurementConfig config, double toneHz,
                                     CancelCheck cancel, bool withLevelCurve,
                                     StepReading reading = StepReading::Figures, const PlayedBefore& playedBefore = {});

// Output level over 31 input levels from -60 to 0 dBFS in 2 dB steps at config.toneHz,
// each step lasting the settle time (at least 0.2 s) plus a 100 ms measuring window.
std::vector<std::pair<double, double>> measureLevelCurve(Processor& processor, MeasurementConfig config,
                                                         CancelCheck cancel);

// The same after the page's step tests: a device that plays on (StepMemory) is not prepared for it, and
// what the tests still play is taken off each step's output.
std::vector<std::pair<double, double>> measureLevelCurve(Processor& processor, MeasurementConfig config,
                                                         CancelCheck cancel, StepMemory& memory);

} // namespace tarnel
