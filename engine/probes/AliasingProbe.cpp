#include "engine/probes/AliasingProbe.h"
#include "engine/probes/ProbeSupport.h"
#include "engine/probes/ToneSettling.h"

#include "engine/Fft.h"
#include "engine/Render.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <numbers>
#include <stdexcept>

namespace tarnel {

namespace {

constexpr double pi = std::numbers::pi;
constexpr int gridSize = 360;
constexpr std::size_t toneFft = 32768;
constexpr std::size_t toneHalf = toneFft / 2;
const char* const timesSign = "\xC3\x97"; // U+00D7

std::atomic<std::uint32_t> spectrogramCounter{0};

// Integer part of v limited to 0 .. gridSize - 1.
int gridIndex(double v)
{
    if (!(v > 0.0))
        return 0;
    return v >= gridSize - 1 ? gridSize - 1 : static_cast<int>(v);
}

// The sweep: from 20 Hz to Nyquist in sweepSeconds, rising sweepRate(fs) Hz per second.
constexpr double sweepSeconds = 4.0;
double sweepRate(double fs) { return (fs / 2.0 - 20.0) / sweepSeconds; }

// A frequency folded into 0 .. Nyquist.
double fold(double f, double fs)
{
    double r = std::fmod(f, fs);
    if (r < 0.0)
        r += fs;
    return r > fs / 2.0 ? fs - r : r;
}

// Sets the mask on the rows (height h) that reach within halfWidth of frequency f.
void markRows(std::vector<std::uint8_t>& mask, double f, double halfWidth, double h, std::uint8_t value)
{
    const double lowest = (f - halfWidth) / h;
    int row = lowest > 0.0 ? static_cast<int>(lowest) : 0;
    for (; row < gridSize && row * h <= f + halfWidth; ++row)
        mask[static_cast<std::size_t>(row)] = value;
}

std::string harmonicLabel(int order)
{
    std::string label = "H";
    label += std::to_string(order);
    return label;
}
std::string mirrorLabel(int order) { return std::to_string(order) + timesSign; }

// Whether the response to the tone has settled between two windows a step apart, judged at the bins that
// are not harmonics of the tone bin k, and at k itself. Settled when the two windows agree there within -160 dB of the
// fundamental: 20 dB below the weakest component the result counts (-140 dB), so no counted level moves by
// more than 1 dB, and well above the rounding noise of a device computing in single precision (about
// -180 dB per bin). A device with its own noise never agrees that closely; it counts as settled when the
// power at those bins holds from step to step (levelHolds): noise and a steady spread do, a build-up and
// a slow modulation do not.
constexpr double exactAgreement = 1e-8;

ToneAgreement toneSettled(const ToneSpectrum& a, const ToneSpectrum& b, std::size_t k)
{
    // Every level the page reports is relative to the fundamental, so its own bin must hold as well: by
    // the same 1e-8 of itself, or within a factor 1.1 in power where only the levels agree.
    const double fundamental = std::abs(a[k]);
    double largestChange = 0.0;
    for (std::size_t j = 1; j < toneHalf; ++j)
        if (j % k != 0)
            largestChange = std::max(largestChange, std::abs(b[j] - a[j]));
    if (largestChange <= exactAgreement * fundamental && std::abs(b[k] - a[k]) <= exactAgreement * fundamental)
        return ToneAgreement::Exact;
    return levelHolds(a, b, [k](std::size_t j) { return j == k; }) &&
                   levelHolds(a, b, [k](std::size_t j) { return j % k != 0; })
               ? ToneAgreement::Level
               : ToneAgreement::None;
}

// The page shows the tone's spectrum and counts mirrors from -140 dB re fundamental up.
constexpr double toneFloorRatio = 1e-7;

// Whether what still changes between the two windows at the cap can move nothing the page reports: every
// bin either stays below the page's floor (-140 dB re fundamental) in both windows, where it is neither
// drawn nor counted, or moves by less than 0.05 dB (binChangeUnseen), half the last digit of the levels
// printed. The fundamental is held to the same 0.05 dB, as every level is read against it; the totals sum
// counted mirrors, each of which then moves by less than 0.05 dB, and so does their sum. A linear reverb's
// last build-up, 19 dB under the floor, is settled for this page; a slow tremolo moves its spread, 80 dB
// above the floor, by 0.6 to 10 dB per step and is not.
bool toneChangeUnseen(const ToneSpectrum& a, const ToneSpectrum& b, std::size_t k)
{
    const double floor = toneFloorRatio * std::abs(a[k]);
    for (std::size_t j = 1; j < toneHalf; ++j)
        if (!binChangeUnseen(a[j], b[j], floor))
            return false;
    return true;
}

} // namespace

std::int32_t nextSpectrogramSerial() { return static_cast<std::int32_t>(spectrogramCounter.fetch_add(1) + 1); }

std::size_t aliasingFrameLength(double sampleRate)
{
    std::size_t m = 2048;
    while (sampleRate * 2048.0 > 48000.0 * static_cast<double>(m) && m < 16384)
        m *= 2;
    return m;
}

std::vector<std::pair<std::int32_t, double>> strongestThree(std::vector<std::pair<std::int32_t, double>> levels)
{
    std::stable_sort(levels.begin(), levels.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    if (levels.size() > 3)
        levels.resize(3);
    return levels;
}

namespace {

// The sweep as the processor returned it: `length` samples of sweep followed by `latency` samples
// that let its end come out.
struct SweepCapture {
    std::vector<double> output;
    std::size_t latency = 0;
    std::size_t length = 0;
};

// How the sweep's spectrogram cuts the capture: transform length, hop between frames, the width of
// a bin and of a grid row.
struct SweepLayout {
    std::size_t frame = 0;
    std::size_t hop = 0;
    double binHz = 0.0;
    double rowHz = 0.0;
};

SweepLayout sweepLayout(std::size_t sweepLength, double fs)
{
    SweepLayout layout;
    layout.frame = aliasingFrameLength(fs);
    const std::size_t frame = layout.frame;
    layout.hop = std::max<std::size_t>(1, sweepLength > frame ? (sweepLength - frame) / (gridSize - 1) : 0);
    layout.binHz = fs / static_cast<double>(frame);
    layout.rowHz = fs / 2.0 / gridSize;
    return layout;
}

// How long the device still sounds once its input stops, run last, after the tone, so that nothing the
// probe measures follows it: silence is rendered on, 10 ms and then 50 ms at a time (in whole blocks),
// until a whole stretch stays more than 120 dB below `loudest` (the loudest 10 ms of the sweep's output;
// 20 dB beyond the depth the spectrogram draws, for a cell's scatter about the tail's mean and a tail that
// lasts longer at other frequencies than at the tone's), at most `cap` samples; the time to the end of the
// last louder 10 ms.
// After a steady tone a linear device's output runs on without a gap for as long as any of its paths
// delays. The first `latency` samples of output still belong to the input before. A device without memory
// is silent at once and pays for its latency and 10 ms. A hardware insert plays each rendering on its own,
// so its tail cannot be followed past the first: it counts as without memory here.
double deviceTail(Processor& processor, const MeasurementConfig& config, const CancelCheck& cancel,
                  std::size_t latency, double loudest, std::size_t cap)
{
    const double audible = 1e-12 * loudest;
    if (containsHardwareInsert(processor) || !(audible > 0.0))
        return 0.0;
    const double fs = config.sampleRate;
    const std::size_t window = std::max<std::size_t>(1, static_cast<std::size_t>(samplesOf(0.01, fs)));
    const auto windowPower = [window](const double* x) {
        double p = 0.0;
        for (std::size_t i = 0; i < window; ++i)
            p += x[i] * x[i];
        return p;
    };
    // Each rendering is a whole number of blocks: the part of a last block beyond a rendering's end is
    // processed all the same, and what it dropped would be missing from the tail's time line.
    std::vector<double> tail;
    std::size_t lastLoud = 0; // end of the last louder window, in samples after the input stopped
    std::size_t judged = 0;
    // The first rendering reaches one window past the latency; then 50 ms at a time.
    std::vector<double> silence(wholeBlocks(latency + window, config), 0.0);
    while (true) {
        const std::vector<double> more = renderWhole(processor, silence, config, cancel);
        tail.insert(tail.end(), more.begin(), more.end());
        silence.assign(wholeBlocks(5 * window, config), 0.0);
        const std::size_t available = tail.size() - latency;
        bool loud = false;
        for (; judged + window <= available; judged += window)
            if (windowPower(&tail[latency + judged]) > audible) {
                lastLoud = judged + window;
                loud = true;
            }
        if (!loud || available >= cap)
            break;
    }
    return static_cast<double>(std::min(lastLoud, cap)) / fs;
}

// The loudest 10 ms of the sweep's output, as a sum of squares.
double loudestWindow(const SweepCapture& capture, double fs)
{
    const std::size_t window = std::max<std::size_t>(1, static_cast<std::size_t>(samplesOf(0.01, fs)));
    double loudest = 0.0;
    for (std::size_t i = capture.latency; i + window <= capture.output.size(); i += window) {
        double p = 0.0;
        for (std::size_t k = i; k < i + window; ++k)
            p += capture.output[k] * capture.output[k];
        loudest = std::max(loudest, p);
    }
    return loudest;
}

// Excite: a sweep from 20 Hz to Nyquist in four seconds, faded in and out over 5 ms.
SweepCapture exciteSweep(Processor& processor, const MeasurementConfig& config, const CancelCheck& cancel)
{
    const double fs = config.sampleRate;
    const double nyq = fs / 2.0;
    const double amplitude = dbToGain(config.levelDbfs);
    processor.prepare(fs, config.blockSize);
    const std::uint64_t latency = processor.latencySamples();
    checkLatencyLimit(latency, fs, "Reported latency exceeds ten seconds");
    SweepCapture capture;
    capture.latency = static_cast<std::size_t>(latency);
    capture.length = static_cast<std::size_t>(samplesOf(sweepSeconds, fs));
    const std::size_t lat = capture.latency;
    const std::size_t sweepLength = capture.length;
    const double fade = fs * 0.005;
    std::vector<double> sweep(sweepLength + lat, 0.0);
    for (std::size_t i = 0; i < sweepLength; ++i) {
        const double t = static_cast<double>(i) / fs;
        double gain = 1.0;
        const double fromEnd = static_cast<double>(sweepLength - i);
        if (static_cast<double>(i) < fade)
            gain = 0.5 - 0.5 * std::cos(pi * static_cast<double>(i) / fade);
        else if (fromEnd < fade)
            gain = 0.5 - 0.5 * std::cos(pi * fromEnd / fade);
        sweep[i] = std::sin(2.0 * pi * (20.0 * t + (nyq - 20.0) * t * t / 8.0)) * amplitude * gain;
    }
    capture.output = renderWhole(processor, sweep, config, cancel);
    return capture;
}

// Analyse: the sweep's spectrogram over 360 frames, each bin's power kept as the largest in its
// grid row (rows by output frequency, columns by frame).
std::vector<double> analyseSweep(const SweepCapture& capture, const SweepLayout& layout, const CancelCheck& cancel)
{
    const std::vector<double>& output = capture.output;
    const std::size_t lat = capture.latency;
    const std::size_t frame = layout.frame;
    const std::size_t hop = layout.hop;
    std::vector<double> window(frame);
    for (std::size_t k = 0; k < frame; ++k)
        window[k] = 0.5 - 0.5 * std::cos(2.0 * pi * static_cast<double>(k) / static_cast<double>(frame));
    const double binHz = layout.binHz;
    const double rowHz = layout.rowHz;
    std::vector<double> power(static_cast<std::size_t>(gridSize) * gridSize, 0.0);
    std::vector<std::complex<double>> spectrum(frame);
    // The grid row of each bin, the same in every frame.
    std::vector<std::size_t> binRow(frame / 2);
    for (std::size_t b = 0; b < frame / 2; ++b)
        binRow[b] = static_cast<std::size_t>(
            std::min(gridSize - 1, static_cast<int>(static_cast<double>(b) * binHz / rowHz)));
    for (int c = 0; c < gridSize; ++c) {
        if (cancel && cancel())
            throw std::runtime_error("Cancelled");
        const std::size_t start = static_cast<std::size_t>(c) * hop + lat;
        for (std::size_t k = 0; k < frame; ++k)
            spectrum[k] = start + k < output.size() ? window[k] * output[start + k] : 0.0;
        fftInPlace(spectrum, false);
        for (std::size_t b = 0; b < frame / 2; ++b) {
            double& cell = power[binRow[b] * gridSize + static_cast<std::size_t>(c)];
            cell = std::max(cell, std::norm(spectrum[b]));
        }
    }
    return power;
}

// Levels at or below this are drawn as background, whatever their class.
constexpr float drawnAboveDb = -100.0f;

// The copies of the sweep that a cell of the sweep grid can belong to, each read a few rows away from the
// cell, where a folded line through it has moved off: the sweep heard again a fixed time later (an echo,
// which rises with the sweep, a row per row, where a fold moves n rows, n at least 2) and the start of
// such a copy (the sweep's onset heard again, a short burst over the lowest rows).
class EchoLines {
public:
    EchoLines(const SweepLayout& layout, double fs, const SpectrogramGrid& grid)
        : layout_(layout), fs_(fs), grid_(grid), sweepRate_(sweepRate(fs))
    {
    }

    // Whether the cell holds an echo of the sweep rather than a folded harmonic, given `past`, the median
    // level of its row before (clearTailCells). An echo is a line of its own: the copy through the cell
    // stands at least 10 dB above what the row held before, and the cell less than 10 dB above the copy.
    // Or the cell lies in the frame where a copy begins, below it: the copy's onset, which stands 10 dB
    // above what the row held before and 10 dB above a copy beginning two frames earlier (a single echo
    // begins there; a diffuse tail begins everywhere).
    bool onEcho(int row, int c, double past) const
    {
        const double level = grid_.levels[index(row, c)];
        const double onset = copyStart(c, 0.0);
        if (onset >= past + 10.0 && level < onset &&
            onset >= copyStart(c, 2.0 * static_cast<double>(layout_.frame) / fs_) + 10.0)
            return true;
        const double echo = copyThrough(row, c);
        return echo >= past + 10.0 && level < echo + 10.0;
    }

private:
    // Rows of a copy read on either side of the cell: 5 rows (333 Hz at 48 kHz) clear the smear of a fold
    // through the cell (n times the sweep's travel in a frame) and the copy's own; 20 rows keep to the part
    // of the copy that a filtered echo colours alike.
    static constexpr int copyNearest = 5;
    static constexpr int copyFarthest = 20;

    static std::size_t index(int row, int c)
    {
        return static_cast<std::size_t>(row) * gridSize + static_cast<std::size_t>(c);
    }
    double frameCentre(int c) const
    {
        return static_cast<double>(static_cast<std::size_t>(c) * layout_.hop + layout_.frame / 2) / fs_;
    }
    // When the sweep passed the centre of a row (which may lie outside the grid).
    double passedCentre(int row) const
    {
        return ((static_cast<double>(row) + 0.5) * layout_.rowHz - 20.0) / sweepRate_;
    }
    // The column (not rounded) whose frame is centred `seconds` after the sweep began.
    double columnAt(double seconds) const
    {
        return (seconds * fs_ - static_cast<double>(layout_.frame / 2)) / static_cast<double>(layout_.hop);
    }
    static bool inGrid(double column) { return column > -0.5 && column < gridSize - 0.5; }
    // The largest level of the three rows around `row` in column c.
    double around(int row, double column) const
    {
        const int c = static_cast<int>(std::lround(column));
        double level = -200.0;
        for (int r = std::max(0, row - 1); r <= std::min(gridSize - 1, row + 1); ++r)
            level = std::max(level, static_cast<double>(grid_.levels[index(r, c)]));
        return level;
    }
    static double median(std::vector<double>& levels)
    {
        const auto middle = levels.begin() + static_cast<std::ptrdiff_t>(levels.size() / 2);
        std::nth_element(levels.begin(), middle, levels.end());
        return *middle;
    }

    // The level of the sweep's copy as late after the sweep as the cell: the weaker of the medians over
    // the rows below the cell and over those above it, as a copy runs on through both. Below the lowest
    // row a copy has not begun, and above the cell it may come after the capture's end: there the other
    // side is all there is. -200 when neither side can be read.
    double copyThrough(int row, int c) const
    {
        const double delay = frameCentre(c) - passedCentre(row);
        double sides[2] = {-200.0, -200.0}; // below the cell, above it
        bool read[2] = {false, false};
        bool beyond[2] = {false, false};
        std::vector<double> levels;
        for (int side = 0; side < 2; ++side) {
            levels.clear();
            for (int rows = copyNearest; rows <= copyFarthest; ++rows) {
                const int r = side == 0 ? row - rows : row + rows;
                const double column = columnAt(passedCentre(r) + delay);
                if (r < 0 || !(column < gridSize - 0.5))
                    beyond[side] = true;
                else if (r < gridSize && inGrid(column))
                    levels.push_back(around(r, column));
            }
            read[side] = !levels.empty();
            if (read[side])
                sides[side] = median(levels);
        }
        if (read[0] && read[1])
            return std::min(sides[0], sides[1]);
        if (read[0] != read[1] && beyond[read[0] ? 1 : 0])
            return read[0] ? sides[0] : sides[1];
        return -200.0;
    }

    // The level of a copy of the sweep that begins in the frame of column c, `earlier` seconds before:
    // the median over its lowest rows 5 to 20, the largest of the copies beginning a quarter, a half and
    // three quarters into the frame.
    double copyStart(int c, double earlier) const
    {
        double strongest = -200.0;
        std::vector<double> levels;
        for (int quarter = 1; quarter <= 3; ++quarter) {
            const double delay =
                static_cast<double>(static_cast<std::size_t>(c) * layout_.hop +
                                    layout_.frame * static_cast<std::size_t>(quarter) / 4) / fs_ - earlier;
            levels.clear();
            for (int r = copyNearest; r <= copyFarthest; ++r) {
                const double column = columnAt(passedCentre(r) + delay);
                if (inGrid(column))
                    levels.push_back(around(r, column));
            }
            if (!levels.empty())
                strongest = std::max(strongest, median(levels));
        }
        return strongest;
    }

    const SweepLayout& layout_;
    double fs_;
    const SpectrogramGrid& grid_;
    double sweepRate_;
};

// A rising sweep through a device with memory leaves, below the sweep line, the tail of every frequency it
// has passed for as long as the device sounds (tailSeconds, measured after the tone). At a fixed output
// frequency that tail only decays from frame to frame once the sweep has passed. A folded harmonic is a
// line that crosses the rows far faster than the sweep (n times its rate): at a fixed row it arrives, and
// its cell stands out of what that row held a few frames before. Where a folded harmonic is expected in a
// row that the sweep passed within tailSeconds (and the skirt of four frames more) before the cell's frame
// began, a drawn cell keeps its mirror class only when it stands at least 10 dB above the median of the
// same row over up to five earlier columns that began after the sweep had passed the row: the five ending
// one frame length before the cell (frames that share no samples with it) where the row was passed early
// enough, else those since it was passed. A tail's cell scatters (the largest of about three bins of
// exponentially distributed power) and lies 10 dB above such a median rarely; a passing harmonic or
// another line in one or two of those columns does not lift the median.
// An echo does not decay in place: it is a copy of the sweep a fixed time later, a line that rises with
// the sweep, parallel to it and below it, with nothing in the row's earlier columns. A folded harmonic
// runs n times as steeply, falling or rising. So a cell that stands out of its row's past still loses its
// class where it lies on such a copy rather than on a fold (EchoLines::onEcho).
// Everywhere else (a device without memory, cells above the sweep line, where a causal device holds
// nothing of the sweep yet, cells the sweep passed longer ago than the device sounds, and cells of the
// column right after the sweep passed them) the class of the expected folds stands.
// Returns how many cells it took the mirror class from.
std::int32_t clearTailCells(const SweepLayout& layout, double fs, double tailSeconds, SpectrogramGrid& grid)
{
    std::int32_t cleared = 0;
    if (!(tailSeconds > 0.0))
        return cleared;
    const double rate = sweepRate(fs);
    const int apart = static_cast<int>((layout.frame + layout.hop - 1) / layout.hop);
    constexpr int compared = 5;
    const auto frameStart = [&](int c) { return static_cast<double>(static_cast<std::size_t>(c) * layout.hop) / fs; };
    const auto at = [](int row, int c) {
        return static_cast<std::size_t>(row) * gridSize + static_cast<std::size_t>(c);
    };
    const EchoLines lines(layout, fs, grid);
    // A frame that begins after the device's tail at its row has ended still holds the tail of the rows
    // just above, which its window's skirt spreads into the row: for four frame lengths more (a kilohertz
    // of sweep at 48 kHz), at levels the view draws.
    const double leak = 4.0 * static_cast<double>(layout.frame) / fs;
    std::vector<float> earlier;
    for (int row = 0; row < gridSize; ++row) {
        // When the sweep had passed the whole row, and the first column whose frame began after that.
        const double passed = (static_cast<double>(row + 1) * layout.rowHz - 20.0) / rate;
        int firstAfter = 0;
        while (firstAfter < gridSize && frameStart(firstAfter) < passed)
            ++firstAfter;
        for (int c = firstAfter + 1; c < gridSize; ++c) {
            const std::size_t cell = at(row, c);
            const double age = frameStart(c) - passed;
            if (grid.cellClass[cell] == 0 || !(grid.levels[cell] > drawnAboveDb) || age > tailSeconds + leak)
                continue;
            int from = c - apart - compared + 1;
            int to = c - apart;
            if (to < firstAfter) {
                from = firstAfter;
                to = c - 1;
            }
            from = std::max(from, firstAfter);
            earlier.clear();
            for (int e = from; e <= to; ++e)
                earlier.push_back(grid.levels[at(row, e)]);
            const auto middle = earlier.begin() + static_cast<std::ptrdiff_t>(earlier.size() / 2);
            std::nth_element(earlier.begin(), middle, earlier.end());
            if (grid.levels[cell] < *middle + 10.0f || lines.onEcho(row, c, static_cast<double>(*middle))) {
                grid.cellClass[cell] = 0;
                ++cleared;
            }
        }
    }
    return cleared;
}

// Fill: the grid's levels relative to its largest power, and the cells where a folded harmonic of
// the sweep is expected, minus the rows of the unfolded harmonics; below the sweep line, cells that hold
// the device's tail rather than a folded line are not mirror cells (clearTailCells).
void fillSweepGrid(const std::vector<double>& power, const SweepLayout& layout, double fs, SpectrogramGrid& grid)
{
    const double nyq = fs / 2.0;
    const std::size_t frame = layout.frame;
    const std::size_t hop = layout.hop;
    const double binHz = layout.binHz;
    const double rowHz = layout.rowHz;
    double largest = 1e-300;
    for (double p : power)
        largest = std::max(largest, p);

    grid.columns = gridSize;
    grid.rows = gridSize;
    grid.xMin = 20.0;
    grid.xMax = nyq;
    grid.yMin = 0.0;
    grid.yMax = nyq;
    grid.levels.resize(power.size());
    for (std::size_t i = 0; i < power.size(); ++i)
        grid.levels[i] = static_cast<float>(std::max(10.0 * std::log10(1e-30 + power[i] / largest), -200.0));

    grid.cellClass.assign(power.size(), 0);
    const double rate = sweepRate(fs); // Hz per second
    const double travel = static_cast<double>(frame) * rate / fs;
    std::vector<std::uint8_t> mask(gridSize);
    for (int c = 0; c < gridSize; ++c) {
        const double centre = static_cast<double>(static_cast<std::size_t>(c) * hop + frame / 2);
        const double s = std::clamp(20.0 + rate * centre / fs, 20.0, nyq);
        std::fill(mask.begin(), mask.end(), 0);
        for (int n = 2; n <= 25; ++n) {
            if (n * s <= nyq)
                continue;
            const double width = rowHz / 2.0 + std::min(450.0, 0.3 * n * travel + 6.0 * binHz);
            markRows(mask, fold(n * s, fs), width, rowHz, 1);
        }
        for (int j = 1; j * s <= nyq; ++j)
            markRows(mask, j * s, rowHz / 2.0 + std::max(12.0 * binHz, travel * j), rowHz, 0);
        for (int row = 0; row < gridSize; ++row)
            grid.cellClass[static_cast<std::size_t>(row) * gridSize + static_cast<std::size_t>(c)] =
                mask[static_cast<std::size_t>(row)];
    }
    grid.serial = nextSpectrogramSerial();
}

// Per column of the sweep spectrogram, the median level of its background: the cells where no folded
// harmonic is expected (cellClass 0) outside the band kept clear around the sweep and each of its
// unfolded harmonics. -200 where a column has no such cell.
std::vector<double> sweepBackground(const SpectrogramGrid& grid, const SweepLayout& layout, double fs)
{
    const double nyq = fs / 2.0;
    const double rate = sweepRate(fs);
    const double travel = static_cast<double>(layout.frame) * rate / fs;
    std::vector<double> background(gridSize, -200.0);
    std::vector<std::uint8_t> harmonicRows(gridSize);
    std::vector<float> cells;
    for (int c = 0; c < gridSize; ++c) {
        const double centre = static_cast<double>(static_cast<std::size_t>(c) * layout.hop + layout.frame / 2);
        const double s = std::clamp(20.0 + rate * centre / fs, 20.0, nyq);
        std::fill(harmonicRows.begin(), harmonicRows.end(), 0);
        for (int j = 1; j * s <= nyq; ++j)
            markRows(harmonicRows, j * s, layout.rowHz / 2.0 + std::max(12.0 * layout.binHz, travel * j), layout.rowHz, 1);
        cells.clear();
        for (int row = 0; row < gridSize; ++row) {
            const std::size_t cell = static_cast<std::size_t>(row) * gridSize + static_cast<std::size_t>(c);
            if (grid.cellClass[cell] == 0 && harmonicRows[static_cast<std::size_t>(row)] == 0)
                cells.push_back(grid.levels[cell]);
        }
        if (cells.empty())
            continue;
        const auto middle = cells.begin() + static_cast<std::ptrdiff_t>(cells.size() / 2);
        std::nth_element(cells.begin(), middle, cells.end());
        background[static_cast<std::size_t>(c)] = *middle;
    }
    return background;
}

// Fill: line markers at the mean level along each harmonic line and each mirror line over the middle
// of the sweep, the strongest three of either. As on the tone, a mirror line counts only where it stands
// out: at each point where it stands less than 20 dB above the background of its column, it counts at
// the floor (-200 dB). A folded harmonic of the sweep is a line of its own, far above the cells around
// it; what a linear device with a long or moving memory leaves there (a reverb's tail of the frequencies
// swept before, the sidebands of a modulation) fills the column's background as much as the line.
void fillSweepMarkers(const SpectrogramGrid& grid, const SweepLayout& layout, double fs, AliasingResult& result)
{
    const double nyq = fs / 2.0;
    const double rowHz = nyq / gridSize;
    const std::vector<double> background = sweepBackground(grid, layout, fs);
    auto columnOf = [&](double sweepHz) { return gridIndex((sweepHz - 20.0) / (nyq - 20.0) * gridSize); };
    auto lineLevel = [&](double sweepHz, double outputHz) {
        const int column = columnOf(sweepHz);
        const int row = gridIndex(outputHz / rowHz);
        double level = -200.0;
        for (int r = row - 2; r <= row + 2; ++r) {
            const int rr = std::clamp(r, 0, gridSize - 1);
            level = std::max(level, static_cast<double>(
                                        grid.levels[static_cast<std::size_t>(rr) * gridSize + static_cast<std::size_t>(column)]));
        }
        return level;
    };
    std::vector<std::pair<std::int32_t, double>> harmonicLines, mirrorLines;
    for (int n = 2; n <= 9; ++n) {
        double harmonicSum = 0.0, mirrorSum = 0.0;
        for (double u = 0.25; u <= 0.8; u += 0.05) {
            const double v = nyq * u / n;
            harmonicSum += lineLevel(v, n * v);
            const double vMirror = (u + 1.0) * nyq / n;
            const double mirror = lineLevel(vMirror, fold(n * vMirror, fs));
            const bool standsOut = mirror >= background[static_cast<std::size_t>(columnOf(vMirror))] + 20.0;
            mirrorSum += standsOut ? mirror : -200.0;
        }
        if (harmonicSum / 11.0 > -85.0)
            harmonicLines.emplace_back(n, harmonicSum / 11.0);
        if (mirrorSum / 11.0 > -85.0)
            mirrorLines.emplace_back(n, mirrorSum / 11.0);
    }
    for (const auto& [n, level] : strongestThree(harmonicLines))
        result.sweepMarkers.push_back({0.8 * nyq / n, 0.8 * nyq, harmonicLabel(n), false});
    for (const auto& [n, level] : strongestThree(mirrorLines))
        result.sweepMarkers.push_back({(2.0 * nyq - 0.17 * nyq) / n, 0.17 * nyq, mirrorLabel(n), true});
}

void fillToneResults(const ToneSpectrum& x, std::size_t k, const MeasurementConfig& config, AliasingResult& result);

// Whether the two windows at the cap report the same: every bin unseen as toneChangeUnseen judges it, and
// beyond that what the page derives from bins against their neighbours, which a change below the floor can
// still tip: the same mirrors and harmonics marked, the same strongest mirror, aliasing found in both or
// in neither, and the floor reached within 0.05 dB (half its printed digit).
bool toneReportUnchanged(const ToneSpectrum& a, const ToneSpectrum& b, std::size_t k, const MeasurementConfig& config)
{
    if (!toneChangeUnseen(a, b, k))
        return false;
    AliasingResult earlier, later;
    try {
        fillToneResults(a, k, config, earlier);
        fillToneResults(b, k, config, later);
    } catch (const std::runtime_error&) {
        return false; // no measurable fundamental in one of them
    }
    auto labels = [](const AliasingResult& r) {
        std::vector<std::string> out;
        for (const SpectrumMarker& m : r.toneMarkers)
            out.push_back(m.label);
        return out;
    };
    return labels(earlier) == labels(later) && earlier.worstAliasOrder == later.worstAliasOrder &&
           (earlier.aliasTotalDb > -200.0) == (later.aliasTotalDb > -200.0) &&
           std::fabs(earlier.toneFloorDb - later.toneFloorDb) <= 0.05;
}

// Excite: a tone on a bin of a 32768-point transform, rendered until it has settled (or the lead-in
// reaches its cap); returns the spectrum of the window used and sets toneBin to the tone's bin.
ToneSpectrum exciteTone(Processor& processor, const MeasurementConfig& config,
                                             const CancelCheck& cancel, AliasingResult& result, std::size_t& toneBin)
{
    const double fs = config.sampleRate;
    const double nyq = fs / 2.0;
    const double tone = std::min(config.toneHz, 0.95 * nyq);
    const long long bin = std::max<long long>(1, std::llround(tone * static_cast<double>(toneFft) / fs));
    const std::size_t k = static_cast<std::size_t>(bin);
    toneBin = k;
    result.toneHz = static_cast<double>(k) * fs / static_cast<double>(toneFft);

    processor.prepare(fs, config.blockSize);
    const std::uint64_t toneLatency = processor.latencySamples();
    checkLatencyLimit(toneLatency, fs, "Reported latency exceeds ten seconds");
    const std::size_t lead =
        static_cast<std::size_t>(toneLatency) + static_cast<std::size_t>(samplesOf(std::min(config.settleSeconds, 0.3), fs));
    const double amplitude = dbToGain(config.levelDbfs);
    const double toneHz = result.toneHz;
    const ToneSample sample = [amplitude, toneHz, fs, steps = WholePeriodSteps(k, toneFft)](std::size_t j) mutable {
        return steps.at(j, std::sin(static_cast<double>(j) * 2.0 * pi * toneHz / fs)) * amplitude;
    };
    const ChangeUnseen unseen = [&config](const ToneSpectrum& a, const ToneSpectrum& b, std::size_t toneBinK) {
        return toneReportUnchanged(a, b, toneBinK, config);
    };
    SettledTone settled = renderSettledTone(processor, config, cancel, sample, toneFft, k, lead, toneSettled, unseen,
                                            exactAgreement);
    result.toneSettled = settled.settled;
    result.toneLeadSeconds = static_cast<double>(settled.lead) / fs;
    return std::move(settled.spectrum);
}

// A folded harmonic of a bin-centred tone lands exactly on one bin and leaks into none of its
// neighbours: a saturator's mirrors stand 80 to 100 dB above them. What spreads over many bins stands
// about as high on that bin as beside it: the leakage of a slow gain modulation (a tremolo, an
// auto-panner) in the unwindowed transform, the sidebands of a modulated device, noise. So a folded
// harmonic counts only where its bin's power is at least foldMargin (20 dB) above the median power of
// the foldWidth (8) bins on either side that are neither a harmonic nor another fold of the tone.
// Eight bins (12 Hz at 48 kHz) are enough for that median to stand within a dB or two of the mean of
// noise, and narrow enough that a spread falling away from the tone or a harmonic (6 dB per doubling of
// the distance) changes by less than 1 dB across them once the fold lies 100 bins away. Against the
// median, a bin of noise reaches 20 dB with a probability of about e^-69, a smooth spread stays far
// below it, and a real mirror clears it by 60 dB or more.
constexpr double foldMargin = 100.0;
constexpr std::size_t foldWidth = 8;

// Per bin, the median power of its surrounding bins (foldWidth either side) that do not belong to the
// tone: not a multiple of k, not where an order 2 .. 60 folds to.
std::vector<double> surroundingPower(const ToneSpectrum& x, std::size_t k)
{
    std::vector<bool> ofTone(toneHalf, false);
    for (std::size_t j = k; j < toneHalf; j += k)
        ofTone[j] = true;
    for (std::size_t n = 2; n <= 60; ++n) {
        std::size_t y = (n * k) % toneFft;
        if (y > toneHalf)
            y = toneFft - y;
        if (y < toneHalf)
            ofTone[y] = true;
    }
    std::vector<double> median(toneHalf, 0.0);
    std::vector<double> around;
    for (std::size_t n = 2; n <= 60; ++n) {
        std::size_t y = (n * k) % toneFft;
        if (y > toneHalf)
            y = toneFft - y;
        if (y == 0 || y >= toneHalf)
            continue;
        around.clear();
        const std::size_t from = y > foldWidth ? y - foldWidth : 1;
        const std::size_t to = std::min(toneHalf - 1, y + foldWidth);
        for (std::size_t j = from; j <= to; ++j)
            if (!ofTone[j])
                around.push_back(std::norm(x[j]));
        if (around.empty())
            continue;
        const auto middle = around.begin() + static_cast<std::ptrdiff_t>(around.size() / 2);
        std::nth_element(around.begin(), middle, around.end());
        median[y] = *middle;
    }
    return median;
}

// Fill: the tone's spectrum relative to the fundamental, its harmonic and mirror markers and the
// aliasing totals.
void fillToneResults(const ToneSpectrum& x, std::size_t k, const MeasurementConfig& config,
                     AliasingResult& result)
{
    const double fs = config.sampleRate;
    const double fundamental = std::abs(x[k]);
    if (fundamental < 3.2768e-8)
        throw std::runtime_error("No measurable fundamental");
    std::vector<double> relative(toneHalf, -300.0);
    const double binWidth = fs / static_cast<double>(toneFft);
    for (std::size_t j = 1; j < toneHalf; ++j) {
        relative[j] = 20.0 * std::log10(std::max(std::abs(x[j]) / fundamental, 1e-15));
        const double f = static_cast<double>(j) * binWidth;
        if (f >= 20.0)
            result.toneSpectrum.emplace_back(f, relative[j]);
    }

    std::vector<bool> taken(toneHalf, false);
    for (std::size_t j = k; j < toneHalf; j += k)
        taken[j] = true;
    const std::vector<double> surround = surroundingPower(x, k);
    // The floor the analysis reached: a mirror counts from -140 dB up, and only 20 dB above the bins
    // beside its folded bin, so where the output's own noise stands above -160 dB the weakest mirror
    // that would have counted at every folded bin lies higher.
    const double fundamentalPower = fundamental * fundamental;
    for (std::size_t n = 2; n <= 60; ++n) {
        std::size_t y = (n * k) % toneFft;
        if (y > toneHalf)
            y = toneFft - y;
        if (n * k < toneHalf || y == 0 || y >= toneHalf || y % k == 0 || !(surround[y] > 0.0))
            continue;
        result.toneFloorDb = std::max(result.toneFloorDb, 10.0 * std::log10(foldMargin * surround[y] / fundamentalPower));
    }
    std::vector<SpectrumMarker> harmonicMarkers, mirrorMarkers;
    double aliasPower = 0.0;
    for (int n = 2; n <= 60; ++n) {
        const std::size_t w = static_cast<std::size_t>(n) * k;
        if (w < toneHalf) {
            if (relative[w] > -120.0 && binStandsOut(x, w, k, foldWidth, foldMargin))
                harmonicMarkers.push_back({static_cast<double>(w) * binWidth, relative[w], harmonicLabel(n), false});
            continue;
        }
        std::size_t y = w % toneFft;
        if (y > toneHalf)
            y = toneFft - y;
        if (y == 0 || y >= toneHalf || taken[y] || relative[y] <= -140.0)
            continue;
        if (!(std::norm(x[y]) >= foldMargin * surround[y]))
            continue;
        const double level = relative[y];
        aliasPower += std::pow(10.0, level / 10.0);
        if (level > result.worstAliasDb) {
            result.worstAliasDb = level;
            result.worstAliasHz = static_cast<double>(y) * binWidth;
            result.worstAliasOrder = n;
        }
        if (level > -125.0)
            mirrorMarkers.push_back({static_cast<double>(y) * binWidth, level, mirrorLabel(n), true});
        taken[y] = true;
    }
    std::stable_sort(mirrorMarkers.begin(), mirrorMarkers.end(),
                     [](const SpectrumMarker& a, const SpectrumMarker& b) { return a.y > b.y; });
    if (mirrorMarkers.size() > 14)
        mirrorMarkers.resize(14);
    if (harmonicMarkers.size() > 10)
        harmonicMarkers.resize(10);
    result.toneMarkers = std::move(harmonicMarkers);
    result.toneMarkers.insert(result.toneMarkers.end(), mirrorMarkers.begin(), mirrorMarkers.end());
    result.aliasTotalDb = aliasPower > 0.0 ? 10.0 * std::log10(aliasPower) : -300.0;
}

} // namespace

AliasingResult measureAliasing(Processor& processor, MeasurementConfig config, CancelCheck cancel)
{
    validateMeasurementConfig(config);
    const double fs = config.sampleRate;
    AliasingResult result;

    const SweepCapture sweep = exciteSweep(processor, config, cancel);
    const SweepLayout layout = sweepLayout(sweep.length, fs);
    const std::vector<double> power = analyseSweep(sweep, layout, cancel);
    fillSweepGrid(power, layout, fs, result.sweep);
    fillSweepMarkers(result.sweep, layout, fs, result);

    std::size_t k = 0;
    const std::vector<std::complex<double>> x = exciteTone(processor, config, cancel, result, k);
    fillToneResults(x, k, config, result);
    result.tailSeconds = deviceTail(processor, config, cancel, static_cast<std::size_t>(processor.latencySamples()),
                                    loudestWindow(sweep, fs), sweep.length);
    result.tailCells = clearTailCells(layout, fs, result.tailSeconds, result.sweep);
    result.sweepSeconds = sweepSeconds;
    return result;
}

} // namespace tarnel
