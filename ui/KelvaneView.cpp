/*
 * Turns the frame's mouse, wheel and text-entry events into calls on the ViewHandler, and paints
 * the main window through its painter. Each paint rebuilds a ViewState from the handler and lays
 * the view's own pointer, drag and scroll fields over it. While painting, the painter records hit
 * zones, legend zones and rectangles, and pointer events look up the zone under the pointer in
 * that record. Events are shifted from frame to view-local coordinates first, and anything handed
 * back to the frame is shifted back. Slider, zoom and pan maths sit in the free functions at the
 * top.
 */
#include "ui/KelvaneView.h"
#include "ui/FrameColours.h"

#include "app/ZoneKinds.h"
#include "frame/Host.h"
#include "ui/ColourTheme.h"
#include "ui/ViewHandler.h"

#include <algorithm>
#include <cmath>

// A NaN position counts as 0. The range 0..1 maps linearly onto -60..0, rounded to half steps: t =
// 0.7 gives -18, and t = 0.504 gives -29.76, which rounds to -30.
double levelForSliderPosition(double t)
{
    t = std::clamp(std::isnan(t) ? 0.0 : t, 0.0, 1.0);
    return std::round(2.0 * (60.0 * t - 60.0)) / 2.0;
}

// Maps 0..1 logarithmically onto 20..20000 and snaps to 24 steps per octave around 1000. It then
// keeps three significant digits. For t = 0.5: 632.46 is step -15.86, which rounds to -16, giving
// 629.96 and then 630.
double toneForSliderPosition(double t)
{
    t = std::clamp(std::isnan(t) ? 0.0 : t, 0.0, 1.0);
    double f = 20.0 * std::pow(1000.0, t);
    const double n = std::round(24.0 * std::log2(f / 1000.0));
    f = 1000.0 * std::pow(2.0, n / 24.0);
    f = std::clamp(f, 20.0, 20000.0);
    const double g = std::pow(10.0, std::floor(std::log10(f)) - 2.0);
    return std::round(f / g) * g;
}

// The track is inset 8 px at each end. With zone.x = 100 and w = 216, a pointer at 158 gives (158
// - 108) / 200 = 0.25. A 16 px wide zone divides by zero: the NaN case returns 0 and infinities
// clamp.
double sliderPosition(float pointerX, const HitZone& zone)
{
    const double t = (static_cast<double>(pointerX) - (zone.x + 8.0)) / (static_cast<double>(zone.w) - 16.0);
    if (std::isnan(t))
        return 0.0;
    return std::clamp(t, 0.0, 1.0);
}

// A positive d zooms in to 0.8 of the span; zero or negative zooms out by 1.25. The point at
// fraction t stays put, and the span is kept within 1/64..16. From [0, 1] with t = 0.5, zooming in
// gives [0.1, 0.9]. Results within 1e-9 of [0, 1] snap to it exactly, so the exact whole-range
// test in OnMouseDown holds again.
std::pair<double, double> zoomXWindow(double lo, double hi, double t, float d)
{
    const double factor = d > 0.0f ? 0.8 : 1.25;
    const double span = hi - lo;
    const double anchor = lo + span * t;
    const double newSpan = std::clamp(span * factor, 1.0 / 64.0, 16.0);
    if (span != 0.0)
        lo = anchor - (anchor - lo) * newSpan / span;
    hi = lo + newSpan;
    if (std::fabs(lo) < 1e-9 && std::fabs(hi - 1.0) < 1e-9) {
        lo = 0.0;
        hi = 1.0;
    }
    return {lo, hi};
}

// The application may be null. Every handler checks it before use, except resetXWindow and
// moveXWindow, whose callers check it.
KelvaneView::KelvaneView(ViewHandler* application, const frame::Rect& bounds) : frame::Control(bounds), app(application)
{
}

KelvaneView::~KelvaneView() = default;

void KelvaneView::toLocal(float& x, float& y) const
{
    x -= rect().x;
    y -= rect().y;
}

static bool alternateClick(const frame::MouseMod& mod)
{
    return (mod.left && mod.right) || mod.ctrl;
}

