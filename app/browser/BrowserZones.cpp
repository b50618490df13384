/*
 * Builds a click from the index and double-click flag and runs the kind's browser action; false
 * when the kind has none.
 */
#include "app/browser/BrowserZones.h"

#include "app/ZoneKinds.h"

bool handleBrowserZone(PluginBrowser& browser, BrowserHost& host, ZoneKind kind, int index, bool doubleClick)
{
    ZoneClick click;
    click.index = index;
    click.doubleClick = doubleClick;
    const ZoneKindRow& row = zoneKindRow(kind);
    return row.browserAction && row.browserAction(browser, host, click);
}
