#pragma once

#include "app/ViewState.h"
#include "ui/ColourTheme.h"
#include "ui/HitZone.h"
#include "ui/PlotAxes.h"
#include "ui/UiRect.h"

#include "nanovg.h"

#include <string>
#include <vector>

// The painter's record inside the main view: the NanoVG context and the ViewState of the current paint,
// and the zones it registers. This holds the drawing-kit operations that register zones.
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
    const ViewState* state = nullptr;
    NVGcontext* vg = nullptr;
    UiRect chainCardARect;
    UiRect chainCardBRect;
    UiRect audioButtonRect;

    // The theme and curve width of the state being painted (Tarnel and 1 without a state).
    const ColourTheme& theme() const;
    float curveWidth() const;

    // The English user-interface text in the language of the state being painted.
    std::string tr(const std::string& english) const;
    std::string trLabel(const std::string& english) const;
    // A small upper-case caption ("Michroma" 7, textDim); returns its width.
    float drawCaption(float x, float y, const std::string& english);

    void addZone(float x, float y, float w, float h, ZoneKind kind, int index, bool enabled);
    // Whether the pointer is over the rectangle; every rectangle asked about is recorded, as its look
    // depends on the pointer.
    bool hovered(float x, float y, float w, float h) const;

    // What the last paint found to depend on the pointer: the rectangles hovered() was asked about,
    // the data rectangles of plots with a read-out, and the tooltip box it drew.
    mutable std::vector<UiRect> hoverRects;
    std::vector<UiRect> readoutRects;
    UiRect tooltipBox;
    bool tooltipDrawn = false;
    float paintedW = 0.0f, paintedH = 0.0f;
    // The parts of the window that a pointer move from (x0, y0) to (x1, y1) changes (none: nothing),
    // or false when the whole window must be painted again (a panel, the browser or the About card).
    bool hoverDamage(float x0, float y0, float x1, float y1, std::vector<UiRect>& damage) const;

    // While only a part of the window is painted again (keepRecord): the zones and the rest of the
    // record stay those of the last full paint, and what lies wholly outside the part is left out.
    bool keepRecord = false;
    UiRect clip;
    // Whether anything inside the rectangle (grown by a margin for glows and shadows) is to be drawn.
    bool inClip(const UiRect& r) const;

    float drawButton(float x, float y, float w, float h, const std::string& label, ZoneKind kind, bool selected,
                     bool enabled, int style, int index);
    float buttonWidth(const std::string& label, float minimum);
    float drawSmallButton(float x, float centreY, const std::string& label, ZoneKind kind, int index, bool accent,
                          bool enabled);
    float drawSmallButtonLeftOf(float rightEdge, float centreY, const std::string& label, ZoneKind kind, int index,
                                bool accent, bool enabled);
    void drawDropDownField(const UiRect& rect, const std::string& value, ZoneKind kind, int index, bool enabled);
    void drawTextField(const UiRect& rect, const std::string& text, ZoneKind kind, int index, bool enabled,
                       bool placeholder);
    float drawToggle(float x, float y, float h, const std::string& label, bool on, ZoneKind kind, bool enabled);
    float toggleWidth(const std::string& label, float h);
    float drawSegmented(float x, float y, float h, const std::vector<std::string>& labels, int selected, ZoneKind kind,
                        bool enabled);
    float segmentedWidth(const std::vector<std::string>& labels, float h);
    float drawSettingsButton(float rightEdge, float y, float size);
    void drawProgressBar(const UiRect& rect, double fraction);
    UiRect drawPopover(float anchorX, bool alignRight, float width, float height, float y);
    void drawPanelHeader(const UiRect& rect, const std::string& title, const std::string& subtitle);
    void drawPanelFooter(const UiRect& rect, float y, const std::string& hint);

    // ---- the main window

    // Paints the whole window from the state and registers its zones in paint order.
    void paintMainWindow(NVGcontext* ctx, float width, float height, const ViewState& state);
    // Paints what of the window lies in the part (view coordinates) for a state that differs from the
    // last full paint's only in the pointer; registers nothing.
    void paintMainWindowPart(NVGcontext* ctx, float width, float height, const ViewState& state, const UiRect& part);
    // The steps of paintMainWindow, top to bottom (the state and context of the current paint).
    void paintWindowFrame(float width, float height);
    void paintTopBar(float width);
    void paintChainCards(float width);
    float paintControlRow(float width);
    void paintPlotArea(float width, float height, float controlRowTop);
    void paintNotesBox(float width, float height);
    float paintZoomPanel(const UiRect& notes);
    void paintNotesText(const UiRect& notes, float zoomPanelLeft);
    void paintLevelToneRow(float width, float height);
    void paintBottomRow(float width, float height);
    void paintFooter(float width, float height);
    void paintOpenPanel();
    void paintOverlays(float width, float height);
    // The zone that decides a point: the last registered zone containing it, or null when that zone
    // is disabled or no zone contains it.
    const HitZone* zoneAt(float x, float y) const;
    // The index of the chain row zone whose vertical centre is nearest to y (the earlier one on a tie);
    // -1 without chain rows.
    int nearestChainRow(float y) const;

    // ---- chain cards and the chain panel
    void drawChainCard(const UiRect& rect, const std::string& letter, NVGcolor badgeColour, const std::string& title,
                       const std::string& summary, bool selected, bool active, ZoneKind kind);
    std::string chainTitle(const std::vector<StageRow>& rows) const;
    std::string chainSummary(const std::vector<StageRow>& rows) const;
    std::string chainHeadline(const std::string& letter, const ChainView& chain) const;
    void paintChainPanel(float anchorX, bool alignRight, const std::string& letter, const ChainView& chain);
    void drawInsertSetup(const UiRect& rect, const StageRow& row, int stage);

    // ---- the other panels, the level and tone controls, tooltips and the About overlay
    void paintReferencesPanel();
    void paintAudioPanel();
    float drawAudioPanelRow(const UiRect& panel, float y, const std::string& caption, const std::string& value, ZoneKind kind);
    void drawLevelControl(float x, float y, float w, float h);
    void drawToneControl(float x, float y, float w, float h, bool active);
    void drawTooltip(float width, float height);
    void paintAboutOverlay(float width, float height);
};

// A chevron 9 px wide centred on (x, y), pointing up or down.
void drawChevron(NVGcontext* ctx, float x, float y, bool up, NVGcolor colour);
