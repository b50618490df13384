#pragma once

#include "app/ZoneKind.h"
#include "frame/Geometry.h"

#include <cstdint>

class KelvaneView;
class TNPluginKelvane;
struct PluginBrowser;
class BrowserHost;

// How the main view takes pointer input over a zone: what a press does before (or instead of) handing
// the zone to the application, and what a double click does.
enum class ZoneInput : std::uint8_t {
    Click,      // a press hands the zone to the application
    ClickTwice, // a press hands it on; a double click hands it on again, marked as double
    Setting,    // a press hands it on; an alternate press sets its setting back to the default and saves it
    Slider,     // press and drag set the setting from the pointer; alternate press or double click: the default
    Plot,       // a press pans a zoomed window (else hands the zone on); double or alternate press: the default
    Legend,     // a press shows or hides the series the entry names
    StageRow,   // press and drag move the stage to another row; a release without moving opens it
};

// The setting a zone shows, which its alternate press (a slider's double click, the plot's double
// click) sets back to the default and a slider's drag sets.
enum class ZoneSetting : std::uint8_t {
    None,
    ShowDifference, // default on
    MatchLevel,     // default on
    ShowPhase,      // default off
    ImpulseView,    // default off
    StaticCurve,    // default off
    XWindow,        // default the whole range
    InputLevel,     // default -18 dBFS; a slider position sets -60 .. 0 dB
    TestFrequency,  // default 1 kHz; a slider position sets 20 Hz .. 20 kHz
};

// What the wheel does over a zone.
enum class ZoneWheel : std::uint8_t {
    None,
    BrowserRows,    // scrolls the open browser's rows
    BrowserFilters, // scrolls the open browser's filter list
    Zoom,           // zooms the plot's x window around the pointer
};

// A click the view hands to the application: the zone's index, the view, the zone's rectangle in window
// coordinates (menus open there) and whether it was a double click.
struct ZoneClick {
    int index = 0;
    KelvaneView* source = nullptr;
    frame::Rect anchor;
    bool doubleClick = false;
};

// What a click on the zone does in the application.
using ZoneAction = void (*)(TNPluginKelvane& app, const ZoneClick& click);
// What a click on the zone does while the plug-in browser is open; false when the browser leaves it to
// the application (its action).
using BrowserZoneAction = bool (*)(PluginBrowser& browser, BrowserHost& host, const ZoneClick& click);

// One zone kind as the view, the tooltips and the dispatcher see it. A new kind is its row (with its
// action), its line in app/ZoneKind.h and the texts of its tooltip.
struct ZoneKindRow {
    ZoneKind kind = ZoneKind::PopoverBody;
    ZoneInput input = ZoneInput::Click;
    ZoneSetting setting = ZoneSetting::None;
    ZoneWheel wheel = ZoneWheel::None;
    // The English tooltip (a text-table key); null: none, or see tooltipOf.
    const char* tooltip = nullptr;
    // The tooltip of the zone with an index, for kinds whose zones say different things; null: tooltip.
    const char* (*tooltipOf)(int index) = nullptr;
    ZoneAction action = nullptr;               // null: a click does nothing
    BrowserZoneAction browserAction = nullptr; // null: the browser leaves the kind to the application
};

// The row of a kind.
const ZoneKindRow& zoneKindRow(ZoneKind kind);
