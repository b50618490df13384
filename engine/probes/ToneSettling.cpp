#include "engine/probes/ToneSettling.h"

#include "engine/Fft.h"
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
            checkCancel(cancel_);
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
            if (!isSingleValue(a) || !isSingleValue(b))
                return false;
            largest = std::max({largest, std::fabs(a), std::fabs(b)});
            change = std::max(change, std::fabs(a - b));
        }
        const auto peak = static_cast<float>(largest);
        return change <= static_cast<double>(std::nextafter(peak, std::numeric_limits<float>::infinity()) - peak);
    }

    // Samples played so far (whole blocks).
    std::size_t played() const { return output_.size(); }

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

    std::size_t wholeBlocks(std::size_t length) const { return tarnel::wholeBlocks(length, config_); }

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

bool singlePrecision(const std::vector<double>& x) { return std::all_of(x.begin(), x.end(), isSingleValue); }

// How far the completed windows of a device returning single precision may differ, at the tone's bin and
// at its harmonics', as a part of the tone's bin: 5 parts in 1e4, 0.004 dB, less than half the last digit of
// the gains the Pre-Test prints. Such a device's windows do not repeat to its last digit: one that computes
// its state in floats (a plug-in reverb's feedback network) differs from window to window by thousands of
// steps of single precision, up to 1.6 parts in 1e4 at the tone, for as long as the tone plays. A device the
// response does not predict (a compressor, a modulated reverb) differs by far more, and the build-up a
// wrong prediction leaves in the earlier window 0.3 s after the tone began is of the order of the tone.
constexpr double singleAgreement = 5e-4;

// Whether two completed windows of a single-precision device agree at the tone's bin k and its harmonics'
// bins (see singleAgreement).
bool singleWindowsAgree(const ToneSpectrum& earlier, const ToneSpectrum& later, std::size_t k)
{
    const double allowed = singleAgreement * std::abs(later[k]);
    for (std::size_t j = k; j < later.size() / 2; j += k)
        if (!(std::abs(later[j] - earlier[j]) <= allowed))
            return false;
    return true;
}

// The analysed window of a tone whose windows a step apart still differ, made whole from what the page
// learned of the device's response (ToneMemory): each window plus the build-up the response says it still
// misses and, for a device that plays on, less what the tones and clicks before it still play there. Taken
// only where the two windows so completed agree (exactly, or for a device returning single precision to
// within singleAgreement), which a device shows only when it answers this tone as its response predicts; and
// only where what was never captured of the response moves the tone's bin by no more than its precision
// allows. `start`: where the tone began on the page's clock, for a device that plays on.
bool settleFromMemory(std::complex<double> c, ToneCapture& capture, const ToneWindows& windows,
                      const WindowsAgree& agree, ToneMemory& memory, std::size_t start, ToneSpectrum& settled)
{
    const std::size_t n = windows.fftLength;
    if (memory.state != ToneMemory::State::Known || memory.fftLength != n)
        return false;
    const std::size_t earlierFrom = windows.lead - windows.step;
    const std::size_t end = windows.lead + n;
    if (memory.head.size() < end)
        return false;
    std::vector<double> earlier = capture.samples(earlierFrom);
    std::vector<double> later = capture.samples(windows.lead);
    // A device that returns single-precision samples cannot repeat a tone to a part in 1e11: it is held to
    // singleAgreement instead. The tone's windows must show the precision its response did.
    const bool single = singlePrecision(earlier) && singlePrecision(later);
    if (single != memory.single)
        return false;
    if (!(memory.missing <= (single || memory.coarse ? missingCoarse : missingExact) *
                                std::abs(responseAt(memory, windows.k, n))))
        return false;
    // Playing on, what both windows miss and what the tones before still play there, worked out at once
    // from the earlier window's start to the later one's end.
    std::vector<double> played;
    if (memory.playsOn) {
        played = missingFromWhole(memory, c, windows.k, earlierFrom, end - earlierFrom);
        const std::vector<double> still = playedTonesStill(memory, start + earlierFrom, end - earlierFrom);
        for (std::size_t i = 0; i < played.size(); ++i)
            played[i] -= still[i];
    }
    const auto complete = [&](std::vector<double> x, std::size_t from, bool withTail) {
        if (memory.playsOn) {
            for (std::size_t i = 0; i < n; ++i)
                x[i] += played[from - earlierFrom + i];
        } else {
            const std::vector<double> missing = missingBuildUp(memory, c, windows, from, n, withTail);
            for (std::size_t i = 0; i < n; ++i)
                x[i] += missing[i];
        }
        return realFft(x);
    };
    const ToneSpectrum laterDone = complete(later, windows.lead, true);
    bool agrees = false;
    // Playing on, the tones before reach into both windows with what was never captured of the response: a
    // response followed only so far completes them to singleAgreement.
    if (single || (memory.coarse && memory.playsOn))
        agrees = singleWindowsAgree(complete(earlier, earlierFrom, true), laterDone, windows.k);
    else if (memory.playsOn) // the whole response either way
        agrees = agree(complete(earlier, earlierFrom, true), laterDone, windows.k) == ToneAgreement::Exact;
    else // what followed the head adds the same to both windows (they lie whole periods apart)
        agrees = agree(complete(earlier, earlierFrom, false), complete(later, windows.lead, false), windows.k) ==
                 ToneAgreement::Exact;
    if (!agrees)
        return false;
    settled = laterDone;
    return true;
}

// The change between two windows, summed over the bins 1 to n/2 - 1.
double windowChange(const ToneSpectrum& earlier, const ToneSpectrum& later)
{
    double change = 0.0;
    for (std::size_t j = 1; j < later.size() / 2; ++j)
        change += std::norm(later[j] - earlier[j]);
    return std::sqrt(change);
}

} // namespace

