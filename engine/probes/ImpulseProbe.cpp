#include "engine/probes/ImpulseProbe.h"
#include "engine/probes/ProbeSupport.h"

#include "engine/Fft.h"
#include "engine/Render.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <optional>
#include <stdexcept>

namespace tarnel {

namespace {

constexpr double pi = std::numbers::pi;
constexpr std::size_t waterfallSliceCount = 48;
// Ringing counts down to this fraction of the peak (-60 dB).
constexpr double ringFraction = 0.001;
// The end of a capture: its last half second, the gap a delay's echoes or a reverb's pre-delay may
// leave, looked at in windows of 50 ms; a window above this share of the whole energy still sounds.
constexpr double endSeconds = 0.5;
constexpr double tailWindowSeconds = 0.05;
constexpr double tailQuietShare = 1e-6;

// Magnitude of the analytic signal of x, divided by the transform length as the envelope wants it.
std::vector<double> analyticMagnitude(const double* x, std::size_t m)
{
    const std::size_t t = nextPowerOfTwo(std::max<std::size_t>(2 * m, 2));
    std::vector<std::complex<double>> spectrum(t);
    for (std::size_t i = 0; i < m; ++i)
        spectrum[i] = x[i];
    fftInPlace(spectrum, false);
    for (std::size_t j = 1; j < t / 2; ++j)
        spectrum[j] *= 2.0;
    for (std::size_t j = t / 2 + 1; j < t; ++j)
        spectrum[j] = 0.0;
    fftInPlace(spectrum, true);
    std::vector<double> magnitude(m);
    for (std::size_t i = 0; i < m; ++i)
        magnitude[i] = std::abs(spectrum[i]) / static_cast<double>(t);
    return magnitude;
}

// Centred moving average of half width h that never reaches across the guard zone [zoneBegin, zoneEnd):
// points before the zone average only points before it, points after only points after it, points inside
// keep their raw value.
std::vector<double> guardedMovingAverage(const std::vector<double>& raw, std::size_t h, std::size_t zoneBegin,
                                         std::size_t zoneEnd)
{
    const std::size_t m = raw.size();
    zoneBegin = std::min(zoneBegin, m);
    zoneEnd = std::min(std::max(zoneEnd, zoneBegin), m);
    // prefix[i] = sum of raw[0 .. i) with the zone's values left out.
    std::vector<double> prefix(m + 1, 0.0);
    for (std::size_t i = 0; i < m; ++i)
        prefix[i + 1] = prefix[i] + ((i >= zoneBegin && i < zoneEnd) ? 0.0 : raw[i]);

    std::vector<double> smoothed(raw);
    for (std::size_t k = 0; k < m; ++k) {
        std::size_t lo = k >= h ? k - h : 0;
        std::size_t hi = std::min(k + h + 1, m); // exclusive
        if (k < zoneBegin) {
            hi = std::min(hi, zoneBegin);
        } else if (k >= zoneEnd) {
            lo = std::max(lo, zoneEnd);
        } else {
            continue;
        }
        if (hi <= lo)
            continue;
        smoothed[k] = (prefix[hi] - prefix[lo]) / static_cast<double>(hi - lo);
    }
    return smoothed;
}

// Largest magnitude of x over every window of w + 1 samples: out[t] covers x[t - w .. t] (samples before
// the start count as zero). Blocks of w + 1 samples with running maxima from either end give each window
// from two lookups.
std::vector<double> trailingMaxima(const double* x, std::size_t m, std::size_t w)
{
    const std::size_t block = w + 1;
    // y: w zeros, then abs(x), padded with zeros to whole blocks.
    const std::size_t length = (w + m + block - 1) / block * block;
    std::vector<double> y(length, 0.0);
    for (std::size_t i = 0; i < m; ++i)
        y[w + i] = std::fabs(x[i]);
    std::vector<double> fromStart(length), toEnd(length);
    for (std::size_t b = 0; b < length; b += block) {
        fromStart[b] = y[b];
        for (std::size_t i = b + 1; i < b + block; ++i)
            fromStart[i] = std::max(fromStart[i - 1], y[i]);
        toEnd[b + block - 1] = y[b + block - 1];
        for (std::size_t i = b + block - 1; i-- > b;)
            toEnd[i] = std::max(toEnd[i + 1], y[i]);
    }
    // The window of y starting at t (t .. t + w) ends at x index t.
    std::vector<double> out(m);
    for (std::size_t t = 0; t < m; ++t)
        out[t] = std::max(toEnd[t], fromStart[t + w]);
    return out;
}

// The analytic magnitude of a response with a large gain at low frequencies carries a slow 1/t tail (the
// Hilbert transform of its sum) into stretches where the response itself is zero. A real oscillation
// reaches its envelope within half a period on either side; half a period of the lowest band shown
// (20 Hz) is 25 ms. The envelope at k is therefore held to twice the smaller of the largest magnitudes
// within 25 ms before and after k: a ringing that takes five periods or more to fall 60 dB falls less
// than 6 dB in the half period to its next crest and keeps its analytic envelope, while a point with no
// response on one side within 25 ms falls to the floor.
void holdToNearbySamples(std::vector<double>& envelope, const double* x, std::size_t m, std::size_t from,
                         double fs)
{
    const std::size_t w = std::max<std::size_t>(1, static_cast<std::size_t>(samplesOf(0.025, fs)));
    const std::vector<double> before = trailingMaxima(x, m, w);
    std::vector<double> reversed(x, x + m);
    std::reverse(reversed.begin(), reversed.end());
    const std::vector<double> after = trailingMaxima(reversed.data(), m, w);
    for (std::size_t k = from; k < m; ++k)
        envelope[k] = std::min(envelope[k], 2.0 * std::min(before[k], after[m - 1 - k]));
}

struct WaterfallFrame {
    std::size_t length = 0;
    std::size_t fadeIn = 0;
};

std::vector<double> bandCentres()
{
    std::vector<double> centres;
    const double step = std::pow(2.0, 1.0 / 24.0);
    for (double c = 20.0; c <= 20002.0; c *= step)
        centres.push_back(c);
    return centres;
}

// Level of each 1/24-octave band of one waterfall frame, linear amplitude.
std::vector<std::pair<double, double>> sliceBands(const std::vector<std::complex<double>>& spectrum,
                                                  const std::vector<double>& centres, double sampleRate)
{
    const std::size_t r = spectrum.size();
    const double rd = static_cast<double>(r);
    const double lowEdge = std::pow(2.0, -1.0 / 48.0);
    const double highEdge = std::pow(2.0, 1.0 / 48.0);
    const std::size_t lastBin = r / 2 - 1;
    std::vector<std::pair<double, double>> slice;
    for (double c : centres) {
        if (c >= sampleRate / 2.0)
            break;
        double power = 0.0;
        bool averaged = false;
        const double loEdge = std::ceil(rd * c * lowEdge / sampleRate);
        const double hiEdge = std::floor(rd * c * highEdge / sampleRate);
        if (hiEdge >= loEdge) {
            const std::size_t lo = std::max<std::size_t>(static_cast<std::size_t>(loEdge), 1);
            const std::size_t hi = std::min(static_cast<std::size_t>(hiEdge), lastBin);
            if (hi >= lo) {
                for (std::size_t j = lo; j <= hi; ++j)
                    power += std::norm(spectrum[j]);
                power /= static_cast<double>(hi - lo + 1);
                averaged = true;
            }
        }
        if (!averaged) {
            const double x = c * rd / sampleRate;
            const std::size_t j = std::max<std::size_t>(1, static_cast<std::size_t>(std::floor(x)));
            const double u = std::clamp(x - static_cast<double>(j), 0.0, 1.0);
            const std::size_t j2 = std::min(j + 1, lastBin);
            power = std::norm(spectrum[j]) * (1.0 - u) + std::norm(spectrum[j2]) * u;
        }
        slice.emplace_back(c, std::sqrt(power));
    }
    return slice;
}

} // namespace

std::vector<double> captureImpulseResponse(Processor& processor, const MeasurementConfig& config, double levelDbfs,
                                           std::uint64_t length, std::uint64_t position, std::uint64_t latency,
                                           const CancelCheck& cancel)
{
    processor.prepare(config.sampleRate, config.blockSize);
    if (processor.latencySamples() != latency)
        throw std::runtime_error("Latency changed; impulse origin uncertain");
    const double amplitude = dbToGain(levelDbfs);
    std::vector<double> input(static_cast<std::size_t>(length), 0.0);
    if (position < length)
        input[static_cast<std::size_t>(position)] = amplitude;
    std::vector<double> output = renderWhole(processor, input, config, cancel);
    if (processor.latencySamples() != latency)
        throw std::runtime_error("Latency changed during impulse capture");
    for (double& v : output)
        v /= amplitude;
    return output;
}

namespace {

// The impulse response the probe analyses, normalised to the impulse's amplitude, with the impulse at
// `position` and its arrival (after the latency) at `origin`; and what the comparisons of the repeated
// capture and of the one 12 dB quieter with it found (neither of those is held).
struct ImpulseCaptures {
    std::vector<double> a;
    std::uint64_t position = 0;
    std::uint64_t origin = 0;
    // Samples captured after the origin; whether the capture still rang in its last half second, and the
    // energy of its loudest 50 ms there relative to the whole capture.
    std::uint64_t afterOrigin = 0;
    bool ringsBeyond = false;
    double tailShare = 0.0;
    // Sums over the capture of the squared differences from the repeated and from the quieter capture.
    double repeatSum = 0.0;
    double levelSum = 0.0;
};

// How a capture ends: whether a sample of its last half second lies above -60 dB of the peak, the
// energy of its loudest 50 ms there relative to the whole capture, and whether its energy lies within
// 1 dB of that of the half second before. A tail that still falls (a decay, an echo train) or still
// rises (an echo yet to come after a silence) is worth a longer capture; a steady end (a noise floor,
// an output that never dies away, a tail falling by less than 1 dB per half second, over 30 s to fall
// 60 dB) would run the capture to its longest for nothing.
struct CaptureEnd {
    bool ringing = false;
    double tailShare = 0.0;
    bool steady = false;
    bool worthLonger() const { return (ringing || tailShare >= tailQuietShare) && !steady; }
};

CaptureEnd captureEnd(const std::vector<double>& a, double fs)
{
    const std::size_t n = a.size();
    double peak = 0.0, energy = 0.0;
    for (double x : a) {
        peak = std::max(peak, std::fabs(x));
        energy += x * x;
    }
    const std::size_t near = std::min(n, static_cast<std::size_t>(samplesOf(endSeconds, fs)));
    const std::size_t window = std::min(near, static_cast<std::size_t>(samplesOf(tailWindowSeconds, fs)));
    CaptureEnd end;
    double lastPeak = 0.0, lastEnergy = 0.0, beforeEnergy = 0.0;
    for (std::size_t i = n - near; i < n; ++i) {
        lastPeak = std::max(lastPeak, std::fabs(a[i]));
        lastEnergy += a[i] * a[i];
    }
    for (std::size_t i = n - std::min(n, 2 * near); i < n - near; ++i)
        beforeEnergy += a[i] * a[i];
    end.ringing = lastPeak > ringFraction * peak;
    const double oneDb = std::pow(10.0, 1.0 / 10.0);
    end.steady = lastEnergy > 0.0 && lastEnergy * oneDb >= beforeEnergy && lastEnergy <= beforeEnergy * oneDb;
    // Every window of the last half second, slid one sample at a time.
    double sum = 0.0, loudest = 0.0;
    for (std::size_t i = n - near; i < n; ++i) {
        sum += a[i] * a[i];
        if (i >= n - near + window)
            sum -= a[i - window] * a[i - window];
        if (i + 1 >= n - near + window)
            loudest = std::max(loudest, sum);
    }
    end.tailShare = energy > 0.0 ? loudest / energy : 0.0;
    return end;
}

// The largest magnitude of the first capture and where it lies.
struct ImpulsePeak {
    double value = 0.0;
    std::size_t index = 0;
};

// Every capture starts from a fresh preparation at the latency measured first.
void prepareCapture(Processor& processor, const MeasurementConfig& config, std::uint64_t latency)
{
    processor.prepare(config.sampleRate, config.blockSize);
    if (processor.latencySamples() != latency)
        throw std::runtime_error("Latency changed; impulse origin uncertain");
}

void checkLatencyAfterCapture(Processor& processor, std::uint64_t latency)
{
    if (processor.latencySamples() != latency)
        throw std::runtime_error("Latency changed during impulse capture");
}

// The input of a block rendering that holds one impulse of `amplitude` at `position` and silence elsewhere.
BlockStream::Source impulseAt(std::uint64_t position, double amplitude, std::uint64_t blockSize)
{
    return [position, amplitude, blockSize](std::uint64_t start, double* block) {
        if (position >= start && position - start < blockSize)
            block[position - start] = amplitude;
    };
}

// The sum of the squared differences between the first capture and another one of `length` samples at
// levelDbfs, taken from a fresh preparation and compared sample by sample as its blocks come.
double compareCapture(Processor& processor, const MeasurementConfig& config, const ImpulseCaptures& captures,
                      double levelDbfs, bool whole, std::uint64_t latency, const CancelCheck& cancel)
{
    const std::vector<double>& a = captures.a;
    const std::uint64_t length = a.size();
    double sum = 0.0;
    if (whole) {
        const std::vector<double> b =
            captureImpulseResponse(processor, config, levelDbfs, length, captures.position, latency, cancel);
        for (std::size_t i = 0; i < a.size(); ++i)
            sum += (a[i] - b[i]) * (a[i] - b[i]);
        return sum;
    }
    prepareCapture(processor, config, latency);
    checkCancel(cancel);
    const double amplitude = dbToGain(levelDbfs);
    BlockStream stream(processor, config.blockSize, cancel, impulseAt(captures.position, amplitude, config.blockSize));
    std::size_t i = 0;
    stream.renderTo(length, [&](const double* samples, std::size_t count) {
        for (std::size_t k = 0; k < count; ++k, ++i) {
            const double difference = a[i] - samples[k] / amplitude;
            sum += difference * difference;
        }
    });
    checkLatencyAfterCapture(processor, latency);
    return sum;
}

// Excite: the impulse after the settle time (at least 0.1 s), followed by one second of capture. A
// response that still sounds in the last half second, and still falls or rises there, is captured on,
// to twice the time after the origin each time, up to the reverb capture's length; a response that has
// died away by then costs nothing more. The capture goes on from where it stopped (the processor keeps
// its state, so the samples are those of one capture of the whole length), but for a processor that
// renders whole signals (a hardware insert): each longer capture is then a new one. The repeated and the
// quieter capture follow at the final length.
ImpulseCaptures exciteImpulses(Processor& processor, const MeasurementConfig& config, std::uint64_t latency,
                               const CancelCheck& cancel)
{
    const double fs = config.sampleRate;
    ImpulseCaptures captures;
    captures.position = samplesOf(std::max(config.settleSeconds, 0.1), fs);
    captures.origin = latency + captures.position;
    const std::uint64_t position = captures.position;
    const std::uint64_t second = samplesOf(1.0, fs);
    const std::uint64_t longest = std::max(second, samplesOf(config.reverbSeconds, fs));
    const double amplitude = dbToGain(config.levelDbfs);
    std::vector<double>& a = captures.a;

    captures.afterOrigin = second;
    std::uint64_t length = captures.origin + captures.afterOrigin;
    // The first capture is offered whole, as renderWhole offers a signal.
    prepareCapture(processor, config, latency);
    checkCancel(cancel);
    bool whole = false;
    {
        std::vector<double> input(static_cast<std::size_t>(length), 0.0);
        input[static_cast<std::size_t>(position)] = amplitude;
        whole = renderWholeSignal(processor, input, a, config, cancel);
    }
    std::optional<BlockStream> stream;
    const BlockStream::Sink append = [&](const double* samples, std::size_t count) {
        for (std::size_t k = 0; k < count; ++k)
            a.push_back(samples[k] / amplitude);
    };
    if (whole) {
        for (double& v : a)
            v /= amplitude;
    } else {
        stream.emplace(processor, config.blockSize, cancel, impulseAt(position, amplitude, config.blockSize));
        a.clear();
        a.reserve(static_cast<std::size_t>(length));
        stream->renderTo(length, append);
    }
    checkLatencyAfterCapture(processor, latency);
    CaptureEnd end = captureEnd(a, fs);
    while (end.worthLonger() && captures.afterOrigin < longest) {
        captures.afterOrigin = std::min(2 * captures.afterOrigin, longest);
        length = captures.origin + captures.afterOrigin;
        if (whole) {
            a = captureImpulseResponse(processor, config, config.levelDbfs, length, position, latency, cancel);
        } else {
            a.reserve(static_cast<std::size_t>(length));
            stream->renderTo(length, append);
            checkLatencyAfterCapture(processor, latency);
        }
        end = captureEnd(a, fs);
    }
    captures.ringsBeyond = end.ringing;
    captures.tailShare = end.tailShare;

    captures.repeatSum = compareCapture(processor, config, captures, config.levelDbfs, whole, latency, cancel);
    captures.levelSum = compareCapture(processor, config, captures, std::max(config.levelDbfs - 12.0, -120.0), whole,
                                       latency, cancel);
    return captures;
}

// Analyse: repeatability, level dependence, a quiet tail and the peak's offset from the origin.
ImpulsePeak analyseImpulses(const ImpulseCaptures& captures, double fs, ImpulseResult& result)
{
    const std::vector<double>& a = captures.a;
    const std::size_t n = a.size();
    const std::size_t o = static_cast<std::size_t>(captures.origin);
    double energy = 0.0, peak = 0.0;
    std::size_t g = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double x = a[i];
        energy += x * x;
        if (std::fabs(x) > peak) {
            peak = std::fabs(x);
            g = i;
        }
    }
    if (peak < 1e-10)
        throw std::runtime_error("No measurable impulse response");

