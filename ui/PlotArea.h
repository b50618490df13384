#pragma once

struct PaintContext;

// The framed plot area between the control row (its toggles' row at controlRowTop) and the notes:
// the page's plots with their legends and read-outs, or the empty page's text.
void paintPlotArea(const PaintContext& pc, float width, float height, float controlRowTop);
