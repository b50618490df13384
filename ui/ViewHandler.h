#pragma once

#include "app/ViewState.h"
#include "app/ZoneKind.h"
#include "frame/Geometry.h"
#include "frame/Keys.h"

#include <string>

class KelvaneView;

// What the main view asks of the application: the snapshot to paint, the dispatcher for zone clicks
// and the few settings the view changes directly (level, tone, zoom window, view toggles, hidden
// series, row moves, browser scrolling). The application implements it; tests use a recording fake.
// UI thread only.
class ViewHandler {
public:
    virtual ~ViewHandler() = default;

    // Fills a default-constructed snapshot.
    virtual void fillViewState(ViewState& state) = 0;
    // The dispatcher: the zone's kind and index, the view, the zone's rectangle in window coordinates
    // and whether it was a double click.
    virtual void handleZone(ZoneKind kind, int index, KelvaneView* view, const frame::Rect& anchor,
                            bool doubleClick) = 0;
    // A finished text entry (never called for a cancelled one).
    virtual void applyTextEntry(TextEntryKind entryKind, int index, const std::string& text) = 0;
    virtual void setInputLevel(double dB) = 0;
    virtual void setTestFrequency(double hz) = 0;
    virtual void resetZoom() = 0;
    virtual void writeSession() = 0;
    // Moves a stage of chain 0 (A) or 1 (B) from one row to another.
    virtual void moveStage(int chain, int from, int to) = 0;
    // Scrolls the browser's filter list (filters true) or row list by the number of rows.
    virtual void scrollBrowser(bool filters, int rows) = 0;
    virtual bool browserOpen() const = 0;
    // How many rows and filter entries the last paint of the open browser found room for (paging and
    // the scroll limits of the browser use them).
    virtual void setBrowserFit(int rows, int filters) = 0;

    // Sets the x window (fractions of the plot's x range) of the current page kind; the view reads it
    // from the snapshot (ViewState::xLo, xHi).
    virtual void setXWindow(double lo, double hi) = 0;

    // Defaults set by an alternate click on the view toggles.
    virtual void setShowDifference(bool on) = 0;
    virtual void setMatchLevel(bool on) = 0;
    virtual void setShowPhase(bool on) = 0;
    virtual void setImpulseView(ImpulseView view) = 0;
    virtual void setShowStaticCurve(bool on) = 0;
    // Shows a hidden series again, or hides a shown one.
    virtual void toggleHiddenSeries(const std::string& name) = 0;

    // The application's key handler, installed on the window by the layout: every key press and release
    // goes here; returns whether it was handled (else the framework's own key handling continues).
    virtual bool onKey(const frame::KeyPress& key, bool isUp) = 0;
};
