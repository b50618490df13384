#pragma once

struct PaintContext;

// The References popover: stored references with rename, export and delete, the name field and the
// store and load buttons.
void paintReferencesPanel(const PaintContext& pc);
