#include "engine/Fft.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <mutex>
#include <numbers>
#include <stdexcept>

#if defined(__SSE2__) || defined(_M_X64)
#include <immintrin.h>
#define TARNEL_FFT_SSE2 1
#endif

// Every twiddle is made by the recurrence w <- w x w_len, starting at 1 in every block, and every
// butterfly computes v = y x w = (yr wr - yi wi, yr wi + yi wr), x + v, x - v with exactly these roundings.
// The loops below only arrange that work differently (tables of the recurrence's values, two butterflies
// per instruction); none of them changes a result bit. Fused multiply-adds would, so this file is built
// with contraction off.

namespace tarnel {

namespace {

constexpr double twoPi = 2.0 * std::numbers::pi;

// Stages up to this length run block by block while the block is still in cache.
constexpr std::size_t cacheBlock = 2048;
// Twiddles of stages up to this length are kept for the life of the program (both directions).
constexpr std::size_t keptStages = 65536;
// Twiddles of longer stages are made in chunks of this many and used for every block.
constexpr std::size_t twiddleChunk = 256;

// Twiddles as the butterflies use them: w = (wr, wi) kept as (wr, wr) and (-wi, wi), so that
// y x w = (yr, yi) * (wr, wr) + (yi, yr) * (-wi, wi), which rounds as the written-out product does
// (yi x -wi is exactly -(yi x wi), and a + -b is exactly a - b). Entries are stored in groups of two:
// wr0 wr0 wr1 wr1 -wi0 wi0 -wi1 wi1, so that two butterflies can take theirs with one load each.
// A stage of length len keeps its len/2 twiddles at entries len/2 .. len - 1 (entry 0 is unused).
inline const double* realPair(const double* table, std::size_t entry) { return table + (entry >> 1) * 8 + (entry & 1) * 2; }
inline const double* imagPair(const double* table, std::size_t entry) { return realPair(table, entry) + 4; }

inline void setEntry(double* table, std::size_t entry, double cr, double ci)
{
    double* r = table + (entry >> 1) * 8 + (entry & 1) * 2;
    r[0] = r[1] = cr;
    r[4] = -ci;
    r[5] = ci;
}

// The recurrence of one stage, continued from where it stopped.
struct Recurrence {
    double cr = 1.0, ci = 0.0, wr, wi;
    Recurrence(bool inverse, std::size_t len)
    {
        const double theta = (inverse ? twoPi : -twoPi) / static_cast<double>(len);
        wr = std::cos(theta);
        wi = std::sin(theta);
    }
    // Stores the next count values at entries first .. first + count - 1.
    void fill(double* table, std::size_t first, std::size_t count)
    {
        for (std::size_t k = 0; k < count; ++k) {
            setEntry(table, first + k, cr, ci);
            const double nr = cr * wr - ci * wi;
            ci = cr * wi + ci * wr;
            cr = nr;
        }
    }
};

// Twiddles of every stage up to keptStages in both directions, in static storage (no allocation). A
// stage's entries are made the first time a transform of its direction reaches it: a program that only
// ever runs forward transforms of 32768 points touches a quarter of the table, and pays for no more.
constexpr unsigned keptStageCount = std::bit_width(keptStages); // stages 2, 4, ... keptStages at index log2(len)

struct TwiddleTables {
    double table[2][keptStages * 4];
    std::once_flag made[2][keptStageCount];

