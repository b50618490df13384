#pragma once

// A rectangle in view coordinates. A point is inside when x <= px < x + w and y <= py < y + h.
struct UiRect {
    float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;

    bool contains(float px, float py) const { return x <= px && px < x + w && y <= py && py < y + h; }
    float right() const { return x + w; }
    float bottom() const { return y + h; }
};
