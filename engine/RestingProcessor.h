#pragma once

#include "engine/ChannelTap.h"
#include "engine/MeasurementConfig.h"
#include "engine/Processor.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace tarnel {

// Many plug-ins keep their delay lines and reverb tails across a re-preparation. A capture
// that starts right after one would then carry the tail of the capture before it. Bringing a
// device to rest runs silence through it, block by block, until its output no longer changes.
// At rest means unchanging, not silent: a constant output (a DC offset, a quantiser's idle level)
// is at rest at once.
struct RestLimits {
    // Largest spread (largest minus smallest sample, on every output channel) of the output over
    // the quiet run that counts as unchanging: every sample then lies within this of any level in
    // between, the level the device idles at included.
    double floor = 0.0;
    // The output must stay within the floor for this many samples in a row.
    std::uint64_t quietSamples = 0;
    // Never more silence than this; reaching it leaves the device not at rest.
    std::uint64_t capSamples = 0;
    // For a device known to reset on prepare: rest is shown as soon as this many samples in a row from
    // the start stay within the floor (at most quietSamples). 0: no such knowledge, the quiet run
    // decides. Once the output changes, the quiet run decides too.
    std::uint64_t evidenceSamples = 0;
};

struct RestOutcome {
    bool atRest = true;
    // Samples of silence run through the device (through its longest-running stage in a chain with
    // a hardware insert).
    std::uint64_t silentSamples = 0;
    // Whether the output changed by more than the floor at some point of the silence: the device
    // still had something to play.
    bool heardSound = false;
};

// Follows an output as it passes, sample by sample: how many of the latest samples had a silent input
// and an output that stayed within the floor of a constant on every channel.
class QuietRun {
public:
    explicit QuietRun(double floor = 0.0) : floor_(floor) {}

    // Takes one sample of each of `channels` outputs (1 or 2) whose inputs were all silent. Returns
    // false when it ended the quiet run (the output moved away by more than the floor); the run then
    // starts again at this sample.
    bool takeQuiet(const double* outputs, int channels);
    // A sample whose input was not silent ends the run.
    void interrupt();

    std::uint64_t samples() const { return samples_; }
    // Counts the run as at least this long (a device just brought to rest).
    void assume(std::uint64_t samples) { samples_ = std::max(samples_, samples); }

private:
    double floor_;
    std::uint64_t samples_ = 0;
    // Whether low_ and high_ hold the run's range (a run only assumed has none yet).
    bool open_ = false;
    double low_[2] = {0.0, 0.0};
    double high_[2] = {0.0, 0.0};
};

// What the preparations of one page learned about its device, shared by all its captures (and by
// the channel pages and the crosstalk of a stereo page, which play one after the other).
struct RestMemory {
    // A preparation right after a capture that ended while the test signal played and the output was
    // still changing found the device unchanging from its first silent sample on through its first quiet
    // block: the device resets when prepared. Later preparations stop at the first quiet block; any
    // change heard voids this.
    bool resetsOnPrepare = false;
    // What passed through since the last preparation: the quiet run at its end, on how many output
    // channels it was judged, whether the output was still changing in the last block, and whether
    // anything was played at all.
    QuietRun trail;
    int trailChannels = 0;
    bool sounding = false;
    bool playedSincePrepare = false;
    // Whether the input was not silent in that last block.
    bool soundAtEnd = false;
    // Whether the last silence run heard the device still sounding.
    bool heardAtLastRest = false;
    // Whether any preparation has run silence through the device yet.
    bool restedBefore = false;
};

// The limits for a device with this latency, measured with this configuration.
//
// Floor: 120 dB below the test level, as the largest spread of the output over the quiet run. The
// probes' own floors sit there (the impulse page's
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

// Runs silence through the prepared processor until its output has stayed within the floor of a
// constant for the quiet run, or the cap is reached. Blocks are the prepared block size. Mono processors run
// through processMono, stereo ones through processStereo with both outputs judged. Hardware
// inserts are not run (silence through them costs real time, and their tail dies away while the
// previous recording ends with its own silent tail): in a chain that holds one, every other active
// stage is run to rest on its own. Throws "Measurement cancelled" when cancel returns true before
// a block, and "Non-finite plugin output" for a NaN or infinite sample.
RestOutcome runToRest(Processor& processor, double sampleRate, std::uint64_t blockSize, const RestLimits& limits,
                      const CancelCheck& cancel);

// Prepares the processor, runs it to rest and prepares it again, so that it starts the next capture
// both freshly prepared (its transport at zero, its own reset done) and at rest. A processor that
// resets on preparation renders exactly as after a single preparation. A reported latency above
// the probes' ten-second limit runs no silence at all: the device is prepared once, and the probes
// refuse that latency with their own text right after.
RestOutcome prepareAtRest(Processor& processor, double sampleRate, std::uint64_t blockSize,
                          const MeasurementConfig& config, const CancelCheck& cancel);

// A processor seen by the probes of one page: every preparation brings the device underneath to
// rest; everything else passes straight through. Rest costs only what the device needs: no silence
// when the capture before ended at rest (its input silent and its output unchanging for the quiet
// run on every output) or nothing has been played since the last preparation at rest (except right
// after a rest that still heard a tail: one more quiet run then takes what is left of it further
// below the floor), and only the first quiet block when that block does not change and nothing speaks
// against rest: the device is known to reset on prepare (RestMemory), the capture before ended still
// changing, or nothing is known of the device yet. After a capture that ended quiet for less than the
// quiet run (perhaps between two echoes) the quiet run decides. A device that keeps its tail pays for
// the tail it has plus one quiet run. Remembers
// whether any preparation reached the cap.
class RestingProcessor : public Processor {
public:
    // `memory`: what other captures of the page learned about the device; a fresh one when empty.
    RestingProcessor(Processor& device, const MeasurementConfig& config, CancelCheck cancel,
                     std::shared_ptr<RestMemory> memory = {});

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

    // The device it brings to rest.
    Processor& device() const { return device_; }
    // True when some preparation ran into the cap before the device came to rest.
    bool restMissed() const { return missed_; }
    // The longest silence run by a preparation that ran into the cap, in seconds.
    double missedSeconds() const { return missedSeconds_; }
    // Samples of silence run by the preparations so far.
    std::uint64_t silentSamples() const { return silentSamples_; }
    // Whether the last preparation left the device at rest (false where it ran into the cap).
    bool lastRestReached() const { return lastAtRest_; }

private:
    // Follows what passed through: outputs of n samples whose inputs were silent from quietFrom on.
    void follow(std::size_t quietFrom, const double* const* outputs, int channels, std::size_t n);

    Processor& device_;
    MeasurementConfig config_;
    CancelCheck cancel_;
    std::shared_ptr<RestMemory> memory_;
    bool missed_ = false;
    bool lastAtRest_ = true;
    double missedSeconds_ = 0.0;
    std::uint64_t silentSamples_ = 0;
    // The device as a channel tap, or null.
    ChannelTap* tap_ = nullptr;
};

// The processor without the rest its preparations bring: the device a resting processor wraps (the
// processor itself where none does).
Processor& unrested(Processor& processor);

} // namespace tarnel
