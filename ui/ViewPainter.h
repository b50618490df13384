#pragma once

#include "app/ViewState.h"
#include "ui/HitZone.h"
#include "ui/PlotAxes.h"
#include "ui/SpectrogramView.h"
#include "ui/UiRect.h"

#include "nanovg.h"

#include <string>
#include <vector>

struct PaintContext;

// The main view's painter: paints the window part by part (ui/TopBar, ChainCards, ControlRow, PlotArea,
// NotesBox, LevelToneControls, BottomRow, then the open panel and the overlays), each over one
// PaintContext, and keeps the record of the last paint that input and partial paints rely on.
struct ViewPainter {
    std::vector<HitZone> hitZones;
    UiRect plotRect;
    UiRect notesRect;
    UiRect progressRect; // where the bottom row shows the progress text (the last full paint)
    std::vector<LegendZone> legendZones;
    float notesMaxScroll = 0.0f;
    int visibleBrowserRows = 14;
    int visibleBrowserFilters = 14;
    AxisRangeMemory axisRangeMemory;
    SpectrogramImageCache spectrogramImages; // release them (releaseSpectrogramImages) before the context goes
    const ViewState* state = nullptr; // the state of the last paint
    UiRect chainCardARect;
    UiRect chainCardBRect;
    UiRect audioButtonRect;
    UiRect searchCaretRect; // the browser's search caret, whole pixels (none while the query is empty)

    // What the last paint found to depend on the pointer: the rectangles hovered() was asked about,
    // the data rectangles of plots with a read-out, and the tooltip box it drew.
    std::vector<UiRect> hoverRects;
    std::vector<UiRect> readoutRects;
    UiRect tooltipBox;
    bool tooltipDrawn = false;
    float paintedW = 0.0f, paintedH = 0.0f;
    // The parts of the window that a pointer move from (x0, y0) to (x1, y1) changes (none: nothing),
    // or false when the whole window must be painted again (a panel, the browser or the About card).
    bool hoverDamage(float x0, float y0, float x1, float y1, std::vector<UiRect>& damage) const;

    // Paints the whole window from the state and registers its zones in paint order.
    void paintMainWindow(NVGcontext* ctx, float width, float height, const ViewState& state);
    // Paints what of the window lies in the part (view coordinates) for a state that differs from the
    // last full paint's only in the pointer; registers nothing, and the rest of the record stays that
    // of the last full paint.
    void paintMainWindowPart(NVGcontext* ctx, float width, float height, const ViewState& state, const UiRect& part);
    // The zone that decides a point: the last registered zone containing it, or null when that zone
    // is disabled or no zone contains it.
    const HitZone* zoneAt(float x, float y) const;
    // The index of the chain row zone whose vertical centre is nearest to y (the earlier one on a tie);
    // -1 without chain rows.
    int nearestChainRow(float y) const;

private:
    void paintWindow(const PaintContext& pc, float width, float height);
};
