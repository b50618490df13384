#pragma once

#include "engine/MeasurementConfig.h"
#include "engine/Processor.h"

#include <string>
#include <utility>
#include <vector>

namespace tarnel {

// A quick survey of a processor at its current settings.
struct PreTestResult {
    std::vector<std::pair<double, double>> gainQuiet; // (Hz, gain dB) at -36 dBFS per measured tone, where
                                                      // the tone does not come back silent
    std::vector<std::pair<double, double>> gainLoud;  // (Hz, gain dB) at -6 dBFS per measured tone
    double shapingRangeDb = 0.0;     // largest minus smallest quiet gain
    double compressionDb = 0.0;      // largest quiet-minus-loud gain, at least 0
    double maxThd = 0.0;             // largest THD (ratio) of the nine harmonics measurements
    double repeatLevelErrorDb = 0.0; // level difference of the repeated 1000 Hz, -6 dBFS measurement
    double repeatThdErrorDb = 0.0;   // THD difference of the repeat
    double silentOutputDbfs = -300.0; // RMS output with silent input
    bool shapingObserved = false;
    bool levelDependent = false;
    bool harmonicsObserved = false;
    bool dynamicRecovery = false;
    bool repeatStable = false;
    std::vector<std::string> observations; // English texts, translated by the report code
};

// Harmonics at 100, 1000 and 8000 Hz (below Nyquist) and -36, -18, -6 dBFS, a repeat, a silence check
// and a step test at 1000 Hz, condensed into flags and observation texts. The caller's tone, level and
// settle time are ignored.
PreTestResult measurePreTest(Processor& processor, MeasurementConfig config, CancelCheck cancel);

} // namespace tarnel
