/*
 * Checks every field of a measurement configuration against its allowed range, throwing when any
 * fails, and converts decibels to gain.
 */
#include "engine/MeasurementConfig.h"

#include <cmath>
#include <stdexcept>

namespace tarnel {

namespace {

// Zero is excluded explicitly, since 0 & (0 - 1) is 0.
bool isPowerOfTwo(std::uint64_t v) { return v != 0 && (v & (v - 1)) == 0; }

bool valid(const MeasurementConfig& c)
{
    for (double v : {c.sampleRate, c.levelDbfs, c.toneHz, c.settleSeconds, c.bandLowHz, c.bandHighHz, c.reverbSeconds})
        if (!std::isfinite(v))
            return false;
    // Tone and lower band edge must lie below half the sample rate: under 24000 Hz at 48000 Hz.
    const double nyquist = c.sampleRate / 2.0;
    return c.sampleRate >= 8000.0 && c.sampleRate <= 384000.0
        && c.levelDbfs >= -120.0 && c.levelDbfs <= 0.0
        && c.toneHz > 0.0 && c.toneHz < nyquist
        && c.settleSeconds >= 0.0 && c.settleSeconds <= 30.0
        && c.bandLowHz >= 0.0 && c.bandLowHz < c.bandHighHz && c.bandLowHz < nyquist
        && c.reverbSeconds >= minReverbSeconds && c.reverbSeconds <= maxReverbSeconds
        && isPowerOfTwo(c.fftSize) && c.fftSize >= 256 && c.fftSize <= 1048576
        && c.blockSize >= 1 && c.blockSize <= 8192;
}

} // namespace

void validateMeasurementConfig(const MeasurementConfig& config)
{
    if (!valid(config))
        throw std::invalid_argument("Invalid measurement configuration");
}

// -6 dB gives about 0.501, 0 dB gives 1.
double dbToGain(double dB) { return std::pow(10.0, dB / 20.0); }

} // namespace tarnel
