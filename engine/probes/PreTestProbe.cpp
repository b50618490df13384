#include "engine/probes/PreTestProbe.h"

#include "engine/Render.h"
#include "engine/RestingProcessor.h"
#include "engine/probes/DynamicsProbe.h"
#include "engine/probes/HarmonicsProbe.h"
#include "engine/probes/ProbeSupport.h"
#include "engine/probes/ToneMemory.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace tarnel {

namespace {

// The tones the survey plays, in this order (each below half the rate).
constexpr double preTestTones[] = {100.0, 1000.0, 8000.0};

double fundamentalGainDb(const HarmonicsResult& h, double levelDbfs)
{
    return amplitudeDb(std::fabs(h.fundamental)) - levelDbfs;
}

} // namespace

PreTestResult measurePreTest(Processor& processor, MeasurementConfig config, CancelCheck cancel)
{
    validateMeasurementConfig(config);
    PreTestResult result;
    const double fs = config.sampleRate;

    processor.prepare(fs, config.blockSize);
    const std::uint64_t latency = processor.latencySamples();
    checkLatencyLimit(latency, fs, "Latency exceeds probe limit");
    // Every tone below plays for the latency plus one second before its analysis window.
    config.settleSeconds = static_cast<double>(latency) / fs + 1.0;

    // The ten tones share what they learn of the device: a reverb builds up once for all of them, from its
    // response to an impulse captured right after the silence below, while the device is still at rest.
    ToneMemory memory;
    {
        const auto length = static_cast<std::uint64_t>((config.settleSeconds + 0.25) * fs);
        const auto tail = std::min(length, static_cast<std::uint64_t>(fs * 0.25));
        const std::vector<double> silence(length, 0.0);
        checkCancel(cancel);
        std::vector<double> output;
        // A processor that renders whole signals (through a hardware insert) cannot go on from one block to
        // the next: no response is captured for it.
        const bool blockByBlock = !renderWholeSignal(processor, silence, output, config, cancel);
        if (blockByBlock)
            output = renderBlocks(processor, silence, config, cancel);
        double energy = 0.0;
        for (std::uint64_t i = length - tail; i < length; ++i)
            energy += output[i] * output[i];
        const double rms = tail > 0 ? std::sqrt(energy / static_cast<double>(tail)) : 0.0;
        result.silentOutputDbfs = amplitudeDb(rms);
        // At rest: silent, to within the floor of rest, for its quiet run.
        const RestLimits limits = restLimits(config, latency);
        const std::uint64_t quiet = std::min<std::uint64_t>(length, limits.quietSamples);
        const bool atRest = std::all_of(output.end() - static_cast<std::ptrdiff_t>(quiet), output.end(),
                                        [&limits](double v) { return std::fabs(v) <= limits.floor; });
        if (atRest && blockByBlock) {
            // The bins the tones below sit on.
            std::vector<std::size_t> bins;
            for (double tone : preTestTones)
                if (tone < fs / 2.0)
                    bins.push_back(static_cast<std::size_t>(
                        std::llround(static_cast<double>(config.fftSize) * tone / fs)));
            captureToneResponse(processor, config, cancel, memory, latency,
                                static_cast<std::size_t>(fs * config.settleSeconds) + config.fftSize, config.fftSize,
                                bins);
        }
    }

    // Whether some tone was taken with its windows still changing.
    bool toneUnsettled = false;
    const auto measure = [&](double toneHz, double levelDbfs) {
        config.toneHz = toneHz;
        config.levelDbfs = levelDbfs;
        HarmonicsResult h = measureHarmonics(processor, config, cancel, memory);
        toneUnsettled = toneUnsettled || !h.settled;
        return h;
    };

    double smallestQuiet = std::numeric_limits<double>::infinity();
    double largestQuiet = -std::numeric_limits<double>::infinity();
    bool quietSilenced = false;
    HarmonicsResult reference;
    for (double tone : preTestTones) {
        if (tone >= fs / 2.0)
            continue;
        double gains[3] = {0.0, 0.0, 0.0};
        const double levels[3] = {-36.0, -18.0, -6.0};
        // A level whose tone comes back silent while a louder one passes is the device's answer (a gate or
        // expander closing below its threshold), not a failed measurement. Silent at the loudest level, the
        // device passes nothing to compare: that failure stands.
        bool silent[3] = {false, false, false};
        for (int i = 0; i < 3; ++i) {
            HarmonicsResult h;
            try {
                h = measure(tone, levels[i]);
            } catch (const std::runtime_error& e) {
                if (i == 2 || std::string(e.what()) != "No measurable fundamental")
                    throw;
                silent[i] = true;
            }
            if (processor.latencySamples() != latency)
                throw std::runtime_error("Latency changed during probe; repeat after stabilization");
            if (silent[i])
                continue;
            gains[i] = fundamentalGainDb(h, levels[i]);
            result.maxThd = std::max(result.maxThd, h.thd);
            if (tone == 1000.0 && levels[i] == -6.0)
                reference = std::move(h);
        }
        // A silenced level has no gain to plot or compare: its point is left out, and it differs from the
        // louder level that passes by far more than any threshold.
        if (silent[0] || silent[1]) {
            quietSilenced = true;
            result.levelDependent = true;
        }
        if (!silent[0])
            result.gainQuiet.emplace_back(tone, gains[0]);
        result.gainLoud.emplace_back(tone, gains[2]);
        if (!silent[0]) {
            smallestQuiet = std::min(smallestQuiet, gains[0]);
            largestQuiet = std::max(largestQuiet, gains[0]);
            result.compressionDb = std::max(result.compressionDb, gains[0] - gains[2]);
        }
        if ((!silent[0] && !silent[1] && std::fabs(gains[0] - gains[1]) > 1.0) ||
            (!silent[0] && std::fabs(gains[0] - gains[2]) > 1.0))
            result.levelDependent = true;
    }
    result.shapingRangeDb = largestQuiet >= smallestQuiet ? largestQuiet - smallestQuiet : 0.0;
    result.shapingObserved = result.shapingRangeDb > 1.0;
    result.harmonicsObserved = result.maxThd > 0.001;

    const HarmonicsResult repeat = measure(1000.0, -6.0);
    result.repeatLevelErrorDb =
        std::fabs(amplitudeDb(std::fabs(repeat.fundamental / reference.fundamental)));
    const double thdRepeat = std::max(repeat.thd, 1e-5);
    const double thdReference = std::max(reference.thd, 1e-5);
    result.repeatThdErrorDb = std::fabs(amplitudeDb(thdRepeat) - amplitudeDb(thdReference));
    result.repeatStable = result.repeatLevelErrorDb <= 0.2 && result.repeatThdErrorDb <= 3.0 &&
                          processor.latencySamples() == latency;

    config.levelDbfs = -6.0;
    // A gate or expander closed at the step test's quiet probe leaves it nothing to time.
    DynamicsResult step;
    bool stepSilent = false;
    // A device that played on from tone to tone plays on into the step test as well, what the tones still
    // play there worked out from its response: bringing it to rest would take as long as its tail. Only
    // where the response predicted every tone: the step test itself is not checked against it, so a tone it
    // missed would leave a wrong tail in the test.
    PlayedBefore tonesBefore;
    if (memory.state == ToneMemory::State::Known && memory.playsOn && memory.unpredicted == 0 &&
        memory.stoppedCloser == 0)
        tonesBefore = [&memory](std::size_t length) { return playedTonesStill(memory, memory.clock, length); };
    try {
        step = measureDynamicsAtTone(processor, config, 1000.0, cancel, false, StepReading::Figures, tonesBefore);
    } catch (const std::runtime_error& e) {
        if (std::string(e.what()) != dynamicsQuietProbeSilent)
            throw;
        // Silent at -42 dBFS while -6 dBFS passes: level-dependent gain, even where the gate opens below the
        // quietest harmonics level.
        stepSilent = true;
        quietSilenced = true;
        result.levelDependent = true;
    }
    // The gain rises back after the step down: judged from the first release point that is no transient
    // of the step (a crossover's ringing can lift the first window far above the baseline).
    if (!stepSilent && step.plateauDb < -1.0 && !step.release.empty()) {
        const double threshold = timedChangeThresholdDb(restingScatterDb(step.release));
        const std::size_t start = releaseStartIndex(step.release, step.plateauDb, threshold);
        result.dynamicRecovery = step.release[start].second < step.release.back().second - 0.5;
    }

    auto& notes = result.observations;
    if (result.silentOutputDbfs > -80.0)
        notes.emplace_back("Output with silent input above -80 dBFS RMS: noise/generator/tail may confound "
                           "harmonic estimates");
    if (!result.repeatStable)
        notes.emplace_back("Repeat check unstable: interpretation provisional");
    if (result.shapingObserved)
        notes.emplace_back("Frequency shaping observed (not proof of EQ type)");
    if (result.levelDependent)
        notes.emplace_back("Level-dependent gain observed");
    if (quietSilenced)
        notes.emplace_back("Quiet levels come back silent while louder ones pass: a gate or expander closes there");
    if (result.harmonicsObserved)
        notes.emplace_back("Harmonic components above -60 dBr observed");
    if (result.dynamicRecovery)
        notes.emplace_back("Dynamic recovery observed; compressor-like behaviour possible");
    if (toneUnsettled)
        notes.emplace_back("Some tones had not settled within the observation window (the output keeps changing): "
                           "the figures may differ from one measurement to the next");
    if (stepSilent)
        notes.emplace_back("Step test skipped: its -42 dBFS quiet probe comes back silent");
    else if (!step.settled)
        notes.emplace_back("Step test not settled within observation window");
    if (!result.shapingObserved && !result.levelDependent && !result.harmonicsObserved && !result.dynamicRecovery)
        notes.emplace_back("No tested property detected; flat/bypass/inactive/untested behaviour remains possible");
    notes.emplace_back("Current settings only; all measurement modes remain available");
    return result;
}

} // namespace tarnel
