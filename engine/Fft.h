#pragma once

#include <complex>
#include <vector>

namespace tarnel {

// Radix-2 complex transform in place, unscaled in both directions.
// Throws std::invalid_argument for a length that is not a power of two (or below 2).
void fftInPlace(std::vector<std::complex<double>>& data, bool inverse);

// Forward transform of a real signal whose length is a power of two.
std::vector<std::complex<double>> realFft(const std::vector<double>& signal);

} // namespace tarnel
