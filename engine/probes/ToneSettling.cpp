#include "engine/probes/ToneSettling.h"

#include "engine/Fft.h"
#include "engine/ChannelTap.h"
#include "engine/Render.h"
#include "engine/RestingProcessor.h"
#include "engine/probes/ProbeSupport.h"
#include "engine/probes/ToneMemory.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <stdexcept>

namespace tarnel {

namespace {

// Whether v is a single-precision value.
bool isFloat(double v)
{
    return std::fabs(v) < static_cast<double>(std::numeric_limits<float>::max()) &&
           static_cast<double>(static_cast<float>(v)) == v;
}

// The tone played from the processor's present state, lengthened on demand. A processor that renders
// block by block runs on from where the capture ended, in whole blocks of the tone (no padding enters
// it), so every window is the one a single uninterrupted tone from rest gives, and a device pays for
// its own build-up once. A processor that renders whole signals (through a hardware insert) cannot run
// on: it is prepared afresh and the longer tone played from the start.
class ToneCapture {
public:
    // `longest`: the longest tone it may be asked for; the room for it is reserved once the tone has to
    // run on, and touched only as far as it is played.
    ToneCapture(Processor& processor, const MeasurementConfig& config, const CancelCheck& cancel,
                const ToneSample& tone, std::size_t fftLength, std::size_t longest)
        : processor_(processor), config_(config), cancel_(cancel), tone_(tone), fftLength_(fftLength),
          longest_(wholeBlocks(longest))
    {
    }

    bool rendersWhole() const { return whole_; }

    // Makes sure the output holds at least `length` samples.
    void reach(std::size_t length)
    {
        if (output_.size() >= length)
            return;
        if (output_.empty() || whole_) {
            if (whole_)
                processor_.prepare(config_.sampleRate, config_.blockSize);
            windows_.clear();
            if (cancel_ && cancel_())
                throw std::runtime_error("Measurement cancelled");
            std::vector<double> signal = toneFrom(0, length);
            std::vector<double> output;
            if (renderWholeSignal(processor_, signal, output, config_, cancel_)) {
                whole_ = true;
                output_ = std::move(output);
                return;
            }
            // Block by block: the tone goes on to the end of its last block.
            const std::vector<double> end = toneFrom(length, wholeBlocks(length));
            signal.insert(signal.end(), end.begin(), end.end());
            output_ = renderBlocks(processor_, signal, config_, cancel_);
            return;
        }
        // Running on: room for the longest tone at once, rather than a copy at every step.
        output_.reserve(std::max(longest_, wholeBlocks(length)));
        const std::vector<double> more =
            renderBlocks(processor_, toneFrom(output_.size(), wholeBlocks(length)), config_, cancel_);
        output_.insert(output_.end(), more.begin(), more.end());
    }

    // The fftLength samples played from `from` on (rendered first when needed).
    std::vector<double> samples(std::size_t from)
    {
        reach(from + fftLength_);
        const auto begin = output_.begin() + static_cast<std::ptrdiff_t>(from);
        return std::vector<double>(begin, begin + static_cast<std::ptrdiff_t>(fftLength_));
    }

    // Whether the windows from `earlier` and `later` differ so little that `agree` must find them agreeing
    // exactly (see exactWithin), told from their samples: by Parseval's theorem the power of their
    // difference over the bins 1 to n/2 - 1 is at most n/2 times the sum of the squared sample
    // differences, S squared; the earlier window's tone bin is at least the later one's (`toneBin`)
    // less S. So S (1 + within) <= within toneBin suffices.
    bool unchangedWithin(std::size_t earlier, std::size_t later, double within, double toneBin)
    {
        if (!(within > 0.0))
            return false;
        reach(later + fftLength_);
        double sum = 0.0;
        for (std::size_t i = 0; i < fftLength_; ++i) {
            const double d = output_[later + i] - output_[earlier + i];
            sum += d * d;
        }
        return std::sqrt(0.5 * static_cast<double>(fftLength_) * sum) * (1.0 + within) <= within * toneBin;
    }

