#pragma once

#include "engine/MeasurementConfig.h"
#include "engine/Processor.h"

#include <complex>
#include <cstddef>
#include <vector>

namespace tarnel {

// What the tones of one page learned of a device whose response to a tone still builds up after the
// lead-in (a reverb, a feedback delay, a slow filter): its response to an impulse, captured once, up to
// where what is left of it can move no printed digit. For a device that answers a tone exactly as that
// response predicts (linear, time-invariant, deterministic, computing in double precision), the build-up
// still missing from a window is worked out from it instead of waited for: the device pays for its memory
// once per page, not once per tone. Whether the prediction holds is checked on every tone, on the two
// windows its lead-in already holds; where it does not, the tone settles as it would without it.
struct ToneMemory {
    enum class State {
        Unknown,  // no tone has needed it yet
        Known,    // the response is captured
        Unusable, // the device does not answer as a captured response predicts, or it never died away
    };
    State state = State::Unknown;
    // The response to a unit impulse at sample 0 from rest, h[0, head.size()).
    std::vector<double> head;
    // What followed the head, folded onto one transform length: tail[j] = sum over m of h[head.size() + j + m n].
    // At a bin-centred frequency its transform is the rest of the response's sum.
    std::vector<double> tail;
    // At most this much of the response's sum, at any bin-centred frequency, was never captured.
    double missing = 0.0;
    // The bins whose tones settled within their lead-in. A linear device settles a tone on a bin alike at
    // every level (what is left of its build-up is the same part of the tone); one that settles a tone at
    // one level and not at another answers by level, and no captured response predicts it.
    std::vector<std::size_t> settledAtOnce;
    // The device returns single-precision samples: its tones are completed to within that precision.
    bool single = false;
};

// The transform lengths and positions one tone works with: the analysed window of `fftLength` samples
// starts at `lead`, the tone sits on bin `k`, and `step` is the distance to the window before it.
struct ToneWindows {
    std::size_t fftLength = 0;
    std::size_t k = 0;
    std::size_t lead = 0;
    std::size_t step = 0;
};

// The build-up a linear, time-invariant device with the response in `memory` still misses, at the samples
// [from, from + length) of a tone x(j) = Re(c e^(2 pi i k j / n)) played from rest at sample 0: what the
// tone's own past before sample 0 would have added. Added to what the device played there, it gives the
// window of the settled tone. The head must reach past from + length; `withTail`: include what followed
// the head (false: only the head's share, which is what two windows a whole number of periods apart differ
// by).
std::vector<double> missingBuildUp(const ToneMemory& memory, std::complex<double> c, const ToneWindows& tone,
                                   std::size_t from, std::size_t length, bool withTail);

// The complex amplitude c of a bin-centred tone, from its first period of n samples: x(j) = Re(c e^(2 pi i k j / n)).
std::complex<double> toneAmplitude(const std::vector<double>& firstPeriod, std::size_t k);

// The response's sum at bin k of n: its transfer function there.
std::complex<double> responseAt(const ToneMemory& memory, std::size_t k, std::size_t n);

// Prepares the processor (which brings a resting processor to rest) and captures its response to an impulse
// of the test level into the head, up to `headLength` samples, in whole blocks. Returns false (and marks the
// memory unusable) when the preparation found the device still sounding, unless `nearSilenceWillDo`: it
// keeps what it played across a preparation, and rest leaves it near silence, not at it, which no captured
// response predicts to more than single precision.
bool captureResponseHead(Processor& processor, const MeasurementConfig& config, const CancelCheck& cancel,
                         ToneMemory& memory, std::size_t headLength, bool nearSilenceWillDo = false);

// Captures on (silence, in whole blocks) until the head holds at least `headLength` samples.
void lengthenResponseHead(Processor& processor, const MeasurementConfig& config, const CancelCheck& cancel,
                          ToneMemory& memory, std::size_t headLength);

// Captures on what follows the head, in stretches of n samples, until what is left of the response provably
// stays below a part in 1e12 of its largest sum at any bin (a response that decays at least by a tenth
// from stretch to stretch, or one silent for longer than everything it played before), or until the
// capture reaches `cap` samples: then the memory is marked unusable.
void captureResponseTail(Processor& processor, const MeasurementConfig& config, const CancelCheck& cancel,
                         ToneMemory& memory, std::size_t n, std::size_t cap);

} // namespace tarnel
