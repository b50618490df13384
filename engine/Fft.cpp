#include "engine/Fft.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace tarnel {

namespace {

constexpr double twoPi = 6.283185307179586476925286766559;

// Stages up to this length run block by block while the block is still in cache.
constexpr std::size_t cacheBlock = 2048;
// Twiddles of longer stages are made in chunks of this many and used for every block.
constexpr std::size_t twiddleChunk = 256;

// One butterfly; v = y x w written out, so the rounding is the same everywhere.
inline void butterfly(double* x, double* y, double wr, double wi)
{
    const double vr = y[0] * wr - y[1] * wi;
    const double vi = y[0] * wi + y[1] * wr;
    const double ur = x[0], ui = x[1];
    x[0] = ur + vr;
    x[1] = ui + vi;
    y[0] = ur - vr;
    y[1] = ui - vi;
}

// Twiddles of one stage by recurrence: w starts at 1 and is multiplied by the step per butterfly.
// Each block of a stage walks the same sequence, so it is made once and shared.
struct Twiddle {
    double cr = 1.0, ci = 0.0, wr, wi;
    Twiddle(bool inverse, std::size_t len)
    {
        const double theta = (inverse ? twoPi : -twoPi) / static_cast<double>(len);
        wr = std::cos(theta);
        wi = std::sin(theta);
    }
    void fill(double* out, std::size_t count)
    {
        for (std::size_t k = 0; k < count; ++k) {
            out[2 * k] = cr;
            out[2 * k + 1] = ci;
            const double nr = cr * wr - ci * wi;
            ci = cr * wi + ci * wr;
            cr = nr;
        }
    }
};

} // namespace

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

    // std::complex<double> is laid out as two doubles, real part first.
    double* a = reinterpret_cast<double*>(data.data());

    // Short stages: twiddles of every stage up to the cache block (stage len at offset len/2 - 1),
    // then each cache block runs through all of them before the next block is touched.
    const std::size_t small = std::min(n, cacheBlock);
    double table[2 * (cacheBlock - 1)];
    for (std::size_t len = 2; len <= small; len <<= 1)
        Twiddle(inverse, len).fill(table + 2 * (len / 2 - 1), len / 2);
    for (std::size_t base = 0; base < n; base += small) {
        for (std::size_t len = 2; len <= small; len <<= 1) {
            const std::size_t half = len / 2;
            const double* w = table + 2 * (half - 1);
            for (std::size_t s = base; s < base + small; s += len) {
                double* x = a + 2 * s;
                double* y = a + 2 * (s + half);
                for (std::size_t k = 0; k < half; ++k)
                    butterfly(x + 2 * k, y + 2 * k, w[2 * k], w[2 * k + 1]);
            }
        }
    }

    // Long stages: a chunk of the recurrence at a time, applied to every block.
    double chunk[2 * twiddleChunk];
    for (std::size_t len = 2 * small; len <= n; len <<= 1) {
        const std::size_t half = len / 2;
        Twiddle twiddle(inverse, len);
        for (std::size_t k0 = 0; k0 < half; k0 += twiddleChunk) {
            const std::size_t count = std::min(twiddleChunk, half - k0);
            twiddle.fill(chunk, count);
            for (std::size_t s = 0; s < n; s += len) {
                double* x = a + 2 * (s + k0);
                double* y = a + 2 * (s + k0 + half);
                for (std::size_t k = 0; k < count; ++k)
                    butterfly(x + 2 * k, y + 2 * k, chunk[2 * k], chunk[2 * k + 1]);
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
