/*
 * Renders whole signals through an external unit: the input is padded with silence, played and
 * recorded through the duplex interface, and the recording is cut back to the input's length
 * starting past the measured round trip. Block processing is refused with an exception, and
 * rendering requires an interface and a measured latency.
 */
#include "engine/HardwareInsert.h"

#include "engine/MeasurementConfig.h"

#include <algorithm>
#include <stdexcept>

namespace tarnel {

void HardwareInsert::processMono(double*, std::uint64_t)
{
    throw std::logic_error("Hardware insert must be rendered as a whole signal");
}

void HardwareInsert::processStereo(double* left, double* right, std::uint64_t n)
{
    // Goes through processMono, so it throws the same way.
    processMono(left, n);
    std::copy_n(left, n, right);
}

std::uint64_t HardwareInsert::checkedTail(const MeasurementConfig& config) const
{
    if (!duplex)
        throw std::runtime_error("Hardware insert has no audio interface");
    if (!latencyMeasured)
        throw std::runtime_error("Hardware insert latency not measured: use Detect latency first");
    // Tail in samples, truncated: 0.5 s at 48000 Hz gives 24000; zero, negative or NaN give 0.
    const double tail = tailSeconds * config.sampleRate;
    return tail > 0.0 ? static_cast<std::uint64_t>(tail) : 0;
}

namespace {

std::vector<double> padded(const std::vector<double>& input, std::size_t length)
{
    std::vector<double> signal(length, 0.0);
    std::copy_n(input.begin(), std::min(input.size(), length), signal.begin());
    return signal;
}

// Needs from + n within the recording; the length checks before each call ensure it.
std::vector<double> cut(const std::vector<double>& recording, std::size_t from, std::size_t n)
{
    return std::vector<double>(recording.begin() + static_cast<std::ptrdiff_t>(from),
                               recording.begin() + static_cast<std::ptrdiff_t>(from + n));
}

} // namespace

bool HardwareInsert::renderMono(const std::vector<double>& input, std::vector<double>& output,
                                const MeasurementConfig& config, CancelCheck cancel)
{
    const std::size_t tail = static_cast<std::size_t>(checkedTail(config));
    const std::size_t r = static_cast<std::size_t>(roundTripSamples);
    const std::size_t n = input.size();
    // Padding covers the round trip plus the tail: n = 48000, tail 24000, r = 300 plays 72300
    // samples and keeps recording samples 300 to 48299.
    const std::vector<double> signal = padded(input, n + tail + r);
    std::vector<double> recording;
    duplex->playRecordMono(signal, recording, config.sampleRate, std::move(cancel));
    if (recording.size() != signal.size())
        throw std::runtime_error("Audio interface returned a recording of the wrong length");
    output = cut(recording, r, n);
    return true;
}

bool HardwareInsert::renderStereo(const std::vector<double>& inputLeft, const std::vector<double>& inputRight,
                                  std::vector<double>& outputLeft, std::vector<double>& outputRight,
                                  const MeasurementConfig& config, CancelCheck cancel)
{
    const std::size_t tail = static_cast<std::size_t>(checkedTail(config));
    const std::size_t r = static_cast<std::size_t>(roundTripSamples);
    // The right input is padded or cut to the left input's length, so both outputs have n samples.
    const std::size_t n = inputLeft.size();
    const std::vector<double> left = padded(inputLeft, n + tail + r);
    const std::vector<double> right = padded(inputRight, n + tail + r);
    std::vector<double> recLeft, recRight;
    duplex->playRecordStereo(left, right, recLeft, recRight, config.sampleRate, std::move(cancel));
    if (recLeft.size() != left.size() || recRight.size() != right.size())
        throw std::runtime_error("Audio interface returned a recording of the wrong length");
    outputLeft = cut(recLeft, r, n);
    outputRight = cut(recRight, r, n);
    return true;
}

} // namespace tarnel