void KelvaneView::paint(NVGcontext* vg, float w, float h)
{
    state = ViewState();
    if (app)
        app->fillViewState(state);
    state.hoverX = hoverX;
    state.hoverY = hoverY;
    state.popupMenuOpen = host() && host()->popupMenuOpen();
    state.dragRow = dragRow;
    state.dragY = dragY;
    state.notesScroll = notesScroll;
    // The frame's menus, text entries and resizer in the colours of the theme being painted.
    if (host())
        host()->setControlColours(frameColours(themeAt(state.themeIndex)));
    // A repaint of part of the window changes only what depends on the pointer: the zones and the
    // rest of the last paint's record stay, and what lies outside the part is left out.
    const frame::Rect* clip = host() ? host()->paintClip() : nullptr;
    if (clip)
        painter.paintMainWindowPart(vg, w, h, state, {clip->x - rect().x, clip->y - rect().y, clip->w, clip->h});
    else {
        painter.paintMainWindow(vg, w, h, state);
        // The application repaints a new progress text alone (a live measurement of A and B changes
        // it twice per job and nothing else).
        if (host()) {
            const UiRect& p = painter.progressRect;
            // The progress rectangle is stored in frame coordinates.
            host()->setNamedRegion(RepaintRegion::Progress, {p.x + rect().x, p.y + rect().y, p.w, p.h});
        }
        // Only a full paint measures how many browser rows and filters fit, so only a full paint
        // passes them on.
        if (app && state.browser.open)
            app->setBrowserFit(painter.visibleBrowserRows, painter.visibleBrowserFilters);
    }
}

void KelvaneView::Draw(NVGcontext* vg)
{
    nvgSave(vg);
    // The painter works in view-local coordinates, the same ones toLocal produces for events.
    nvgTranslate(vg, rect().x, rect().y);
    paint(vg, rect().w, rect().h);
    nvgRestore(vg);
}

void KelvaneView::fireZone(const HitZone& zone, bool doubleClick)
{
    if (app) {
        // The zone's rectangle is handed on in frame coordinates.
        const frame::Rect anchor = frame::Rect::fromEdges(zone.x + rect().x, zone.y + rect().y,
                                                          zone.x + zone.w + rect().x, zone.y + zone.h + rect().y);
        app->handleZone(zone.kind, zone.index, this, anchor, doubleClick);
    }
    // Redraws even without an application.
    redraw();
}

void KelvaneView::beginTextEntry(TextEntryKind entryKind, int index, const HitZone& zone, const std::string& text)
{
    // The kind and index are kept even without a host, for OnTextEntryCompletion to apply.
    textEntryKind = entryKind;
    textEntryIndex = index;
    if (!host())
        return;
    frame::TextStyle style;
    style.font = "Saira";
    // Text is 36% of the zone height and at least 14: a 50 px zone gives 18.
    style.size = std::max(zone.h * 0.36f, 14.0f);
    const ColourTheme& theme = themeAt(state.themeIndex);
    style.textColour = theme.colour(ThemeRole::EntryText);
    style.entryBackground = theme.colour(ThemeRole::EntryBackground);
    style.entryTextColour = theme.colour(ThemeRole::EntryEditText);
    style.angle = 0;
    style.align = frame::TextAlign::Left;
    style.verticalCentre = true;
    const frame::Rect bounds{zone.x + rect().x + 2.0f, zone.y + rect().y + 2.0f, zone.w - 4.0f, zone.h - 4.0f};
    host()->createTextEntry(*this, style, bounds, text, 0);
}

void KelvaneView::OnTextEntryCompletion(const char* str, int)
{
    // A null string applies nothing. The pending kind is cleared in both cases.
    if (str && textEntryKind && app)
        app->applyTextEntry(*textEntryKind, textEntryIndex, str);
    textEntryKind.reset();
    redraw();
}

void KelvaneView::resetXWindow()
{
    state.xLo = 0.0;
    state.xHi = 1.0;
    // Does not check app; its only caller, resetSetting, returns first when app is null.
    app->resetZoom();
}

void KelvaneView::moveXWindow(double lo, double hi)
{
    state.xLo = lo;
    state.xHi = hi;
    app->setXWindow(lo, hi);
}

void KelvaneView::dragSlider(const HitZone& zone)
{
    if (app) {
        // Reads hoverX, so callers set the pointer first: OnMouseDown stores it, and OnMouseDrag
        // stores it through hoverMoved.
        const double t = sliderPosition(hoverX, zone);
        const ZoneSetting setting = zoneKindRow(zone.kind).setting;
        if (setting == ZoneSetting::InputLevel)
            app->setInputLevel(levelForSliderPosition(t));
        else if (setting == ZoneSetting::TestFrequency)
            app->setTestFrequency(toneForSliderPosition(t));
    }
    redraw();
}

