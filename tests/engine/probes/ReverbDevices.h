#pragma once

// Reverbs as plug-ins build them, computing and returning single precision: a convolution with a long
// impulse response that ends, and a small room whose late part is slowly modulated. Both may keep their
// tail across a preparation, as many plug-ins do, and count what they are asked to play.

#include "engine/Processor.h"

#include <cmath>
#include <complex>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <utility>
#include <vector>

namespace probe_test {

// What a test device was asked to do: samples played and preparations.
struct Played {
    std::uint64_t samples = 0;
    int prepares = 0;
};

// A convolution reverb: the dry signal plus a sparse response of taps (a pseudo-random sign and position
// in every stretch of 5 ms from 10 ms on), decaying by 60 dB over 1.2 s and cut off there. Everything is
// in floats: the taps, the history, the sum. Its transfer function is the taps' sum of phasors (transfer).
class ConvolutionReverb : public tarnel::Processor {
public:
    explicit ConvolutionReverb(bool keepsTail = false) : keepTail(keepsTail)
    {
        const double fs = 48000.0;
        taps.emplace_back(0, 1.0f);
        std::uint32_t state = 12345u;
        const auto next = [&state] {
            state = state * 1664525u + 1013904223u;
            return state >> 8;
        };
        const std::size_t stretch = 240; // 5 ms
        for (std::size_t start = 480; start + stretch <= static_cast<std::size_t>(1.2 * fs); start += stretch) {
            const std::size_t at = start + next() % stretch;
            const double decay = std::pow(10.0, -3.0 * static_cast<double>(at) / (1.2 * fs)); // 60 dB at 1.2 s
            const float gain = static_cast<float>((next() % 2 == 0 ? 0.5 : -0.5) * decay);
            taps.emplace_back(at, gain);
        }
        size = taps.back().first + 1;
        history.assign(2 * size, 0.0f);
    }

    bool keepTail;
    Played played;
    std::vector<std::pair<std::size_t, float>> taps;

    // The transfer function at f Hz of the taps as the device holds them.
    std::complex<double> transfer(double f, double sampleRate) const
    {
        std::complex<double> sum = 0.0;
        for (const auto& [at, gain] : taps)
            sum += static_cast<double>(gain) *
                   std::polar(1.0, -2.0 * std::numbers::pi * f * static_cast<double>(at) / sampleRate);
        return sum;
    }
    double transferDb(double f, double sampleRate) const { return 20.0 * std::log10(std::abs(transfer(f, sampleRate))); }

    std::uint64_t latencySamples() override { return 0; }
    void prepare(double, std::uint64_t) override
    {
        if (!keepTail || played.prepares == 0) {
            std::fill(history.begin(), history.end(), 0.0f);
            position = 0;
        }
        ++played.prepares;
    }
    void processMono(double* block, std::uint64_t n) override
    {
        for (std::uint64_t i = 0; i < n; ++i) {
            // Written twice, so that the taps read one stretch without wrapping.
            history[position] = history[position + size] = static_cast<float>(block[i]);
            const float* now = history.data() + position + size;
            float y = 0.0f;
            for (const auto& [at, gain] : taps)
                y += gain * now[-static_cast<std::ptrdiff_t>(at)];
            block[i] = static_cast<double>(y);
            position = position + 1 == size ? 0 : position + 1;
        }
        played.samples += n;
    }
    std::int32_t channelCount() override { return 1; }
    void processStereo(double* left, double*, std::uint64_t n) override { processMono(left, n); }

private:
    std::size_t size = 0;
    std::vector<float> history;
    std::size_t position = 0;
};

// A small room: the dry signal, three early reflections, and a late part of four feedback combs (28 to
// 41 ms) that die away by 60 dB in 0.4 s, mixed in at -6 dB. The combs' delays swing by up to
// `swingSamples` at 0.3 to 0.5 Hz (read between samples), as a chorus in a room reverb does: its output
// never repeats exactly. In floats throughout.
class ModulatedRoom : public tarnel::Processor {
public:
    explicit ModulatedRoom(double swingSamples = 6.0, bool keepsTail = true) : swing(swingSamples), keepTail(keepsTail)
    {
        reset();
    }

    double swing;
    bool keepTail;
    Played played;

    std::uint64_t latencySamples() override { return 0; }
    void prepare(double, std::uint64_t) override
    {
        if (!keepTail || played.prepares == 0)
            reset();
        ++played.prepares;
    }
    void processMono(double* block, std::uint64_t n) override
    {
        constexpr float late = 0.5f;
        for (std::uint64_t i = 0; i < n; ++i) {
            const auto x = static_cast<float>(block[i]);
            input[at] = x;
            float y = x;
            for (const auto& [delay, gain] : early)
                y += gain * input[(at + size - delay) % size];
            float wet = 0.0f;
            for (Comb& c : combs) {
                // The delay read between two samples, swinging with the comb's own slow oscillator.
                c.phase += c.rate;
                if (c.phase >= 1.0f)
                    c.phase -= 1.0f;
                const float delay = static_cast<float>(c.delay) +
                                    static_cast<float>(swing) * std::sin(2.0f * std::numbers::pi_v<float> * c.phase);
                const float whole = std::floor(delay);
                const float part = delay - whole;
                const auto d = static_cast<std::size_t>(whole);
                const float a = c.line[(at + size - d) % size];
                const float b = c.line[(at + size - d - 1) % size];
                const float out = a + part * (b - a);
                c.line[at] = x + c.feedback * out;
                wet += out;
            }
            block[i] = static_cast<double>(y + late * 0.25f * wet);
            at = at + 1 == size ? 0 : at + 1;
        }
        played.samples += n;
    }
    std::int32_t channelCount() override { return 1; }
    void processStereo(double* left, double*, std::uint64_t n) override { processMono(left, n); }

private:
    struct Comb {
        std::size_t delay;
        float feedback;
        float rate;  // oscillator cycles per sample
        float phase; // 0..1
        std::vector<float> line;
    };
    static constexpr std::size_t size = 4096;
    std::vector<float> input;
    std::vector<std::pair<std::size_t, float>> early;
    std::vector<Comb> combs;
    std::size_t at = 0;

    void reset()
    {
        const double fs = 48000.0;
        input.assign(size, 0.0f);
        early = {{331, 0.5f}, {617, -0.35f}, {1013, 0.25f}};
        combs.clear();
        const std::size_t delays[4] = {1344, 1559, 1747, 1968};
        const double rates[4] = {0.31, 0.37, 0.43, 0.49};
        for (int c = 0; c < 4; ++c) {
            // 60 dB in 0.4 s: each pass through the comb loses 60 dB x delay / (0.4 s).
            const double feedback = std::pow(10.0, -3.0 * static_cast<double>(delays[c]) / (0.4 * fs));
            combs.push_back({delays[c], static_cast<float>(feedback), static_cast<float>(rates[c] / fs),
                             0.25f * static_cast<float>(c), std::vector<float>(size, 0.0f)});
        }
        at = 0;
    }
};

} // namespace probe_test
