#pragma once

#include "engine/MeasurementConfig.h"
#include "engine/Processor.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tarnel {

// The engine's level grid of a sweep spectrogram; the report copies it field by field into its own
// spectrogram record.
struct SpectrogramGrid {
    std::int32_t columns = 0;
    std::int32_t rows = 0;
    double xMin = 0.0, xMax = 1.0;
    double yMin = 0.0, yMax = 1.0;
    std::vector<float> levels;           // dB re the strongest cell, index row x columns + column, row 0 at yMin
    std::vector<std::uint8_t> cellClass; // 1 where a folded harmonic is expected, else 0
    std::int32_t serial = 0;             // identity of the grid's contents (nextSpectrogramSerial)
};

// A labelled point on a plot: "H3" for a harmonic, "5×" for a mirror frequency (aliased).
struct SpectrumMarker {
    double x = 0.0;
    double y = 0.0;
    std::string label;
    bool aliased = false;
};

struct AliasingResult {
    SpectrogramGrid sweep;                                // sweep frequency across, output frequency up
    std::vector<SpectrumMarker> sweepMarkers;             // up to three harmonic, then up to three mirror markers
    std::vector<std::pair<double, double>> toneSpectrum;  // (Hz, dB re the fundamental), 20 Hz .. below Nyquist
    std::vector<SpectrumMarker> toneMarkers;              // up to ten harmonic, then up to fourteen mirror markers
    double toneHz = 0.0;                                  // the tone actually played (bin-centred)
    double aliasTotalDb = -300.0;
    double worstAliasDb = -300.0;
    double worstAliasHz = 0.0;
    double sweepSeconds = 4.0;
    std::int32_t worstAliasOrder = 0;
    double toneFloorDb = -140.0;                          // weakest mirror that counts at every folded bin (dB re fundamental)
    double toneLeadSeconds = 0.0;                         // lead-in before the analysed tone window
    bool toneSettled = true;                              // false: the lead-in reached its cap unsettled
    double tailSeconds = 0.0;                             // how long the output still sounds once the input stops
    std::int32_t tailCells = 0;                           // expected mirror cells of the sweep found to hold that tail
};

// Next number of the process-wide spectrogram counter (the first is 1); safe from any thread.
std::int32_t nextSpectrogramSerial();

// Frame length of the sweep analysis at a sample rate: 2048 up to 48 kHz, doubled per doubling of the
// rate, at most 16384.
std::size_t aliasingFrameLength(double sampleRate);

// Sorted by level, largest first, at most three entries.
std::vector<std::pair<std::int32_t, double>> strongestThree(std::vector<std::pair<std::int32_t, double>> levels);

// Sweep spectrogram with expected mirror cells and line markers, then the harmonics of a steady tone with
// those above Nyquist folded back.
AliasingResult measureAliasing(Processor& processor, MeasurementConfig config, CancelCheck cancel);

} // namespace tarnel
