#pragma once

namespace frame {

// A rectangle in window pixels. A point is inside when x <= px < x + w and y <= py < y + h.
struct Rect {
    float x = 0, y = 0, w = 0, h = 0;

    float left() const { return x; }
    float top() const { return y; }
    float right() const { return x + w; }
    float bottom() const { return y + h; }
    bool contains(float px, float py) const { return x <= px && px < x + w && y <= py && py < y + h; }
    bool empty() const { return w <= 0 || h <= 0; }
    Rect inset(float d) const { return {x + d, y + d, w - 2 * d, h - 2 * d}; }
    // From left, top, right, bottom.
    static Rect fromEdges(float l, float t, float r, float b) { return {l, t, r - l, b - t}; }
};

} // namespace frame
