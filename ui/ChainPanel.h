#pragma once

#include "app/ViewState.h"
#include "ui/UiRect.h"

#include "nanovg.h"

#include <string>

struct PaintContext;

// The chain panel under a chain card: its rows (drag handle, number, badges, Mute, Replace, Edit or
// Setup, Remove), the hardware insert's setup box, the drag feedback and the add buttons.

// The panel of the chain with that letter, anchored at anchorX (its right edge when alignRight).
void paintChainPanel(const PaintContext& pc, float anchorX, bool alignRight, const std::string& letter,
                     const ChainView& chain);
// The setup box of the hardware insert of the stage: name, send and return, latency detection.
void drawInsertSetup(const PaintContext& pc, const UiRect& rect, const StageRow& row, int stage);
// A chevron 9 px wide centred on (x, y), pointing up or down.
void drawChevron(NVGcontext* ctx, float x, float y, bool up, NVGcolor colour);
