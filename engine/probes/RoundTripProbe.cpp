/*
 * Builds a Hann-windowed linear chirp and finds an audio duplex's round-trip delay by playing it
 * followed by silence, cross-correlating the recording with the chirp through FFTs and taking the
 * lag of the largest correlation magnitude. detectRoundTrip also derives the return's gain,
 * polarity and how far the main peak stands above the rest, and throws when the return is too weak
 * or ambiguous.
 */
#include "engine/probes/RoundTripProbe.h"
#include "engine/probes/ProbeSupport.h"

#include "engine/Fft.h"
#include "engine/MeasurementConfig.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <stdexcept>

namespace tarnel {

namespace {

constexpr double pi = std::numbers::pi;

} // namespace

std::vector<double> roundTripChirp(double sampleRate, double levelDbfs)
{
    const double fs = sampleRate;
    // Chirp length in whole samples: at 48000 Hz, llround(4080) gives 4080 samples.
    const std::size_t g = static_cast<std::size_t>(std::llround(fs * 0.085));
    const double duration = static_cast<double>(g) / fs;
    // The sweep ends at 8000 Hz unless 0.4 fs is lower: 19200 at 48 kHz gives 8000, while 8 kHz
    // gives 3200.
    const double endHz = std::min(0.4 * fs, 8000.0);
    const double amplitude = dbToGain(levelDbfs);
    std::vector<double> chirp(g);
    for (std::size_t i = 0; i < g; ++i) {
        const double t = static_cast<double>(i) / fs;
        // Quadratic phase makes the instantaneous frequency 200 + (endHz − 200) t / duration, a
        // linear sweep from 200 Hz to endHz.
        const double phase = 2.0 * pi * (200.0 * t + (endHz - 200.0) * t * t / (2.0 * duration));
        const double window = 0.5 - 0.5 * std::cos(2.0 * pi * static_cast<double>(i) / static_cast<double>(g - 1));
        chirp[i] = std::sin(phase) * window * amplitude;
    }
    return chirp;
}

RoundTripResult detectRoundTrip(AudioDuplex& duplex, double sampleRate, double levelDbfs, CancelCheck cancel,
                                double tailSeconds)
{
    const double fs = sampleRate;
    if (!(fs >= 8000.0 && fs <= 384000.0))
        throw std::invalid_argument("Invalid sample rate");
    if (!(tailSeconds >= 0.0 && tailSeconds <= 60.0))
        throw std::invalid_argument("Invalid tail length");

    const std::vector<double> chirp = roundTripChirp(fs, levelDbfs);
    const std::size_t g = chirp.size();
    std::vector<double> signal(chirp);
    // The silent tail is the only room a delayed chirp has, so it bounds the largest delay that
    // can be found.
    signal.resize(g + static_cast<std::size_t>(std::ceil(fs * tailSeconds)), 0.0);

    std::vector<double> recording;
    duplex.playRecordMono(signal, recording, fs, cancel);
    if (recording.size() != signal.size())
        throw std::runtime_error("Audio interface returned a recording of the wrong length");

    // Cross-correlation of the recording with the chirp through one transform each.
    const std::size_t n = nextPowerOfTwo(g + recording.size());
    std::vector<std::complex<double>> rec(n), ref(n);
    std::copy(recording.begin(), recording.end(), rec.begin());
    std::copy(chirp.begin(), chirp.end(), ref.begin());
    fftInPlace(rec, false);
    fftInPlace(ref, false);
    for (std::size_t j = 0; j < n; ++j)
        rec[j] *= std::conj(ref[j]);
    fftInPlace(rec, true);

    // Lags run 0..ceil(fs · tailSeconds), where the whole chirp still lies inside the recording.
    const std::size_t lastLag = recording.size() - g;
    std::size_t peakLag = 0;
    double peak = -1.0;
    for (std::size_t lag = 0; lag <= lastLag; ++lag)
        if (std::fabs(rec[lag].real()) > peak) {
            peak = std::fabs(rec[lag].real());
            peakLag = lag;
        }

    // Lags within 2 ms of the peak (96 samples at 48 kHz) count as its main lobe and are left out
    // of the runner-up.
    const double w = fs * 0.002;
    const std::size_t guard = w > 0.0 ? static_cast<std::size_t>(w) : 0;
    double second = 0.0;
    for (std::size_t lag = 0; lag <= lastLag; ++lag)
        if (lag + guard < peakLag || lag > peakLag + guard)
            second = std::max(second, std::fabs(rec[lag].real()));

    double chirpEnergy = 0.0;
    for (double v : chirp)
        chirpEnergy += v * v;
    // A return scaled by a correlates to a times the chirp energy at its lag, so this recovers a;
    // a NaN also fails the check below.
    const double gain = peak / static_cast<double>(n) / chirpEnergy;
    if (!(gain >= 0.001))
        throw std::runtime_error(
            "No return signal (below -60 dB): check cabling, the send output and the return input");

    RoundTripResult result;
    result.roundTripSamples = peakLag;
    result.returnLevelDb = 20.0 * std::log10(std::max(gain, 1e-15));
    result.polarityInverted = rec[peakLag].real() < 0.0;
    if (second > 0.0) {
        result.peakRatio = peak / second;
        // A peak of 1.2 against a runner-up of 1.0 gives 1.2 and throws.
        if (result.peakRatio < 1.5)
            throw std::runtime_error("Return signal is ambiguous (echo, feedback or noise): check routing and levels");
    } else {
        result.peakRatio = 1e9;
    }
    return result;
}

} // namespace tarnel
