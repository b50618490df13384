#pragma once

#include "ui/UiRect.h"

#include <string>

struct PaintContext;

// The frame every panel and the plug-in browser share: the popover with its shadow, the header with
// title, subtitle and close button, and the footer with the hint and Done.

// A popover `width` x `height` at y, its left edge at anchorX (right edge when alignRight); registers
// its body zone and returns its rectangle.
UiRect drawPopover(const PaintContext& pc, float anchorX, bool alignRight, float width, float height, float y);
void drawPanelHeader(const PaintContext& pc, const UiRect& rect, const std::string& title, const std::string& subtitle);
void drawPanelFooter(const PaintContext& pc, const UiRect& rect, float y, const std::string& hint);
