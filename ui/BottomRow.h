#pragma once

struct PaintContext;

// The bottom of the window: the row with the live lamp, the export and reference buttons and the
// progress text, and the footer with the status line, the maker and the version.

// Records where the progress text goes (a full paint).
void paintBottomRow(const PaintContext& pc, float width, float height);
void paintFooter(const PaintContext& pc, float width, float height);
