#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace tarnel {

// Decay of one octave band (or of the broadband response, centre 0) by Schroeder backward integration.
struct ReverbBand {
    double centreHz = 0.0;
    std::vector<std::pair<double, double>> decay; // (ms from the response start, dB re the integration start)
    double edt = 0.0;                             // s, fit 0 .. -10 dB; NaN when not available
    double t20 = 0.0;                             // s, fit -5 .. -25 dB; NaN when not available
    double t30 = 0.0;                             // s, fit -5 .. -35 dB; NaN when not available
    double decayRangeDb = 0.0;                    // minus the last level of the decay curve
    double filterRt60 = 0.0;                      // s, the band filter's own decay; 0 for broadband
    bool reliable = false;
    bool tailOutlastsCapture = false;             // the last tenth is still falling, within 60 dB of the strongest
    bool tailStillFalling = false;                // falling steadily to the capture's end: nothing subtracted as
                                                  // noise, the decay continued beyond the capture
    bool endStillFalling = false;                 // the capture ends on the falling tail, not on a floor (also
                                                  // where it lies too deep to matter and is left as it was)
    bool continuationUncertain = false;           // continued, but the continuation tried on the capture itself
                                                  // moves the printed times by more than half a digit

    // t30 when finite, else t20.
    double rt60() const;
};

// The signal through an octave band filter around centreHz: a fourth-order Butterworth high-pass at
// centre / sqrt(2), then, while sqrt(2) x centre lies below 0.45 x sampleRate, a fourth-order
// Butterworth low-pass at sqrt(2) x centre.
std::vector<double> octaveBandFilter(const std::vector<double>& signal, double centreHz, double sampleRate);
// The same filter applied to the signal in place.
void octaveBandFilterInPlace(std::vector<double>& signal, double centreHz, double sampleRate);
// The signal through the octave band filters of several centres, one result per centre, each the same
// numbers as octaveBandFilter gives; bands with the same sections are filtered side by side.
std::vector<std::vector<double>> octaveBandFilters(const std::vector<double>& signal,
                                                   const std::vector<double>& centresHz, double sampleRate);

// Noise-compensated backward integration of a response from startIndex, sampled every stepMs, with the
// EDT, T20 and T30 fits. The result has filterRt60 0 and reliable true.
ReverbBand decayMetrics(const std::vector<double>& response, std::uint64_t startIndex, double sampleRate,
                        double centreHz, double stepMs);

// Least-squares line through the decay points between upperDb and lowerDb (x in ms), extrapolated to
// -60 dB: seconds, or NaN when fewer than three points lie in the range, when the curve never reaches
// lowerDb, or when the line does not fall.
double fitDecayRt60(const std::vector<std::pair<double, double>>& points, double upperDb, double lowerDb);

} // namespace tarnel
