#include "engine/Fft.h"

#include <cmath>
#include <stdexcept>

namespace tarnel {

void fftInPlace(std::vector<std::complex<double>>& data, bool inverse)
{
    const std::size_t n = data.size();
    if (n < 2 || (n & (n - 1)) != 0)
        throw std::invalid_argument("FFT size must be a power of two");

    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(data[i], data[j]);
    }

    using C = std::complex<double>;
    constexpr double twoPi = 6.283185307179586476925286766559;
    C* a = data.data();
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const double theta = (inverse ? twoPi : -twoPi) / static_cast<double>(len);
        const double wr = std::cos(theta), wi = std::sin(theta);
        const std::size_t half = len / 2;
        for (std::size_t s = 0; s < n; s += len) {
            double cr = 1.0, ci = 0.0;
            for (std::size_t k = 0; k < half; ++k) {
                C& x = a[s + k];
                C& y = a[s + k + half];
                const double vr = y.real() * cr - y.imag() * ci;
                const double vi = y.real() * ci + y.imag() * cr;
                const double ur = x.real(), ui = x.imag();
                x = C(ur + vr, ui + vi);
                y = C(ur - vr, ui - vi);
                const double nr = cr * wr - ci * wi;
                ci = cr * wi + ci * wr;
                cr = nr;
            }
        }
    }
}

std::vector<std::complex<double>> realFft(const std::vector<double>& signal)
{
    std::vector<std::complex<double>> data(signal.begin(), signal.end());
    fftInPlace(data, false);
    return data;
}

} // namespace tarnel
