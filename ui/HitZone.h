#pragma once

#include "app/ZoneKind.h"
#include "ui/UiRect.h"

#include <string>

// One clickable rectangle registered while painting.
struct HitZone {
    float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
    ZoneKind kind{};
    int index = 0; // row, tab, segment or list index; 0 for kinds without one
    bool enabled = true;

    bool contains(float px, float py) const { return x <= px && px < x + w && y <= py && py < y + h; }
};

// One legend entry drawn by a curve plot; a click toggles the series name in the hidden set.
struct LegendZone {
    float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
    std::string name;
};