    // Whether the windows from `earlier` and `later` are single-precision samples (every one a float, as a
    // plug-in processing 32-bit samples returns them) that differ nowhere by more than one step of that
    // precision at the windows' largest magnitude: the same signal, as far as single precision can tell.
    // The tone's own samples a step apart differ in their last double digits (its phase grows), which
    // moves outputs across rounding boundaries (near a zero crossing by several steps of the small value
    // there); no single-precision device is more alike from window to window, and what still changes lies
    // below what it represents at the signal's scale.
    bool roundingApart(std::size_t earlier, std::size_t later)
    {
        reach(later + fftLength_);
        double largest = 0.0;
        double change = 0.0;
        for (std::size_t i = 0; i < fftLength_; ++i) {
            const double a = output_[earlier + i];
            const double b = output_[later + i];
            if (!isFloat(a) || !isFloat(b))
                return false;
            largest = std::max({largest, std::fabs(a), std::fabs(b)});
            change = std::max(change, std::fabs(a - b));
        }
        const auto peak = static_cast<float>(largest);
        return change <= static_cast<double>(std::nextafter(peak, std::numeric_limits<float>::infinity()) - peak);
    }

    // The processor was prepared for something else: the tone starts again from a fresh preparation.
    void restart()
    {
        processor_.prepare(config_.sampleRate, config_.blockSize);
        output_.clear();
        windows_.clear();
    }

    // Forgets the transforms of the windows that start before `from`.
    void forgetBefore(std::size_t from) { windows_.erase(windows_.begin(), windows_.lower_bound(from)); }

    // The unwindowed transform of the fftLength samples from `from` on (rendered first when needed).
    const ToneSpectrum& window(std::size_t from)
    {
        reach(from + fftLength_);
        auto found = windows_.find(from);
        if (found == windows_.end()) {
            const auto begin = output_.begin() + static_cast<std::ptrdiff_t>(from);
            found = windows_.emplace(from, realFft(std::vector<double>(begin, begin + static_cast<std::ptrdiff_t>(fftLength_))))
                        .first;
        }
        return found->second;
    }

private:
    // The tone's samples [from, to).
    std::vector<double> toneFrom(std::size_t from, std::size_t to) const
    {
        std::vector<double> signal(to - from);
        for (std::size_t j = from; j < to; ++j)
            signal[j - from] = tone_(j);
        return signal;
    }

    std::size_t wholeBlocks(std::size_t length) const
    {
        const auto block = static_cast<std::size_t>(config_.blockSize);
        return block == 0 ? length : (length + block - 1) / block * block;
    }

