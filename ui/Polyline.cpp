/*
 * Strokes polylines given as flat x, y pixel lists with NanoVG, either solid or dashed.
 * dashPolyline walks the line by length and cuts it into drawn pieces, and strokePolyline strokes
 * those pieces (or the whole line) as subpaths of one path.
 */
#include "ui/Polyline.h"

#include <cmath>
#include <cstddef>
#include <utility>

std::vector<std::vector<float>> dashPolyline(const std::vector<float>& points, float on, float off)
{
    std::vector<std::vector<float>> dashes;
    // Fewer than two points (four floats) give no dashes.
    if (points.size() < 4)
        return dashes;
    bool drawing = true;
    // The dash phase carries across vertices. Example with on 6 and off 4 on one 10 px segment: a
    // 6 px dash ends at t = 0.6, then the 4 px gap ends exactly at the vertex, where a new dash
    // starts.
    float remaining = on; // length left in the current dash or gap
    std::vector<float> current{points[0], points[1]};
    for (std::size_t i = 2; i + 1 < points.size(); i += 2) {
        float x0 = points[i - 2], y0 = points[i - 1];
        const float x1 = points[i], y1 = points[i + 1];
        float length = std::hypot(x1 - x0, y1 - y0);
        while (length > 0.0f) {
            if (length < remaining) {
                remaining -= length;
                if (drawing) {
                    current.push_back(x1);
                    current.push_back(y1);
                }
                length = 0.0f;
            } else {
                const float t = remaining / length;
                const float xm = x0 + (x1 - x0) * t, ym = y0 + (y1 - y0) * t;
                if (drawing) {
                    current.push_back(xm);
                    current.push_back(ym);
                    dashes.push_back(std::move(current));
                    current.clear();
                } else {
                    current = {xm, ym};
                }
                length -= remaining;
                x0 = xm;
                y0 = ym;
                drawing = !drawing;
                remaining = drawing ? on : off;
            }
        }
    }
    // A dash still open at the end is kept only if it has two points. It can hold just one when a
    // gap ended exactly on the last vertex.
    if (drawing && current.size() >= 4)
        dashes.push_back(std::move(current));
    return dashes;
}

void strokePolyline(NVGcontext* ctx, const std::vector<float>& points, NVGcolor colour, float width, bool dashed)
{
    if (points.size() < 4)
        return;
    nvgBeginPath(ctx);
    if (dashed) {
        // Every dash is a separate subpath of the same path, so one nvgStroke draws them all.
        for (const std::vector<float>& dash : dashPolyline(points, 6.0f, 4.0f)) {
            nvgMoveTo(ctx, dash[0], dash[1]);
            for (std::size_t i = 2; i + 1 < dash.size(); i += 2)
                nvgLineTo(ctx, dash[i], dash[i + 1]);
        }
    } else {
        nvgMoveTo(ctx, points[0], points[1]);
        for (std::size_t i = 2; i + 1 < points.size(); i += 2)
            nvgLineTo(ctx, points[i], points[i + 1]);
    }
    // Butt caps keep each dash at its measured length; round joins smooth the bends inside a
    // piece.
    nvgLineCap(ctx, NVG_BUTT);
    nvgLineJoin(ctx, NVG_ROUND);
    nvgStrokeColor(ctx, colour);
    nvgStrokeWidth(ctx, width);
    nvgStroke(ctx);
}
