#pragma once

#include "engine/MeasurementConfig.h"
#include "engine/Processor.h"

#include <cstdint>
#include <vector>

namespace tarnel {

// Many plug-ins keep their delay lines and reverb tails across a re-preparation. A capture
// that starts right after one would then carry the tail of the capture before it. Bringing a
// device to rest runs silence through it, block by block, until its output has died away.
struct RestLimits {
    // Largest output magnitude that counts as silence.
    double floor = 0.0;
    // The output must stay at or below the floor for this many samples in a row.
    std::uint64_t quietSamples = 0;
    // Never more silence than this; reaching it leaves the device not at rest.
    std::uint64_t capSamples = 0;
};

struct RestOutcome {
    bool atRest = true;
    // Samples of silence run through the device (through its longest-running stage in a chain with
    // a hardware insert).
    std::uint64_t silentSamples = 0;
};

// The limits for a device with this latency, measured with this configuration.
//
// Floor: 120 dB below the test level. The probes' own floors sit there (the impulse page's
// envelope, energy decay and waterfall stop at -120 dB; the impulse repeat check fails at 0.1 %
// RMS, and a residue 120 dB down held over a whole one-second capture at 48 kHz comes to a fifth of
// that against a bare impulse), so a capture at the test level is not changed visibly by less.
// Quiet run: the latency plus half a second. Output can be exactly zero for a while and sound
// again later (a reverb's pre-delay, the gap between a delay's echoes), so one quiet block is not
// enough; half a second covers the pre-delay of reverbs and the gaps between the echoes of a delay
// synced to a quarter note at the 120 beats per minute that the host announces. It costs half a
// second of silence per preparation for a device that resets (about 0.5 ms on the built-in reverb).
// Cap: the length of the longest capture the configuration asks for, the reverb capture (settle
// time plus reverbSeconds): a tail that outlasts it would not have died away within a capture
// either.
RestLimits restLimits(const MeasurementConfig& config, std::uint64_t latency);

// Runs silence through the prepared processor until its output has stayed at or below the floor
// for the quiet run, or the cap is reached. Blocks are the prepared block size. Mono processors run
// through processMono, stereo ones through processStereo with both outputs judged. Hardware
// inserts are not run (silence through them costs real time, and their tail dies away while the
// previous recording ends with its own silent tail): in a chain that holds one, every other active
// stage is run to rest on its own. Throws "Measurement cancelled" when cancel returns true before
// a block, and "Non-finite plugin output" for a NaN or infinite sample.
RestOutcome runToRest(Processor& processor, double sampleRate, std::uint64_t blockSize, const RestLimits& limits,
                      const CancelCheck& cancel);

// Prepares the processor, runs it to rest and prepares it again, so that it starts the next capture
// both freshly prepared (its transport at zero, its own reset done) and at rest. A processor that
// resets on preparation renders exactly as after a single preparation.
RestOutcome prepareAtRest(Processor& processor, double sampleRate, std::uint64_t blockSize,
                          const MeasurementConfig& config, const CancelCheck& cancel);

// A processor seen by the probes of one page: every preparation brings the device underneath to
// rest (prepareAtRest); everything else passes straight through. Remembers whether any preparation
// reached the cap.
class RestingProcessor : public Processor {
public:
    RestingProcessor(Processor& device, const MeasurementConfig& config, CancelCheck cancel);

    std::uint64_t latencySamples() override;
    void prepare(double sampleRate, std::uint64_t blockSize) override;
    void processMono(double* block, std::uint64_t n) override;
    std::int32_t channelCount() override;
    void processStereo(double* left, double* right, std::uint64_t n) override;
    bool renderMono(const std::vector<double>& input, std::vector<double>& output, const MeasurementConfig& config,
                    CancelCheck cancel) override;
    bool renderStereo(const std::vector<double>& inputLeft, const std::vector<double>& inputRight,
                      std::vector<double>& outputLeft, std::vector<double>& outputRight,
                      const MeasurementConfig& config, CancelCheck cancel) override;

    // True when some preparation ran into the cap before the device came to rest.
    bool restMissed() const { return missed_; }
    // The longest silence run by a preparation that ran into the cap, in seconds.
    double missedSeconds() const { return missedSeconds_; }

private:
    Processor& device_;
    MeasurementConfig config_;
    CancelCheck cancel_;
    bool missed_ = false;
    double missedSeconds_ = 0.0;
};

} // namespace tarnel
