#pragma once

#include "ui/UiRect.h"

struct PaintContext;

// The notes box under the plot: the page's notes, scrolled by whole lines, and the zoom panel at its
// right end.

// Paints the box of a window width x height; records its rectangle and how far its text scrolls.
void paintNotesBox(const PaintContext& pc, float width, float height);
// The zoom panel at the notes box's right end: the factor and the reset button; returns the panel's
// left edge.
float paintZoomPanel(const PaintContext& pc, const UiRect& notes);
// The notes of the page, scrolled by whole lines, left of the zoom panel (its left edge).
void paintNotesText(const PaintContext& pc, const UiRect& notes, float zoomPanelLeft);
