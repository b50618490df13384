#pragma once

#include "app/ViewState.h"
#include "app/ZoneKind.h"
#include "ui/ColourTheme.h"
#include "ui/UiRect.h"

#include "nanovg.h"

#include <string>

struct ViewPainter;

// What every part of the main window paints with: the NanoVG context, the state being painted, the
// theme and curve width that state asks for, the part of a partial paint, and the record that keeps
// the zones and rectangles of the paint. A full paint (no clip) records; a partial paint draws only
// what reaches into its clip and leaves the record of the last full paint as it is.
struct PaintContext {
    PaintContext(NVGcontext* context, const ViewState& painted, ViewPainter& paintRecord,
                 const UiRect* partClip = nullptr);

    NVGcontext* vg;
    const ViewState* state;
    const ColourTheme& theme;
    float curveWidth;
    const UiRect* clip; // the part of a partial paint; null for a full paint
    ViewPainter& record;

    // Whether this paint keeps the record of the last full paint (a partial paint).
    bool keepsRecord() const { return clip != nullptr; }
    // Whether anything inside the rectangle (grown by a margin for glows and shadows) is to be drawn.
    bool inClip(const UiRect& r) const;
    // Registers a zone (a full paint only).
    void addZone(float x, float y, float w, float h, ZoneKind kind, int index, bool enabled) const;
    // Whether the pointer is over the rectangle; a full paint records every rectangle asked about, as
    // its look depends on the pointer.
    bool hovered(float x, float y, float w, float h) const;
    // The English user-interface text in the language of the state being painted.
    std::string tr(const std::string& english) const;
    std::string trLabel(const std::string& english) const;
};
