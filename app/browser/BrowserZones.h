#pragma once

#include "app/browser/BrowserActions.h"

// The browser's share of the command dispatcher and the wheel: what a click or a wheel notch on one of
// the zones the browser painter registers does. "Open .vst3 file…" and "Scan a folder…" need the
// host's dialogs and stay with the application.

// A click on a zone of the given kind and index. Handles ClosePanel while the browser is open,
// BrowserGrouping, BrowserFilter, BrowserRow (a double click also loads the row) and BrowserLoad;
// BrowserSearch, BrowserRowList and BrowserFilterList take no click. Returns false for every other
// kind, which the application handles itself.
bool handleBrowserZone(PluginBrowser& browser, BrowserHost& host, int kind, int index, bool doubleClick);

// Wheel notches (positive = up) over the topmost enabled zone while the browser is open: filter
// entries and the filter list scroll the filter list, rows and the row list the rows, 3 entries per
// notch (up = towards the top). False when the zone is none of those.
bool browserWheel(PluginBrowser& browser, BrowserHost& host, int kind, int notches);