// Each setting returns to a fixed default. XWindow also resets the local window so the next event
// sees [0, 1] before the next paint.
void KelvaneView::resetSetting(ZoneSetting setting)
{
    if (!app)
        return;
    switch (setting) {
    case ZoneSetting::None:
        break;
    case ZoneSetting::ShowDifference:
        app->setShowDifference(true);
        break;
    case ZoneSetting::MatchLevel:
        app->setMatchLevel(true);
        break;
    case ZoneSetting::ShowPhase:
        app->setShowPhase(false);
        break;
    case ZoneSetting::ImpulseView:
        app->setImpulseView(ImpulseView::Off);
        break;
    case ZoneSetting::StaticCurve:
        app->setShowStaticCurve(false);
        break;
    case ZoneSetting::XWindow:
        resetXWindow();
        break;
    case ZoneSetting::InputLevel:
        app->setInputLevel(-18.0);
        break;
    case ZoneSetting::TestFrequency:
        app->setTestFrequency(1000.0);
        break;
    }
}

// The pointer position is stored before the zone lookup so sliders and pans start from it.
void KelvaneView::OnMouseDown(float x, float y, const frame::MouseMod& mod)
{
    toLocal(x, y);
    hoverX = x;
    hoverY = y;
    const HitZone* found = painter.zoneAt(x, y);
    if (!found)
        return;
    const HitZone zone = *found;
    const ZoneKindRow& row = zoneKindRow(zone.kind);
    const bool alternate = alternateClick(mod);

    switch (row.input) {
    case ZoneInput::Setting:
        // An alternate press sets the setting back to its default, which the session keeps.
        if (alternate) {
            resetSetting(row.setting);
            if (app)
                app->writeSession();
            redraw();
            return;
        }
        break;
    // Unlike Setting zones, an alternate press here resets without writing the session.
    case ZoneInput::Plot:
        if (alternate) {
            resetSetting(row.setting);
            redraw();
            return;
        }
        // A zoomed window pans; the whole range hands the press on.
        if (app && !(state.xLo == 0.0 && state.xHi == 1.0)) {
            panLastX = x;
            panning = true;
            return;
        }
        break;
    case ZoneInput::Legend:
        // The legend index is range-checked against the last paint's legend zones before its name
        // is used.
        if (zone.index >= 0 && static_cast<std::size_t>(zone.index) < painter.legendZones.size() && app)
            app->toggleHiddenSeries(painter.legendZones[static_cast<std::size_t>(zone.index)].name);
        redraw();
        return;
    case ZoneInput::StageRow:
        dragRow = zone.index;
        dragY = dragStartY = y;
        // The chain is fixed at the press, so a drop goes to the chain that was open when the drag
        // began.
        dragChain = state.openPanel == PanelKind::ChainB ? 1 : 0;
        dragMoved = false;
        redraw();
        return;
    case ZoneInput::Slider:
        if (alternate) {
            resetSetting(row.setting);
            redraw();
        } else {
            dragSlider(zone);
        }
        return;
    case ZoneInput::Click:
    case ZoneInput::ClickTwice:
        break;
    }
    // A right press without Ctrl or the left button is dropped here rather than firing the zone.
    if (mod.right)
        return;
    fireZone(zone, false);
}

void KelvaneView::OnMouseDrag(float x, float y, float, float, const frame::MouseMod& mod)
{
    toLocal(x, y);
    // A pointer moved with a button held has moved all the same: what depends on it (a tooltip, a hover
    // look) follows it, also when the drag itself changes nothing.
    hoverMoved(x, y);
    if (panning) {
        if (app) {
            const double lo = state.xLo, hi = state.xHi;
            // The pixel movement is divided by the plot width less 92 (at least 40) and scaled by
            // the span, with the sign flipped. With a 492 px plot and a span of 0.5, dragging 100
            // px right moves the window by -0.125.
            const double delta =
                -(static_cast<double>(x) - panLastX) / std::max(painter.plotRect.w - 92.0f, 40.0f) * (hi - lo);
            moveXWindow(lo + delta, hi + delta);
        }
        redraw();
        panLastX = x;
        return;
    }
    // Checked after panning, so an alternate-button drag still pans.
    if (alternateClick(mod))
        return;
    if (dragRow >= 0) {
        dragY = y;
        // A drag counts as moved once it leaves a 4 px band, and stays moved.
        dragMoved = dragMoved || std::fabs(y - dragStartY) > 4.0f;
        redraw();
        return;
    }
    // A slider follows the pointer, also onto the other slider.
    const HitZone* zone = painter.zoneAt(x, y);
    if (zone && zoneKindRow(zone->kind).input == ZoneInput::Slider)
        dragSlider(*zone);
}