std::size_t toneLeadStep(double sampleRate, std::size_t fftLength)
{
    const double lengths = std::ceil(0.6 * sampleRate / static_cast<double>(fftLength));
    return fftLength * static_cast<std::size_t>(std::max(1.0, lengths));
}

namespace {

// Two pairs of windows in a row whose change did not fall below this part of the pair's before: the
// windows stopped getting closer. A build-up dies away from step to step (a reverb of 10 s by 4 dB per step
// of 0.68 s, a factor 0.62; one of 40 s still by 0.9); a modulated device, or one whose own rounding builds
// up in floats, keeps changing by about as much at every step.
constexpr double closerBy = 0.9;

SettledTone settleTone(Processor& processor, ToneCapture& capture, std::complex<double> c, std::size_t fftLength,
                       std::size_t k, std::size_t lead, std::size_t step, std::size_t steps, const WindowsAgree& agree,
                       const ChangeUnseen& unseen, double exactWithin, ToneMemory* memory, std::size_t start)
{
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
        if (memory && std::find(memory->settledAtOnce.begin(), memory->settledAtOnce.end(), k) != memory->settledAtOnce.end())
            memory->state = ToneMemory::State::Unusable;
        if (memory && settleFromMemory(c, capture, {fftLength, k, lead, step}, agree, *memory, start, result.spectrum))
            return result;
        if (memory && memory->playsOn && memory->state == ToneMemory::State::Known)
            ++memory->unpredicted;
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
    // lead-in at once. A page that shares what its tones learn (the Pre-Test) takes the tone as soon as its
    // windows stop getting closer: a device that cannot be predicted and never agrees to the last digit
    // would otherwise play every tone to the cap.
    if (capture.rendersWhole())
        capture.reach(lead + steps * step + fftLength);
    std::size_t chosen = steps;
    result.settled = false;
    // The changes from window to window, from the pair a step before the analysed window on: two that did
    // not get closer end the tone, or one once the page has seen a tone whose windows stopped getting
    // closer (its device is modulated, or never repeats).
    bool stopped = false;
    int notCloser = 0;
    const int enough = memory && memory->stoppedCloser > 0 ? 1 : 2;
    double lastChange = 0.0;
    if (memory) {
        lastChange = windowChange(at(0), at(1));
        if (lead >= step && !capture.rendersWhole() &&
            lastChange > closerBy * windowChange(capture.window(lead - step), at(0)) && ++notCloser >= enough) {
            chosen = 1;
            stopped = true;
        }
    }
    for (std::size_t i = 1; i < steps && !result.settled && !stopped; ++i) {
        capture.forgetBefore(lead + i * step);
        const ToneAgreement pair = pairAt(i);
        if (pair == ToneAgreement::Exact ||
            (pair == ToneAgreement::Level && i + 1 < steps && pairAt(i + 1) != ToneAgreement::None)) {
            chosen = i;
            result.settled = true;
        } else if (memory) {
            const double change = windowChange(at(i), at(i + 1));
            notCloser = change > closerBy * lastChange ? notCloser + 1 : 0;
            lastChange = change;
            if (notCloser >= enough) {
                chosen = i + 1;
                stopped = true;
            }
        }
    }
    if (stopped)
        ++memory->stoppedCloser;
    // Still changing at the cap (or where the windows stopped getting closer), but maybe only where the
    // page cannot show it (below its floor, or by less than its resolution): then the result is what a
    // settled device would report.
    if (!result.settled && unseen(at(chosen - 1), at(chosen), k))
        result.settled = true;
    result.spectrum = at(chosen);
    result.lead = lead + chosen * step;
    return result;
}

} // namespace

SettledTone renderSettledTone(Processor& processor, const MeasurementConfig& config, const CancelCheck& cancel,
                              const ToneSample& tone, std::size_t fftLength, std::size_t k, std::size_t lead,
                              const WindowsAgree& agree, const ChangeUnseen& unseen, double exactWithin,
                              ToneMemory* memory)
{
    const double fs = config.sampleRate;
    const std::size_t step = toneLeadStep(fs, fftLength);
    const std::size_t steps = std::max<std::size_t>(2, static_cast<std::size_t>(samplesOf(toneLeadGrowthSeconds, fs)) / step);
    ToneCapture capture(processor, config, cancel, tone, fftLength, lead + steps * step + fftLength);
    // A device that plays on (ToneMemory::playsOn) was not prepared for this tone: it starts where the tone
    // before it ended, on the page's clock.
    const bool playsOn = memory && memory->playsOn;
    const std::size_t start = playsOn ? memory->clock : 0;
    // The tone's complex amplitude, for completing its windows from the response.
    std::complex<double> c = 0.0;
    if (memory && memory->state == ToneMemory::State::Known) {
        std::vector<double> period(fftLength);
        for (std::size_t j = 0; j < fftLength; ++j)
            period[j] = tone(j);
        c = toneAmplitude(period, k);
    }
    SettledTone result =
        settleTone(processor, capture, c, fftLength, k, lead, step, steps, agree, unseen, exactWithin, memory, start);
    if (playsOn) {
        memory->played.push_back({start, start + capture.played(), c, k});
        memory->clock = start + capture.played();
        // A device the response predicts no better than this is not played on: the tones that follow are
        // prepared and brought to rest again.
        constexpr int unpredictedAtMost = 1;
        if (memory->unpredicted > unpredictedAtMost)
            memory->state = ToneMemory::State::Unusable;
        if (memory->state != ToneMemory::State::Known)
            memory->playsOn = false;
    }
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
