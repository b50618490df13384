/*
 * Measures a processor's reverberation from one impulse capture. A silent pre-roll gives the
 * device's own floor, broadband and per octave band, which the decay analysis receives. The
 * impulse response is trimmed of the reported latency and scaled to unit amplitude, then analysed
 * broadband and per octave band. Each band's decay is judged against the decay of the band filter
 * alone. Those filter decay times are cached per process under a mutex.
 */
#include "engine/probes/ReverbProbe.h"
#include "engine/probes/ProbeSupport.h"

#include "engine/Render.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <stdexcept>

namespace tarnel {

namespace {

constexpr double octaveCentres[] = {63.0, 125.0, 250.0, 500.0, 1000.0, 2000.0, 4000.0, 8000.0, 16000.0};

// The decay time of the band filter itself: its response to a unit impulse of one second, analysed like a
// band of the device. It depends only on the band and the sample rate, so each is computed once per
// process and kept.
double bandFilterRt60(double centre, double fs)
{
    // The lock is dropped while computing, so two threads may compute one key; emplace then keeps
    // the first value stored.
    static std::mutex mutex;
    static std::map<std::pair<double, double>, double> kept;
    const std::pair<double, double> key(centre, fs);
    {
        const std::lock_guard<std::mutex> lock(mutex);
        const auto it = kept.find(key);
        if (it != kept.end())
            return it->second;
    }
    std::vector<double> unitImpulse(static_cast<std::size_t>(samplesOf(1.0, fs)), 0.0);
    unitImpulse[0] = 1.0;
    octaveBandFilterInPlace(unitImpulse, centre, fs);
    // Onset 0 and amplitude 1: the impulse sits at sample 0 and is already unit, and no rest power
    // is given.
    const double rt60 = decayMetrics(unitImpulse, 0, fs, centre, 1.0).rt60();
    const std::lock_guard<std::mutex> lock(mutex);
    kept.emplace(key, rt60);
    return rt60;
}

} // namespace

ReverbResult measureReverb(Processor& processor, MeasurementConfig config, CancelCheck cancel)
{
    validateMeasurementConfig(config);
    const double fs = config.sampleRate;
    ReverbResult result;

    processor.prepare(fs, config.blockSize);
    const std::uint64_t latency = processor.latencySamples();
    result.latencySamples = latency;
    checkLatencyLimit(latency, fs, "Reported latency exceeds ten seconds");

    // The device at rest: its output over the pre-roll's second half (after any start-up) is its own floor.
    std::vector<double> rest = renderWhole(
        processor, std::vector<double>(static_cast<std::size_t>(samplesOf(config.settleSeconds, fs)), 0.0), config,
        cancel);

    const std::size_t captureLength = static_cast<std::size_t>(samplesOf(config.reverbSeconds, fs));
    const std::size_t lat = static_cast<std::size_t>(latency);
    const double amplitude = dbToGain(config.levelDbfs);
    // Capture plus latency, so the trimmed response spans reverbSeconds with the impulse at its
    // start.
    std::vector<double> excitation(captureLength + lat, 0.0);
    if (!excitation.empty())
        excitation[0] = amplitude;
    const std::vector<double> output = renderWhole(processor, excitation, config, cancel);
    if (processor.latencySamples() != latency)
        throw std::runtime_error("Latency changed during measurement; repeat after stabilization");

    // Drops the first latency samples; the min keeps the start in range if the render came back
    // shorter.
    std::vector<double> h(output.begin() + static_cast<std::ptrdiff_t>(std::min(lat, output.size())), output.end());
    for (double& v : h)
        v /= amplitude;

    double peak = 0.0;
    for (double v : h)
        peak = std::max(peak, std::fabs(v));
    if (h.empty() || peak < 1e-12)
        throw std::runtime_error("No measurable impulse response");
    result.peakDb = 20.0 * std::log10(std::max(peak, 1e-15));

    std::size_t onset = 0;
    // Onset is the first sample reaching a tenth of the peak; 480 samples at 48 kHz give a 10 ms
    // pre-delay.
    while (onset < h.size() && std::fabs(h[onset]) < 0.1 * peak)
        ++onset;
    result.preDelayMs = static_cast<double>(onset) * 1000.0 / fs;

    // Noise of the last tenth, relative to the peak power (peakDb is already a power ratio in dB).
    const std::size_t n = h.size();
    const std::size_t tenth = n / 10;
    double noisePower = 0.0;
    for (std::size_t i = n - tenth; i < n; ++i)
        noisePower += h[i] * h[i];
    // A tenth of 0 or 1 divides by 1; with 0 samples the power stays 0 and noiseDb becomes -300.
    noisePower /= tenth < 2 ? 1.0 : static_cast<double>(tenth);
    result.noiseDb = noisePower > 0.0 ? 10.0 * std::log10(noisePower) - result.peakDb : -300.0;
    result.noisy = noisePower > 0.0 && result.noiseDb > -60.0;

    std::vector<double> centres;
    // At 44.1 kHz the 16 kHz band gives 16000 * 1.414 / 1.2 = 18856 Hz, below 22050, and is kept;
    // at 32 kHz it is dropped.
    for (double centre : octaveCentres)
        if (std::sqrt(2.0) * centre / 1.2 < fs / 2.0)
            centres.push_back(centre);
    checkCancel(cancel);
    // The mean power at rest of each band (the last entry broadband); -1 when the pre-roll is too short to tell.
    std::vector<double> restPower(centres.size() + 1, -1.0);
    // At least 20 ms of pre-roll is needed; shorter leaves every entry at -1. Dividing by the
    // amplitude puts rest in the units of h.
    if (rest.size() >= static_cast<std::size_t>(samplesOf(0.02, fs))) {
        for (double& v : rest)
            v /= amplitude;
        const auto meanOfSecondHalf = [](const std::vector<double>& y) {
            const std::size_t from = y.size() / 2;
            double power = 0.0;
            for (std::size_t i = from; i < y.size(); ++i)
                power += y[i] * y[i];
            return power / static_cast<double>(y.size() - from);
        };
        restPower.back() = meanOfSecondHalf(rest);
        std::vector<double> band(rest.size());
        for (std::size_t b = 0; b < centres.size(); ++b) {
            std::copy(rest.begin(), rest.end(), band.begin());
            octaveBandFilterInPlace(band, centres[b], fs);
            restPower[b] = meanOfSecondHalf(band);
        }
    }
    // Frees the pre-roll before one filtered copy of h per band is allocated; each copy is
    // released once analysed.
    std::vector<double>().swap(rest);
    std::vector<std::vector<double>> filtered = octaveBandFilters(h, centres, fs);
    for (std::size_t b = 0; b < centres.size(); ++b) {
        const double centre = centres[b];
        checkCancel(cancel);
        ReverbBand band = decayMetrics(filtered[b], onset, fs, centre, 1.0, restPower[b]);
        std::vector<double>().swap(filtered[b]);
        const double filterRt60 = bandFilterRt60(centre, fs);
        band.filterRt60 = std::isfinite(filterRt60) ? filterRt60 : 0.0;
        // T30 first, then T20, then EDT; none finite leaves 0.
        double time = 0.0;
        if (std::isfinite(band.t30))
            time = band.t30;
        else if (std::isfinite(band.t20))
            time = band.t20;
        else if (std::isfinite(band.edt))
            time = band.edt;
        // Reliable only when the decay exceeds 1.5 times the filter's own plus 20 ms: a 0.1 s
        // filter needs more than 0.17 s. With no time found, slowerThanCapture asks the same of
        // the lower bound rt60AtLeast.
        band.reliable = time > 1.5 * band.filterRt60 + 0.02;
        band.slowerThanCapture = time == 0.0 && band.rt60AtLeast > 1.5 * band.filterRt60 + 0.02;
        result.bands.push_back(std::move(band));
    }

    ReverbBand broadband = decayMetrics(h, onset, fs, 0.0, 1.0, restPower.back());
    const double broadbandRt60 = broadband.rt60();
    // No filter to outlast here, so 50 ms is the broadband threshold.
    broadband.reliable = std::isfinite(broadbandRt60) && broadbandRt60 > 0.05;
    broadband.slowerThanCapture = !std::isfinite(broadbandRt60) && broadband.rt60AtLeast > 0.05;
    result.bands.push_back(std::move(broadband));
    result.tailOutlastsCapture = std::any_of(result.bands.begin(), result.bands.end(),
                                             [](const ReverbBand& b) { return b.tailOutlastsCapture; });
    // Set when some band's tail still falls or is slow while its measured decay spans less than 35
    // dB.
    result.timesBeyondCapture = std::any_of(result.bands.begin(), result.bands.end(), [](const ReverbBand& b) {
        return (b.tailStillFalling || b.slowTail) && b.decayRangeDb < 35.0;
    });
    return result;
}

} // namespace tarnel
