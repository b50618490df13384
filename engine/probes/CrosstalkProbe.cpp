/*
 * Feeds the processor silent stereo blocks with one impulse at the start of the second left block,
 * sums each output's squared samples over all blocks, and turns the right-to-left energy ratio
 * into dB.
 */
#include "engine/probes/CrosstalkProbe.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tarnel {

double measureCrosstalk(Processor& processor, const MeasurementConfig& config)
{
    const double fs = config.sampleRate;
    const std::uint64_t blockSize = config.blockSize;
    processor.prepare(fs, blockSize);

    // At least 0.2 s and at least four blocks; block 0 is silent lead-in, block 1 starts with the impulse.
    const double leadIn = fs * 0.2;
    const std::uint64_t span = leadIn > 0.0 ? static_cast<std::uint64_t>(leadIn) : 0;
    // Example: at 48 kHz with 512-sample blocks, span is 9600, 9600 / 512 = 18, plus 1 gives 19
    // blocks; a block size of 0 falls back to 4.
    const std::uint64_t blocks = std::max<std::uint64_t>(4, blockSize > 0 ? span / blockSize + 1 : 4);
    const std::size_t b = static_cast<std::size_t>(blockSize);
    std::vector<double> left(b), right(b);
    double leftEnergy = 0.0, rightEnergy = 0.0;
    for (std::uint64_t k = 0; k < blocks; ++k) {
        std::fill(left.begin(), left.end(), 0.0);
        std::fill(right.begin(), right.end(), 0.0);
        if (k == 1 && b > 0)
            left[0] = dbToGain(config.levelDbfs);
        processor.processStereo(left.data(), right.data(), blockSize);
        for (std::size_t i = 0; i < b; ++i) {
            leftEnergy += left[i] * left[i];
            rightEnergy += right[i] * right[i];
        }
    }
    // Written as a negated comparison so a NaN left energy also returns -300.
    if (!(leftEnergy > 0.0))
        return -300.0;
    if (rightEnergy == 0.0)
        return -200.0;
    // Clamping keeps a nonzero but tiny right energy from reporting below the -200 used for exact
    // silence.
    return std::max(10.0 * std::log10(rightEnergy / leftEnergy), -200.0);
}

} // namespace tarnel
