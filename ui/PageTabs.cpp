/*
 * Builds the page tabs as one segmented control, with one translated label per tab index in
 * page-kind order, and selects the tab of the shown page kind.
 */
#include "ui/PageTabs.h"

#include "ui/PaintContext.h"
#include "ui/WidgetKit.h"

#include "report/PageKinds.h"

#include <string>
#include <vector>

int tabOfPage(tarnel::PageKind pageKind, bool preTestShown)
{
    // No tab is selected (-1) while the pre-test is shown.
    return preTestShown ? -1 : tarnel::pageTabOf(pageKind);
}

float paintPageTabs(const PaintContext& pc, float x, float y, float h)
{
    std::vector<std::string> tabs;
    for (int tab = 0; tab < tarnel::pageTabCount(); ++tab)
        tabs.push_back(pc.trLabel(tarnel::pageKindInfo(tarnel::pageKindOfTab(tab)).name));
    return drawSegmented(pc, x, y, h, tabs, tabOfPage(pc.state->pageKind, pc.state->preTestShown), ZoneKind::PageTab,
                         true);
}
