#pragma once

#include "app/ZoneKind.h"
#include "ui/UiRect.h"

#include <string>

struct PaintContext;

// The Audio I/O popover: driver, devices, sample rate and buffer, the help text and the overview.
void paintAudioPanel(const PaintContext& pc);
// One row of the panel: the caption and the value's drop-down box; returns the next row's top.
float drawAudioPanelRow(const PaintContext& pc, const UiRect& panel, float y, const std::string& caption,
                        const std::string& value, ZoneKind kind);
