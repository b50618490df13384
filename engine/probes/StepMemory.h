#pragma once

#include "engine/MeasurementConfig.h"
#include "engine/Processor.h"

#include <complex>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace tarnel {

// A signal played through a device whose response a page knows (StepMemory), on the page's clock: an
// impulse at `from` (cycles 0) of amplitude pieces[0].second, or a tone whose sample j, from `from` up to
// `to`, is sin(2 pi cycles (j - from) / period) times the amplitude of the piece it falls in. A piece runs
// from its start (counted from `from`) to the next piece's start.
struct PlayedSignal {
    std::size_t from = 0;
    std::size_t to = 0;
    std::uint64_t cycles = 0;
    std::uint64_t period = 1;
    std::vector<std::pair<std::size_t, double>> pieces;
};

// What the step tests of one Dynamics page learned of a device that remembers longer than a step test (a
// reverb, an echo): its response to an impulse from rest. A device that answers a step test as that
// response predicts (linear and time-invariant, to within the 1 % by which the page tells a linear
// response) needs no second play of the test to show it. A device that also keeps its tail across a
// preparation (as many plug-in reverbs do) is not brought to rest between the tests, which would take as
// long as its tail: it plays on, and what the signals before still play is worked out from the response
// and taken off each test's output.
struct StepMemory {
    // Whether the page has opened it (openStepMemory).
    bool opened = false;
    enum class State {
        Untried,  // no response captured yet
        Known,    // the response is captured from rest
        Unusable, // it could not be captured from rest, or the device did not answer as it predicts
    };
    State state = State::Untried;
    // The response to a unit impulse from rest, h[0, response.size()), its latency included.
    std::vector<double> response;
    // The device keeps its tail across a preparation and its tests play on (see above); its response was
    // followed until what is left of it moves a test's quiet windows by at most a part in 1e3.
    bool playsOn = false;
    // Samples played since the impulse while the device plays on, and what was played.
    std::size_t clock = 0;
    std::vector<PlayedSignal> played;
    // The response's running sums at a tone, sum over t <= u of h[t] e^(-2 pi i cycles t / period), kept
    // at every sumsStride-th u, by (cycles, period). Filled on first use.
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::vector<std::complex<double>>> sums;
};


// What `signal` plays through the device with the memory's response at the samples [from, from + length)
// of the page's clock, by the response (nothing of it beyond what was captured).
std::vector<double> predictedOutput(StepMemory& memory, const PlayedSignal& signal, std::size_t from,
                                    std::size_t length);

// What every signal played so far still plays at the samples [from, from + length) of the page's clock.
std::vector<double> stillPlaying(StepMemory& memory, std::size_t from, std::size_t length);

// Opens a Dynamics page's memory: the device, prepared at rest, is played an impulse at the test's level
// and prepared again after one block without rest. A device that goes on sounding then keeps its tail: its
// response is captured on from where it is until what is left of it moves the quiet windows of tests at the tones `tones` (each a number of
// cycles in a period of samples) by at most a part in 1e3, played after signals as loud as `loudest`
// (`span` of the latency: a test's length, after which a response that stops dying away is given up);
// then it plays on. One that falls quiet for a rest's quiet run resets (or hardly remembers): the memory
// stays untried, to be captured from rest when a test needs it. Nothing is captured through a hardware
// insert, from a device not at rest, or for one whose response would not die away within the cap.
void openStepMemory(Processor& processor, const MeasurementConfig& config, const CancelCheck& cancel,
                    StepMemory& memory, const std::function<std::size_t(std::uint64_t latency)>& span,
                    const std::vector<std::pair<std::uint64_t, std::uint64_t>>& tones, double loudest);

// Captures the response of a device that resets on preparation, from rest, for `span` samples: what the
// step tests that follow a preparation need to be predicted. The memory becomes known, or unusable where
// the device could not be brought to rest.
void captureStepResponse(Processor& processor, const MeasurementConfig& config, const CancelCheck& cancel,
                         StepMemory& memory, std::size_t span);

} // namespace tarnel
