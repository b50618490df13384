#pragma once

#include "nanovg.h"

#include <vector>

// Strokes a polyline of pixel (x, y) pairs; dashed is 6 px drawn and 4 px skipped along the path.
void strokePolyline(NVGcontext* ctx, const std::vector<float>& points, NVGcolor colour, float width, bool dashed);
// The drawn pieces of a dashed polyline (each a polyline of pixel pairs).
std::vector<std::vector<float>> dashPolyline(const std::vector<float>& points, float on, float off);
