/*
 * Fills a Frequency page from a FrequencyResult. It adds two plots, magnitude and unwrapped phase,
 * each fitted with its own minimum span. It then adds notes on excitation level, FFT size, sample
 * rate and latency, and a caveat on linearity. When the result flags a cut-short response it also
 * adds frequencyCutNote.
 */
#include "report/pages/PageBuilders.h"

#include <string>

namespace tarnel {

const char* const frequencyCutNote =
    "The response still sounded {0} dB below its peak when its capture ended after {1} s: what followed is "
    "missing from the curves.";

void buildFrequencyPage(Page& page, const FrequencyResult& result, const MeasurementConfig& config)
{
    page.title = "Frequency response";

    Plot magnitude("Magnitude", "Frequency / Hz", "Gain / dB", true);
    magnitude.levelMatch = true;
    addSeries(magnitude, "Magnitude", result.magnitude);
    // A 12 dB minimum span keeps a nearly flat response from being drawn across a view only a
    // fraction of a dB high.
    fitPlot(magnitude, 12.0);
    page.plots.push_back(std::move(magnitude));

    Plot phase("Phase", "Frequency / Hz", "Phase / degrees", true);
    addSeries(phase, "Unwrapped phase", result.phase);
    // The phase view is at least 90 degrees high, so a near-linear phase curve is not stretched
    // over the whole plot.
    fitPlot(phase, 90.0);
    page.plots.push_back(std::move(phase));

    page.notes.emplace_back("Impulse excitation at {0} dBFS peak; FFT {1} at {2} Hz. Reported latency {3} samples "
                            "is removed from the phase.",
                            std::vector<std::string>{formatFixed(config.levelDbfs, 1), std::to_string(config.fftSize),
                                                     formatFixed(config.sampleRate, 0),
                                                     std::to_string(result.latencySamples)});
    page.notes.emplace_back("Valid as a transfer function only for linear, time-invariant processing.\n"
                            "Use Impulse to check repeatability and level dependence.",
                            std::vector<std::string>{});
    // cutLevelDb is negated for the note, so -40 reads "40 dB below its peak". The capture length
    // is responseSamples over sampleRate: 96000 samples at 48000 Hz gives "2.00 s".
    if (result.responseCut)
        page.notes.emplace_back(frequencyCutNote,
                                std::vector<std::string>{formatFixed(-result.cutLevelDb, 1),
                                                         formatFixed(static_cast<double>(result.responseSamples) /
                                                                         config.sampleRate,
                                                                     2)});
}

} // namespace tarnel