void KelvaneView::OnMouseUp(float x, float y, const frame::MouseMod&)
{
    toLocal(x, y);
    // Panning always ends on release, even when no row drag was active.
    panning = false;
    if (dragRow < 0)
        return;
    const int row = dragRow;
    dragRow = -1;
    if (dragMoved) {
        // The row drag is dropped at the chain row nearest the release height. The stage is moved
        // only to a different valid row.
        const int target = painter.nearestChainRow(y);
        if (target >= 0 && target != row && app)
            app->moveStage(dragChain, row, target);
    } else {
        // A press on a stage's row without moving opens the stage, as its Replace button does.
        const HitZone* zone = painter.zoneAt(x, y);
        if (zone && zoneKindRow(zone->kind).input == ZoneInput::StageRow && zone->index == row) {
            HitZone open = *zone;
            open.kind = ZoneKind::ChainReplace;
            open.index = row;
            open.enabled = true;
            fireZone(open, false);
        }
    }
    redraw();
}

void KelvaneView::OnMouseDblClick(float x, float y, const frame::MouseMod&)
{
    toLocal(x, y);
    const HitZone* found = painter.zoneAt(x, y);
    if (!found)
        return;
    const HitZone zone = *found;
    const ZoneKindRow& row = zoneKindRow(zone.kind);
    switch (row.input) {
    case ZoneInput::Slider:
    case ZoneInput::Plot:
        resetSetting(row.setting);
        redraw();
        break;
    case ZoneInput::ClickTwice:
        fireZone(zone, true);
        break;
    case ZoneInput::Click:
    case ZoneInput::Setting:
    case ZoneInput::Legend:
    case ZoneInput::StageRow:
        break;
    }
}

// While the browser is open, it takes every wheel event, scrolling 3 rows per event against the
// sign of d.
void KelvaneView::OnMouseWheel(float x, float y, const frame::MouseMod&, float d)
{
    toLocal(x, y);
    const HitZone* zone = painter.zoneAt(x, y);
    const ZoneWheel wheel = zone ? zoneKindRow(zone->kind).wheel : ZoneWheel::None;
    if (app && app->browserOpen()) {
        const int rows = d > 0.0f ? -3 : 3;
        if (wheel == ZoneWheel::BrowserFilters)
            app->scrollBrowser(true, rows);
        else if (wheel == ZoneWheel::BrowserRows)
            app->scrollBrowser(false, rows);
        redraw();
        return;
    }
    if (wheel == ZoneWheel::Zoom) {
        if (app) {
            const double lo = state.xLo, hi = state.xHi;
            // The zoom anchor is the pointer's fraction across the data area, which starts 62 px
            // into the plot and is 86 px narrower (at least 40).
            const double t = std::clamp(static_cast<double>(x - (painter.plotRect.x + 62.0f)) /
                                            std::max(painter.plotRect.w - 86.0f, 40.0f),
                                        0.0, 1.0);
            const auto window = zoomXWindow(lo, hi, t, d);
            moveXWindow(window.first, window.second);
        }
        redraw();
        return;
    }
    if (painter.notesRect.contains(x, y)) {
        // Notes scroll 14 px per unit of d, kept between 0 and the painter's maximum.
        notesScroll = std::min(std::max(notesScroll - d * 14.0f, 0.0f), painter.notesMaxScroll);
        redraw();
    }
}

void KelvaneView::hoverMoved(float x, float y)
{
    const float oldX = hoverX, oldY = hoverY;
    hoverX = x;
    hoverY = y;
    // Only what depends on the pointer is painted again (hover looks, read-out, tooltip).
    std::vector<UiRect> damage;
    // When the painter can name the pointer-dependent parts, only those non-empty parts are marked
    // dirty, in frame coordinates. Otherwise the whole view repaints.
    if (host() && painter.hoverDamage(oldX, oldY, x, y, damage)) {
        for (const UiRect& part : damage)
            if (part.w > 0.0f && part.h > 0.0f)
                host()->setDirtyRegion({part.x + rect().x, part.y + rect().y, part.w, part.h});
        return;
    }
    redraw();
}

void KelvaneView::OnMouseOver(float x, float y, const frame::MouseMod&)
{
    toLocal(x, y);
    hoverMoved(x, y);
}

void KelvaneView::OnMouseOut()
{
    // Leaving the view is treated as a move to (-1, -1), so hover looks are repainted for that
    // position.
    hoverMoved(-1.0f, -1.0f);
}