    Processor& processor_;
    const MeasurementConfig& config_;
    const CancelCheck& cancel_;
    const ToneSample& tone_;
    std::size_t fftLength_;
    std::size_t longest_;
    std::vector<double> output_;
    bool whole_ = false;
    // Transforms of the present output, by where they start.
    std::map<std::size_t, ToneSpectrum> windows_;
};

// Whether the processor plays through a hardware insert (seen through the resting wrapper, channel taps
// and chains). Such a processor renders whole signals only, in real time: a longer tone is played again
// from the start, so a lead-in that may not suffice is not played on its own first.
bool playsThroughHardware(Processor& processor)
{
    if (auto* resting = dynamic_cast<RestingProcessor*>(&processor))
        return playsThroughHardware(resting->device());
    if (auto* tap = dynamic_cast<ChannelTap*>(&processor))
        return tap->inner && playsThroughHardware(*tap->inner);
    return containsHardwareInsert(processor);
}

bool singlePrecision(const std::vector<double>& x) { return std::all_of(x.begin(), x.end(), isFloat); }

// One step of single precision at the largest magnitude of the two windows.
double singleStep(const std::vector<double>& a, const std::vector<double>& b)
{
    double largest = 0.0;
    for (double v : a)
        largest = std::max(largest, std::fabs(v));
    for (double v : b)
        largest = std::max(largest, std::fabs(v));
    const auto peak = static_cast<float>(largest);
    return static_cast<double>(std::nextafter(peak, std::numeric_limits<float>::infinity()) - peak);
}

// How many steps of single precision at the signal's scale two completed windows of a single-precision
// device may differ by: its own rounding in every sample, that of the captured response carried into the
// completion, and the rounding inside the device (a plug-in's internal state in floats), with room.
constexpr double singleAllowance = 64.0;

// The analysed window of a tone whose windows a step apart still differ, made whole from what the page
// learned of the device's response (ToneMemory): each window plus the build-up the response says it still
// misses. Taken only where the two windows so completed agree exactly, which a device shows only when it
// answers this tone as its response predicts; and only where what was never captured of the response
// moves the tone's bin by at most a part in 1e12. The first tone that needs the response captures it, after
// which the tone's device state is gone: `restarted` says the tone must be played again.
bool settleFromMemory(Processor& processor, const MeasurementConfig& config, const CancelCheck& cancel,
                      ToneCapture& capture, const ToneSample& tone, const ToneWindows& windows,
                      const WindowsAgree& agree, ToneMemory& memory, ToneSpectrum& settled, bool& restarted)
{
    restarted = false;
    const std::size_t n = windows.fftLength;
    const std::size_t earlierFrom = windows.lead - windows.step;
    const std::size_t end = windows.lead + n;
    std::vector<double> earlier = capture.samples(earlierFrom);
    std::vector<double> later = capture.samples(windows.lead);
    std::vector<double> period(n);
    for (std::size_t j = 0; j < n; ++j)
        period[j] = tone(j);
    const std::complex<double> c = toneAmplitude(period, windows.k);

    const bool first = memory.state == ToneMemory::State::Unknown;
    // A device that returns single-precision samples (every one a float, as a plug-in processing 32-bit
    // samples returns them) cannot repeat a tone to a part in 1e11: its completed windows must agree to
    // within its own precision at the signal's scale instead (singleAllowance steps of it), as its own
    // windows do once settled (roundingApart). The build-up that a wrong prediction leaves in the earlier
    // window, 0.7 s after the tone began, lies orders above that.
    const bool single = singlePrecision(earlier) && singlePrecision(later);
    if (first)
        memory.single = single;
    else if (single != memory.single)
        return false;
    const double allowance = single ? singleAllowance * singleStep(earlier, later) : 0.0;
    if (first) {
        restarted = true;
        // A short head first: the tone completed from it must repeat from one period of the transform
        // to the next (what follows the head adds the same to both), which a device that does not answer
        // as its response predicts (a compressor's moving gain) fails within the first fraction of a
        // second. Only then is the head captured to the end of the analysed window. Rest leaves a device
        // that keeps its tail near silence, not at it: below what single precision shows by the time of
        // the windows, far above what double precision does.
        const std::size_t firstPart = std::min(end, n + n / 4);
        if (!captureResponseHead(processor, config, cancel, memory, firstPart, single))
            return false;
        const std::vector<double> start = capture.samples(0);
        const std::vector<double> next = capture.samples(n);
        const std::size_t pairs = memory.head.size() - n;
        const std::vector<double> missing = missingBuildUp(memory, c, windows, 0, n + pairs, false);
        // A loose bound: this only turns away what plainly fails (a part in 1e8 of the tone, a part in 1e4
        // in single precision, where what rest left of a device that keeps its tail has not yet died away
        // this early); the windows decide below.
        const double bound = (single ? 1e-4 : 1e-8) * 2.0 * std::abs(capture.window(windows.lead)[windows.k]) /
                             static_cast<double>(n);
        for (std::size_t t = 0; t < pairs; ++t) {
            if (std::fabs((next[t] + missing[n + t]) - (start[t] + missing[t])) > bound) {
                memory.state = ToneMemory::State::Unusable;
                return false;
            }
        }
        lengthenResponseHead(processor, config, cancel, memory, end);
    }
    if (memory.head.size() < end)
        return false;
    const auto complete = [&](std::vector<double> x, std::size_t from, bool withTail) {
        const std::vector<double> missing = missingBuildUp(memory, c, windows, from, n, withTail);
        for (std::size_t i = 0; i < n; ++i)
            x[i] += missing[i];
        return realFft(x);
    };
    // What followed the head adds the same to both windows (they lie whole periods apart): the head alone
    // shows whether the device answers as predicted, before the rest is captured.
    bool agrees = false;
    if (single) {
        const std::vector<double> missingEarlier = missingBuildUp(memory, c, windows, earlierFrom, n, false);
        const std::vector<double> missingLater = missingBuildUp(memory, c, windows, windows.lead, n, false);
        double change = 0.0;
        for (std::size_t i = 0; i < n; ++i)
            change = std::max(change, std::fabs((later[i] + missingLater[i]) - (earlier[i] + missingEarlier[i])));
        agrees = change <= allowance;
    } else {
        agrees = agree(complete(earlier, earlierFrom, false), complete(later, windows.lead, false), windows.k) ==
                 ToneAgreement::Exact;
    }
    if (!agrees) {
        if (first)
            memory.state = ToneMemory::State::Unusable;
        return false;
    }
    if (first) {
        const double fs = config.sampleRate;
        captureResponseTail(processor, config, cancel, memory, n,
                            end + static_cast<std::size_t>(samplesOf(toneLeadGrowthSeconds, fs)));
        if (memory.state != ToneMemory::State::Known)
            return false;
    }
    if (!(memory.missing <= 1e-11 * std::abs(responseAt(memory, windows.k, n))))
        return false;
    settled = complete(std::move(later), windows.lead, true);
    return true;
}

} // namespace

std::size_t toneLeadStep(double sampleRate, std::size_t fftLength)
{
    const double lengths = std::ceil(0.6 * sampleRate / static_cast<double>(fftLength));
    return fftLength * static_cast<std::size_t>(std::max(1.0, lengths));
}

SettledTone renderSettledTone(Processor& processor, const MeasurementConfig& config, const CancelCheck& cancel,
                              const ToneSample& tone, std::size_t fftLength, std::size_t k, std::size_t lead,
                              const WindowsAgree& agree, const ChangeUnseen& unseen, double exactWithin,
                              ToneMemory* memory)
{
    const double fs = config.sampleRate;
    const std::size_t step = toneLeadStep(fs, fftLength);
    const std::size_t steps = std::max<std::size_t>(2, static_cast<std::size_t>(samplesOf(toneLeadGrowthSeconds, fs)) / step);
    ToneCapture capture(processor, config, cancel, tone, fftLength, lead + steps * step + fftLength);
    // The window after the lead-in plus i steps.
    const auto at = [&](std::size_t i) -> const ToneSpectrum& { return capture.window(lead + i * step); };
    // How the windows after the lead-in plus i and i + 1 steps agree. The tone is first played to the
    // end of the later one: a processor that renders whole signals renders afresh for a longer tone,
    // which voids the transforms taken before.
    const auto pairAt = [&](std::size_t i) {
        capture.reach(lead + (i + 1) * step + fftLength);
        if (!capture.rendersWhole() && capture.roundingApart(lead + i * step, lead + (i + 1) * step))
            return ToneAgreement::Exact;
        return agree(at(i), at(i + 1), k);
    };
    SettledTone result;
    result.lead = lead;
    // A lead-in of at least a step holds the window a step before the analysed one: when the two agree
    // exactly, the device was settled a whole step before the analysed window began, and the tone needs
    // no more than the lead-in and the window. Not through a hardware insert: what comes back from it
    // never repeats exactly, and a tone too short would be played again, in real time, from the start.
    if (lead >= step && !playsThroughHardware(processor)) {
        capture.reach(lead + fftLength);
        if (capture.unchangedWithin(lead - step, lead, exactWithin, std::abs(at(0)[k])) ||
            capture.roundingApart(lead - step, lead) ||
            agree(capture.window(lead - step), at(0), k) == ToneAgreement::Exact) {
            if (memory)
                memory->settledAtOnce.push_back(k);
            result.spectrum = at(0);
            return result;
        }
        if (memory && memory->state == ToneMemory::State::Unknown &&
            std::find(memory->settledAtOnce.begin(), memory->settledAtOnce.end(), k) != memory->settledAtOnce.end())
            memory->state = ToneMemory::State::Unusable;
        if (memory && memory->state != ToneMemory::State::Unusable) {
            bool restarted = false;
            if (settleFromMemory(processor, config, cancel, capture, tone, {fftLength, k, lead, step}, agree, *memory,
                                 result.spectrum, restarted))
                return result;
            if (restarted)
                capture.restart();
        }
    }
    const ToneAgreement atOnce = pairAt(0);
    if (atOnce == ToneAgreement::Exact) {
        result.spectrum = at(0);
        return result;
    }
    if (atOnce == ToneAgreement::Level) {
        // Agreeing in level only: one window more must agree too.
        capture.reach(lead + 2 * step + fftLength);
        if (agree(at(0), at(1), k) != ToneAgreement::None && pairAt(1) != ToneAgreement::None) {
            result.spectrum = at(0);
            return result;
        }
    }
    // The lead-in grows step by step, as far as needed; a processor that cannot run on plays the longest
    // lead-in at once.
    if (capture.rendersWhole())
        capture.reach(lead + steps * step + fftLength);
    std::size_t chosen = steps;
    result.settled = false;
    for (std::size_t i = 1; i < steps && !result.settled; ++i) {
        capture.forgetBefore(lead + i * step);
        const ToneAgreement pair = pairAt(i);
        if (pair == ToneAgreement::Exact ||
            (pair == ToneAgreement::Level && i + 1 < steps && pairAt(i + 1) != ToneAgreement::None)) {
            chosen = i;
            result.settled = true;
        }
    }
    // Still changing at the cap, but maybe only where the page cannot show it (below its floor, or
    // by less than its resolution): then the result at the cap is what a settled device would report.
    if (!result.settled && unseen(at(steps - 1), at(steps), k))
        result.settled = true;
    result.spectrum = at(chosen);
    result.lead = lead + chosen * step;
    return result;
}

bool binChangeUnseen(std::complex<double> earlier, std::complex<double> later, double floor)
{
    const double larger = std::max(std::abs(earlier), std::abs(later));
    return larger < floor || std::abs(later - earlier) <= unseenLevelChange * larger;
}

bool levelHolds(const ToneSpectrum& earlier, const ToneSpectrum& later, const std::function<bool(std::size_t)>& use)
{
    double powerA = 0.0, powerB = 0.0;
    const std::size_t half = std::min(earlier.size(), later.size()) / 2;
    for (std::size_t j = 1; j < half; ++j) {
        if (!use(j))
            continue;
        powerA += std::norm(earlier[j]);
        powerB += std::norm(later[j]);
    }
    return powerB <= 1.1 * powerA && powerA <= 1.1 * powerB;
}

bool binStandsOut(const ToneSpectrum& x, std::size_t bin, std::size_t k, std::size_t width, double margin)
{
    const std::size_t half = x.size() / 2;
    std::vector<double> around;
    const std::size_t from = bin > width ? bin - width : 1;
    const std::size_t to = std::min(half - 1, bin + width);
    for (std::size_t i = from; i <= to; ++i)
        if (i % k != 0)
            around.push_back(std::norm(x[i]));
    if (around.empty())
        return true;
    const auto middle = around.begin() + static_cast<std::ptrdiff_t>(around.size() / 2);
    std::nth_element(around.begin(), middle, around.end());
    return std::norm(x[bin]) >= margin * *middle;
}

} // namespace tarnel
