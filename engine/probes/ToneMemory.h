#pragma once

#include "engine/MeasurementConfig.h"
#include "engine/Processor.h"

#include <complex>
#include <cstddef>
#include <map>
#include <utility>
#include <vector>

namespace tarnel {

// A tone a device played without a preparation after it, while it played on (ToneMemory::playsOn): from
// sample `from` to `to` of the page's clock, x(j) = Re(c e^(2 pi i k (j - from) / n)).
struct PlayedTone {
    std::size_t from = 0;
    std::size_t to = 0;
    std::complex<double> c;
    std::size_t k = 0;
};

// What the tones of one page learned of a device whose response to a tone still builds up after the
// lead-in (a reverb, a feedback delay, a slow filter): its response to an impulse, captured once from rest
// before the first tone, up to where what is left of it can move no printed digit. For a device that answers
// a tone as that response predicts (linear, time-invariant, deterministic), the build-up still missing from
// a window is worked out from it instead of waited for: the device pays for its memory once per page, not
// once per tone. Whether the prediction holds is checked on every tone, on the two windows its lead-in
// already holds; where it does not, the tone settles as it would without it.
//
// A device that keeps its tail across a preparation (as many plug-in reverbs do) cannot be brought to rest
// between the tones without playing silence for as long as its tail lasts. Such a device plays on instead:
// its tones follow one another without a preparation, and what the earlier ones (and the impulse) still
// play in a later tone's windows is worked out from the response as well.
struct ToneMemory {
    enum class State {
        Unknown,  // no response was captured (the page played none, or the device was not at rest)
        Known,    // the response is captured
        Unusable, // the device never died away within the capture, or does not answer by its response
    };
    State state = State::Unknown;
    // The transform length the response was captured for.
    std::size_t fftLength = 0;
    // The response to a unit impulse at sample 0 from rest, h[0, head.size()): at least to the end of the
    // tones' analysed windows.
    std::vector<double> head;
    // What followed the head, folded onto one transform length: tail[j] = sum over m of h[head.size() + j + m n].
    // At a bin-centred frequency its transform is the rest of the response's sum.
    std::vector<double> tail;
    // What followed the head, as it was captured: h[head.size() + j].
    std::vector<double> after;
    // At most this much of the response's sum, at any bin-centred frequency, was never captured.
    double missing = 0.0;
    // The bins whose tones settled within their lead-in. A linear device settles a tone on a bin alike at
    // every level (what is left of its build-up is the same part of the tone); one that settles a tone at
    // one level and not at another answers by level, and no captured response predicts it.
    std::vector<std::size_t> settledAtOnce;
    // The device returns single-precision samples: its tones are completed to within the page's resolution.
    bool single = false;
    // The response was followed only until what is left of it moves the tones' bins by less than the page
    // resolves (coarseMissing), not to the last digit of double precision, which it would not reach within
    // the capture's cap (a reverb of several seconds): its tones are completed to within the page's
    // resolution, as a single-precision device's are.
    bool coarse = false;

    // The device keeps its tail across a preparation: the tones play on without one (see above).
    bool playsOn = false;
    // Samples played since the impulse, while the device plays on.
    std::size_t clock = 0;
    // The tones played since, in order, and where clicks (impulses of the response's level) were.
    std::vector<PlayedTone> played;
    std::vector<std::size_t> clicks;
    // Tones that played on but were not predicted by the response.
    int unpredicted = 0;
    // Tones taken where their windows stopped getting closer.
    int stoppedCloser = 0;
    // The response's sums from every eighth of the transform length on, by bin: sums[k][m] = sum over
    // t >= m n / 8 of h[t] e^(-2 pi i k t / n). Filled on first use.
    std::map<std::size_t, std::vector<std::complex<double>>> sums;
    // e^(-2 pi i q / n), q < n, worked out once they are first asked for.
    mutable std::vector<std::complex<double>> twiddles;
    // The head's sum at bin k of n, sum over t < head.size() of h[t] e^(-2 pi i k t / n), by (k, n): the
    // part of responseAt that stays as the tail is followed. Filled on first use; the head is written only
    // while the memory is captured, before any is asked for.
    mutable std::map<std::pair<std::size_t, std::size_t>, std::complex<double>> headSums;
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

// The same from the whole response as captured (head and what followed it, nothing beyond), at any
// samples [from, from + length).
std::vector<double> missingFromWhole(ToneMemory& memory, std::complex<double> c, std::size_t k, std::size_t from,
                                     std::size_t length);

// What the tones and clicks played on before still add at the samples [from, from + length) of the page's
// clock, by the response: a tone that stopped plays on as its response's tail.
std::vector<double> playedTonesStill(ToneMemory& memory, std::size_t from, std::size_t length);

// Whether the processor plays through a hardware insert (seen through the resting wrapper, channel taps
// and chains). Such a processor renders whole signals only, in real time: a longer tone is played again
// from the start, so a lead-in that may not suffice is not played on its own first, and no response is
// captured for its tones.
bool playsThroughHardware(Processor& processor);

// The largest magnitude of the transform of x at any bin: the most a stretch of a response adds to the
// response's sum at a bin-centred frequency.
double largestBin(const std::vector<double>& x);

// Whether v is a single-precision value, as a plug-in processing 32-bit samples returns every sample.
bool isSingleValue(double v);

// The complex amplitude c of a bin-centred tone, from its first period of n samples: x(j) = Re(c e^(2 pi i k j / n)).
std::complex<double> toneAmplitude(const std::vector<double>& firstPeriod, std::size_t k);

// The response's sum at bin k of n: its transfer function there.
std::complex<double> responseAt(const ToneMemory& memory, std::size_t k, std::size_t n);

// What was never captured of the response may move a completed tone's bin by at most this part of the
// response's sum there: exactly nothing the page prints in double precision; for a device returning single
// precision, or a response followed only that far (ToneMemory::coarse), a part in 1e4 (0.0009 dB, less than
// the last digit of a repeat the page prints).
constexpr double missingExact = 1e-11;
constexpr double missingCoarse = 1e-4;

// Captures the response to an impulse at the loudest test level of a device that renders block by block and
// has the given latency, from where it is (the caller has brought it to rest and plays nothing in between),
// for tones whose analysed windows of n samples end at `headLength` and sit on the bins `toneBins`. It
// captures the head, then stretches of n, until what is left of the response provably moves no bin by more
// than its precision allows (a part in 1e12 of the response's largest sum, a part in 1e5 for a device
// returning single precision), or the response has been silent for longer than it sounded (and for the quiet run of a rest):
// then the memory is known. A double-precision response that at its rate of decay would not get that far
// within responseCapSeconds is followed only until what is left moves the tones' bins by at most
// missingCoarse of the response's sum there (ToneMemory::coarse). A response that falls quiet without
// falling silent (the device hardly remembers), or that would not die away within responseCapSeconds,
// leaves it unusable. Then it plays a click's block, prepares the device without rest and plays silence up
// to the click response's loudest sample within 1 s: a device whose output goes on with that response keeps
// its tail, and plays on.
void captureToneResponse(Processor& processor, const MeasurementConfig& config, const CancelCheck& cancel,
                         ToneMemory& memory, std::uint64_t latency, std::size_t headLength, std::size_t n,
                         const std::vector<std::size_t>& toneBins = {});

// The longest response captured: what settling four tones the long way would play.
constexpr double responseCapSeconds = 24.0;

} // namespace tarnel
