#pragma once

#include "app/ViewState.h"
#include "app/ZoneKinds.h"
#include "frame/Control.h"
#include "ui/HitZone.h"
#include "ui/ViewPainter.h"

#include <optional>
#include <string>
#include <utility>

class ViewHandler;

// The level for a slider position t (clamped to 0..1): -60 .. 0 dB in 0.5 dB steps.
double levelForSliderPosition(double t);
// The test frequency for a slider position t (clamped to 0..1): 20 Hz .. 20 kHz on a logarithmic
// track, snapped to the 1/24-octave grid through 1 kHz and rounded to three significant digits.
double toneForSliderPosition(double t);
// The slider position of the pointer x over a slider zone (8 px of the zone's width on each side are
// outside the track), clamped to 0..1.
double sliderPosition(float pointerX, const HitZone& zone);
// One wheel step of the zoom window (lo, hi) around the fraction t of the plot's width: zoom in for
// d > 0, out otherwise; the span stays within 1/64 .. 16; a window back at (0, 1) is set exactly.
std::pair<double, double> zoomXWindow(double lo, double hi, double t, float d);

// The main window's one control. Every paint takes a fresh ViewState from the application, paints the
// whole window from it and records the clickable zones; mouse input is tested against the zones of the
// last paint and handed to the application (ViewHandler). Keys are handled by the application's key
// handler, not here. UI thread only.
class KelvaneView : public frame::Control {
public:
    KelvaneView(ViewHandler* app, const frame::Rect& bounds);
    ~KelvaneView() override;

    void OnMouseDown(float x, float y, const frame::MouseMod& mod) override;
    void OnMouseUp(float x, float y, const frame::MouseMod& mod) override;
    void OnMouseDrag(float x, float y, float dX, float dY, const frame::MouseMod& mod) override;
    void OnMouseDblClick(float x, float y, const frame::MouseMod& mod) override;
    void OnMouseWheel(float x, float y, const frame::MouseMod& mod, float d) override;
    void OnMouseOver(float x, float y, const frame::MouseMod& mod) override;
    void OnMouseOut() override;
    void OnTextEntryCompletion(const char* str, int valIdx) override;
    void Draw(NVGcontext* vg) override;

    // Paints the window at the origin (the caller has translated the context) into w x h pixels.
    void paint(NVGcontext* vg, float w, float h);

    // Hands a zone to the dispatcher with its rectangle in window coordinates, then redraws.
    void fireZone(const HitZone& zone, bool doubleClick);
    // Opens the frame's text entry over the zone (inset by 2 px) with the initial text.
    void beginTextEntry(TextEntryKind entryKind, int index, const HitZone& zone, const std::string& text);
    // Sets the setting of the slider zone (level or tone) from the pointer's position over it.
    void dragSlider(const HitZone& zone);
    // Sets a zone's setting back to its default through the application.
    void resetSetting(ZoneSetting setting);
    // Sets the page's x window through the application and keeps the snapshot in step, so the next
    // input before a paint sees it.
    void moveXWindow(double lo, double hi);
    // The whole x range again (the application's resetZoom), the snapshot in step.
    void resetXWindow();

    ViewHandler* app = nullptr;
    ViewPainter painter;
    ViewState state;
    float notesScroll = 0.0f;
    float hoverX = -1.0f, hoverY = -1.0f;
    float dragY = 0.0f;
    float dragStartY = 0.0f;
    int dragRow = -1;
    int dragChain = 0;
    bool dragMoved = false;
    std::optional<TextEntryKind> textEntryKind; // the open text entry, if any
    int textEntryIndex = 0;
    bool panning = false;
    float panLastX = 0.0f;

private:
    void redraw() { SetDirty(false); }
    // The pointer is at (x, y) now (-1, -1: outside): repaints what depends on it.
    void hoverMoved(float x, float y);
    void toLocal(float& x, float& y) const;
};
