#pragma once

#include "app/ZoneKind.h"

// The English tooltip text of a zone, or null when the kind (or the index) has none.
const char* tooltipText(ZoneKind kind, int index);

struct PaintContext;

// The tooltip of the zone under the pointer in a window width x height: below the zone, or above it
// when it would reach the bottom margin (or the footer while its status line shows a message).
void drawTooltip(const PaintContext& pc, float width, float height);
