#pragma once

#include "app/ZoneKind.h"
#include "app/browser/BrowserActions.h"

// The browser's share of the command dispatcher: what a click on a zone does while the browser is open,
// which is the kind's browser action in the zone table (app/ZoneTable.cpp). Wheel notches reach
// scrollBrowser through the view; "Open .vst3 file…" and "Scan a folder…" need the host's dialogs and
// stay with the application.

// A click on a zone of the given kind and index. The browser takes ClosePanel while it is open,
// BrowserGrouping, BrowserFilter, BrowserRow (a double click also loads the row) and BrowserLoad;
// BrowserSearch, BrowserRowList and BrowserFilterList take no click. Returns false for every other
// kind, which the application handles itself.
bool handleBrowserZone(PluginBrowser& browser, BrowserHost& host, ZoneKind kind, int index, bool doubleClick);