    // The table of a direction with every stage up to `longest` made.
    const double* get(bool inverse, std::size_t longest)
    {
        const int d = inverse ? 1 : 0;
        for (std::size_t len = 2; len <= std::min(longest, keptStages); len <<= 1)
            std::call_once(made[d][std::bit_width(len) - 1],
                           [&] { Recurrence(inverse, len).fill(table[d], len / 2, len / 2); });
        return table[d];
    }
};

TwiddleTables& twiddleTables()
{
    static TwiddleTables tables;
    return tables;
}

// half butterflies: x[k] and y[k] (complex) with the twiddle at entry first + k, k = 0 .. half - 1.
#ifdef TARNEL_FFT_SSE2
inline void butterflies(double* x, double* y, const double* table, std::size_t first, std::size_t half)
{
    for (std::size_t k = 0; k < half; ++k) {
        const __m128d yv = _mm_loadu_pd(y + 2 * k);
        const __m128d swapped = _mm_shuffle_pd(yv, yv, 1);
        const __m128d v = _mm_add_pd(_mm_mul_pd(yv, _mm_loadu_pd(realPair(table, first + k))),
                                     _mm_mul_pd(swapped, _mm_loadu_pd(imagPair(table, first + k))));
        const __m128d u = _mm_loadu_pd(x + 2 * k);
        _mm_storeu_pd(x + 2 * k, _mm_add_pd(u, v));
        _mm_storeu_pd(y + 2 * k, _mm_sub_pd(u, v));
    }
}
#else
inline void butterflies(double* x, double* y, const double* table, std::size_t first, std::size_t half)
{
    for (std::size_t k = 0; k < half; ++k) {
        const double* wr = realPair(table, first + k);
        const double* wi = imagPair(table, first + k);
        const double yr = y[2 * k], yi = y[2 * k + 1];
        const double vr = yr * wr[0] + yi * wi[0];
        const double vi = yi * wr[1] + yr * wi[1];
        const double ur = x[2 * k], ui = x[2 * k + 1];
        x[2 * k] = ur + vr;
        x[2 * k + 1] = ui + vi;
        y[2 * k] = ur - vr;
        y[2 * k + 1] = ui - vi;
    }
}
#endif

#if defined(TARNEL_FFT_SSE2) && defined(__GNUC__)
#define TARNEL_FFT_AVX 1
// Two butterflies per instruction with the same operations; first and half even. Only the vector width
// differs from the loop above (no fused multiply-add is enabled here).
__attribute__((target("avx"))) void butterfliesAvx(double* x, double* y, const double* table, std::size_t first,
                                                    std::size_t half)
{
    const double* w = table + (first >> 1) * 8;
    for (std::size_t k = 0; k < half; k += 2, w += 8) {
        const __m256d yv = _mm256_loadu_pd(y + 2 * k);
        const __m256d swapped = _mm256_permute_pd(yv, 5);
        const __m256d v = _mm256_add_pd(_mm256_mul_pd(yv, _mm256_loadu_pd(w)), _mm256_mul_pd(swapped, _mm256_loadu_pd(w + 4)));
        const __m256d u = _mm256_loadu_pd(x + 2 * k);
        _mm256_storeu_pd(x + 2 * k, _mm256_add_pd(u, v));
        _mm256_storeu_pd(y + 2 * k, _mm256_sub_pd(u, v));
    }
}

bool haveAvx()
{
    static const bool avx = __builtin_cpu_supports("avx");
    return avx;
}
#endif

// The butterflies of one block of a stage with the widest kernel the processor has.
struct Kernel {
    bool avx = false;
    void operator()(double* x, double* y, const double* table, std::size_t first, std::size_t half) const
    {
#ifdef TARNEL_FFT_AVX
        if (avx && half >= 2) {
            butterfliesAvx(x, y, table, first, half);
            return;
        }
#endif
        butterflies(x, y, table, first, half);
    }
};

// The bit-reversal permutation with the usual incremental reversed counter.
void bitReverseCounting(std::complex<double>* data, std::size_t n)
{
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(data[i], data[j]);
    }
}

std::size_t reverseBits(std::size_t v, unsigned bits)
{
    std::size_t r = 0;
    for (unsigned b = 0; b < bits; ++b, v >>= 1)
        r = (r << 1) | (v & 1);
    return r;
}

// The same permutation tile by tile: an index is split into its top q bits a, middle bits b and low q bits
// c, and its reverse is rev(c) rev(b) rev(a). All indices of one middle part b (16 runs of 16 neighbours)
// swap with those of rev(b), so each swap touches memory that is already in the cache instead of one
// distant element after the other. Every pair i, rev(i) is swapped exactly once, as above.
void bitReverse(std::complex<double>* data, std::size_t n)
{
    constexpr unsigned q = 4;
    constexpr std::size_t side = std::size_t{1} << q;
    unsigned m = 0;
    while ((std::size_t{1} << m) < n)
        ++m;
    if (m < 2 * q + 2) {
        bitReverseCounting(data, n);
        return;
    }
    std::size_t revLow[side];
    for (std::size_t c = 0; c < side; ++c)
        revLow[c] = reverseBits(c, q);
    const unsigned middleBits = m - 2 * q;
    const unsigned high = m - q;
    for (std::size_t b = 0; b < (std::size_t{1} << middleBits); ++b) {
        const std::size_t rb = reverseBits(b, middleBits);
        if (rb < b)
            continue;
        for (std::size_t a = 0; a < side; ++a) {
            for (std::size_t c = 0; c < side; ++c) {
                const std::size_t i = (a << high) | (b << q) | c;
                const std::size_t j = (revLow[c] << high) | (rb << q) | revLow[a];
                if (b != rb || i < j)
                    std::swap(data[i], data[j]);
            }
        }
    }
}

} // namespace

void fftInPlace(std::vector<std::complex<double>>& data, bool inverse)
{
    const std::size_t n = data.size();
    if (n < 2 || (n & (n - 1)) != 0)
        throw std::invalid_argument("FFT size must be a power of two");

    bitReverse(data.data(), n);

    // std::complex<double> is laid out as two doubles, real part first.
    double* a = reinterpret_cast<double*>(data.data());
    const double* table = twiddleTables().get(inverse, n);
    Kernel kernel;
#ifdef TARNEL_FFT_AVX
    kernel.avx = haveAvx();
#endif

    // Short stages: each cache block runs through all of them before the next block is touched.
    const std::size_t small = std::min(n, cacheBlock);
    for (std::size_t base = 0; base < n; base += small) {
        for (std::size_t len = 2; len <= small; len <<= 1) {
            const std::size_t half = len / 2;
            for (std::size_t s = base; s < base + small; s += len)
                kernel(a + 2 * s, a + 2 * (s + half), table, half, half);
        }
    }

    // Long stages with kept twiddles: one pass over the data per stage.
    std::size_t len = 2 * small;
    for (; len <= n && len <= keptStages; len <<= 1) {
        const std::size_t half = len / 2;
        for (std::size_t s = 0; s < n; s += len)
            kernel(a + 2 * s, a + 2 * (s + half), table, half, half);
    }

    // Longer stages: a chunk of the recurrence at a time, applied to every block.
    double chunk[twiddleChunk * 4];
    for (; len <= n; len <<= 1) {
        const std::size_t half = len / 2;
        Recurrence recurrence(inverse, len);
        for (std::size_t k0 = 0; k0 < half; k0 += twiddleChunk) {
            const std::size_t count = std::min(twiddleChunk, half - k0);
            recurrence.fill(chunk, 0, count);
            for (std::size_t s = 0; s < n; s += len)
                kernel(a + 2 * (s + k0), a + 2 * (s + k0 + half), chunk, 0, count);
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