    result.repeatError = std::sqrt(captures.repeatSum / energy);
    result.levelError = std::sqrt(captures.levelSum / energy);
    // A tail anywhere in the last half second, not only in its last 50 ms: those may fall in the gap
    // between two echoes.
    result.tailEnergy = captures.tailShare;
    result.repeatOk = result.repeatError < 0.001;
    result.levelOk = result.levelError < 0.01;
    result.tailQuiet = result.tailEnergy < tailQuietShare;
    result.peakOffsetMs = (static_cast<double>(g) - static_cast<double>(o)) * 1000.0 / fs;
    result.captureMs = static_cast<double>(captures.afterOrigin) * 1000.0 / fs;
    result.ringsBeyondCapture = captures.ringsBeyond;
    return {peak, g};
}

// Fill: waveform, envelope and energy decay over the shown range around the impulse.
void fillTimeCurves(const ImpulseCaptures& captures, double fs, ImpulseResult& result)
{
    const std::vector<double>& a = captures.a;
    // Shown range [s, n) around the impulse.
    const std::size_t lead = static_cast<std::size_t>(samplesOf(0.05, fs));
    const std::size_t n = a.size();
    const std::size_t o = static_cast<std::size_t>(captures.origin);
    const std::size_t p = static_cast<std::size_t>(captures.position);
    const std::size_t s = p > lead ? p - lead : 0;
    const std::size_t m = n - s;
    const std::size_t q = o - s;
    auto timeMs = [&](std::size_t k) {
        return (static_cast<double>(s + k) - static_cast<double>(o)) * 1000.0 / fs;
    };

    // Envelope: analytic magnitude from the origin on, plain magnitude before it, smoothed on either side
    // of a guard zone so that the impulse does not smear into the silence before it.
    std::vector<double> raw = analyticMagnitude(a.data() + s, m);
    holdToNearbySamples(raw, a.data() + s, m, q, fs);
    for (std::size_t k = 0; k < q && k < m; ++k)
        raw[k] = std::fabs(a[s + k]);
    const std::size_t halfWidth = std::max<std::size_t>(1, static_cast<std::size_t>(samplesOf(0.0005, fs)));
    const std::size_t zone = std::max<std::size_t>(1, static_cast<std::size_t>(samplesOf(0.0001, fs)));
    const std::size_t zoneBegin = q > zone ? q - zone : 0;
    std::vector<double> smoothed = guardedMovingAverage(raw, halfWidth, zoneBegin, q + zone);
    // The curves to come hold a sample each of the whole capture: the raw envelope goes first.
    std::vector<double>().swap(raw);
    double largest = 1e-300;
    for (double v : smoothed)
        largest = std::max(largest, v);
    for (double& v : smoothed)
        v /= largest;

    // Energy decay: backward integration to the end of the capture, relative to the origin.
    std::vector<double> decay(m + 1, 0.0);
    for (std::size_t k = m; k-- > 0;)
        decay[k] = decay[k + 1] + a[s + k] * a[s + k];
    const double atOrigin = decay[q];

    result.waveform.reserve(m);
    result.envelope.reserve(m);
    result.energyDecay.reserve(m - q);
    for (std::size_t k = 0; k < m; ++k) {
        const double t = timeMs(k);
        result.waveform.emplace_back(t, a[s + k]);
        result.envelope.emplace_back(t, 20.0 * std::log10(std::max(smoothed[k], 1e-6)));
        if (k >= q) {
            const double d = atOrigin > 0.0 ? decay[k] / atOrigin : 0.0;
            result.energyDecay.emplace_back(t, 10.0 * std::log10(std::max(d, 1e-12)));
        }
    }
}

// Fill: ringing before the origin and after the peak, both relative to -60 dB of the peak.
void fillRinging(const ImpulseCaptures& captures, double fs, const ImpulsePeak& peakAt, ImpulseResult& result)
{
    const std::vector<double>& a = captures.a;
    const std::size_t n = a.size();
    const std::size_t o = static_cast<std::size_t>(captures.origin);
    const std::size_t p = static_cast<std::size_t>(captures.position);
    const double peak = peakAt.value;
    const std::size_t g = peakAt.index;
    const double threshold = ringFraction * peak;
    const std::size_t preLead = static_cast<std::size_t>(samplesOf(0.2, fs));
    const std::size_t preStart = p > preLead ? p - preLead : 0;
    double preLargest = 0.0;
    bool preFound = false;
    std::size_t firstAbove = 0;
    for (std::size_t i = preStart; i < o; ++i) {
        const double v = std::fabs(a[i]);
        preLargest = std::max(preLargest, v);
        if (!preFound && v > threshold) {
            preFound = true;
            firstAbove = i;
        }
    }
    result.preRingMs = preFound ? static_cast<double>(o - firstAbove) * 1000.0 / fs : 0.0;
    result.preRingDb = preLargest > 0.0 ? 20.0 * std::log10(std::max(preLargest / peak, 1e-15)) : -200.0;

    std::size_t lastAbove = g;
    for (std::size_t i = g; i < n; ++i)
        if (std::fabs(a[i]) > threshold)
            lastAbove = i;
    result.postRingMs = static_cast<double>(lastAbove - g) * 1000.0 / fs;
}

// Fill: the waterfall, 48 spectra from successive start times over the time the response takes to
// fall 60 dB below its peak.
void fillWaterfall(const ImpulseCaptures& captures, double fs, double peak, ImpulseResult& result)
{
    const std::vector<double>& a = captures.a;
    const std::size_t n = a.size();
    const std::size_t o = static_cast<std::size_t>(captures.origin);
    const double threshold = ringFraction * peak;
    bool decayFound = false;
    std::size_t decayEnd = o;
    for (std::size_t i = o; i < n; ++i)
        if (std::fabs(a[i]) > threshold) {
            decayFound = true;
            decayEnd = i;
        }
    const double decay = decayFound ? static_cast<double>(decayEnd - o) / fs : 0.0;
    result.decayMs = 1000.0 * decay;
    const double span = std::clamp(decay, 0.005, 0.4);
    result.waterfallSpanMs = 1000.0 * span;

    std::size_t frameLength = 16384;
    while (2.5 * span * fs > static_cast<double>(frameLength) && frameLength < 131072)
        frameLength *= 2;
    const std::size_t fadeIn = std::max<std::size_t>(2, static_cast<std::size_t>(samplesOf(0.0001, fs)));
    const std::size_t quarter = frameLength / 4;
    const std::vector<double> centres = bandCentres();

    // The fade-in and the fade-out of the frames, the same for every slice: computed once.
    std::vector<double> fadeInGain(std::min(fadeIn, frameLength)), fadeOutGain(quarter);
    for (std::size_t r = 0; r < fadeInGain.size(); ++r)
        fadeInGain[r] = 0.5 - 0.5 * std::cos(pi * static_cast<double>(r) / static_cast<double>(fadeIn));
    for (std::size_t r = frameLength - quarter; r < frameLength; ++r)
        fadeOutGain[r - (frameLength - quarter)] =
            0.5 + 0.5 * std::cos(pi * (static_cast<double>(r) + static_cast<double>(quarter) -
                                       static_cast<double>(frameLength)) /
                                 static_cast<double>(quarter));

    std::vector<double> frame(frameLength);
    for (std::size_t v = 0; v < waterfallSliceCount; ++v) {
        const double startExact = span * fs * static_cast<double>(v) / static_cast<double>(waterfallSliceCount);
        const std::size_t d = static_cast<std::size_t>(std::llround(startExact));
        result.waterfallTimesMs.push_back(static_cast<double>(d) * 1000.0 / fs);
        for (std::size_t r = 0; r < frameLength; ++r) {
            const std::size_t i = o + d + r;
            double w = 1.0;
            if (v > 0 && r < fadeIn)
                w *= fadeInGain[r];
            if (r >= frameLength - quarter)
                w *= fadeOutGain[r - (frameLength - quarter)];
            frame[r] = i < n ? w * a[i] : 0.0;
        }
        result.waterfallSlices.push_back(sliceBands(realFft(frame), centres, fs));
    }

    double reference = 1e-30;
    for (const auto& point : result.waterfallSlices.front())
        reference = std::max(reference, point.second);
    for (auto& slice : result.waterfallSlices)
        for (auto& point : slice)
            point.second = std::max(20.0 * std::log10(std::max(point.second / reference, 1e-15)), -120.0);
}

} // namespace

ImpulseResult measureImpulse(Processor& processor, MeasurementConfig config, CancelCheck cancel)
{
    validateMeasurementConfig(config);
    if (config.levelDbfs <= -108.0)
        throw std::invalid_argument("Impulse probe needs input above -108 dBFS for level check");

    const double fs = config.sampleRate;
    ImpulseResult result;

    processor.prepare(fs, config.blockSize);
    const std::uint64_t latency = processor.latencySamples();
    result.latencySamples = latency;
    checkLatencyLimit(latency, fs, "Latency exceeds impulse limit");

    const ImpulseCaptures captures = exciteImpulses(processor, config, latency, cancel);
    const ImpulsePeak peak = analyseImpulses(captures, fs, result);
    fillTimeCurves(captures, fs, result);
    fillRinging(captures, fs, peak, result);
    fillWaterfall(captures, fs, peak.value, result);
    return result;
}

} // namespace tarnel
