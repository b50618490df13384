#pragma once

struct PaintContext;

// The control row above the plot: the page tabs, the comparison modes and the toggles of the page
// (Difference, Match level, then Phase, Static curve or the impulse's third view).

// Paints the row of a window `width` wide; returns the top of the toggles' row (165, or 220 when they
// wrap below the tabs).
float paintControlRow(const PaintContext& pc, float width);
