/*
 * Support for audio tests on a loopback. KELVANE_PULSE_LOOP names the loop's folder, and a file
 * lock there keeps tests in separate processes apart. The round trip plays a windowed chirp and
 * finds its return by FFT cross-correlation.
 */
#include "LoopSupport.h"

#include "engine/Fft.h"
#include "tests/support/RunProcess.h"

#include <cmath>
#include <complex>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace kelvane_test {

std::string pulseLoopFolder()
{
    const char* folder = std::getenv("KELVANE_PULSE_LOOP");
    return folder ? folder : "";
}

LoopLock::LoopLock(const std::string& folder)
{
    fd_ = ::open((folder + "/loop.lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    if (fd_ < 0)
        throw std::runtime_error("cannot open the loop's lock file");
    // Blocks until the exclusive lock is held, retrying any failed call; the lock lasts until the
    // destructor closes the descriptor.
    while (::flock(fd_, LOCK_EX) != 0) {
    }
}

LoopLock::~LoopLock()
{
    if (fd_ >= 0)
        ::close(fd_);
}

LoopRoundTrip measureLoopRoundTrip(tarnel::AudioDuplex& duplex, double fs)
{
    // At 48 kHz: g = 4080 samples, f1 = 8000 Hz, and the signal is 52080 samples.
    const std::size_t g = static_cast<std::size_t>(std::llround(fs * 0.085));
    const double d = static_cast<double>(g) / fs;
    const double f1 = std::min(0.4 * fs, 8000.0);
    const double amplitude = std::pow(10.0, -12.0 / 20.0);
    std::vector<double> chirp(g);
    double energy = 0.0;
    for (std::size_t i = 0; i < g; ++i) {
        const double t = static_cast<double>(i) / fs;
        // Phase of a linear sweep whose frequency, 200 + (f1 - 200) t / d, runs from 200 Hz at t =
        // 0 to f1 at t = d.
        const double phase = 2.0 * M_PI * (200.0 * t + (f1 - 200.0) * t * t / (2.0 * d));
        const double window = 0.5 - 0.5 * std::cos(2.0 * M_PI * static_cast<double>(i) / static_cast<double>(g - 1));
        chirp[i] = std::sin(phase) * window * amplitude;
        energy += chirp[i] * chirp[i];
    }
    std::vector<double> signal = chirp;
    signal.resize(g + static_cast<std::size_t>(std::ceil(fs)), 0.0);

    std::vector<double> recording;
    duplex.playRecordMono(signal, recording, fs, {});
    if (recording.size() != signal.size())
        throw std::runtime_error("recording of the wrong length");

    std::size_t n = 2;
    // The transform length must cover the recording plus the chirp so the correlation does not
    // wrap: 4080 + 52080 = 56160 gives n = 65536.
    while (n < g + recording.size())
        n *= 2;
    std::vector<std::complex<double>> rec(n), ref(n);
    for (std::size_t i = 0; i < recording.size(); ++i)
        rec[i] = recording[i];
    for (std::size_t i = 0; i < g; ++i)
        ref[i] = chirp[i];
    tarnel::fftInPlace(rec, false);
    tarnel::fftInPlace(ref, false);
    for (std::size_t i = 0; i < n; ++i)
        rec[i] *= std::conj(ref[i]);
    tarnel::fftInPlace(rec, true);

    // Only lags where the whole chirp fits in the recording are searched, 48000 of them at 48 kHz.
    // The side-peak search skips w = 96 samples (2 ms) on each side of the peak.
    const std::size_t lags = recording.size() - g;
    std::size_t peak = 0;
    for (std::size_t lag = 0; lag <= lags; ++lag)
        if (std::abs(rec[lag].real()) > std::abs(rec[peak].real()))
            peak = lag;
    const double top = std::abs(rec[peak].real());
    const std::size_t w = static_cast<std::size_t>(fs * 0.002);
    double second = 0.0;
    for (std::size_t lag = 0; lag <= lags; ++lag)
        if (lag + w < peak || lag > peak + w)
            second = std::max(second, std::abs(rec[lag].real()));

    LoopRoundTrip result;
    result.samples = peak;
    const double gain = top / static_cast<double>(n) / energy;
    result.levelDb = 20.0 * std::log10(std::max(gain, 1e-15));
    // 1e9 is used when no other lag is nonzero. The gain floor keeps levelDb finite, at no less
    // than -300 dB.
    result.peakRatio = second > 0.0 ? top / second : 1e9;
    result.inverted = rec[peak].real() < 0.0;
    return result;
}

std::string loopStreams(const char* kind)
{
    const ProcessResult r = runProcess("/usr/bin/pactl", {"list", "short", kind});
    return r.out;
}

} // namespace kelvane_test
