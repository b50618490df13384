#pragma once

#include <cstdint>
#include <limits>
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
    bool slowTail = false;                        // the capture ends on a tail its tenths cannot follow (slower
                                                  // than they show against a floor, or sparse echoes) above the
                                                  // device's floor at rest: nothing subtracted, the decay continued
                                                  // at the rate of its level course (or, where that shows no
                                                  // measurable fall, no curve)
    // s, for a tail going on past the capture without an RT60: the least RT60 its fall inside the capture
    // allows (or its level course, where that shows no measurable fall); NaN otherwise.
    double rt60AtLeast = std::numeric_limits<double>::quiet_NaN();
    // dB, for a continued decay without an RT60: the farthest its curve may fall inside the capture, given how
    // far its continuation may be off (rt60AtLeast is the RT60 of that fall); NaN otherwise.
    double fallAtMostDb = std::numeric_limits<double>::quiet_NaN();
    bool slowerThanCapture = false;               // no decay time, but a bound (rt60AtLeast) clearly longer than
                                                  // the band filter's own decay: the decay is slower than the
                                                  // capture can time
    double directDropDb = 0.0;                    // how far the decay curve falls through the direct sound: its
                                                  // level after the first millisecond or four periods of the centre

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
// EDT, T20 and T30 fits. The result has filterRt60 0 and reliable true. restPower is the mean power of the
// device's output at rest through the same filter (negative when not known): a tail that still sounds
// above that floor at the capture's end is judged by its course.
ReverbBand decayMetrics(const std::vector<double>& response, std::uint64_t startIndex, double sampleRate,
                        double centreHz, double stepMs, double restPower = -1.0);

// Least-squares line through the decay points between upperDb and lowerDb (x in ms), extrapolated to
// -60 dB: seconds, or NaN when fewer than three points lie in the range, when the curve never reaches
// lowerDb, or when the line does not fall.
double fitDecayRt60(const std::vector<std::pair<double, double>>& points, double upperDb, double lowerDb);

} // namespace tarnel
