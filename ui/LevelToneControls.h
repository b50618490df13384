#pragma once

#include "report/Texts.h"

#include <string>

// Track position of a level in dBFS (-60 .. 0 dB over the track), clamped to 0..1.
double levelTrackPosition(double dB);
// Track position of a frequency: ln(f / 20) / ln(1000), clamped to 0..1.
double toneTrackPosition(double hz);
// "-18.0 dBFS" (decimal comma outside English).
std::string levelValueText(double dB, tarnel::Language language);
// "999 Hz" below 1 kHz, "1.00 kHz" from 1 kHz on (decimal comma outside English).
std::string toneValueText(double hz, tarnel::Language language);

struct PaintContext;

// The level and tone row of a window width x height.
void paintLevelToneRow(const PaintContext& pc, float width, float height);
// The input level slider; registers its zone.
void drawLevelControl(const PaintContext& pc, float x, float y, float w, float h);
// The test frequency slider, faded when the page shown does not use it; registers its zone.
void drawToneControl(const PaintContext& pc, float x, float y, float w, float h, bool active);
