#pragma once

#include <cstdint>

namespace tarnel {

// The range of the reverb capture's length in seconds.
inline constexpr double minReverbSeconds = 1.0;
inline constexpr double maxReverbSeconds = 30.0;

// Parameters of one measurement; copied by value into every probe.
struct MeasurementConfig {
    double sampleRate = 48000.0;
    double levelDbfs = -18.0;
    double toneHz = 997.0;
    double settleSeconds = 1.0;
    double bandLowHz = 20.0;
    double bandHighHz = 20000.0;
    double reverbSeconds = 6.0;
    std::uint64_t fftSize = 32768;
    std::uint64_t blockSize = 256;
};

// Throws std::invalid_argument("Invalid measurement configuration") when any field is out of range.
void validateMeasurementConfig(const MeasurementConfig& config);

// 10^(dB/20).
double dbToGain(double dB);

} // namespace tarnel
