#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tarnel {

// Ten seconds of samples at the given rate (truncated): the largest latency a probe that
// aligns on the processor's latency accepts.
std::uint64_t tenSecondsOfSamples(double sampleRate);

// Throws std::runtime_error with the given text when latency exceeds ten seconds of samples.
void checkLatencyLimit(std::uint64_t latency, double sampleRate, const std::string& text);

// A time in seconds as a sample count, truncated toward zero (never negative).
std::uint64_t samplesOf(double seconds, double sampleRate);

// The smallest power of two not below v, and at least 2.
std::size_t nextPowerOfTwo(std::size_t v);

// Amplitude in dBFS (1.0 = full scale), floored at 1e-15 so silence stays finite.
double amplitudeDb(double amplitude);

// The index (k t) mod n into a table of a tone's n phases, followed as t steps by one, up or down: the index
// the product and remainder give at every t, without a division per sample. With n = 0 (no table) it stays 0.
class PhaseIndex {
public:
    PhaseIndex(std::uint64_t k, std::uint64_t t, std::uint64_t n)
        : q_(n == 0 ? 0 : (k % n) * (t % n) % n), step_(n == 0 ? 0 : k % n), n_(n)
    {
    }
    std::size_t operator*() const { return static_cast<std::size_t>(q_); }
    void up()
    {
        q_ += step_;
        if (q_ >= n_)
            q_ -= n_;
    }
    void down() { q_ = q_ >= step_ ? q_ - step_ : q_ + n_ - step_; }

private:
    std::uint64_t q_, step_, n_;
};

// The samples of a sine that makes `cycles` whole periods in every `length` samples, each given as the
// caller computes it (`sine`, such as sin(i x step)), made exact where the phase falls on a whole quarter
// period: there it is exactly 0, 1, 0 or -1. A computed sine misses those by the rounding of its phase
// (some 1e-16 near i = 2, growing with i), and a device that reacts to the sign or the least bit of its
// input (a quantiser) tells the difference: a tone at a quarter of the rate is nothing but such samples.
// The phase is stepped on from sample to sample instead of divided out of i at every one: at(i) takes any
// i, and a run of i, i + 1, ... costs no division.
class WholePeriodSteps {
public:
    WholePeriodSteps(std::uint64_t cycles, std::uint64_t length);
    // Sample i: `sine`, or the exact value where i's phase is a whole quarter period.
    double at(std::uint64_t i, double sine);

private:
    std::uint64_t cycles_, length_;
    std::uint64_t next_ = 0; // the i whose phase is phase_
    PhaseIndex phase_;       // (i cycles) mod length at next_
    // The phases that fall on a whole quarter period (m length / 4 where that is whole; length where not,
    // which no phase reaches).
    std::uint64_t quarters_[4];
};

} // namespace tarnel
