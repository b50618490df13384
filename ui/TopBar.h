#pragma once

struct PaintContext;

// The window's background and frame, and the top bar: logo and word mark, then from the right the
// settings button, Show Plugin, Scan (or its progress) and Audio I/O, and the separator below.

// The background and the rounded window frame, width x height.
void paintWindowFrame(const PaintContext& pc, float width, float height);
// The top bar of a window `width` wide; records the Audio I/O button's rectangle.
void paintTopBar(const PaintContext& pc, float width);
