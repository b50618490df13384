#include "app/browser/BrowserZones.h"

#include "app/ZoneKind.h"

bool handleBrowserZone(PluginBrowser& browser, BrowserHost& host, ZoneKind kind, int index, bool doubleClick)
{
    switch (kind) {
    case ZoneKind::ClosePanel:
        if (!browser.state.open)
            return false;
        closeBrowser(browser, host);
        return true;
    case ZoneKind::BrowserGrouping:
        browserGroupingClicked(browser, host, index);
        return true;
    case ZoneKind::BrowserFilter:
        browserFilterClicked(browser, host, index);
        return true;
    case ZoneKind::BrowserRow:
        browserRowClicked(browser, host, index, doubleClick);
        return true;
    case ZoneKind::BrowserLoad:
        loadBrowserRow(browser, host, browser.state.selectedRow);
        host.markDirty();
        return true;
    case ZoneKind::BrowserSearch:
    case ZoneKind::BrowserRowList:
    case ZoneKind::BrowserFilterList:
        host.markDirty();
        return true;
    default:
        return false;
    }
}
